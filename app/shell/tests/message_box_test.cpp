// Message boxes, the busy screen, the splash screen and the thin progress view, offscreen on a virtual
// clock.
#include "app/shell/message_box_helper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "app/shell/bundle_bitmaps.h"
#include "app/shell/tests/app_fixture.h"
#include "platform/core/bundle.h"
#include "platform/core/clock.h"
#include "platform/runloop/run_loop.h"
#include "app/testing/screen_checks.h"
#include "platform/widgets/label.h"
#include "platform/widgets/popover.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace lumavista {
namespace {

using namespace platform::ui;

// Drives the shell's small overlay views on an offscreen 1024 by 768 screen and checks where they
// lie, when they vanish and what covers them. Nothing moves by itself: a test shows a box, then
// advance() steps the virtual clock and lets the run loop fire the close timers and fades.
// MessageBoxHelper puts the boxes on the screen, so the tests find them among the root's subviews
// or through currentView(). Some tests also save a picture of the screen.
class MessageBoxTest : public testing::AppDataTest {
 protected:
  void SetUp() override {
    AppDataTest::SetUp();
    // Done at both ends of a test, so bitmaps loaded from one test's bundle do not carry over into
    // another.
    ResetBundleBitmaps();
    screen = std::make_unique<widget_test::Screen>(Size{1024, 768});
    screen->root->setBackgroundColor(Color::rgb255(70, 90, 110));
  }
  void TearDown() override {
    screen.reset();
    ResetBundleBitmaps();
    AppDataTest::TearDown();
  }
  // Moves in steps of one animation frame, so a fade passes through its stages and a timer set by
  // another timer still fires in time. The last step is cut short to land exactly on the end: 0.35
  // is 350,000,000 ns. The final run picks up work left over from that step.
  void advance(double seconds) {
    const auto end = clock->now() + std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9));
    while (clock->now() < end) {
      clock->advanceTo(std::min(end, clock->now() + kAnimationFrameInterval));
      main.loop().runOnce();
    }
    main.loop().runOnce();
  }
  // Compares addresses and never follows the pointer, so it may be asked about a box that has
  // already been destroyed.
  bool shows(View const* box) const {
    for (auto const& sub : screen->root->subviews())
      if (sub.get() == box) return true;
    return false;
  }

  // Declared before the main-thread scope, which is constructed with it.
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
  platform::MainThreadScope main{clock};
  std::unique_ptr<widget_test::Screen> screen;
};

TEST_F(MessageBoxTest, ABoxIsCentredHorizontallyAHundredPointsBelowTheMiddle) {
  // Across, (1024 - 400) / 2 = 312; down, (768 - 100) / 2 + 100 = 434. The box below is 140 high
  // and so starts at (768 - 140) / 2 + 100 = 414.
  EXPECT_EQ(MessageBoxHelper::BoxOrigin(Rect(0, 0, 1024, 768), Size{400, 100}), (Point{312, 434}));
  auto helper = std::make_shared<MessageBoxHelper>();
  helper->ErrorMessageDilog("Upload failed", "The server did not answer. Try again later.", 0, *screen->root);
  ASSERT_EQ(screen->root->subviews().size(), 1u);
  auto const& box = screen->root->subviews()[0];
  EXPECT_EQ(box->frame(), Rect(312, 414, 400, 140));
  EXPECT_EQ(static_cast<ErrorMessage&>(*box).msgTitle().text(), "Upload failed");
  // Interval 0: the box stays and is nobody's current view.
  EXPECT_EQ(helper->currentView(), nullptr);
  advance(5.0);
  EXPECT_TRUE(shows(box.get()));
}

