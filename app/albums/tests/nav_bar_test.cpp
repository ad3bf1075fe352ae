// The navigation bar's widgets: their frames per orientation and at other window widths, the pages'
// widget sets, the source tabs, the settings widget and the caption, through a navigation controller in
// an offscreen window and synthetic taps. Also writes the bar's pictures (navbar_*.png).
#include "app/albums/nav_bar.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/tests/app_fixture.h"
#include "platform/graphics/image_codec.h"
#include "platform/ui/bundle_images.h"
#include "platform/ui/window.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace lumavista {
namespace {

using namespace platform::ui;

// Plays all three delegate roles and appends one word per call, so a test can check the number and
// order of calls as well as their kind. A test that taps several times clears the list between its
// steps.
struct BarRecorder : NavTabViewDelegate, SettingsViewDelegate, NavLoginViewDelegate {
  std::vector<std::string> heard;
  void FacebookLibrarySelected() override { heard.push_back("facebook"); }
  void iPadLibrarySelected() override { heard.push_back("device"); }
  void settingsButtonClicked() override { heard.push_back("settings"); }
  void NavLoginViewLogin() override { heard.push_back("login"); }
  void NavLoginViewLogout() override { heard.push_back("logout"); }
};

// The uid is a plain field so that a test can log a user in halfway through; 0 means that nobody
// is logged in.
struct BarLogin : LoginSession {
  explicit BarLogin(uint64_t uid) : uid(uid) {}
  uint64_t currentUid() const override { return uid; }
  uint64_t uid;
};

// Two empty bitmaps count as different, so a picture that failed to load can't pass as a match.
// The flushes come first because cairo may hold pending drawing that the raw pixel data doesn't
// show yet.
bool SamePixels(Bitmap const& a, Bitmap const& b) {
  if (a.empty() || b.empty() || a.width() != b.width() || a.height() != b.height()) return false;
  cairo_surface_flush(a.surface());
  cairo_surface_flush(b.surface());
  const int stride = cairo_image_surface_get_stride(a.surface());
  // The strides must agree before memcmp, which runs over whole rows of stride bytes, padding
  // included.
  return stride == cairo_image_surface_get_stride(b.surface()) &&
         std::memcmp(cairo_image_surface_get_data(a.surface()), cairo_image_surface_get_data(b.surface()),
                     static_cast<size_t>(stride) * static_cast<size_t>(a.height())) == 0;
}

// NavBarHelper and Cache are reached through static calls and keep their state between tests, so
// the fixture resets the helper on both sides of a test and installs its own login session.
class NavBarTest : public testing::AppDataTest {
 protected:
  void SetUp() override {
    AppDataTest::SetUp();
    NavBarHelper::Reset();
    Cache::setLoginSession(session);
  }
  void TearDown() override {
    // Runs while window and nav still exist: they are members and die with the fixture, after
    // TearDown.
    NavBarHelper::Reset();
    AppDataTest::TearDown();
  }

