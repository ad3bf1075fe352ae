// The option menu: button sizes, panel and button positions per panel and orientation, selection rules,
// what reaches the delegate, and the pictures of the open menu.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/slideshow/option_view.h"
#include "app/slideshow/tests/panel_test_support.h"
#include "app/testing/screen_checks.h"
#include "platform/core/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/services/fake_music_player.h"

namespace lumavista {
namespace {

using namespace platform::ui;
using testing::MenuSettings;
using testing::PanelScreen;

// Checks OptionView, the menu panel of the slideshow, from its layout to its drawn pixels.
// AddPanel puts a panel on a test screen, sets its kind and items and has it configured; tests
// then compare exact frames or send touches through the window. This recorder keeps what comes
// out: sub menu choices arrive as menuItemClick, while main menu buttons arrive as ShowHideSubMenu
// with a flag for open or close. The last two tests draw the menus over different backdrops and
// compare pixels or measure text contrast.
struct OptionRecorder : OptionViewDelegate {
  void menuItemClick(int32_t id) override { clicks.push_back(id); }
  void ShowHideSubMenu(bool show, OptionMenuButton& button) override {
    shows.emplace_back(show, button.item().menuID);
  }
  std::vector<int32_t> clicks;
  std::vector<std::pair<bool, int32_t>> shows;
};

class OptionViewTest : public ::testing::Test {
 protected:
  // The default is a landscape screen; the portrait fixture below passes its own size.
  explicit OptionViewTest(Size screen = {1024, 768}) : screen(screen) {}

  // The panel starts with an empty rectangle and gets its frame from configure, which must come
  // last because it works from the properties set before it. The music context has no library, so
  // these tests can open the picker but have no songs to pick.
  std::shared_ptr<OptionView> AddPanel(bool main_menu, int32_t sub_menu, MenuItemList items) {
    auto panel = std::make_shared<OptionView>(Rect(), settings, MusicContext{player, nullptr, app});
    screen.root->addSubview(panel);
    panel->isMainMenu = main_menu;
    panel->optionMenuButtonID = sub_menu;
    panel->menuItems = std::move(items);
    panel->delegate = &delegate;
    panel->configure();
    return panel;
  }
  // Frames come in button order and are relative to the panel, not the screen.
  static std::vector<Rect> Frames(const OptionView& panel) {
    std::vector<Rect> frames;
    for (const auto& button : panel.menuButtons) frames.push_back(button->frame());
    return frames;
  }
  // Copies the list but not the items: both lists point to the same MenuItem objects, so a text
  // changed through one shows in the other.
  MenuItemList Styles() const { return MenuItemList(settings->paintStyles.begin(), settings->paintStyles.end()); }

