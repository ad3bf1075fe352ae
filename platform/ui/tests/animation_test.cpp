// Animations on a virtual clock: the value read is the target at once, the value drawn moves along the
// curve, and each completion runs exactly once, told whether its animations ran to the end.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/core/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/tests/ui_test_support.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace {

using namespace std::chrono_literals;
using namespace ui_test;
using platform::MainThreadScope;
using platform::VirtualClock;

// The members depend on their order: the main thread scope takes the clock, and the window and
// views are built after the scope and destroyed before it, so a loop exists for their whole life.
class Animations : public ::testing::Test {
 protected:
  void SetUp() override {
    root->setBackgroundColor(Color::white());
    window.setRootView(root);
    root->addSubview(box);
    // Gets the first pass over before a test body starts its animations.
    loop().runOnce();
  }

  platform::RunLoop& loop() { return main.loop(); }
  // Moves the virtual clock on and runs one pass (timers, then the display pass).
  void advance(std::chrono::nanoseconds by) {
    // The clock moves first, so that timers falling due within the step fire in this same pass.
    clock->advance(by);
    loop().runOnce();
  }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(VirtualClock::Mode::kManual);
  MainThreadScope main{clock};
  Window window{Size{100, 100}};
  std::shared_ptr<View> root = std::make_shared<View>();
  std::shared_ptr<PaintView> box = solid(Rect(10, 10, 40, 40), Color::black());
};

TEST_F(Animations, AFadeReadsItsTargetAtOnceIsDrawnHalfWayAtHalfItsDurationAndCompletesOnce) {
  std::vector<bool> completions;
  View::animate(kDefaultAnimation, [&] { box->setAlpha(0.0f); },
                [&](bool finished) { completions.push_back(finished); });
  EXPECT_EQ(box->alpha(), 0.0f);             // exactly the target, at once
  EXPECT_EQ(box->presentationAlpha(), 1.0f); // still drawn opaque
  EXPECT_TRUE(box->isAnimating());

  // Half of the default 0.3 s, where the curve is also at half, so alpha has gone from 1 to 0.5.
  advance(150ms);
  EXPECT_FLOAT_EQ(box->presentationAlpha(), 0.5f);
  const uint32_t half = pixel(window, 20, 20);
  // Half-opaque black over white is 127.5 a channel, hence the tolerance of 1 for rounding.
  EXPECT_NEAR(red(half), 128, 1);
  EXPECT_NEAR(blue(half), 128, 1);
  EXPECT_TRUE(completions.empty());

  advance(150ms);
  EXPECT_EQ(box->presentationAlpha(), 0.0f);
  EXPECT_EQ(pixel(window, 20, 20), 0xFFFFFFu);
  EXPECT_EQ(completions, std::vector<bool>{true});
  EXPECT_FALSE(box->isAnimating());

  // Further passes after the end would expose a completion that runs twice.
  for (int i = 0; i < 5; ++i) advance(100ms);
  EXPECT_EQ(completions, std::vector<bool>{true});
}

TEST_F(Animations, AReplacedAnimationCompletesOnceWithFinishedFalseAndTheNewOneStartsFromTheDrawnValue) {
  std::vector<bool> first, second;
  View::animate(kDefaultAnimation, [&] { box->setAlpha(0.0f); }, [&](bool f) { first.push_back(f); });
  advance(150ms);
  // Replaces the running fade at its midpoint. The new one must start from the drawn 0.5, not from
  // the old target of 0, or the box would visibly jump.
  View::animate(kDefaultAnimation, [&] { box->setAlpha(1.0f); }, [&](bool f) { second.push_back(f); });
  EXPECT_EQ(box->alpha(), 1.0f);
  EXPECT_FLOAT_EQ(box->presentationAlpha(), 0.5f);  // no jump
  // The replaced animation's completion is looked for only after a pass, with no time added, so
  // the new fade stays at its start.
  loop().runOnce();
  EXPECT_EQ(first, std::vector<bool>{false});
  advance(150ms);
  // Halfway through the second fade: 0.5 plus half of the remaining 0.5.
  EXPECT_FLOAT_EQ(box->presentationAlpha(), 0.75f);
  advance(150ms);
  EXPECT_EQ(first, std::vector<bool>{false});
  EXPECT_EQ(second, std::vector<bool>{true});
}

TEST_F(Animations, SettingAnAnimatedPropertyWithoutAnimationOrCancellingEndsItWithFinishedFalse) {
  std::vector<bool> completions;
  View::animate(kDefaultAnimation, [&] { box->setAlpha(0.0f); }, [&](bool f) { completions.push_back(f); });
  advance(100ms);
  // A plain set outside an animation block takes over from the fade: the drawn value is 0.25 at
  // once, not on the way there.
  box->setAlpha(0.25f);
  EXPECT_EQ(box->presentationAlpha(), 0.25f);
  loop().runOnce();
  EXPECT_EQ(completions, std::vector<bool>{false});

  completions.clear();
  View::animate(kDefaultAnimation, [&] { box->setFrame(Rect(50, 50, 40, 40)); },
                [&](bool f) { completions.push_back(f); });
  advance(100ms);
  // Cancelling puts the drawn frame at the target, neither leaving it where it had got to nor
  // sending it back.
  box->cancelAnimations();
  EXPECT_EQ(box->presentationFrame(), Rect(50, 50, 40, 40));
  loop().runOnce();
  // The second pass shows that the completion is not delivered again.
  loop().runOnce();
  EXPECT_EQ(completions, std::vector<bool>{false});
}