  // A window of `size` showing a navigation controller whose bar the helper holds.
  void Show(Size size) {
    // Show may be called again within a test; the new window and controller then replace the old
    // ones, so the helper has to be reset before that.
    window = std::make_unique<Window>(size);
    nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window->setRootViewController(nav);
    window->display();
    // The Add calls put their widgets on this bar, so Show has to come before them.
    NavBarHelper::SetNavigationBar(nav->navigationBar());
  }
  // Brings the bar to the state of the album page: login area, tabs and a settings widget without
  // its gear. The last call clears what a slideshow page may have left.
  void ShowAlbumPage() {
    NavBar::SetBackgroundImageForPage(kAlbumPage);
    NavBarHelper::AddNavLoginView(recorder);
    NavBarHelper::AddNavTabView(recorder);
    NavBarHelper::AddSettingsView(recorder, false);
    NavBarHelper::ClearSlideShowResources();
  }
  void ShowSlideShowPage(std::string const& picture) {
    NavBar::SetBackgroundImageForPage(kSlideShowPage);
    // Drops the login area and the tabs for good. Adding the caption would merely take them off
    // the bar and leave the helper holding them.
    NavBarHelper::ClearAlbumSelectionResources();
    NavBarHelper::AddPictureInfoView()->setAlbumName("Summer 2011", picture);
    NavBarHelper::AddSettingsView(recorder, true);
  }
  // The point is in window coordinates. The bar fills the top 44 rows, so y = 22 is its middle.
  void Tap(Point p) {
    window->touchDown(p);
    window->touchUp(p);
  }
  // The bar as it looks, 44 rows of the window.
  platform::Image BarPixels() {
    // Brings the window up to date first, so that the snapshot holds changes made since the last
    // display.
    window->display();
    const platform::Image all = window->snapshot();
    platform::PixelBuffer bar(all.width(), 44);
    for (int y = 0; y < 44; ++y) std::memcpy(bar.Row(y), all.Row(y), static_cast<size_t>(all.width()) * 4);
    return platform::Image(std::move(bar));
  }

