// How the slideshow tests run time: the main loop on a virtual clock, moved a frame per pass by one set of
// rules, so that the canvas controller's tests and the slideshow screen's tests see a timer fire at the same
// point of a painting whatever the painting thread's real speed; and a hold that stops the fake engine's
// painting before a chosen band.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "app/shell/cache.h"
#include "app/slideshow/canvas.h"
#include "app/slideshow/canvas_controller.h"
#include "app/testing/fake_engine.h"
#include "platform/core/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"
#include "platform/tests/hang_watchdog.h"
#include "platform/ui/animation.h"
#include "platform/widgets/image_view.h"

namespace lumavista::testing {

class Timeline {
 public:
  // `canvas` answers the canvas whose cross-fade lets time move while a worker runs (null: none).
  Timeline(platform::VirtualClock& clock, platform::RunLoop& loop, std::function<const Canvas*()> canvas)
      : clock_(clock), loop_(loop), canvas_(std::move(canvas)) {}

  // Whether a painting worker is still running.
  static bool workerRunning() {
    return CanvasController::autoPaintRunning() || platform::runningDetachedThreads() != 0;
  }

  // Runs the main loop until `done` or `virtual_seconds` of virtual time have passed (0: no virtual
  // limit), moving the virtual clock a frame per pass, but not while a worker runs with the canvas at
  // rest: the virtual time a worker sees is then its cross-fade's, however fast it runs in real time, and
  // no timer fires at a point that depends on that speed. A real-time limit keeps a broken case from
  // hanging; it is generous because the sanitizer trees run on a loaded machine.
  bool spinUntil(const std::function<bool()>& done, double virtual_seconds = 30.0) {
    const auto real_end = std::chrono::steady_clock::now() + kRealLimit;
    const auto virtual_end = clock_.now() + Seconds(virtual_seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > real_end) return false;
      if (virtual_seconds > 0 && clock_.now() >= virtual_end) return false;
      if (!workerRunning() || crossFading()) clock_.advance(platform::ui::kAnimationFrameInterval);
      loop_.runOnce();
    }
    return true;
  }

  // Moves the virtual clock by `seconds`, a frame per pass of the main loop, whatever runs: for steps with
  // no worker, or with one held where it cannot reach a timer's point.
  void spinFor(double seconds) {
    const auto end = clock_.now() + Seconds(seconds);
    while (clock_.now() < end) {
      clock_.advance(platform::ui::kAnimationFrameInterval);
      loop_.runOnce();
    }
  }

  // Runs the main loop until no worker is left, moving the virtual clock only while the canvas
  // cross-fades, so the slideshow timer does not move the show on meanwhile.
  bool settle() {
    const auto real_end = std::chrono::steady_clock::now() + kRealLimit;
    while (workerRunning()) {
      if (std::chrono::steady_clock::now() > real_end) return false;
      if (crossFading()) clock_.advance(platform::ui::kAnimationFrameInterval);
      loop_.runOnce();
    }
    loop_.runOnce();
    return true;
  }

  // Runs a painting's flight into the history strip out, when one is under way with a simulated tap to
  // follow: it lands, the tap a second later hides the controls the flight brought up (`tapped` answers
  // once it has), and the tick that tap schedules (repeatRate later) comes while `showControls(true)`
  // holds the controls up, so it does nothing. Afterwards no timer of the flight is left to fire in the
  // middle of a later step; the controls are hidden.
  bool finishFlyIn(const CanvasController& controller, const std::function<bool()>& tapped,
                   const std::function<void(bool)>& showControls) {
    const std::shared_ptr<platform::ui::ImageView> flying = controller.paintingAnimationImageView;
    if (flying == nullptr || flying->hidden() || !controller.hideUIAfterPaintingAnimation ||
        controller.paintAndShareEnabled)
      return true;
    if (!spinUntil(tapped, CanvasController::kThumbnailFlyInSeconds + CanvasController::kSimulatedTapDelaySeconds +
                               platform::ui::kDefaultAnimation.duration + 0.5))
      return false;
    // The tick is due at most repeatRate after now; a frame more and it has fired.
    showControls(true);
    spinFor(Cache::cache().slideShowSettings->repeatRate + kFrameSeconds);
    showControls(false);
    return true;
  }

 private:
  static constexpr auto kRealLimit = std::chrono::seconds(180);
  static constexpr double kFrameSeconds =
      std::chrono::duration<double>(platform::ui::kAnimationFrameInterval).count();

  static std::chrono::nanoseconds Seconds(double seconds) {
    return std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9));
  }
  bool crossFading() const {
    const Canvas* canvas = canvas_();
    return canvas != nullptr && !canvas->isAnimationCompleted();
  }

  platform::VirtualClock& clock_;
  platform::RunLoop& loop_;
  std::function<const Canvas*()> canvas_;
};

// Stops the fake engine's next painting before a chosen band (counted from 0), until the engine is asked
// to stop or the test lets it go. A real-time bound keeps a broken case from hanging.
class BandHold {
 public:
  // Becomes `engine`'s band hook.
  void install(FakeEngine& engine) {
    engine.beforeBand = [this, &engine](int band) {
      int expected = band;
      if (!band_.compare_exchange_strong(expected, -1)) return;
      held_.store(true);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!engine.stopFlag() && !let_go_.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  }
  // Holds the next painting to reach `band`.
  void at(int band) {
    held_.store(false);
    let_go_.store(false);
    band_.store(band);
  }
  // Whether the painting has reached the hold. Any thread.
  bool held() const { return held_.load(); }
  // Ends the hold without a stop.
  void letGo() { let_go_.store(true); }

 private:
  std::atomic<bool> held_{false};
  std::atomic<bool> let_go_{false};
  std::atomic<int> band_{-1};
};

using fixture::HangWatchdog;

}  // namespace lumavista::testing
