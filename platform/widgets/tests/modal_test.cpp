// Alerts and popovers: what a tap on them or beside them reports, and what they draw.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"
#include "platform/widgets/alert.h"
#include "platform/widgets/button.h"
#include "platform/widgets/popover.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace {

using namespace platform::ui;
using widget_test::Screen;

struct Taps : AlertViewDelegate {
  void alertViewClickedButton(AlertView& alert, int index) override {
    EXPECT_FALSE(alert.isVisible());
    indexes.push_back(index);
  }
  std::vector<int> indexes;
};

Point centre(Rect r) { return Point{r.midX(), r.midY()}; }

TEST(AlertView, ReportsTheTappedButtonsIndexAndGoes) {
  for (int buttons : {1, 2, 3}) {
    Screen screen;
    int behind = 0;
    auto under = std::make_shared<Button>(ButtonType::kCustom, screen.root->bounds());
    under->addAction(kControlEventTouchUpInside, [&](Control&) { ++behind; });
    screen.root->addSubview(under);
    Taps taps;
    std::vector<std::string> titles{"Cancel", "Post", "Later"};
    titles.resize(static_cast<size_t>(buttons));
    auto alert = std::make_shared<AlertView>("Facebook", "Post this painting to your wall?", titles, &taps);
    alert->show(screen.window);
    screen.window.display();
    ASSERT_TRUE(alert->isVisible());
    if (buttons == 2) screen.save("widgets_alert.png");

    screen.tap({5, 5});  // beside the panel: modal, nothing happens
    EXPECT_TRUE(alert->isVisible());
    const int last = buttons - 1;
    screen.tap(centre(alert->buttonRect(last)));
    EXPECT_EQ(taps.indexes, std::vector<int>{last});
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(behind, 0);
  }
}

TEST(AlertView, DismissByCodeTellsNoOne) {
  Screen screen;
  Taps taps;
  auto alert = std::make_shared<AlertView>("Title", "", std::vector<std::string>{"OK"}, &taps);
  alert->show(screen.window);
  alert->dismiss();
  EXPECT_FALSE(alert->isVisible());
  EXPECT_TRUE(taps.indexes.empty());
}

struct Dismissals : PopoverDelegate {
  void popoverDidDismiss(PopoverController& popover) override {
    EXPECT_FALSE(popover.isVisible());
    ++count;
  }
  int count = 0;
};

struct Popover : ::testing::Test {
  void SetUp() override {
    content = std::make_shared<ViewController>();
    content->view().setBackgroundColor(Color::white());
    inner = std::make_shared<Button>(ButtonType::kRoundedRect, Rect(10, 10, 120, 30));
    inner->setTitle("Photo Library", ControlState::kNormal);
    inner->addAction(kControlEventTouchUpInside, [this](Control&) { ++inner_taps; });
    content->view().addSubview(inner);
    popover = std::make_unique<PopoverController>(content, Size{200, 150});
    popover->setDelegate(&dismissals);
    screen.root->setBackgroundColor(Color::rgb255(120, 140, 160));
  }
  Screen screen;
  std::shared_ptr<ViewController> content;
  std::shared_ptr<Button> inner;
  int inner_taps = 0;
  Dismissals dismissals;
  std::unique_ptr<PopoverController> popover;
};

TEST_F(Popover, HangsBelowItsAnchorInsideTheWindow) {
  popover->presentFromRect(Rect(200, 10, 40, 30), *screen.root, false);
  ASSERT_TRUE(popover->isVisible());
  // Centred under the anchor's middle (220): 216 wide, so from 112; below it by the arrow.
  EXPECT_EQ(popover->panelRect(), Rect(112, 40 + PopoverController::kArrowHeight, 216, 166));
  EXPECT_EQ(popover->contentRect(), Rect(120, 61, 200, 150));
  screen.save("widgets_popover.png");
  // Near the right edge: pushed inside the window.
  popover->presentFromRect(Rect(440, 10, 30, 30), *screen.root, false);
  EXPECT_EQ(popover->panelRect().maxX(), 480 - PopoverController::kMargin);
}

