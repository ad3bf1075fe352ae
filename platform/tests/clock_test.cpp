/*
 * Checks the time sources against the system's clocks and against exact virtual times. Real clocks
 * are tested with bounds, because time passes between two readings, while the virtual clock is
 * tested for equality. Both clock types answer the same idle question: given the next timer and a
 * bound, how long the caller should really sleep. The virtual clock's tests carry its time from
 * step to step, so the order of their calls matters.
 */
#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <stdexcept>

TEST(PlatformClock, AbsoluteTimeCountsFrom2001) {
  // std::time counts whole seconds and so lags by up to one, which the tolerance of 2 seconds
  // absorbs.
  const double expected = static_cast<double>(std::time(nullptr)) - platform::kAbsoluteTimeIntervalSince1970;
  EXPECT_NEAR(platform::AbsoluteTimeNow(), expected, 2.0);
  EXPECT_GT(platform::AbsoluteTimeNow(), 25.0 * 365 * 86400);  // later than 2026
}

TEST(PlatformClock, MonotonicNeverGoesBack) {
  const uint64_t a = platform::MonotonicNanoseconds();
  const uint64_t b = platform::MonotonicNanoseconds();
  // Two quick readings may be equal, so only a step back fails.
  EXPECT_LE(a, b);
}

namespace {

using namespace std::chrono_literals;
using platform::ClockTime;
using platform::VirtualClock;

TEST(PlatformClock, RealClockReadsTheMonotonicAndAbsoluteTimes) {
  platform::RealClock clock;
  const uint64_t before = platform::MonotonicNanoseconds();
  // Reading the raw counter before and after brackets the clock's value without any tolerance.
  const ClockTime now = clock.now();
  const uint64_t after = platform::MonotonicNanoseconds();
  EXPECT_LE(before, static_cast<uint64_t>(now.count()));
  EXPECT_LE(static_cast<uint64_t>(now.count()), after);
  EXPECT_NEAR(clock.absoluteTime(), platform::AbsoluteTimeNow(), 1.0);
}

TEST(PlatformClock, RealClockIdlesUntilTheNextTimerAtMostTheBound) {
  platform::RealClock clock;
  EXPECT_EQ(clock.idleWait(platform::kClockNever, 4ms), std::chrono::nanoseconds(4ms));
  EXPECT_EQ(clock.idleWait(clock.now() - 1s, 4ms), std::chrono::nanoseconds(0));  // overdue
  // An upper bound only: some of the 2 ms has already passed when idleWait reads the clock itself.
  EXPECT_LE(clock.idleWait(clock.now() + 2ms, 4ms), std::chrono::nanoseconds(2ms));
  EXPECT_GT(clock.idleWait(clock.now() + 1h, 4ms), std::chrono::nanoseconds(3ms));
}

TEST(PlatformClock, VirtualClockMovesOnlyWhenTold) {
  VirtualClock clock(VirtualClock::Mode::kManual, 700000000.0);
  EXPECT_EQ(clock.now(), ClockTime(0));
  EXPECT_EQ(clock.absoluteTime(), 700000000.0);
  clock.advance(1500ms);
  EXPECT_EQ(clock.now(), ClockTime(1500ms));
  EXPECT_EQ(clock.absoluteTime(), 700000001.5);
  clock.advanceTo(1s);  // earlier: nothing
  EXPECT_EQ(clock.now(), ClockTime(1500ms));
  clock.advanceTo(4s);
  EXPECT_EQ(clock.now(), ClockTime(4s));
  // A negative step is an error and leaves the time at 4 s, whereas advanceTo with an earlier time
  // is quietly ignored.
  EXPECT_THROW(clock.advance(-1ns), std::invalid_argument);
  EXPECT_EQ(clock.now(), ClockTime(4s));
}

TEST(PlatformClock, VirtualClockIdleWaitByMode) {
  VirtualClock clock;
  // Manual: a real wait of the bound, no virtual time.
  EXPECT_EQ(clock.idleWait(ClockTime(1ms), 4ms), std::chrono::nanoseconds(4ms));
  EXPECT_EQ(clock.now(), ClockTime(0));
  // Auto-advance: no real wait; on to the next timer, or by the bound when none is sooner.
  clock.setMode(VirtualClock::Mode::kAutoAdvance);
  struct Row {
    ClockTime next_due;
    ClockTime expected_after;
  };
  // The rows share one clock, so their order counts. From 0 it goes to the timer at 1 ms, then by
  // the 4 ms bound to 5 ms and 9 ms; a timer due at 0 is already past and moves nothing.
  for (Row row : {Row{ClockTime(1ms), ClockTime(1ms)}, Row{ClockTime(10s), ClockTime(5ms)},
                  Row{platform::kClockNever, ClockTime(9ms)}, Row{ClockTime(0), ClockTime(9ms)}}) {
    EXPECT_EQ(clock.idleWait(row.next_due, 4ms), std::chrono::nanoseconds(0));
    EXPECT_EQ(clock.now(), row.expected_after);
  }
}

}  // namespace