TEST_F(Animations, OneCompletionCoversEveryPropertyOfTheBlockAndWaitsForTheLast) {
  auto other = solid(Rect(60, 60, 10, 10), Color::black());
  root->addSubview(other);
  int calls = 0;
  View::animate(kDefaultAnimation,
                [&] {
                  box->setAlpha(0.5f);
                  other->setFrame(Rect(60, 0, 10, 10));
                },
                [&](bool finished) {
                  ++calls;
                  EXPECT_TRUE(finished);
                });
  // 10 ms short of the 0.3 s duration; the next step takes the clock to 310 ms, past the end of
  // both properties.
  advance(290ms);
  EXPECT_EQ(calls, 0);
  advance(20ms);
  EXPECT_EQ(calls, 1);
  advance(1s);
  EXPECT_EQ(calls, 1);
}

TEST_F(Animations, AFrameAnimationMovesWhatIsDrawnAndHitTestingUsesTheTarget) {
  View::animate(AnimationOptions{1.0, AnimationCurve::kLinear}, [&] { box->setFrame(Rect(50, 10, 40, 40)); });
  EXPECT_EQ(box->frame(), Rect(50, 10, 40, 40));
  // x 60 lies inside the target, which spans 50 to 90, and outside the starting frame, which ends
  // at 50, so the hit can only come from the target.
  EXPECT_EQ(window.hitTest(Point{60, 20}), box.get());
  advance(500ms);
  // Linear, so at half time x is halfway from 10 to 50. The box then covers columns 30 to 69,
  // which is why 31 is black while 29 and 71 are white.
  EXPECT_EQ(box->presentationFrame(), Rect(30, 10, 40, 40));
  EXPECT_EQ(pixel(window, 31, 20), 0x000000u);
  EXPECT_EQ(pixel(window, 29, 20), 0xFFFFFFu);
  EXPECT_EQ(pixel(window, 71, 20), 0xFFFFFFu);
  advance(500ms);
  // Column 15 was covered only by the starting frame and 85 is covered only by the target, so the
  // pair shows that the old place was repainted.
  EXPECT_EQ(pixel(window, 15, 20), 0xFFFFFFu);
  EXPECT_EQ(pixel(window, 85, 20), 0x000000u);
}

