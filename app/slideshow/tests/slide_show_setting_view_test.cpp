// The settings popover: the source rows never take away the only source, the switches write the
// settings and reach the delegate, the add buttons lead back to the chooser, the "More" rows, and its
// picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/albums/facebook_services.h"
#include "app/shell/tests/app_fixture.h"
#include "app/slideshow/slide_show_setting_view.h"
#include "app/slideshow/tests/panel_test_support.h"
#include "app/testing/screen_checks.h"

namespace lumavista {
namespace {

using namespace platform::ui;
using testing::PanelScreen;

struct SettingRecorder : SlideShowSettingViewDelegate {
  void SlideShowSettingViewSettingChange(int32_t id, bool on) override { changes.emplace_back(id, on); }
  void SlideShowSettingViewShowAlbumClicked() override { ++album_clicks; }
  void SlideShowSettingViewEmailClicked(const std::string& kind) override { mails.push_back(kind); }
  void ShowAboutview() override { ++abouts; }
  std::vector<std::pair<int32_t, bool>> changes;
  int album_clicks = 0;
  std::vector<std::string> mails;
  int abouts = 0;
};

class SettingViewTest : public testing::AppDataTest {
 protected:
  void SetUp() override {
    AppDataTest::SetUp();
    ConfigManager::ReadConfig();
    cache = &Cache::cache();
    show().containsFacebookPictures = true;
    show().containsiPadPictures = true;
    show().slideShowSources = picture_sources::kBoth;
    screen = std::make_unique<PanelScreen>();
    const Size size = SlideShowSettingView::getSize();
    view = std::make_shared<SlideShowSettingView>(Rect(Point{650, 64}, size), *cache);
    view->delegate = &delegate;
    screen->root->addSubview(view);
    screen->window.display();
  }
  void TearDown() override {
    view.reset();
    screen.reset();
    AppDataTest::TearDown();
  }
  SlideShow& show() { return *Cache::cache().slideShowSettings; }
  TableViewCell& Cell(int section, int row) { return *view->tView().cellForRow(IndexPath{section, row}); }
  SourceTableViewCell& Source(int row) { return dynamic_cast<SourceTableViewCell&>(Cell(0, row)); }
  SwitchTableViewCell& Switch(int row) { return dynamic_cast<SwitchTableViewCell&>(Cell(1, row)); }
  void TapRow(int section, int row) {
    screen->tap(Point{PanelScreen::centerOf(Cell(section, row)).x - 60, PanelScreen::centerOf(Cell(section, row)).y});
  }
  bool Checked(int row) { return Source(row).isSourceChecked && !Source(row).checkBox().image().empty(); }

