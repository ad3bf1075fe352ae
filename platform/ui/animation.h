// View animations: alpha, frame and bounds origin moving on the main loop's clock.
//
// View::animate(options, changes, completion) runs `changes` at once; every animatable property the block
// sets (View::setAlpha, setFrame, setCenter, setBoundsOrigin, and the frames autoresizing changes inside
// it) takes its new value at once — that is what code reads back — while the value drawn on screen (the
// view's presentation value) moves from what was on screen to the new value over the duration, along the
// curve. Nothing else about a view is animated.
//
// While any animation runs, the main loop carries a repeating frame timer (kAnimationFrameInterval); each
// tick reads the loop's clock, so a virtual clock steps animations exactly: a 0.3 s fade started at 0 is
// drawn half-way at 0.15 s. The completion of one animate() call runs exactly once, on the main loop:
//  - finished = true when all its property animations reached their end (in the tick that found them
//    done, before that pass's display), or, when the block animated nothing, in the next pass;
//  - finished = false when any of them was replaced (the same property of the same view animated again,
//    or set without animation) or cancelled (View::cancelAnimations); it then runs in the next pass of the
//    main loop once its last animation ended or went.
// A replacing animation starts from the value on screen, so an interrupted fade turns back smoothly.
// animate() blocks may nest: the inner block's properties take the inner options. Without a main loop
// (no MainThreadScope), or off its thread, changes apply at once and the completion is called with true
// before animate() returns.
#pragma once

#include <chrono>
#include <functional>

namespace platform::ui {

// The timing curves of view animations (cubic Béziers from (0, 0) to (1, 1)).
enum class AnimationCurve {
  kEaseInOut,  // control points (0.42, 0) and (0.58, 1): the default
  kEaseIn,     // (0.42, 0) and (1, 1)
  kEaseOut,    // (0, 0) and (0.58, 1)
  kLinear,
};

struct AnimationOptions {
  double duration = 0.3;  // seconds; 0 or less moves the drawn value at the next tick
  AnimationCurve curve = AnimationCurve::kEaseInOut;
};

// The options of the two animations the screens use: the 0.3 s default curve and the 2.0 s ease-out
// cross-fade.
inline constexpr AnimationOptions kDefaultAnimation{0.3, AnimationCurve::kEaseInOut};
inline constexpr AnimationOptions kCrossFadeAnimation{2.0, AnimationCurve::kEaseOut};

// One frame at 60 frames a second.
inline constexpr std::chrono::nanoseconds kAnimationFrameInterval{16'666'667};

// The curve's progress (0-1) after `time` (0-1, clamped) of the duration.
double animationCurveValue(AnimationCurve curve, double time);

}  // namespace platform::ui