// A view whose frame grows from nothing (no width, no height, or neither) is drawn as nothing at the start,
// and the views drawn after it (here a later sibling) still show.
TEST_F(Animations, AViewGrowingFromNothingLeavesTheViewsAfterItDrawn) {
  const struct {
    const char* what;
    Size from;
  } cases[] = {{"0 x 0", {0, 0}}, {"30 x 0", {30, 0}}, {"0 x 30", {0, 30}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto grower = solid(Rect(Point{60, 60}, c.from), Color::black());
    // Index 0 puts the grower behind its siblings, so whatever its empty frame does to the drawing
    // state would show in the views drawn later.
    root->insertSubview(grower, 0);
    auto after = solid(Rect(10, 60, 20, 20), Color::rgb255(0, 0, 255));
    root->addSubview(after);
    loop().runOnce();
    View::animate(kDefaultAnimation, [&] { grower->setFrame(Rect(60, 60, 30, 30)); });
    EXPECT_EQ(grower->presentationFrame().size, c.from);
    // Draws by hand without moving the clock, so that the picture is the animation's very first
    // frame, with the size still at its start.
    window.setNeedsDisplay();
    window.display();
    EXPECT_EQ(pixel(window, 20, 70), 0x0000FFu) << "the view after it is drawn";
    // This point is inside the target frame, so black here would mean the target was drawn too
    // early.
    EXPECT_EQ(pixel(window, 70, 70), 0xFFFFFFu);
    advance(300ms);
    EXPECT_EQ(pixel(window, 70, 70), 0u);
    EXPECT_EQ(pixel(window, 20, 70), 0x0000FFu);
    // Both views go, so that each case starts from the same tree.
    grower->removeFromSuperview();
    after->removeFromSuperview();
  }
}

TEST_F(Animations, TheCrossFadeEasesOutOverTwoSeconds) {
  View::animate(kCrossFadeAnimation, [&] { box->setAlpha(0.0f); });
  advance(1s);
  // Ease-out at half its time is well past half its way.
  const float drawn = box->presentationAlpha();
  // Alpha runs from 1 to 0, so 1 minus the drawn value is the progress along the curve.
  EXPECT_NEAR(1.0f - drawn, platform::ui::animationCurveValue(AnimationCurve::kEaseOut, 0.5), 1e-6);
  EXPECT_GT(1.0f - drawn, 0.6f);
  advance(1s);
  EXPECT_EQ(box->presentationAlpha(), 0.0f);
}

TEST(AnimationCurves, StartAtZeroEndAtOneAndKeepTheirShapes) {
  for (AnimationCurve c : {AnimationCurve::kEaseInOut, AnimationCurve::kEaseIn, AnimationCurve::kEaseOut,
                           AnimationCurve::kLinear}) {
    EXPECT_EQ(animationCurveValue(c, 0.0), 0.0);
    EXPECT_EQ(animationCurveValue(c, 1.0), 1.0);
    // Times outside 0 to 1 are clamped to the ends, so a late frame cannot overshoot the target.
    EXPECT_EQ(animationCurveValue(c, -1.0), 0.0);
    EXPECT_EQ(animationCurveValue(c, 2.0), 1.0);
    double last = 0.0;
    for (double t = 0.05; t < 1.0; t += 0.05) {
      const double v = animationCurveValue(c, t);
      // No curve may step backwards, though equal neighbouring values are allowed.
      EXPECT_GE(v, last);
      last = v;
    }
  }
  EXPECT_EQ(animationCurveValue(AnimationCurve::kEaseInOut, 0.5), 0.5);
  // The two halves mirror each other about the midpoint, so the values at 0.25 and 0.75 add up to
  // 1.
  EXPECT_NEAR(animationCurveValue(AnimationCurve::kEaseInOut, 0.25), 1.0 - animationCurveValue(AnimationCurve::kEaseInOut, 0.75), 1e-9);
  EXPECT_LT(animationCurveValue(AnimationCurve::kEaseIn, 0.5), 0.5);
  EXPECT_GT(animationCurveValue(AnimationCurve::kEaseOut, 0.5), 0.5);
}

TEST_F(Animations, ABlockThatAnimatesNothingCompletesInTheNextPass) {
  int calls = 0;
  View::animate(kDefaultAnimation, [] {}, [&](bool finished) {
    EXPECT_TRUE(finished);
    ++calls;
  });
  // With nothing to wait for, the completion is still put off to the loop instead of running
  // inside animate().
  EXPECT_EQ(calls, 0);
  loop().runOnce();
  EXPECT_EQ(calls, 1);
}

TEST_F(Animations, NestedBlocksTakeTheirOwnOptions) {
  bool outer_done = false, inner_done = false;
  View::animate(AnimationOptions{1.0, AnimationCurve::kLinear},
                [&] {
                  box->setAlpha(0.0f);
                  // The inner block's 0.5 s governs the frame only. Alpha was set under the outer
                  // options and keeps its 1 s, so at 500 ms the inner completion has run while
                  // alpha is halfway.
                  View::animate(AnimationOptions{0.5, AnimationCurve::kLinear}, [&] { box->setFrame(Rect(0, 0, 40, 40)); },
                                [&](bool) { inner_done = true; });
                },
                [&](bool) { outer_done = true; });
  advance(500ms);
  EXPECT_TRUE(inner_done);
  EXPECT_FALSE(outer_done);
  EXPECT_FLOAT_EQ(box->presentationAlpha(), 0.5f);
  advance(500ms);
  EXPECT_TRUE(outer_done);
}

TEST_F(Animations, TheFrameTimerRunsOnlyWhileSomethingMoves) {
  // An auto-advancing clock jumps to the next timer: with no animation there is none, so an idle pass
  // moves the clock by the loop's idle bound; while a fade runs it steps one frame at a time.
  clock->setMode(VirtualClock::Mode::kAutoAdvance);
  const auto start = clock->now();
  loop().runOnce();
  EXPECT_EQ(clock->now() - start, platform::RunLoop::kIdleWaitBound);

  View::animate(kDefaultAnimation, [&] { box->setAlpha(0.0f); });
  const auto fade_start = clock->now();
  int passes = 0;
  // The limit on passes keeps an animation that never ends from hanging the test.
  while (box->isAnimating() && passes < 1000) {
    loop().runOnce();
    ++passes;
  }
  // The fade ends at the first frame at or after 0.3 s.
  EXPECT_FALSE(box->isAnimating());
  EXPECT_GE(clock->now() - fade_start, std::chrono::milliseconds(300));
  // The end is noticed on a frame, so the fade may overrun its 0.3 s, but by less than one frame
  // interval.
  EXPECT_LT(clock->now() - fade_start, std::chrono::milliseconds(300) + kAnimationFrameInterval);
  const auto idle = clock->now();
  loop().runOnce();
  EXPECT_EQ(clock->now() - idle, platform::RunLoop::kIdleWaitBound);
}

// No MainThreadScope is made here, so there is no loop to step an animation or deliver a
// completion later.
TEST(AnimationsWithoutAMainLoop, ApplyAtOnceAndCompleteBeforeReturning) {
  auto view = std::make_shared<View>(Rect(0, 0, 10, 10));
  bool done = false;
  // Storing the argument checks two things at once: done turns true only if the completion ran and
  // was told it finished.
  View::animate(kDefaultAnimation, [&] { view->setAlpha(0.0f); }, [&](bool finished) { done = finished; });
  EXPECT_TRUE(done);
  EXPECT_EQ(view->presentationAlpha(), 0.0f);
}

}  // namespace