  Cache* cache = nullptr;
  std::unique_ptr<PanelScreen> screen;
  std::shared_ptr<SlideShowSettingView> view;
  SettingRecorder delegate;
};

TEST_F(SettingViewTest, TheSizeIsThePanelImagePlus15AndEveryRowFits) {
  EXPECT_EQ(SlideShowSettingView::getSize(), (Size{360, 529}));
  TableView& table = view->tView();
  EXPECT_EQ(table.frame(), Rect(20, 45, 320, 469));
  EXPECT_EQ(table.numberOfRows(0), 2);
  EXPECT_EQ(table.numberOfRows(1), 3);
  EXPECT_EQ(table.numberOfRows(2), 3);
  EXPECT_LE(table.rectForRow(IndexPath{2, 2}).maxY(), table.frame().height());
  EXPECT_EQ(Source(0).sourceName().text(), "Facebook Albums");
  EXPECT_EQ(Switch(2).textLabel().text(), "Progress Bar");
  EXPECT_EQ(Cell(2, 2).textLabel().text(), "About Lumavista Show");
}

TEST_F(SettingViewTest, SourceRowsAddASourceOrRemoveOneOfTwoButNeverTheOnlyOne) {
  const struct Case {
    int32_t sources;
    bool facebook_pictures, device_pictures;
    int row;  // 0 Facebook Albums, 1 Photo Library
    int32_t sources_after;
    bool checked_after;
  } cases[] = {
      {3, true, true, 0, 1, false},   // both: unchecking Facebook leaves the library
      {3, true, true, 1, 2, false},   // both: unchecking the library leaves Facebook
      {1, true, true, 1, 1, true},    // the only source comes back checked
      {2, true, true, 0, 2, true},
      {1, true, true, 0, 3, true},    // adding Facebook to the library
      {2, true, true, 1, 3, true},
      {1, false, true, 0, 1, false},  // no Facebook pictures: stays unchecked
      {3, false, true, 0, 3, false},  // ... whatever the sources say
      {2, true, false, 1, 2, false},
  };
  for (const Case& c : cases) {
    show().slideShowSources = c.sources;
    show().containsFacebookPictures = c.facebook_pictures;
    show().containsiPadPictures = c.device_pictures;
    view->tView().reloadData();
    screen->window.display();
    TapRow(0, c.row);
    SCOPED_TRACE(::testing::Message() << "sources " << c.sources << ", row " << c.row);
    EXPECT_EQ(show().slideShowSources, c.sources_after);
    EXPECT_EQ(Checked(c.row), c.checked_after);
    EXPECT_FALSE(view->tView().indexPathForSelectedRow());
  }
  EXPECT_EQ(delegate.album_clicks, 0);
}

TEST_F(SettingViewTest, AddButtonsChooseTheChoosersSourceAndLeaveForIt) {
  screen->tapView(Source(0).addButton());
  EXPECT_FALSE(cache->isAppUsingiPadLibrary);
  EXPECT_TRUE(cache->isCanvas);
  cache->isCanvas = false;
  screen->tapView(Source(1).addButton());
  EXPECT_TRUE(cache->isAppUsingiPadLibrary);
  EXPECT_TRUE(cache->isCanvas);
  EXPECT_EQ(delegate.album_clicks, 2);
  EXPECT_EQ(show().slideShowSources, picture_sources::kBoth);  // the rows' check marks are not touched
}

// Without a Facebook server the chooser offers the device pictures only: the source section lists the
// Photo Library alone, whose add button leads to them, and the settings have no Facebook Comments switch.
TEST_F(SettingViewTest, WithoutAFacebookServerTheSourcesAreThePhotoLibraryAlone) {
  platform::FacebookSessions no_server(std::make_shared<platform::FacebookSession>("", ""),
                                       platform::FacebookSessionStore(""), false, platform::FacebookLoginSettings{});
  auto services = std::make_shared<FacebookServices>();
  services->sessions = &no_server;
  FacebookServices::install(services);
  show().containsFacebookPictures = false;
  show().slideShowSources = picture_sources::kDevice;
  view->tView().reloadData();
  screen->window.display();
  EXPECT_EQ(view->tView().numberOfRows(0), 1);
  EXPECT_EQ(Source(0).sourceName().text(), "Photo Library");
  EXPECT_EQ(Source(0).optionMenuID, SourceTableViewCell::kPhotoLibrary);
  EXPECT_TRUE(Checked(0));
  TapRow(0, 0);  // the only source stays
  EXPECT_TRUE(Checked(0));
  EXPECT_EQ(show().slideShowSources, picture_sources::kDevice);
  screen->tapView(Source(0).addButton());
  EXPECT_TRUE(cache->isAppUsingiPadLibrary);
  EXPECT_EQ(delegate.album_clicks, 1);
  ASSERT_EQ(view->tView().numberOfRows(1), 2);
  EXPECT_EQ(Switch(0).textLabel().text(), "Shuffle Images");
  EXPECT_EQ(Switch(1).textLabel().text(), "Progress Bar");
  screen->tapView(Switch(0).checkBox());
  EXPECT_EQ(delegate.changes.back(), (std::pair<int32_t, bool>{SlideShowSettingView::kShuffleImagesSwitch, false}));
  FacebookServices::install(nullptr);
}

TEST_F(SettingViewTest, EachSwitchWritesItsSettingAndReachesTheDelegate) {
  EXPECT_TRUE(Switch(0).checkBox().isOn());  // comments on by default
  EXPECT_TRUE(Switch(1).checkBox().isOn());  // shuffle on by default
  EXPECT_TRUE(Switch(2).checkBox().isOn());  // the progress bar shows by default
  for (int row = 0; row < 3; ++row) screen->tapView(Switch(row).checkBox());
  EXPECT_FALSE(cache->appSettings->showFacebookComments);
  EXPECT_FALSE(show().shuffleImages);
  EXPECT_FALSE(Cache::getProgressBarVisibility());
  screen->tapView(Switch(2).checkBox());
  EXPECT_TRUE(Cache::getProgressBarVisibility());
  EXPECT_EQ(delegate.changes,
            (std::vector<std::pair<int32_t, bool>>{{1, false}, {2, false}, {3, false}, {3, true}}));

  // A tap on a row beside its switch changes nothing and leaves no row selected.
  TapRow(1, 0);
  EXPECT_FALSE(cache->appSettings->showFacebookComments);
  EXPECT_EQ(delegate.changes.size(), 4u);
  EXPECT_FALSE(view->tView().indexPathForSelectedRow());
}

TEST_F(SettingViewTest, MoreRowsMailOrShowAboutWhichHidesThePanel) {
  TapRow(2, 0);
  TapRow(2, 1);
  EXPECT_EQ(delegate.mails, (std::vector<std::string>{"Feedback", "Friend"}));
  EXPECT_FALSE(view->hidden());
  TapRow(2, 2);
  EXPECT_EQ(delegate.abouts, 1);
  EXPECT_TRUE(view->hidden());
  EXPECT_FALSE(view->tView().indexPathForSelectedRow());
}

// Without a feedback address "More" leaves the feedback row out; the rows after it move up and keep their
// actions.
TEST_F(SettingViewTest, WithoutFeedbackMoreOffersTellAFriendAndAbout) {
  view->feedbackOffered = false;
  view->tView().reloadData();
  screen->window.display();
  ASSERT_EQ(view->tView().numberOfRows(2), 2);
  EXPECT_EQ(Cell(2, 0).textLabel().text(), "Tell a Friend");
  EXPECT_EQ(Cell(2, 1).textLabel().text(), "About Lumavista Show");
  TapRow(2, 0);
  EXPECT_EQ(delegate.mails, std::vector<std::string>{"Friend"});
  TapRow(2, 1);
  EXPECT_EQ(delegate.abouts, 1);
}

// Every text of the popover (section titles, row captions, the add buttons' titles) stands out at least
// 4.5 : 1 from the pixels around it over a white, a black and a painted screen.
TEST_F(SettingViewTest, EveryTextIsLegibleOverWhiteBlackAndAPainting) {
  const std::pair<const char*, std::function<void()>> backdrops[] = {
      {"white", [&] { screen->root->setBackgroundColor(Color::white()); }},
      {"black", [&] { screen->root->setBackgroundColor(Color::black()); }},
      {"painting", [&] { screen->showPainting(); }},
  };
  for (auto const& backdrop : backdrops) {
    const char* name = backdrop.first;
    backdrop.second();
    view->tView().reloadData();
    screen->window.display();
    std::vector<Label*> labels;
    std::function<void(View&)> collect = [&](View& v) {
      if (auto* label = dynamic_cast<Label*>(&v); label != nullptr && !label->text().empty() && !label->hidden())
        labels.push_back(label);
      for (auto const& child : v.subviews()) collect(*child);
    };
    collect(*view);
    std::vector<std::string> texts;
    for (Label* label : labels) texts.push_back(label->text());
    for (const char* expected : {"Photo Source", "Settings", "More", "Facebook Albums", "Shuffle Images",
                                 "About Lumavista Show"})
      EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    auto expect_legible = [&](View const& view, std::string const& text, std::function<void(bool)> const& show) {
      const testing::TextContrast contrast =
          testing::MeasureTextContrast(screen->window, view.convertRect(view.bounds(), nullptr), show);
      EXPECT_GE(contrast.ratio, 4.5) << name << " / " << text << ": " << contrast.describe();
    };
    for (Label* label : labels) {
      const std::string text = label->text();
      expect_legible(*label, text, [&](bool shown) { label->setText(shown ? text : std::string()); });
    }
    for (int row = 0; row < 2; ++row) {
      Button& add = Source(row).addButton();
      expect_legible(add, "Add", [&](bool shown) { add.setTitle(shown ? "Add" : "", ControlState::kNormal); });
    }
  }
}

TEST_F(SettingViewTest, PictureOfThePanel) {
  screen->showPainting();
  show().slideShowSources = picture_sources::kDevice;
  view->tView().reloadData();
  screen->save("settings-popover.png");
  EXPECT_TRUE(Checked(1));
  EXPECT_FALSE(Checked(0));
}

}  // namespace
}  // namespace lumavista