TEST_F(MessageBoxTest, KindsZeroToThreeShowTheirBoxAndKindFourShowsNothing) {
  auto helper = std::make_shared<MessageBoxHelper>();
  // Kinds outside 0 to 3, on either side, add no view and leave no current box.
  helper->ShowMessageBox(4, 3, *screen->root);
  helper->ShowMessageBox(-1, 3, *screen->root);
  EXPECT_TRUE(screen->root->subviews().empty());
  EXPECT_EQ(helper->currentView(), nullptr);
  helper->ShowMessageBox(0, 0, *screen->root);
  auto const& upload = static_cast<MessageTextBox&>(*screen->root->subviews()[0]);
  EXPECT_EQ(upload.label(), "Image is uploaded successfully");
  // Half points are kept and not rounded: (1024 - 361) / 2 = 331.5 and (768 - 107) / 2 + 100 =
  // 430.5.
  EXPECT_EQ(upload.frame(), Rect(331.5f, 430.5f, 361, 107));
  helper->ShowMessageBox(1, 0, *screen->root);
  EXPECT_EQ(static_cast<MessageTextBox&>(*screen->root->subviews()[1]).label(),
            "You are not logged in or you don't have internet connection.");
  helper->ShowMessageBox(2, 0, *screen->root);
  helper->ShowMessageBox(3, 0, *screen->root);
  EXPECT_EQ(screen->root->subviews().size(), 4u);
  // The boxes all belong around the same spot; they are moved apart only so that each can be seen
  // in the saved picture.
  screen->root->subviews()[1]->setFrame(screen->root->subviews()[1]->frame().offsetBy(0, -330));
  screen->root->subviews()[2]->setFrame(screen->root->subviews()[2]->frame().offsetBy(0, -200));
  screen->root->subviews()[3]->setFrame(screen->root->subviews()[3]->frame().offsetBy(0, 140));
  screen->save("message_boxes.png");
}

TEST_F(MessageBoxTest, ABoxFadesOutWhenItsIntervalEndsAndTheHelperMayGoAtOnce) {
  Cache::cache().iserrorMsg = true;
  // Watches the helper without keeping it alive, to show that it lives as long as its timer and
  // fade and no longer.
  std::weak_ptr<MessageBoxHelper> weak;
  View* box = nullptr;
  {
    auto helper = std::make_shared<MessageBoxHelper>();
    weak = helper;
    helper->ShowMessageBox(1, 2, *screen->root);
    // A plain pointer is enough while the box is on the screen, since the screen's root holds it.
    box = helper->currentView().get();
  }
  ASSERT_NE(weak.lock(), nullptr);  // the timer keeps it
  advance(1.9);
  EXPECT_TRUE(shows(box));
  EXPECT_TRUE(Cache::cache().iserrorMsg);
  // Now at 2.1 seconds, just past the interval of 2. The alpha is 0 at once, while the
  // presentation alpha still runs down towards it, and the error flag is cleared at the start of
  // the fade and not at its end.
  advance(0.2);  // the fade starts
  EXPECT_FALSE(Cache::cache().iserrorMsg);
  EXPECT_TRUE(shows(box));
  EXPECT_EQ(box->alpha(), 0.0f);
  EXPECT_GT(box->presentationAlpha(), 0.0f);
  // At 2.45 seconds the fade is over: the box has left the screen, and the helper was let go with
  // it.
  advance(0.35);
  EXPECT_TRUE(screen->root->subviews().empty());
  EXPECT_EQ(weak.lock(), nullptr);
}

TEST_F(MessageBoxTest, EachCloseTimerFadesTheBoxItWasStartedFor) {
  auto helper = std::make_shared<MessageBoxHelper>();
  helper->ShowMessageBox(0, 1, *screen->root);
  View* first = helper->currentView().get();
  helper->ShowMessageBox(1, 3, *screen->root);
  View* second = helper->currentView().get();
  EXPECT_NE(first, second);
  // The first box was due at 1 second and has faded by 1.5; the second is due at 3. A timer that
  // simply closed the current box would have taken the second one here.
  advance(1.5);
  EXPECT_FALSE(shows(first));
  EXPECT_TRUE(shows(second));
  advance(2.0);
  EXPECT_FALSE(shows(second));
}

TEST_F(MessageBoxTest, ARotationPlacesTheCurrentBoxAgain) {
  auto helper = std::make_shared<MessageBoxHelper>();
  helper->ShowMessageBox(0, 10, *screen->root);
  screen->root->setFrame(Rect(0, 0, 768, 1024));
  // Has to come after the new frame is set, because the place follows from the parent's size: (768
  // - 361) / 2 = 203.5 and (1024 - 107) / 2 + 100 = 558.5.
  helper->ChangeOrientation(*screen->root);
  EXPECT_EQ(helper->currentView()->frame().origin, (Point{203.5f, 558.5f}));
}

