// Touches and keys: which view a press goes to, how an unhandled touch climbs the responder chain, and
// the first responder's keyboard path.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/responder.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace {

using namespace platform::ui;

// Records what reaches it; passes everything on when `handles` is false.
class Recorder : public View {
 public:
  // The log is held by reference, so several recorders write into one history and a test can
  // compare the order of events across views. The vector has to outlive each recorder built on it.
  Recorder(std::string name, Rect frame, std::vector<std::string>& log, bool handles = true)
      : View(frame), name_(std::move(name)), log_(log), handles_(handles) {}

  // With `handles_` false the call goes to View's own version, which is what carries it to the
  // next responder; returning before `note` keeps a view that passes on out of the log. The other
  // overrides follow the same pattern.
  void touchesBegan(TouchSet const& t, TouchEvent const* e) override {
    if (!handles_) return View::touchesBegan(t, e);
    note("began", t, e);
  }
  void touchesMoved(TouchSet const& t, TouchEvent const* e) override {
    if (!handles_) return View::touchesMoved(t, e);
    note("moved", t, e);
  }
  void touchesEnded(TouchSet const& t, TouchEvent const* e) override {
    if (!handles_) return View::touchesEnded(t, e);
    note("ended", t, e);
  }
  void touchesCancelled(TouchSet const& t, TouchEvent const* e) override {
    if (!handles_) return View::touchesCancelled(t, e);
    note("cancelled", t, e);
  }
  bool canBecomeFirstResponder() const override { return focusable; }
  // Lets a test make the current holder refuse to give up the focus.
  bool canResignFirstResponder() const override { return resignable; }
  bool acceptsTextInput() const override { return focusable; }
  void keyDown(KeyEvent const& event) override {
    if (!handles_) return View::keyDown(event);
    // The key is logged as the number of its enumerator, so kReturn appears as "button key 1".
    log_.push_back(name_ + " key " + std::to_string(static_cast<int>(event.key)));
  }
  void insertText(std::string_view text) override {
    if (!handles_) return View::insertText(text);
    typed += text;
  }

  bool focusable = false;
  bool resignable = true;
  std::string typed;
  // Starts at a point outside the view, and keeps its old value when a call brings no touches.
  Point last_location{-1, -1};

 private:
  // Takes the front touch's place in this view's own coordinates. The two suffixes mark an empty
  // touch set and a null event, the shape of a tap made by a direct call.
  void note(char const* phase, TouchSet const& touches, TouchEvent const* event) {
    if (!touches.empty()) last_location = touches.front()->locationInView(this);
    log_.push_back(name_ + " " + phase + (touches.empty() ? " (no touches)" : "") + (event == nullptr ? " (simulated)" : ""));
  }

  std::string name_;
  std::vector<std::string>& log_;
  bool handles_;
};

// The last stop of the responder chain in these tests. Neither override calls its base, so what
// arrives here goes no further. It overrides `touchesEnded` but no other touch phase, so a press
// that climbs this far leaves no line of its own.
class Screen : public ViewController {
 public:
  explicit Screen(std::vector<std::string>& log) : log_(log) {}
  void touchesEnded(TouchSet const& touches, TouchEvent const* event) override {
    log_.push_back(std::string("controller ended") + (touches.empty() ? " (no touches)" : "") +
                   (event == nullptr ? " (simulated)" : ""));
  }
  void keyDown(KeyEvent const&) override { log_.push_back("controller key"); }

 private:
  std::vector<std::string>& log_;
};

class Touches : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setRootViewController(screen);
    // screen view > panel (passes on) > button (handles); screen view > overlay on top (handles)
    screen->view().addSubview(panel);
    // The button lies at (10, 10) in a panel at (20, 20), so it covers 30 to 70 of the window on
    // both axes: (35, 35) is on it, (150, 150) is on the panel alone.
    panel->addSubview(button);
  }

  // Declared first, hence destroyed last: the controller and the views below keep references to
  // it.
  std::vector<std::string> log;
  Window window{Size{200, 200}};
  std::shared_ptr<Screen> screen = std::make_shared<Screen>(log);
  std::shared_ptr<Recorder> panel = std::make_shared<Recorder>("panel", Rect(20, 20, 160, 160), log, false);
  std::shared_ptr<Recorder> button = std::make_shared<Recorder>("button", Rect(10, 10, 40, 40), log);
};

TEST_F(Touches, APressDragAndReleaseIsOneTouchOfTheDeepestViewUnderThePress) {
  window.touchDown(Point{35, 35});
  window.touchMoved(Point{150, 150});  // leaves the button: still its touch
  window.touchUp(Point{160, 160});
  EXPECT_EQ(log, (std::vector<std::string>{"button began", "button moved", "button ended"}));
  EXPECT_EQ(button->last_location, (Point{130, 130}));  // window 160 - panel 20 - button 10
  EXPECT_FALSE(window.touchIsDown());

  // Drags and releases without a press are ignored, and so is a second press while one is down.
  log.clear();
  window.touchMoved(Point{35, 35});
  window.touchUp(Point{35, 35});
  window.touchDown(Point{35, 35});
  window.touchDown(Point{100, 100});
  // The cancellation reaches the button, which shows the first press still owned the touch after
  // the refused one at (100, 100).
  window.cancelTouch();
  EXPECT_EQ(log, (std::vector<std::string>{"button began", "button cancelled"}));
}