  PanelScreen screen;
  std::shared_ptr<SlideShow> settings = MenuSettings();
  std::shared_ptr<platform::FakeMusicPlayer> player = std::make_shared<platform::FakeMusicPlayer>();
  std::shared_ptr<AppConfig> app = std::make_shared<AppConfig>();
  OptionRecorder delegate;
};

class PortraitOptionViewTest : public OptionViewTest {
 protected:
  PortraitOptionViewTest() : OptionViewTest({768, 1024}) {}
};

TEST(OptionMenuButton, SizesByMenuIdentifier) {
  // The identifiers stand at both sides of each change of size: 10 is still 100 x 100 and 11 is
  // 120 x 110, 20 is the last of that size and 21 is 90 x 100. A limit moved by one fails here.
  const struct {
    int32_t id;
    float width, height;
  } cases[] = {{1, 100, 100}, {10, 100, 100}, {11, 120, 110}, {20, 120, 110}, {21, 90, 100},
               {40, 90, 100}, {41, 100, 100}, {50, 100, 100}, {51, 80, 100}, {60, 80, 100}, {61, 100, 100}};
  for (const auto& c : cases) {
    EXPECT_EQ(OptionMenuButton::getWidth(c.id), c.width) << c.id;
    EXPECT_EQ(OptionMenuButton::getHeight(c.id), c.height) << c.id;
  }
}

TEST(OptionViewFade, APanelFadesInOverThreeTenthsOfASecond) {
  // In manual mode time moves only when the test advances it, so the start and the end of the fade
  // can be read exactly.
  auto clock = std::make_shared<platform::VirtualClock>(platform::VirtualClock::Mode::kManual);
  // Set up with the test's clock before the panel exists, so that the fade configure starts runs
  // on that clock.
  platform::MainThreadScope main_thread(clock);
  PanelScreen screen;
  auto panel = std::make_shared<OptionView>(Rect(), MenuSettings(), MusicContext{});
  screen.root->addSubview(panel);
  panel->isMainMenu = true;
  panel->configure();
  EXPECT_TRUE(panel->isAnimating());
  // alpha holds the final value from the start, while presentationAlpha is what is being shown and
  // climbs from 0 to 1.
  EXPECT_EQ(panel->alpha(), 1.0f);
  EXPECT_EQ(panel->presentationAlpha(), 0.0f);
  clock->advance(std::chrono::milliseconds(300));
  // Advancing the clock is not enough by itself: the run loop has to turn once for the animation
  // to take its step.
  main_thread.loop().runOnce();
  EXPECT_EQ(panel->presentationAlpha(), 1.0f);
}

TEST_F(OptionViewTest, MainMenuInLandscapeSitsAtTheFootFromX150) {
  auto panel = AddPanel(true, 0, settings->optionMenuItems);
  // The panel image is 690 x 110: y = 768 - 110 - 60.
  EXPECT_EQ(panel->frame(), Rect(150, 598, 690, 110));
  // Four buttons 100 wide with gaps of 40 give steps of 140 from x = 85; the last ends at 605,
  // leaving 85 on the right as well.
  EXPECT_EQ(Frames(*panel), (std::vector<Rect>{Rect(85, 0, 100, 100), Rect(225, 0, 100, 100),
                                               Rect(365, 0, 100, 100), Rect(505, 0, 100, 100)}));
}

TEST_F(PortraitOptionViewTest, MainMenuInPortraitStartsAtX50) {
  auto panel = AddPanel(true, 0, settings->optionMenuItems);
  // From x = 50 the panel ends at 740, inside the 768 of a portrait screen; from the landscape 150
  // it would end at 840.
  EXPECT_EQ(panel->frame(), Rect(50, 1024 - 110 - 60, 690, 110));
}

TEST_F(OptionViewTest, PaintStylesStandInTwoColumnsAbove) {
  auto panel = AddPanel(false, menu_id::kEffect, Styles());
  // Gives y = 212 and a foot at 592, which is 6 above the main menu's top at 598. The other sub
  // menus keep the same foot, whatever their height.
  EXPECT_EQ(panel->frame(), Rect(135, 768 - 380 - 60 - 116, 350, 380));
  // The six styles fill row by row. Columns are 140 apart, a width of 120 and a gap of 20; rows
  // are 110 apart, so they touch.
  EXPECT_EQ(Frames(*panel),
            (std::vector<Rect>{Rect(45, 30, 120, 110), Rect(185, 30, 120, 110), Rect(45, 140, 120, 110),
                               Rect(185, 140, 120, 110), Rect(45, 250, 120, 110), Rect(185, 250, 120, 110)}));
}

TEST_F(OptionViewTest, OtherSubMenusStandInOneRowSpacedByTheirKind) {
  auto transitions = AddPanel(false, menu_id::kStyle, settings->transitions);
  EXPECT_EQ(transitions->frame(), Rect(260, 768 - 140 - 60 - 116, 300, 140));
  // Buttons 90 wide with gaps of 40, so steps of 130; the speeds below use the same step from x =
  // 30.
  EXPECT_EQ(Frames(*transitions), (std::vector<Rect>{Rect(40, 20, 90, 100), Rect(170, 20, 90, 100)}));

  auto speeds = AddPanel(false, menu_id::kSpeed, settings->speedItemArray);
  EXPECT_EQ(speeds->frame().x(), 310);
  EXPECT_EQ(Frames(*speeds),
            (std::vector<Rect>{Rect(30, 20, 90, 100), Rect(160, 20, 90, 100), Rect(290, 20, 90, 100)}));

  auto share = AddPanel(false, menu_id::kSaveShare, settings->saveShareItemArray);
  EXPECT_EQ(share->frame(), Rect(520, 768 - 140 - 60 - 116, 310, 140));
  // Narrower buttons with gaps of 10 give steps of 90; the last ends at 285, leaving 25 on both
  // sides of the 310 wide panel.
  EXPECT_EQ(Frames(*share),
            (std::vector<Rect>{Rect(25, 20, 80, 100), Rect(115, 20, 80, 100), Rect(205, 20, 80, 100)}));
}

TEST_F(OptionViewTest, MusicSubMenuHoldsTheSettingsTableThenThePicker) {
  auto panel = AddPanel(false, menu_id::kMusic, settings->soundItemArray);
  EXPECT_TRUE(panel->menuButtons.empty());
  ASSERT_TRUE(panel->soundOptionsVisible);
  EXPECT_FALSE(panel->musicPlayerVisible);
  EXPECT_EQ(panel->frame(), Rect(360, 768 - 300 - 60 - 116, 380, 300));
  EXPECT_EQ(panel->soundController->view().frame(), Rect(40, 25, 300, 240));
  EXPECT_EQ(panel->soundController->view().superview(), panel.get());

  // Makes the call the settings table makes when its track row is tapped; the panel then swaps the
  // table for the picker.
  panel->CellClicked(menu_id::kMusicTrack);
  EXPECT_TRUE(panel->showMusicPlayController);
  EXPECT_FALSE(panel->soundOptionsVisible);
  ASSERT_TRUE(panel->musicPlayerVisible);
  EXPECT_EQ(panel->soundController->view().superview(), nullptr);
  // The panel grows upwards: y goes from 292 to 132 while the foot stays at 592.
  EXPECT_EQ(panel->frame(), Rect(360, 768 - 460 - 60 - 116, 480, 460));
  EXPECT_EQ(panel->musicPickerController->view().frame(), Rect(35, 25, 410, 400));

  // A pick closes the picker for the screen, which is told with the command 0.
  panel->MusicPlayerControllerSelectionChange();
  EXPECT_FALSE(panel->showMusicPlayController);
  EXPECT_EQ(delegate.clicks, (std::vector<int32_t>{0}));
  panel->CellValueChanged(menu_id::kMusicTrack);
  // A changed value is passed on under its own identifier, 44 for the track row, unlike the 0 that
  // follows a pick.
  EXPECT_EQ(delegate.clicks, (std::vector<int32_t>{0, 44}));
}

TEST_F(OptionViewTest, SubMenuSelectionComesFromTheSettingsAndTapsKeepOneChoice) {
  auto panel = AddPanel(false, menu_id::kEffect, Styles());
  EXPECT_EQ(panel->getSelectedButtonFrame(), panel->menuButtons[5]->frame());  // Random, as stored

  screen.window.display();
  screen.tapView(*panel->menuButtons[1]);
  EXPECT_TRUE(panel->menuButtons[1]->isSelected());
  EXPECT_FALSE(panel->menuButtons[5]->isSelected());
  // Tapping the selected style again deselects it and still reports it.
  screen.tapView(*panel->menuButtons[1]);
  EXPECT_FALSE(panel->menuButtons[1]->isSelected());
  EXPECT_EQ(delegate.clicks, (std::vector<int32_t>{12, 12}));
  // With nothing selected the frame is the null rectangle, so a caller has to test for that before
  // placing anything by it.
  EXPECT_TRUE(panel->getSelectedButtonFrame().isNull());
}

TEST_F(OptionViewTest, SaveAndShareButtonsHighlightOnlyWhileTheFingerIsDown) {
  auto transitions = AddPanel(false, menu_id::kSaveShare, settings->saveShareItemArray);
  transitions->menuButtons[2]->setIsSelected(true);  // a selection the share buttons must not touch
  screen.window.display();
  OptionMenuButton& post = *transitions->menuButtons[0];
  // The touch is sent in two halves so that the highlight can be seen while the finger is down; a
  // whole tap would already have cleared it.
  screen.window.touchDown(PanelScreen::centerOf(post));
  EXPECT_TRUE(post.isTouchBegin());
  screen.window.touchUp(PanelScreen::centerOf(post));
  EXPECT_FALSE(post.isTouchBegin());
  EXPECT_FALSE(post.isSelected());
  EXPECT_TRUE(transitions->menuButtons[2]->isSelected());
  EXPECT_EQ(delegate.clicks, (std::vector<int32_t>{menu_id::kPost}));
}

TEST_F(OptionViewTest, MainMenuButtonsOpenAndCloseTheirSubMenu) {
  auto panel = AddPanel(true, 0, settings->optionMenuItems);
  screen.window.display();
  screen.tapView(*panel->menuButtons[0]);
  screen.tapView(*panel->menuButtons[2]);
  screen.tapView(*panel->menuButtons[2]);
  // Going from the first button to the third reports only the opening of 4. No close is sent for
  // 1, so the receiver has to put the earlier sub menu away itself; a close comes only when the
  // open button is tapped again.
  EXPECT_EQ(delegate.shows, (std::vector<std::pair<bool, int32_t>>{{true, 1}, {true, 4}, {false, 4}}));
  EXPECT_FALSE(panel->menuButtons[0]->isSelected());
  EXPECT_TRUE(delegate.clicks.empty());

  screen.tapView(*panel->menuButtons[1]);
  // The second button was selected by the tap, and hiding the panel clears that selection.
  panel->setHidden(true);
  EXPECT_TRUE(panel->hidden());
  EXPECT_TRUE(panel->getSelectedButtonFrame().isNull());
}

TEST_F(OptionViewTest, DisabledButtonsSendNothingAndShowTheirDisabledImage) {
  auto panel = AddPanel(true, 0, settings->optionMenuItems);
  // Buttons are found by menu identifier, not by position; this one is the fourth in the row.
  panel->ChangeButtonState(menu_id::kSaveShare, false);
  panel->ChangeButtonState(99, false);  // no such button: nothing
  OptionMenuButton& share = *panel->menuButtons[3];
  ASSERT_TRUE(share.isDisabled());
  screen.window.display();
  screen.tapView(share);
  EXPECT_TRUE(delegate.shows.empty());
  EXPECT_FALSE(share.isSelected());

  // The grey icon differs from the white one where the glyph is.
  auto pixels = [&](bool disabled) {
    // The flag passed on means enabled, hence the negation. The window is drawn again before the
    // snapshot so that the picture shows the new state.
    panel->ChangeButtonState(menu_id::kSaveShare, !disabled);
    screen.window.display();
    return screen.window.snapshot();
  };
  const platform::Image grey = pixels(true);
  const platform::Image white = pixels(false);
  // Converted to window coordinates, which are those of the snapshots' pixels.
  const Rect r = share.convertRect(share.bounds(), nullptr);
  int differing = 0;
  // Only the upper 60 rows of the button are compared, so a change in its lowest part cannot make
  // up the count.
  for (int y = static_cast<int>(r.y()); y < static_cast<int>(r.y() + 60); ++y)
    for (int x = static_cast<int>(r.x()); x < static_cast<int>(r.maxX()); ++x)
      differing += grey.Row(y)[x] != white.Row(y)[x];
  EXPECT_GT(differing, 50);
}

TEST_F(OptionViewTest, PictureOfTheOpenMenu) {
  screen.showPainting();
  auto main_menu = AddPanel(true, 0, settings->optionMenuItems);
  auto styles = AddPanel(false, menu_id::kEffect, Styles());
  main_menu->menuButtons[0]->setIsSelected(true);
  main_menu->setAlpha(0.8f);
  screen.window.display();
  // Ends the fades that configure started, so that the saved picture shows the panels at their
  // full strength and not partway in.
  main_menu->cancelAnimations();
  styles->cancelAnimations();
  screen.save("option-menu.png");
  // Both panels are drawn over the painting: their middles no longer show the photograph's pixels.
  const platform::Image open_menu = screen.window.snapshot();
  styles->setHidden(true);
  main_menu->setHidden(true);
  screen.window.display();
  const platform::Image bare = screen.window.snapshot();
  // One pixel at the middle of each panel is enough: a panel that was not drawn would leave the
  // same pixel in both snapshots.
  for (auto* panel : {main_menu.get(), styles.get()}) {
    const platform::ui::Point middle = testing::PanelScreen::centerOf(*panel);
    EXPECT_NE(open_menu.Pixel(static_cast<int32_t>(middle.x), static_cast<int32_t>(middle.y)),
              bare.Pixel(static_cast<int32_t>(middle.x), static_cast<int32_t>(middle.y)));
  }
  styles->setHidden(false);
  main_menu->setHidden(false);

  // The music sub menu with its settings table.
  styles->removeFromSuperview();
  main_menu->menuButtons[0]->setIsSelected(false);
  main_menu->menuButtons[2]->setIsSelected(true);
  // Set before the panel is made, because the switches take their state when their rows are built.
  app->repeatMusic = true;
  auto music = AddPanel(false, menu_id::kMusic, settings->soundItemArray);
  music->cancelAnimations();
  screen.save("option-menu-music.png");
}


// Every caption of the option menu, and the music table's texts, stand out at least 4.5 : 1 from the
// pixels around them over a white, a black and a painted screen, selected or not.
TEST_F(OptionViewTest, EveryCaptionIsLegibleOverWhiteBlackAndAPainting) {
  struct Backdrop {
    const char* name;
    std::function<void(testing::PanelScreen&)> show;
  };
  const Backdrop backdrops[] = {
      {"white", [](testing::PanelScreen& s) { s.root->setBackgroundColor(Color::white()); }},
      {"black", [](testing::PanelScreen& s) { s.root->setBackgroundColor(Color::black()); }},
      {"painting", [](testing::PanelScreen& s) { s.showPainting(); }},
  };
  struct Menu {
    int32_t sub_menu;  // 0: the main menu
    MenuItemList items;
  };
  const Menu menus[] = {
      {0, settings->optionMenuItems},
      {menu_id::kEffect, Styles()},
      {menu_id::kStyle, settings->transitions},
      {menu_id::kSpeed, settings->speedItemArray},
      {menu_id::kMusic, settings->soundItemArray},
      {menu_id::kSaveShare, settings->saveShareItemArray},
  };
  // The measurement is handed show_text so that it can have the text drawn or blanked. The view's
  // bounds are converted to window coordinates first.
  auto expect_legible = [&](View const& view, std::string const& what, std::function<void(bool)> const& show_text) {
    const testing::TextContrast contrast =
        testing::MeasureTextContrast(screen.window, view.convertRect(view.bounds(), nullptr), show_text);
    EXPECT_GE(contrast.ratio, 4.5) << what << ": " << contrast.describe();
  };
  for (Backdrop const& backdrop : backdrops) {
    // Walks a copy of the list, since each removal changes the screen's own one; the copied
    // pointers also keep the views alive meanwhile.
    for (auto const& sub : std::vector<std::shared_ptr<View>>(screen.root->subviews())) sub->removeFromSuperview();
    // Puts back a plain grey first, so that the white or black of the previous backdrop does not
    // stay behind the painting.
    screen.root->setBackgroundColor(Color::gray(0.2f));
    backdrop.show(screen);
    for (Menu const& menu : menus) {
      auto panel = AddPanel(menu.sub_menu == 0, menu.sub_menu, menu.items);
      if (menu.sub_menu == 0) panel->setAlpha(0.8f);
      screen.window.display();
      panel->cancelAnimations();
      // Set again after the fade is cancelled, so that contrast is measured at 0.8 whatever value
      // the cancel leaves.
      if (menu.sub_menu == 0) panel->setAlpha(0.8f);
      // The first caption selected (cyan), the others not (white).
      if (!panel->menuButtons.empty()) panel->menuButtons[0]->setIsSelected(true);
      for (size_t i = 1; i < panel->menuButtons.size(); ++i) panel->menuButtons[i]->setIsSelected(false);
      for (size_t i = 0; i < panel->menuButtons.size(); ++i) {
        OptionMenuButton& button = *panel->menuButtons[i];
        // Relies on the buttons standing in the order of the items they were made from.
        const std::shared_ptr<MenuItem>& item = menu.items[i];
        // A copy, because the lambda below overwrites the item's text. The same items serve the
        // next backdrop, so the caption has to be put back by the time the measurement ends.
        const std::string text = item->text;
        expect_legible(button, std::string(backdrop.name) + " / " + text, [&](bool shown) {
          item->text = shown ? text : std::string();
          // The text is changed on the item, past the button, so the button is told to redraw.
          button.setNeedsDisplay();
        });
      }
      // The music table: its headers and its rows' texts.
      if (menu.sub_menu == menu_id::kMusic) {
        ASSERT_TRUE(panel->soundController);
        std::vector<Label*> labels;
        // A std::function, because the lambda calls itself for the child views. All labels are
        // gathered before any is measured: measuring blanks a text, and the walk skips empty
        // labels. The pointers are unowned and hold only while the table keeps its cells.
        std::function<void(View&)> collect = [&](View& v) {
          if (auto* label = dynamic_cast<Label*>(&v); label != nullptr && !label->text().empty() && !label->hidden())
            labels.push_back(label);
          for (auto const& child : v.subviews()) collect(*child);
        };
        collect(panel->soundController->view());
        std::vector<std::string> texts;
        for (Label* label : labels) texts.push_back(label->text());
        // Proves that the walk reached the section headers; with an empty list the loop below
        // would measure nothing and pass.
        for (const char* header : {"Music setting", "Current Track"})
          EXPECT_NE(std::find(texts.begin(), texts.end(), header), texts.end()) << header;
        for (Label* label : labels) {
          const std::string text = label->text();
          expect_legible(*label, std::string(backdrop.name) + " / " + text,
                         [&](bool shown) { label->setText(shown ? text : std::string()); });
        }
      }
      if (menu.sub_menu == menu_id::kEffect) screen.save((std::string("option-menu-") + backdrop.name + ".png").c_str());
      // Taken off before the next menu is added, or the two would be drawn over each other and
      // spoil the measurement.
      panel->removeFromSuperview();
    }
  }
}

}  // namespace
}  // namespace lumavista