  // Starts with uid 0, so a test begins logged out. The fixture shares the object with Cache,
  // which is why changing uid later takes effect without installing the session again.
  std::shared_ptr<BarLogin> session = std::make_shared<BarLogin>(0);
  std::shared_ptr<BarRecorder> recorder = std::make_shared<BarRecorder>();
  std::unique_ptr<Window> window;
  std::shared_ptr<NavigationController> nav;
};

// Needs no fixture: FrameFor works from the widget and the screen size alone.
TEST(NavBarLayout, FramesFollowTheTableAndKeepTheirAnchorsAtOtherWidths) {
  struct Case {
    Size screen;
    NavBarWidget widget;
    Rect frame;
  };
  // The orientation picks the base frame, then the difference from 768 or 1024 moves it. The tabs
  // at 1280 start at 349 + 256 / 2 = 477, and at 600 they start at 222 - 168 / 2 = 138. Widths
  // don't change with the window's width, but the caption is 325 wide in portrait and 400 in
  // landscape.
  const Case cases[] = {
      // The table: 768-wide portrait and 1024-wide landscape.
      {{768, 1024}, NavBarWidget::kLoginView, Rect(5, 0, 300, 44)},
      {{768, 1024}, NavBarWidget::kTabView, Rect(222, 0, 330, 44)},
      {{768, 1024}, NavBarWidget::kSettingsView, Rect(568, 0, 200, 44)},
      {{768, 1024}, NavBarWidget::kPictureInfoView, Rect(222, 0, 325, 44)},
      {{1024, 768}, NavBarWidget::kLoginView, Rect(5, 0, 300, 44)},
      {{1024, 768}, NavBarWidget::kTabView, Rect(349, 0, 330, 44)},
      {{1024, 768}, NavBarWidget::kSettingsView, Rect(824, 0, 200, 44)},
      {{1024, 768}, NavBarWidget::kPictureInfoView, Rect(312, 0, 400, 44)},
      // 1280 wide: the login area stays, centred widgets move by half the extra 256, the settings
      // widget by all of it (still flush with the right edge).
      {{1280, 800}, NavBarWidget::kLoginView, Rect(5, 0, 300, 44)},
      {{1280, 800}, NavBarWidget::kTabView, Rect(477, 0, 330, 44)},
      {{1280, 800}, NavBarWidget::kSettingsView, Rect(1080, 0, 200, 44)},
      {{1280, 800}, NavBarWidget::kPictureInfoView, Rect(440, 0, 400, 44)},
      // A narrower portrait window, 600 wide: 168 less.
      {{600, 900}, NavBarWidget::kTabView, Rect(138, 0, 330, 44)},
      {{600, 900}, NavBarWidget::kSettingsView, Rect(400, 0, 200, 44)},
      {{600, 900}, NavBarWidget::kPictureInfoView, Rect(138, 0, 325, 44)},
      // A square window is landscape.
      {{900, 900}, NavBarWidget::kSettingsView, Rect(700, 0, 200, 44)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NavBarHelper::FrameFor(c.widget, c.screen), c.frame)
        << c.screen.width << " x " << c.screen.height << ", widget " << static_cast<int>(c.widget);
}

TEST_F(NavBarTest, AlbumPageWidgetsSitAtTheTableFramesAndFollowAResize) {
  Show({768, 1024});
  ShowAlbumPage();
  EXPECT_EQ(NavBarHelper::GetOrientation(), InterfaceOrientation::kPortrait);
  NavigationBar& bar = nav->navigationBar();
  // Has to stop the test on failure, since the lines below dereference all three.
  ASSERT_TRUE(NavBarHelper::loginView() && NavBarHelper::tabView() && NavBarHelper::settingsView());
  EXPECT_EQ(NavBarHelper::loginView()->superview(), &bar);
  EXPECT_EQ(NavBarHelper::tabView()->superview(), &bar);
  EXPECT_EQ(NavBarHelper::settingsView()->superview(), &bar);
  EXPECT_EQ(NavBarHelper::pictureInfoView(), nullptr);
  // The tab view spans 222 to 552 and the settings widget 568 to 768.
  EXPECT_EQ(NavBarHelper::tabView()->frame(), Rect(222, 0, 330, 44));
  EXPECT_EQ(NavBarHelper::settingsView()->frame(), Rect(568, 0, 200, 44));

  window->resize({1024, 768});
  // Frames are recomputed by this call from the window's present size, so it has to follow the
  // resize.
  NavBarHelper::adjustForOrientation();
  EXPECT_EQ(NavBarHelper::GetOrientation(), InterfaceOrientation::kLandscape);
  EXPECT_EQ(NavBarHelper::loginView()->frame(), Rect(5, 0, 300, 44));
  EXPECT_EQ(NavBarHelper::tabView()->frame(), Rect(349, 0, 330, 44));
  EXPECT_EQ(NavBarHelper::settingsView()->frame(), Rect(824, 0, 200, 44));

  // Still landscape: this time the width alone changes, and the widgets must move all the same.
  window->resize({1280, 800});
  NavBarHelper::adjustForOrientation();
  EXPECT_EQ(NavBarHelper::tabView()->frame(), Rect(477, 0, 330, 44));
  EXPECT_EQ(NavBarHelper::settingsView()->frame(), Rect(1080, 0, 200, 44));
  EXPECT_EQ(NavBarHelper::settingsView()->frame().maxX(), bar.frame().maxX());
}

TEST_F(NavBarTest, PagesSwapTheirWidgetsAndKeepTheSettingsWidget) {
  Show({1024, 768});
  ShowAlbumPage();
  const std::shared_ptr<SettingsView> settings = NavBarHelper::settingsView();
  // Holding the old login area keeps its address taken, so the later check that a new one was made
  // can't be fooled by memory being reused.
  const std::shared_ptr<NavLoginView> login = NavBarHelper::loginView();
  EXPECT_FALSE(settings->settingsGearShown());

  // The slideshow's caption takes the login area and the tabs off the bar but keeps them made.
  const std::shared_ptr<PictureInfoView> caption = NavBarHelper::AddPictureInfoView();
  EXPECT_EQ(caption->frame(), Rect(312, 0, 400, 44));
  EXPECT_EQ(caption->superview(), &nav->navigationBar());
  EXPECT_EQ(login->superview(), nullptr);
  EXPECT_EQ(NavBarHelper::loginView(), login);
  ASSERT_NE(NavBarHelper::tabView(), nullptr);
  EXPECT_EQ(NavBarHelper::tabView()->superview(), nullptr);

  // The slideshow's page drops them; the settings widget lives on with the gear.
  NavBarHelper::ClearAlbumSelectionResources();
  // The widget exists already, so this changes its gear and makes no second one.
  NavBarHelper::AddSettingsView(recorder, true);
  EXPECT_EQ(NavBarHelper::loginView(), nullptr);
  EXPECT_EQ(NavBarHelper::tabView(), nullptr);
  EXPECT_EQ(NavBarHelper::settingsView(), settings);
  EXPECT_TRUE(settings->settingsGearShown());

  // Back on the chooser: new login area and tabs, the caption dropped by the tabs.
  NavBarHelper::AddNavLoginView(recorder);
  // Removes the caption as a side effect. The local pointer keeps that view alive so that its
  // missing superview can be checked.
  NavBarHelper::AddNavTabView(recorder);
  EXPECT_NE(NavBarHelper::loginView(), login);
  EXPECT_EQ(NavBarHelper::pictureInfoView(), nullptr);
  EXPECT_EQ(caption->superview(), nullptr);

  // A widget that exists keeps its frame when added again; adjustForOrientation places it.
  settings->setFrame(Rect(1, 2, 200, 44));
  NavBarHelper::AddSettingsView(recorder, false);
  EXPECT_EQ(settings->frame(), Rect(1, 2, 200, 44));
  NavBarHelper::adjustForOrientation();
  EXPECT_EQ(settings->frame(), Rect(824, 0, 200, 44));
}

TEST_F(NavBarTest, EachPageHasItsBackgroundAndAnyOtherNameTheToolbar) {
  Show({1024, 768});
  const Bitmap album = LoadBundleImage("toolbar_hor.png");
  const Bitmap other = LoadBundleImage("toolbar.png");
  ASSERT_FALSE(album.empty());
  // If the two pictures were alike, the checks below would pass whatever the bar showed.
  ASSERT_FALSE(SamePixels(album, other));
  // Names are matched by case, so "album" gets the toolbar although "ALBUM" has a picture of its
  // own.
  for (std::string_view page : {std::string_view("SLIDESHOW"), std::string_view(""), std::string_view("album")}) {
    NavBar::SetBackgroundImageForPage(page);
    EXPECT_TRUE(SamePixels(nav->navigationBar().backgroundImage(), other)) << page;
  }
  NavBar::SetBackgroundImageForPage("ALBUM");
  EXPECT_TRUE(SamePixels(nav->navigationBar().backgroundImage(), album));
  // A bar handed over later is dressed in the page's background at once.
  auto second = std::make_shared<NavigationController>(std::make_shared<ViewController>());
  second->view();
  NavBarHelper::SetNavigationBar(second->navigationBar());
  EXPECT_TRUE(SamePixels(second->navigationBar().backgroundImage(), album));
}

TEST_F(NavBarTest, TabsOverlapAndTheCurrentSourceIsSelectedOnTop) {
  Show({768, 1024});
  // Set before the tabs are made, because they take their selection from this flag when they are
  // built.
  Cache::cache().isAppUsingiPadLibrary = true;
  const std::shared_ptr<NavTabView> tabs = NavBarHelper::AddNavTabView(recorder);
  EXPECT_EQ(tabs->FBTab()->frame(), Rect(0, 0, 175, 44));
  // The first tab ends at 175 and the second starts at 155, so they share 20 columns. The last
  // subview lies on top there, which is why the selected tab must come last.
  EXPECT_EQ(tabs->iPadTab()->frame(), Rect(155, 0, 165, 44));
  EXPECT_EQ(tabs->FBTab()->title(), "Facebook Albums");
  EXPECT_EQ(tabs->iPadTab()->title(), "Photo Library");
  EXPECT_TRUE(tabs->iPadTab()->isSelected());
  EXPECT_FALSE(tabs->FBTab()->isSelected());
  EXPECT_EQ(tabs->subviews().back(), tabs->iPadTab());
  EXPECT_EQ(NavTabItem::getPreferredSize(), (Size{175, 44}));

  Cache::cache().isAppUsingiPadLibrary = false;
  // Kept alive so that the comparison below is between two living objects. UpdateSelection
  // replaces the tabs, so a tab pointer fetched earlier goes stale and must be read again from the
  // tab view.
  const std::shared_ptr<NavTabItem> old_fb = tabs->FBTab();
  tabs->UpdateSelection();
  EXPECT_NE(tabs->FBTab(), old_fb);  // built afresh
  EXPECT_TRUE(tabs->FBTab()->isSelected());
  EXPECT_FALSE(tabs->iPadTab()->isSelected());
  EXPECT_EQ(tabs->subviews().back(), tabs->FBTab());
  // The replaced tabs must leave the view, or each update would pile up two more.
  EXPECT_EQ(tabs->subviews().size(), 2u);
}

TEST_F(NavBarTest, TappingTheSelectedTabSendsNothing) {
  Show({1024, 768});
  Cache::cache().isAppUsingiPadLibrary = true;
  const std::shared_ptr<NavTabView> tabs = NavBarHelper::AddNavTabView(recorder);
  // "Photo Library" (selected) lies at 349 + 155 ... 349 + 320 in the bar; 600 is inside it only.
  Tap({600, 22});
  EXPECT_TRUE(tabs->iPadTab()->isSelected());
  EXPECT_FALSE(tabs->FBTab()->isSelected());
  EXPECT_TRUE(recorder->heard.empty());
}

TEST_F(NavBarTest, TappingTheOtherTabAsksForItsSource) {
  Show({1024, 768});
  Cache::cache().isAppUsingiPadLibrary = true;
  std::shared_ptr<NavTabView> tabs = NavBarHelper::AddNavTabView(recorder);
  // Nobody logged in: "Facebook Albums" is selected and asked for, "Photo Library" stays selected
  // until the chooser settles the tabs.
  Tap({400, 22});
  EXPECT_TRUE(tabs->FBTab()->isSelected());
  EXPECT_TRUE(tabs->iPadTab()->isSelected());
  EXPECT_EQ(tabs->subviews().back(), tabs->FBTab());
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"facebook"});
  // The source flag was never changed, so settling the tabs goes back to "Photo Library".
  tabs->UpdateSelection();
  EXPECT_FALSE(tabs->FBTab()->isSelected());