TEST_F(MessageBoxTest, TheBusyScreenCentresItsIndicatorAndHides) {
  ActivityViewController busy;
  busy.view().setFrame(Rect(0, 0, 1024, 768));
  busy.centerContainer();
  // Truly centred, without the hundred points that message boxes are lowered by: (1024 - 120) / 2
  // = 452 and (768 - 120) / 2 = 324.
  EXPECT_EQ(busy.activityContainerView().frame(), Rect(452, 324, 120, 120));
  busy.view().setFrame(Rect(0, 0, 768, 1024));
  // Called by hand in place of a layout pass, which has to centre the container again after the
  // view changed its size.
  busy.viewDidLayoutSubviews();
  EXPECT_EQ(busy.activityContainerView().frame(), Rect(324, 452, 120, 120));
  busy.activityIndicator().startAnimating();
  busy.hideActivityIndicator();
  EXPECT_TRUE(busy.view().hidden());
  EXPECT_FALSE(busy.activityIndicator().isAnimating());
}

TEST_F(MessageBoxTest, TheSplashScreenFollowsTheOrientationAndTheThinBarShowsProgress) {
  SplashScreenViewController splash;
  // True stands for landscape, false for portrait.
  splash.didRotate(true);
  EXPECT_EQ(splash.splashScreenView().frame(), Rect(0, 0, 1024, 768));
  splash.didRotate(false);
  EXPECT_EQ(splash.splashScreenView().frame(), Rect(0, 0, 768, 1024));
  screen->root->addSubview(splash.sharedView());
  splash.removeFromParent();
  EXPECT_TRUE(screen->root->subviews().empty());

  ProgressView bar(Rect(10, 10, 300, 9));
  // The inner bar is placed in the view's own coordinates, so it starts at 0, 0 and not at 10, 10.
  EXPECT_EQ(bar.progressBar().frame(), Rect(0, 0, 300, 9));
  bar.setPaintProgress(0.25f);
  EXPECT_FLOAT_EQ(bar.progressBar().progress(), 0.25f);
  bar.showProgressBar(false);
  EXPECT_TRUE(bar.hidden());
  bar.showProgressBar(true);
  EXPECT_FALSE(bar.hidden());
}


// A box shown on a screen's view lies in front of a popover already up, of one presented after it and of
// panels added after it; it sits where its parent puts it; and its texts read over any backdrop.
TEST_F(MessageBoxTest, ABoxLiesInFrontOfEveryPopoverAndPanelAndReadsOverAnyBackdrop) {
  auto page = std::make_shared<View>(Rect(0, 44, 1024, 724));
  screen->root->addSubview(page);
  auto content = std::make_shared<ViewController>();
  PopoverController first(content, Size{600, 500});
  first.presentFromRect(Rect(512, 100, 0, 0), *page, false);
  auto helper = std::make_shared<MessageBoxHelper>();
  helper->ErrorMessageDilog("The picture was not imported", "\"broken\" could not be read as a PNG or JPEG picture.",
                            3, *page);
  View& box = *helper->currentView();
  // The place is worked out from the page's frame and then converted to window coordinates. The
  // page starts 44 points down, so leaving out the conversion would put the box too high.
  EXPECT_EQ(box.frame().origin, page->convertPoint(MessageBoxHelper::BoxOrigin(page->frame(), box.frame().size), nullptr));
  PopoverController second(std::make_shared<ViewController>(), Size{300, 400});
  second.presentFromRect(Rect(800, 60, 0, 0), *screen->root, false);
  auto panel = std::make_shared<View>(Rect(200, 300, 600, 400));
  panel->setBackgroundColor(Color::white());
  page->addSubview(panel);
  screen->root->addSubview(std::make_shared<View>(screen->root->bounds()));
  // Checks the setup first: if the popover did not overlap the box, finding nothing drawn over it
  // would prove nothing.
  ASSERT_TRUE(first.panelRect().intersects(box.frame()));
  EXPECT_TRUE(testing::ViewsDrawnOver(box).empty());
  screen->save("message_box_over_popover.png");

  auto& error = static_cast<ErrorMessage&>(box);
  for (Color backdrop : {Color::white(), Color::black(), Color::rgb255(176, 142, 98)}) {
    screen->root->setBackgroundColor(backdrop);
    for (Label* label : {&error.msgTitle(), &error.msgDetails()}) {
      // A copy, because the measuring callback blanks the label and has to put the same text back.
      const std::string text = label->text();
      // The text is drawn and left out in turn, so that its colours can be told from what lies
      // behind it.
      const testing::TextContrast contrast = testing::MeasureTextContrast(
          screen->window, label->convertRect(label->bounds(), nullptr),
          [&](bool shown) { label->setText(shown ? text : std::string()); });
      EXPECT_GE(contrast.ratio, 4.5) << text << ": " << contrast.describe();
    }
  }
  first.dismiss(false);
  second.dismiss(false);
  // Longer than the box's 3 seconds and its fade together.
  advance(4);
  EXPECT_EQ(box.superview(), nullptr);
}

