// The platform clock: absolute time with a fixed origin, a monotonic tick source, and the `Clock`
// interface that run loops, timers, animations and bounded waits read time through.
//
// `RealClock` is the two functions below behind the interface. `VirtualClock` is its twin for tests: its
// time moves only when told to, so timers, animations and waits of seconds run without sleeping and
// give the same result on every run.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace platform {

// Seconds since 1 January 2001 00:00:00 UTC, from the wall clock. Differences are taken from it (how long
// a painting took), and dates once made Unix times (seconds since 1970; see kAbsoluteTimeIntervalSince1970):
// the dates shown and the stamps in file names. No store holds a time counted from 2001.
double AbsoluteTimeNow();

// Seconds from 1 January 1970 to 1 January 2001.
inline constexpr double kAbsoluteTimeIntervalSince1970 = 978307200.0;

// Monotonic nanoseconds from an arbitrary origin, for measuring intervals.
uint64_t MonotonicNanoseconds();

// A point in time on a `Clock`: nanoseconds from that clock's own origin. Integral, so sums of
// intervals are exact (three 5 s periods end at exactly 15 s).
using ClockTime = std::chrono::nanoseconds;
// The greatest time: "no time" where a time is optional (a run loop with no timer).
inline constexpr ClockTime kClockNever = ClockTime::max();

class Clock {
 public:
  virtual ~Clock() = default;

  // Monotonic time since the clock's origin; never goes back. Any thread.
  virtual ClockTime now() const = 0;

  // Seconds since 1 January 2001 UTC, as AbsoluteTimeNow(); moves with now().
  virtual double absoluteTime() const = 0;

  // Asked by a run loop that found nothing to do: its next timer is due at `next_due` (kClockNever
  // when it has none) and it may wait at most `bound` (nanoseconds::max(): no bound). Answers how long
  // the loop blocks in real time (nanoseconds::max(): until woken), waking earlier when work is posted to
  // it. A virtual clock in auto-advance mode moves itself instead and answers zero.
  virtual std::chrono::nanoseconds idleWait(ClockTime next_due, std::chrono::nanoseconds bound) = 0;
};

// The machine's time: now() is MonotonicNanoseconds(), absoluteTime() is AbsoluteTimeNow(). An idle
// loop sleeps until its next timer, at most `bound`.
class RealClock final : public Clock {
 public:
  ClockTime now() const override;
  double absoluteTime() const override;
  std::chrono::nanoseconds idleWait(ClockTime next_due, std::chrono::nanoseconds bound) override;

  // One shared instance: the clock of every run loop that is not given another.
  static std::shared_ptr<Clock> shared();
};

// Time that moves only when told to. It starts at 0 with absoluteTime() = `absolute_origin`.
//
// Two modes:
//  - kManual: time moves only through advance() and advanceTo(). An idle run loop still blocks for
//    `bound` in real time (so other threads can post to it), and its virtual time stays.
//  - kAutoAdvance: as kManual, and an idle run loop does not block: it moves the clock to its next due
//    timer, or on by `bound` when no timer is due sooner, just as far as a real loop would have slept.
//    A wait of 4 s spun on the loop ends after 4 s of virtual time, at once. With no timer and no bound
//    nothing virtual can come: time stays and the loop blocks in real time until it is woken.
// All members may be called from any thread; time never goes back.
class VirtualClock final : public Clock {
 public:
  enum class Mode { kManual, kAutoAdvance };

  explicit VirtualClock(Mode mode = Mode::kManual, double absolute_origin = 0.0);

  ClockTime now() const override;
  double absoluteTime() const override;
  std::chrono::nanoseconds idleWait(ClockTime next_due, std::chrono::nanoseconds bound) override;

  // Moves time on by `by`; throws std::invalid_argument when it is negative.
  void advance(std::chrono::nanoseconds by);
  // Moves time to `to`; nothing when `to` is not later than now().
  void advanceTo(ClockTime to);

  Mode mode() const { return mode_.load(std::memory_order_relaxed); }
  void setMode(Mode mode) { mode_.store(mode, std::memory_order_relaxed); }

 private:
  std::atomic<int64_t> now_ns_{0};
  std::atomic<Mode> mode_;
  double absolute_origin_;
};

}  // namespace platform
