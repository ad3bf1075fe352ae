// Timers on a run loop: repeating or one-shot, made with RunLoop::scheduleRepeating() and
// RunLoop::scheduleOnce() on the loop of the thread that makes them, fired by that loop's passes.
//
// A repeating timer is due every `interval` from the moment it was made, on the loop's clock. Its next
// time is counted from the time it was due, not from when it fired, so it does not drift; when a pass
// comes so late that one or more periods were missed, it fires once and is due again at the next period
// still ahead (no burst of catch-up calls after a long task). An interval under 0.1 ms counts as 0.1 ms.
// A one-shot timer fires once, `delay` after it was made (a negative delay counts as zero), and is no
// longer valid from the moment its callback is called.
//
// A callback may invalidate its own timer, make new timers (they fire in a later pass) and spin the
// loop. The loop keeps a timer until it is invalidated or has fired for the last time; the callback,
// and whatever it holds, is let go then, on the loop's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/clock.h"

namespace platform {

class RunLoop;

class Timer {
 public:
  using Callback = std::function<void(Timer&)>;

  Timer(Timer const&) = delete;
  Timer& operator=(Timer const&) = delete;

  // Stops the timer for good: it never fires again. Any thread; idempotent.
  void invalidate();
  bool isValid() const { return valid_.load(std::memory_order_acquire); }

  // Calls the callback now, on the calling thread, which must be the loop's (std::logic_error
  // otherwise). A repeating timer keeps its schedule; a one-shot timer is spent. Nothing when invalid.
  void fire();

  bool repeats() const { return repeats_; }
  std::chrono::nanoseconds interval() const { return interval_; }
  // When the timer is next due on its loop's clock. Only on the loop's thread.
  ClockTime fireTime() const { return due_; }

 private:
  friend class RunLoop;
  Timer(std::weak_ptr<RunLoop> loop, ClockTime due, std::chrono::nanoseconds interval, bool repeats, uint64_t order,
        Callback callback);

  // Calls the callback, releasing it afterwards when the timer ended meanwhile. Loop's thread.
  void call();
  // Lets the callback go unless it is running. Loop's thread.
  void releaseIfSpent();

  std::weak_ptr<RunLoop> const loop_;
  std::chrono::nanoseconds const interval_;
  bool const repeats_;
  uint64_t const order_;  // ties between timers due together go in the order they were made
  std::atomic<bool> valid_{true};
  // The loop's thread only.
  ClockTime due_;
  int firing_ = 0;
  Callback callback_;
};

}  // namespace platform
