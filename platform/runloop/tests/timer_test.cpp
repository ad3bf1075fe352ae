// Timers on a virtual clock: schedules, invalidation, timers made by timers, bounded spins.
#include "platform/runloop/timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/core/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/tests/hang_watchdog.h"

namespace {

using namespace std::chrono_literals;
using platform::ClockTime;
using platform::MainThreadScope;
using platform::RunLoop;
using platform::Timer;
using platform::VirtualClock;

// The loop runs on a virtual clock that jumps ahead when a pass is idle, so spans of up to a
// minute pass without real sleeping. Tests that need to place time exactly switch the clock to
// manual and step it with advance(). All of it runs on one thread, which is why callbacks write to
// plain locals.
class VirtualTimers : public ::testing::Test {
 protected:
  fixture::HangWatchdog watchdog = fixture::WatchRunningTest();  // first: it watches the teardown too
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(VirtualClock::Mode::kAutoAdvance);
  // Must be declared after `clock`, since members are initialized in declaration order and this
  // one takes the pointer.
  MainThreadScope main{clock};
  RunLoop& loop = main.loop();

  // Runs passes until the clock reads `until` (auto-advance moves it there).
  void runUntil(ClockTime until) {
    // The condition is checked between passes, so timers due exactly at `until` still fire: the
    // pass that moves the clock there also runs them.
    loop.runWhile([&] { return clock->now() < until; });
  }
};

TEST_F(VirtualTimers, RepeatingFiveSecondTimerFiresThreeTimesInFifteenSeconds) {
  std::vector<ClockTime> fired_at;
  auto timer = loop.scheduleRepeating(5s, [&](Timer&) { fired_at.push_back(clock->now()); });
  runUntil(15s);
  EXPECT_EQ(clock->now(), ClockTime(15s));
  // The first firing comes one full interval after scheduling, not at 0 s.
  EXPECT_EQ(fired_at, (std::vector<ClockTime>{5s, 10s, 15s}));
  EXPECT_TRUE(timer->isValid());
  EXPECT_EQ(timer->fireTime(), ClockTime(20s));
}

TEST_F(VirtualTimers, ManualClockFiresOnlyWhenAdvanced) {
  clock->setMode(VirtualClock::Mode::kManual);
  int fired = 0;
  auto timer = loop.scheduleRepeating(5s, [&](Timer&) { ++fired; });
  for (int second = 1; second <= 15; ++second) {
    loop.runOnce();  // an idle pass leaves manual time alone
    clock->advance(1s);
    loop.runOnce();
    // Integer division gives the expected count: 4 / 5 = 0, 5 / 5 = 1, 14 / 5 = 2 and 15 / 5 = 3.
    EXPECT_EQ(fired, second / 5) << "after " << second << " s";
  }
  EXPECT_EQ(clock->now(), ClockTime(15s));
}

TEST_F(VirtualTimers, ALatePassFiresOnceAndKeepsTheGrid) {
  clock->setMode(VirtualClock::Mode::kManual);
  std::vector<ClockTime> fired_at;
  auto timer = loop.scheduleRepeating(5s, [&](Timer&) { fired_at.push_back(clock->now()); });
  clock->advance(12s);  // periods at 5 s and 10 s were missed
  loop.runOnce();
  EXPECT_EQ(fired_at, (std::vector<ClockTime>{12s}));
  // The next firing stays on the multiples of 5 s counted from the start. Counting from the late
  // firing would give 17 s instead.
  EXPECT_EQ(timer->fireTime(), ClockTime(15s));
  clock->setMode(VirtualClock::Mode::kAutoAdvance);
  runUntil(20s);
  EXPECT_EQ(fired_at, (std::vector<ClockTime>{12s, 15s, 20s}));
}

TEST_F(VirtualTimers, InvalidateStopsARepeatingTimer) {
  int fired = 0;
  auto timer = loop.scheduleRepeating(5s, [&](Timer&) { ++fired; });
  runUntil(10s);
  ASSERT_EQ(fired, 2);
  timer->invalidate();
  timer->invalidate();  // idempotent
  // A live timer would fire ten more times here, from 15 s to 60 s.
  runUntil(60s);
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(timer->isValid());
}

TEST_F(VirtualTimers, ATimerInvalidatedInsideItsOwnCallbackStopsAndLetsItsCallbackGo) {
  auto held = std::make_shared<int>(0);  // stands for what a callback holds
  // Taken before `held` is moved into the callback below; after the move the callback owns the
  // only strong reference.
  std::weak_ptr<int> watch = held;
  int fired = 0;
  auto timer = loop.scheduleRepeating(5s, [&fired, held = std::move(held)](Timer& self) {
    if (++fired == 2) {
      self.invalidate();
      self.invalidate();
      EXPECT_FALSE(self.isValid());
      EXPECT_EQ(*held, 0);  // still alive while the callback runs
    }
  });
  runUntil(60s);
  EXPECT_EQ(fired, 2);
  // The test still holds `timer` here, so the callback must have been released by the
  // invalidation, not by the timer's destruction.
  EXPECT_TRUE(watch.expired()) << "the loop still holds the invalidated timer's callback";
}

TEST_F(VirtualTimers, OneShotFiresOnceAndIsSpent) {
  int fired = 0;
  // Starts true so that a false afterwards proves the callback ran and saw its one-shot timer
  // already invalid.
  bool valid_inside = true;
  auto timer = loop.scheduleOnce(3s, [&](Timer& self) {
    ++fired;
    valid_inside = self.isValid();
  });
  EXPECT_TRUE(timer->isValid());
  runUntil(30s);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(valid_inside);
  EXPECT_FALSE(timer->isValid());
  timer->fire();  // a spent timer does nothing
  EXPECT_EQ(fired, 1);
}

TEST_F(VirtualTimers, TimersMadeInsideACallbackRun) {
  std::vector<std::pair<char, ClockTime>> log;
  std::shared_ptr<Timer> inner_repeating;
  auto outer = loop.scheduleOnce(1s, [&](Timer&) {
    log.emplace_back('o', clock->now());
    // The returned handle is dropped, yet the timer fires: the loop itself keeps scheduled timers
    // alive.
    loop.scheduleOnce(2s, [&](Timer&) { log.emplace_back('a', clock->now()); });
    inner_repeating = loop.scheduleRepeating(4s, [&](Timer& self) {
      log.emplace_back('r', clock->now());
      // Stops the timer at its second firing; otherwise the run to 20 s would log more entries at
      // 13 s and 17 s.
      if (clock->now() >= 9s) self.invalidate();
    });
  });
  runUntil(20s);
  using Entry = std::pair<char, ClockTime>;
  // Delays count from the time of the callback that made the timers: 1 + 2 = 3 s for 'a', 1 + 4 =
  // 5 s and then 9 s for 'r'.
  EXPECT_EQ(log, (std::vector<Entry>{{'o', 1s}, {'a', 3s}, {'r', 5s}, {'r', 9s}}));
}

TEST_F(VirtualTimers, AZeroDelayTimerMadeByACallbackWaitsForTheNextPass) {
  clock->setMode(VirtualClock::Mode::kManual);
  std::vector<char> log;
  auto first = loop.scheduleOnce(0s, [&](Timer&) {
    log.push_back('1');
    // Due immediately, but the running pass doesn't pick it up. So a callback that keeps making
    // zero-delay timers can't stop a pass from ending.
    loop.scheduleOnce(0s, [&](Timer&) { log.push_back('2'); });
  });
  loop.runOnce();
  EXPECT_EQ(log, (std::vector<char>{'1'}));
  loop.runOnce();
  EXPECT_EQ(log, (std::vector<char>{'1', '2'}));
}

TEST_F(VirtualTimers, TimersDueTogetherFireInDueOrderThenInTheOrderMade) {
  clock->setMode(VirtualClock::Mode::kManual);
  std::vector<int> order;
  std::vector<std::shared_ptr<Timer>> timers;
  struct Row {
    int id;
    std::chrono::nanoseconds delay;
  };
  for (Row row : {Row{0, 3s}, Row{1, 1s}, Row{2, 3s}, Row{3, 2s}, Row{4, 1s}}) {
    timers.push_back(loop.scheduleOnce(row.delay, [&order, id = row.id](Timer&) { order.push_back(id); }));
  }
  clock->advance(5s);
  loop.runOnce();
  // Ids 1 and 4 are due at 1 s, 3 at 2 s, 0 and 2 at 3 s. Equal due times keep the order of
  // creation, even when one late pass fires them all.
  EXPECT_EQ(order, (std::vector<int>{1, 4, 3, 0, 2}));
}

TEST_F(VirtualTimers, ACallbackCanInvalidateATimerDueInTheSamePass) {
  clock->setMode(VirtualClock::Mode::kManual);
  int second_fired = 0;
  // Declared before `first` because that callback refers to it; it is filled in before a pass
  // runs.
  std::shared_ptr<Timer> second;
  // Made first, so it fires first of the two due at 1 s and cancels the other although that one is
  // already due.
  auto first = loop.scheduleOnce(1s, [&](Timer&) { second->invalidate(); });
  second = loop.scheduleOnce(1s, [&](Timer&) { ++second_fired; });
  clock->advance(1s);
  loop.runOnce();
  EXPECT_EQ(second_fired, 0);
}

TEST_F(VirtualTimers, FireNowKeepsARepeatingSchedule) {
  std::vector<ClockTime> fired_at;
  auto timer = loop.scheduleRepeating(5s, [&](Timer&) { fired_at.push_back(clock->now()); });
  timer->fire();  // what a slideshow's first start does
  runUntil(10s);
  // The manual firing at 0 s is extra: the scheduled ones stay at 5 s and 10 s.
  EXPECT_EQ(fired_at, (std::vector<ClockTime>{0s, 5s, 10s}));
}

TEST_F(VirtualTimers, NestedSpinInsideACallbackDoesNotFireItsTimerTwice) {
  std::vector<ClockTime> fired_at;
  auto timer = loop.scheduleRepeating(5s, [&](Timer&) {
    fired_at.push_back(clock->now());
    // Limited to the first firing, at 5 s. The inner spin runs to 7 s, and the timer must neither
    // fire again inside it nor lose its next slot at 10 s.
    if (fired_at.size() == 1) runUntil(7s);  // a callback that waits on the loop
  });
  runUntil(12s);
  EXPECT_EQ(fired_at, (std::vector<ClockTime>{5s, 10s}));
}

TEST_F(VirtualTimers, AnIntervalBelowATenthOfAMillisecondCountsAsOne) {
  clock->setMode(VirtualClock::Mode::kManual);
  int fired = 0;
  auto timer = loop.scheduleRepeating(0s, [&](Timer&) { ++fired; });
  // An interval of zero is raised to 100 microseconds, so a repeating timer has a real period
  // between firings.
  EXPECT_EQ(timer->interval(), std::chrono::nanoseconds(100us));
  loop.runOnce();
  EXPECT_EQ(fired, 0);
  clock->advance(1ms);
  loop.runOnce();
  loop.runOnce();
  // 1 ms covers ten periods, but the first pass fires once for all of them and the second finds
  // nothing due, since the clock hasn't moved.
  EXPECT_EQ(fired, 1);
}

TEST_F(VirtualTimers, SpinBoundedAtFourSecondsEndsAtFourSecondsOfVirtualTime) {
  const ClockTime start = 1s;
  // A start other than zero shows that the bound counts from the call: the spin ends at 1 + 4 = 5
  // s, not at 4 s.
  clock->advanceTo(start);
  int passes = 0;
  const bool finished = loop.runWhile(
      [&] {
        ++passes;
        return true;  // a flag that never clears (a view update that hangs)
      },
      4s);
  // False means that the time bound, not the condition, ended the spin.
  EXPECT_FALSE(finished);
  EXPECT_EQ(clock->now() - start, std::chrono::nanoseconds(4s));
  // Each idle pass moved as far as a real idle pass would have slept.
  EXPECT_EQ(passes, 4s / RunLoop::kIdleWaitBound);
}

TEST_F(VirtualTimers, BoundedSpinEndsWhenItsConditionClears) {
  bool busy = true;
  auto clears = loop.scheduleOnce(2500ms, [&](Timer&) { busy = false; });
  EXPECT_TRUE(loop.runWhile([&] { return busy; }, 4s));
  // The clock stops at the timer that clears the flag, well before the 4 s bound.
  EXPECT_EQ(clock->now(), ClockTime(2500ms));
}

TEST_F(VirtualTimers, AnIdlePassInAutoAdvanceModeStopsAtTheNextTimer) {
  auto soon = loop.scheduleOnce(1ms, [](Timer&) {});
  EXPECT_TRUE(loop.runOnce());  // jumped to 1 ms and fired
  EXPECT_EQ(clock->now(), ClockTime(1ms));
  // The result tells whether the pass did any work; an idle pass returns false even though it
  // moves the clock.
  EXPECT_FALSE(loop.runOnce());  // nothing left: on by the idle bound
  EXPECT_EQ(clock->now(), ClockTime(1ms) + RunLoop::kIdleWaitBound);
}

}  // namespace