  // Logged in: the other tab is deselected.
  session->uid = 100001;
  recorder->heard.clear();
  Tap({400, 22});
  EXPECT_TRUE(tabs->FBTab()->isSelected());
  EXPECT_FALSE(tabs->iPadTab()->isSelected());
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"facebook"});

  // And back to the device photos.
  Cache::cache().isAppUsingiPadLibrary = false;
  tabs->UpdateSelection();
  recorder->heard.clear();
  // 640 - 349 = 291, past the first tab's end at 175 and inside the second, which reaches 320.
  Tap({640, 22});
  EXPECT_TRUE(tabs->iPadTab()->isSelected());
  EXPECT_FALSE(tabs->FBTab()->isSelected());
  EXPECT_EQ(tabs->subviews().back(), tabs->iPadTab());
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"device"});
}

TEST_F(NavBarTest, TheChooserMayRebuildTheTabsInsideTheTap) {
  // Rebuilds the tabs from within the delegate call, while the pressed tab's own handler is still
  // running. Code that follows the delegate call must therefore not count on that tab still being
  // the one in the view.
  struct Rebuilder : NavTabViewDelegate {
    void FacebookLibrarySelected() override {
      Cache::cache().isAppUsingiPadLibrary = false;
      NavBarHelper::tabView()->UpdateSelection();
    }
    void iPadLibrarySelected() override {}
  };
  Show({1024, 768});
  Cache::cache().isAppUsingiPadLibrary = true;
  auto chooser = std::make_shared<Rebuilder>();
  const std::shared_ptr<NavTabView> tabs = NavBarHelper::AddNavTabView(chooser);
  tabs->FBTab()->buttonPressed();
  // Reads the tabs again through the tab view, so these are the rebuilt ones and show what the
  // chooser decided.
  EXPECT_TRUE(tabs->FBTab()->isSelected());
  EXPECT_FALSE(tabs->iPadTab()->isSelected());
}