// A box keeps clear of the views registered with it while they show: placed above a panel at the foot of the
// screen, beside a popover, and back in its own place once they have gone.
TEST_F(MessageBoxTest, ABoxKeepsClearOfTheViewsRegisteredWhileTheyShow) {
  auto panel = std::make_shared<View>(Rect(302, 518, 420, 190));
  panel->setBackgroundColor(Color::rgb255(30, 30, 30));
  auto heading = std::make_shared<Label>(Rect(20, 18, 380, 28), "Paint your own pictures");
  heading->setTextColor(Color::white());
  panel->addSubview(heading);
  panel->setHidden(true);
  screen->root->addSubview(panel);
  // Registered while still hidden, before any box exists; the first placement below must ignore
  // it.
  MessageBoxHelper::KeepClearOf(panel);
  auto helper = std::make_shared<MessageBoxHelper>();
  helper->ErrorMessageDilog("Facebook login expired", "Your Facebook login has expired.", 8, *screen->root);
  View& box = *helper->currentView();
  // The usual place of a box 400 by 140. It reaches down to 554 and the panel starts at 518, so
  // the two overlap once the panel shows.
  const Rect own(312, 414, 400, 140);
  EXPECT_EQ(box.frame(), own) << "a hidden view is no obstacle";

  panel->setHidden(false);
  // A box already up is moved by this call, so it follows each change to the registered views.
  MessageBoxHelper::PlaceShownBoxesAgain();
  EXPECT_EQ(box.frame(), Rect(312, 518 - MessageBoxHelper::kClearMargin - 140, 400, 140)) << "just above the panel";
  screen->save("message_box_clear_of_panel.png");

  // A popover on the right, over the place above the panel: the box goes beside it, left.
  auto content = std::make_shared<ViewController>();
  content->view().setBackgroundColor(Color::white());
  PopoverController popover(content, Size{300, 400});
  popover.presentFromRect(Rect(650, 100, 0, 0), *screen->root, false);
  // The content view is smaller than the popover drawn around it, so the border and arrow are
  // added as extra distance.
  MessageBoxHelper::KeepClearOf(content->sharedView(), PopoverController::kBorder + PopoverController::kArrowHeight);
  MessageBoxHelper::PlaceShownBoxesAgain();
  EXPECT_FALSE(box.frame().intersects(popover.panelRect()));
  EXPECT_FALSE(box.frame().intersects(panel->frame()));
  screen->save("message_box_clear_of_panel_and_popover.png");

  popover.dismiss(false);
  // Removed from the screen and not hidden this time: a registered view that is no longer shown
  // must not hold a place either.
  panel->removeFromSuperview();
  MessageBoxHelper::PlaceShownBoxesAgain();
  EXPECT_EQ(box.frame(), own) << "back in its place";
  // Nowhere clear: the box stays where it belongs rather than leave the screen.
  EXPECT_EQ(MessageBoxHelper::ClearPlace(own, {Rect(0, 0, 1024, 768)}, Rect(0, 0, 1024, 768)), own);
}

}  // namespace
}  // namespace lumavista