TEST_F(Popover, ATapOutsideDismissesItAndTellsTheDelegateATapInsideDoesNot) {
  popover->presentFromRect(Rect(200, 10, 40, 30), *screen.root, false);
  const Rect r = popover->contentRect();
  screen.tap({r.x() + 70, r.y() + 25});  // the button in the content
  EXPECT_EQ(inner_taps, 1);
  screen.tap({r.x() + 150, r.y() + 100});  // the content's ground
  EXPECT_TRUE(popover->isVisible());
  EXPECT_EQ(dismissals.count, 0);

  screen.tap({20, 300});
  EXPECT_FALSE(popover->isVisible());
  EXPECT_EQ(dismissals.count, 1);
  EXPECT_EQ(content->view().superview(), nullptr);

  popover->presentFromRect(Rect(200, 10, 40, 30), *screen.root, false);
  popover->dismiss(true);  // by code: no delegate
  EXPECT_FALSE(popover->isVisible());
  EXPECT_EQ(dismissals.count, 1);
}

// A tap on a passthrough view (a bar above the popover) reaches it at once and the popover stays up; a
// tap beside it still dismisses the popover.
TEST_F(Popover, APassthroughViewGetsItsTapsWhileThePopoverStaysUp) {
  auto bar = std::make_shared<Button>(ButtonType::kRoundedRect, Rect(10, 5, 100, 30));
  int bar_taps = 0;
  bar->addAction(kControlEventTouchUpInside, [&](Control&) { ++bar_taps; });
  screen.root->addSubview(bar);
  popover->setPassthroughViews({bar});
  popover->presentFromRect(Rect(200, 10, 40, 30), *screen.root, false);
  screen.tap({60, 20});
  EXPECT_EQ(bar_taps, 1);
  EXPECT_TRUE(popover->isVisible());
  EXPECT_EQ(dismissals.count, 0);
  bar->setHidden(true);  // a hidden passthrough view lets nothing through
  screen.tap({60, 20});
  EXPECT_FALSE(popover->isVisible());
  EXPECT_EQ(bar_taps, 1);
  EXPECT_EQ(dismissals.count, 1);
}

// A tap on an enabled control of a tap-through view acts at once: the popover closes as the touch begins
// (the delegate told) and the control gets the whole touch, highlighted while pressed. A disabled control,
// a tap beside the controls, or a drag off the control before the release only close the popover.
TEST_F(Popover, AnEnabledControlOfATapThroughViewActsOnTheFirstTapAndClosesThePopover) {
  auto screen_view = std::make_shared<View>(screen.root->bounds());
  screen.root->addSubview(screen_view);
  auto start = std::make_shared<Button>(ButtonType::kRoundedRect, Rect(300, 250, 150, 40));
  start->setTitle("Start Slideshow", ControlState::kNormal);
  int start_taps = 0;
  start->addAction(kControlEventTouchUpInside, [&](Control&) { ++start_taps; });
  screen_view->addSubview(start);
  popover->setTapThroughViews({screen_view});

  popover->presentFromRect(Rect(200, 10, 40, 30), *screen.root, false);
  screen.window.touchDown({375, 270});
  EXPECT_FALSE(popover->isVisible()) << "closed as the touch begins";
  EXPECT_EQ(dismissals.count, 1);
  EXPECT_TRUE(start->highlighted());
  EXPECT_EQ(start_taps, 0);
  screen.window.touchUp({375, 270});
  EXPECT_EQ(start_taps, 1);
  EXPECT_FALSE(start->highlighted());

  popover->presentFromRect(Rect(200, 10, 40, 30), *screen.root, false);
  screen.drag({375, 270}, {20, 300});  // pressed, then dragged off the button
  EXPECT_FALSE(popover->isVisible());
  EXPECT_EQ(start_taps, 1);

  start->setEnabled(false);
  popover->presentFromRect(Rect(200, 10, 40, 30), *screen.root, false);
  screen.tap({375, 270});
  EXPECT_FALSE(popover->isVisible());
  EXPECT_EQ(start_taps, 1);
  start->setEnabled(true);

  popover->presentFromRect(Rect(200, 10, 40, 30), *screen.root, false);
  screen.tap({20, 300});  // the tap-through view's ground: not a control
  EXPECT_FALSE(popover->isVisible());
  EXPECT_EQ(dismissals.count, 4);
  EXPECT_EQ(start_taps, 1);
}

}  // namespace