TEST_F(NavBarTest, TheLogoSitsWhereTheGearIsNotAndTheGearTellsTheDelegate) {
  Show({1024, 768});
  NavBarHelper::AddSettingsView(recorder, false);
  const std::shared_ptr<SettingsView> settings = NavBarHelper::settingsView();
  // The logo is 150 x 32 and the gear 34 x 34 in a 200 x 44 widget.
  EXPECT_TRUE(settings->settingButton().hidden());
  EXPECT_EQ(settings->logoRect({200, 44}), Rect(35, 6, 150, 32));
  // The hidden gear has its place already: 200 - 34 - 5 = 161 across and (44 - 34) / 2 = 5 down.
  EXPECT_EQ(settings->settingButton().frame(), Rect(161, 5, 34, 34));

  NavBarHelper::AddSettingsView(recorder, true);
  EXPECT_FALSE(settings->settingButton().hidden());
  // The logo has to move to the left edge when the gear shows. At 35 it would reach 185 and run
  // under the gear, which begins at 161; at 0 it ends at 150.
  EXPECT_EQ(settings->logoRect({200, 44}), Rect(0, 6, 150, 32));
  // The widget's left edge, the gear's offset in it and half the gear's width: x = 1002.
  Tap({824 + 161 + 17, 22});
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"settings"});
}