TEST_F(Touches, HiddenTransparentAndDisabledViewsAreSkippedWithTheirSubviews) {
  // Added after the panel and as large as the window, so it lies in front of the button until
  // something takes it out of the search.
  auto overlay = std::make_shared<Recorder>("overlay", Rect(0, 0, 200, 200), log);
  screen->view().addSubview(overlay);
  EXPECT_EQ(window.hitTest(Point{35, 35}), overlay.get());
  overlay->setHidden(true);
  EXPECT_EQ(window.hitTest(Point{35, 35}), button.get());
  overlay->setHidden(false);
  // Nearly transparent counts as transparent here, though the alpha is not zero.
  overlay->setAlpha(0.005f);
  EXPECT_EQ(window.hitTest(Point{35, 35}), button.get());
  overlay->setAlpha(1.0f);
  overlay->setUserInteractionEnabled(false);
  EXPECT_EQ(window.hitTest(Point{35, 35}), button.get());
  panel->setUserInteractionEnabled(false);  // takes the button with it
  EXPECT_EQ(window.hitTest(Point{35, 35}), &screen->view());
  // Outside the panel's bounds its subviews are not found, even where they draw.
  panel->setUserInteractionEnabled(true);
  // The button now spans 5 to 45 of the window across, while the panel begins at 20. The point
  // (10, 35) is inside the button but left of the panel, so the search never gets as far as the
  // button.
  button->setFrame(Rect(-15, 10, 40, 40));
  EXPECT_EQ(window.hitTest(Point{10, 35}), &screen->view());
}

TEST_F(Touches, AnUnhandledTouchGoesToTheSuperviewAndThenToTheController) {
  window.touchDown(Point{150, 150});  // on the panel, which passes it on
  window.touchUp(Point{150, 150});
  EXPECT_EQ(log, std::vector<std::string>{"controller ended"});
  EXPECT_EQ(panel->nextResponder(), &screen->view());
  EXPECT_EQ(screen->view().nextResponder(), screen.get());
}

TEST_F(Touches, TouchesEndedMayBeCalledWithNoTouchesAsASimulatedTap) {
  screen->touchesEnded({}, nullptr);
  button->touchesEnded({}, nullptr);
  // The panel does not handle it, so the empty set and the null event climb unchanged to the
  // controller, which logs them with the same suffixes.
  panel->touchesEnded({}, nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"controller ended (no touches) (simulated)",
                                           "button ended (no touches) (simulated)",
                                           "controller ended (no touches) (simulated)"}));
}

TEST_F(Touches, KeysAndTextGoToTheFirstResponderAndUpItsChain) {
  window.keyDown(KeyEvent{Key::kReturn});  // no first responder: dropped
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(button->becomeFirstResponder());  // not focusable
  button->focusable = true;
  EXPECT_TRUE(button->becomeFirstResponder());
  EXPECT_TRUE(button->isFirstResponder());
  EXPECT_TRUE(window.wantsTextInput());
  window.insertText("Zo\u00eb 42");
  window.keyDown(KeyEvent{Key::kReturn});
  EXPECT_EQ(button->typed, "Zo\u00eb 42");
  // Text is collected in `typed` and not logged, so the key is the one entry.
  EXPECT_EQ(log, std::vector<std::string>{"button key 1"});

  // A responder that does not take keys passes them on; the chain ends at the controller.
  auto field = std::make_shared<Recorder>("field", Rect(60, 60, 40, 20), log, false);
  field->focusable = true;
  panel->addSubview(field);
  button->resignable = false;
  EXPECT_FALSE(field->becomeFirstResponder());  // the button refuses to let go
  button->resignable = true;
  EXPECT_TRUE(field->becomeFirstResponder());
  EXPECT_FALSE(button->isFirstResponder());
  // Neither the field nor the panel handles keys, so the event climbs field, panel, screen view,
  // controller.
  window.keyDown(KeyEvent{Key::kEscape});
  EXPECT_EQ(log.back(), "controller key");

  // A first responder leaving the window loses the focus.
  field->removeFromSuperview();
  EXPECT_EQ(window.firstResponder(), nullptr);
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_FALSE(window.wantsTextInput());
}

// The block ends the test's own handle on the field after the tree has let go of it. The key sent
// afterwards would reach a stale pointer if the window had kept one.
TEST(FirstResponder, AResponderDestroyedWhileFirstLeavesNoDanglingFocus) {
  Window window{Size{50, 50}};
  std::vector<std::string> log;
  auto root = std::make_shared<View>();
  window.setRootView(root);
  {
    auto field = std::make_shared<Recorder>("field", Rect(0, 0, 10, 10), log);
    field->focusable = true;
    root->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    field->removeFromSuperview();
  }
  EXPECT_EQ(window.firstResponder(), nullptr);
  window.keyDown(KeyEvent{Key::kReturn});
  EXPECT_TRUE(log.empty());
}

}  // namespace
