/*
 * Reads the system clocks and implements the real and the virtual Clock. Virtual time is one
 * atomic nanosecond count that now() loads, absoluteTime() offsets and the advancing calls raise
 * without a lock. An idle run loop asks idleWait(), which on the real clock only computes a sleep
 * and on an auto-advancing one moves that count.
 */
#include "platform/core/clock.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

double AbsoluteTimeNow() {
  using namespace std::chrono;
  const auto since_epoch = duration<double>(system_clock::now().time_since_epoch()).count();
  return since_epoch - kAbsoluteTimeIntervalSince1970;
}

uint64_t MonotonicNanoseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

ClockTime RealClock::now() const { return ClockTime(static_cast<int64_t>(MonotonicNanoseconds())); }

double RealClock::absoluteTime() const { return AbsoluteTimeNow(); }

std::chrono::nanoseconds RealClock::idleWait(ClockTime next_due, std::chrono::nanoseconds bound) {
  if (next_due == kClockNever) return std::max(bound, std::chrono::nanoseconds(0));
  // An overdue timer gives a negative difference, which is raised to zero. With now at 3 s, a
  // timer at 5 s and a bound of 1 s, the answer is 1 s. The inner max keeps the upper limit from
  // falling below the lower, as std::clamp requires.
  return std::clamp(next_due - now(), std::chrono::nanoseconds(0), std::max(bound, std::chrono::nanoseconds(0)));
}

std::shared_ptr<Clock> RealClock::shared() {
  static const std::shared_ptr<Clock> clock = std::make_shared<RealClock>();
  return clock;
}

VirtualClock::VirtualClock(Mode mode, double absolute_origin) : mode_(mode), absolute_origin_(absolute_origin) {}

ClockTime VirtualClock::now() const { return ClockTime(now_ns_.load(std::memory_order_acquire)); }

double VirtualClock::absoluteTime() const {
  return absolute_origin_ + std::chrono::duration<double>(now()).count();
}

std::chrono::nanoseconds VirtualClock::idleWait(ClockTime next_due, std::chrono::nanoseconds bound) {
  bound = std::max(bound, std::chrono::nanoseconds(0));
  if (mode() == Mode::kManual) return bound;
  const ClockTime now_time = now();
  // Clamped so that a due time near kClockNever cannot overflow.
  const ClockTime limit = now_time <= kClockNever - bound ? now_time + bound : kClockNever;
  const ClockTime to = std::min(next_due, limit);
  // Nothing is ever due and the wait has no bound: time stays, and the loop waits in real time to be woken.
  if (to == kClockNever) return std::chrono::nanoseconds::max();
  // At 2 s, with a timer due at 5 s and a bound of 1 s, time moves to 3 s.
  advanceTo(to);
  return std::chrono::nanoseconds(0);
}

void VirtualClock::advance(std::chrono::nanoseconds by) {
  if (by.count() < 0) throw std::invalid_argument("a virtual clock cannot move back");
  now_ns_.fetch_add(by.count(), std::memory_order_acq_rel);
}

void VirtualClock::advanceTo(ClockTime to) {
  int64_t current = now_ns_.load(std::memory_order_acquire);
  // A failed exchange reloads current, so a thread that finds time already at or past the target
  // stops and does not set it back.
  while (current < to.count() &&
         !now_ns_.compare_exchange_weak(current, to.count(), std::memory_order_acq_rel)) {
  }
}

}  // namespace platform