TEST_F(NavBarTest, TheCaptionShowsThePictureNameShortenedElseTheAlbumName) {
  Show({1024, 768});
  const std::shared_ptr<PictureInfoView> caption = NavBarHelper::AddPictureInfoView();
  const std::string fifty(50, 'p');
  caption->setAlbumName("Holidays", fifty);
  // The picture name wins over the album name. At 50 characters it is cut to 40 and an ellipsis is
  // added.
  EXPECT_EQ(caption->shownText(), std::string(40, 'p') + "\u2026");
  // Cut by characters: 50 two-byte letters keep 40 of them, whole.
  std::string accented;
  for (int i = 0; i < 50; ++i) accented += "\xC3\xA9";
  caption->setAlbumName("Holidays", accented);
  // 40 letters of two bytes each make the 80 bytes kept. A cut at 40 bytes would leave 20 letters.
  EXPECT_EQ(caption->shownText(), accented.substr(0, 80) + "\u2026");
  // One character below the limit, so it is shown whole. The length that triggers the cut and the
  // length kept are two different numbers: 49 characters stay, 50 become 40.
  caption->setAlbumName("Holidays", std::string(49, 'p'));
  EXPECT_EQ(caption->shownText(), std::string(49, 'p'));
  // A missing picture name falls back to the album name, and with both missing the caption is
  // empty.
  caption->setAlbumName("Holidays", std::nullopt);
  EXPECT_EQ(caption->shownText(), "Holidays");
  caption->setAlbumName(std::nullopt, std::nullopt);
  EXPECT_EQ(caption->shownText(), "");
  // The one-name setters take the name as it is.
  caption->setPictureName(fifty);
  // No shortening here: the same 50 letters that setAlbumName cut are shown in full.
  EXPECT_EQ(caption->shownText(), fifty);
  // Drawn: white text in the bar over the toolbar background.
  NavBar::SetBackgroundImageForPage(kSlideShowPage);
  caption->setAlbumName("", "Harbour at dawn");
  const platform::Image bar = BarPixels();
  int white = 0;
  // Scans the middle rows of the caption's landscape frame, columns 312 to 711. The count is a
  // lower bound, so the exact shapes of the letters don't matter.
  for (int y = 15; y < 33; ++y)
    for (int x = 312; x < 712; ++x) white += (bar.Pixel(x, y) & 0xFFFFFF) > 0xE0E0E0 ? 1 : 0;
  EXPECT_GT(white, 20);
}

TEST_F(NavBarTest, TheLoginButtonCanBeTouchedUpByCode) {
  Show({1024, 768});
  NavBarHelper::AddNavLoginView(recorder);
  int taps = 0;
  NavBarHelper::loginView()->loginBtn().addAction(kControlEventTouchUpInside, [&](Control&) { ++taps; });
  // Fires the button's touch-up action without any touch passing through the window.
  NavBarHelper::touchupNavBarLoginBtn();
  EXPECT_EQ(taps, 1);
  // The session's uid is 0, so the greeting is the one for a guest.
  EXPECT_EQ(NavBarHelper::loginView()->userNameLbl().text(), "Hi, Guest");
}

// Both pages in one orientation, the album page above the slideshow page.
void WriteBarSheet(std::vector<platform::Image> const& strips, char const* name) {
  const int width = strips.front().width(), gap = 8;
  platform::PixelBuffer sheet(width, static_cast<int>(strips.size()) * (44 + gap) - gap);
  // White goes on first because the strips don't cover the gap rows.
  for (int y = 0; y < sheet.height(); ++y)
    for (int x = 0; x < width; ++x) sheet.Row(y)[x] = 0x00FFFFFF;
  // Strip i starts at row i * 52, so the second begins at row 52, after 44 rows of picture and 8
  // of gap.
  for (size_t i = 0; i < strips.size(); ++i)
    for (int y = 0; y < 44; ++y)
      std::memcpy(sheet.Row(static_cast<int>(i) * (44 + gap) + y), strips[i].Row(y), static_cast<size_t>(width) * 4);
  platform::WritePngFile(platform::Image(std::move(sheet)), widget_test::Screen::outputPath(name));
}

TEST_F(NavBarTest, PicturesOfTheBarInBothOrientations) {
  for (const bool portrait : {true, false}) {
    Show(portrait ? Size{768, 1024} : Size{1024, 768});
    Cache::cache().isAppUsingiPadLibrary = false;
    ShowAlbumPage();
    // Captured before the slideshow page is shown, since both pages are drawn on the same bar.
    std::vector<platform::Image> strips{BarPixels()};
    // This name has 57 characters, so the picture also shows the shortened caption with its
    // ellipsis.
    ShowSlideShowPage("The harbour at dawn, from the old lighthouse steps (2011)");
    strips.push_back(BarPixels());
    // The two pages' bars differ, and the slideshow page's one carries its caption in white across the middle.
    const int width = strips[1].width();
    EXPECT_EQ(width, portrait ? 768 : 1024);
    int differing = 0, white = 0;
    for (int y = 0; y < 44; ++y)
      for (int x = 0; x < width; ++x) {
        differing += strips[0].Pixel(x, y) != strips[1].Pixel(x, y) ? 1 : 0;
        // The middle half is columns 192 to 575 in portrait and 256 to 767 in landscape. Both
        // ranges take in the whole caption, which spans 222 to 546 and 312 to 711.
        if (y >= 15 && y < 33 && x >= width / 4 && x < width * 3 / 4)
          white += (strips[1].Pixel(x, y) & 0xFFFFFF) > 0xE0E0E0 ? 1 : 0;
      }
    EXPECT_GT(differing, 100);
    EXPECT_GT(white, 20);
    WriteBarSheet(strips, portrait ? "navbar_portrait.png" : "navbar_landscape.png");
    // The next pass replaces the window and the controller, so the helper must first let go of the
    // widgets made for this bar.
    NavBarHelper::Reset();
  }
}

}  // namespace
}  // namespace lumavista
