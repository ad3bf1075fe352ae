// One thread's run loop: task order, re-entrant passes, the display pass, idle waits.
#include "platform/runloop/run_loop.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/runloop/timer.h"
#include "platform/tests/hang_watchdog.h"

namespace {

using namespace std::chrono_literals;
using platform::Clock;
using platform::ClockTime;
using platform::MainThreadScope;
using platform::RunLoop;
using platform::Timer;
using platform::VirtualClock;
using fixture::HangWatchdog;

// Every wait of these tests that something must end has this bound in real time: a wake-up the loop
// misses then fails the test, naming it, instead of blocking it for ever. The waits last milliseconds.
constexpr std::chrono::seconds kHangBound{30};

// Stands in for the view layer: views marked dirty are drawn by the next display pass.
struct FakeViewLayer {
  std::set<std::string> dirty;
  std::vector<std::string> drawn;
  int passes = 0;

  void invalidate(std::string const& view) { dirty.insert(view); }
  void displayPass() {
    ++passes;
    drawn.insert(drawn.end(), dirty.begin(), dirty.end());
    dirty.clear();
  }
  bool wasDrawn(std::string const& view) const {
    return std::find(drawn.begin(), drawn.end(), view) != drawn.end();
  }
};

class MainLoop : public ::testing::Test {
 protected:
  HangWatchdog watchdog = fixture::WatchRunningTest(kHangBound);  // first: it watches the teardown too
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(VirtualClock::Mode::kAutoAdvance);
  MainThreadScope main{clock};
  RunLoop& loop = main.loop();
  FakeViewLayer views;

  void SetUp() override {
    loop.setDisplayPass([this] { views.displayPass(); });
  }
};

TEST_F(MainLoop, ThisThreadIsTheMainThread) {
  EXPECT_TRUE(platform::onMainThread());
  EXPECT_EQ(RunLoop::current().get(), &loop);
  EXPECT_EQ(RunLoop::main().get(), &loop);
  EXPECT_TRUE(loop.isMain());
  EXPECT_THROW(MainThreadScope second, std::logic_error);
}

TEST_F(MainLoop, TasksRunInTheOrderPostedAndATaskPostedByATaskWaitsForTheNextPass) {
  std::vector<int> order;
  loop.post([&] {
    order.push_back(1);
    loop.post([&] { order.push_back(3); });
  });
  loop.post([&] { order.push_back(2); });
  EXPECT_TRUE(loop.runOnce());
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(loop.runOnce());
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(loop.runOnce());
}

TEST_F(MainLoop, AViewInvalidatedBeforeRunOnceHasBeenDrawnAfterIt) {
  views.invalidate("canvas");
  EXPECT_FALSE(loop.runOnce());  // nothing to run, yet the display pass came
  EXPECT_TRUE(views.wasDrawn("canvas"));
  EXPECT_TRUE(views.dirty.empty());

  loop.post([&] { views.invalidate("thumbnail"); });
  loop.runOnce();
  EXPECT_TRUE(views.wasDrawn("thumbnail"));
}

TEST_F(MainLoop, NestedRunOnceRunsTheTasksBehindAndEndsWithItsOwnDisplayPass) {
  std::vector<std::string> log;
  loop.post([&] {
    log.push_back("outer");
    views.invalidate("part");
    loop.runOnce();  // as a redraw wait does
    log.push_back(views.wasDrawn("part") ? "drawn inside" : "not drawn inside");
  });
  loop.post([&] { log.push_back("behind"); });
  loop.runOnce();
  EXPECT_EQ(log, (std::vector<std::string>{"outer", "behind", "drawn inside"}));
  EXPECT_EQ(views.passes, 2);  // the nested call's and the outer call's
  loop.runOnce();
  EXPECT_EQ(log.size(), 3u) << "a task ran twice";
}

TEST_F(MainLoop, RunOnceInsideTheDisplayPassDoesNotReenterIt) {
  int depth = 0;
  int deepest = 0;
  int calls = 0;
  loop.setDisplayPass([&] {
    ++calls;
    deepest = std::max(deepest, ++depth);
    if (calls == 1) loop.runOnce();
    --depth;
  });
  loop.runOnce();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(deepest, 1);
  loop.runOnce();  // the guard was reset
  EXPECT_EQ(calls, 2);
}

TEST_F(MainLoop, PerformAndWaitOnTheMainThreadRunsInline) {
  std::vector<std::string> order;
  loop.post([&] { order.push_back("queued"); });
  EXPECT_TRUE(loop.performAndWait([&] { order.push_back("inline"); }));
  EXPECT_EQ(order, (std::vector<std::string>{"inline"}));
  loop.runOnce();
  EXPECT_EQ(order, (std::vector<std::string>{"inline", "queued"}));
  // Thrown straight through.
  EXPECT_THROW(loop.performAndWait([] { throw std::runtime_error("bad"); }), std::runtime_error);
}

TEST_F(MainLoop, AnExceptionFromATaskLeavesRunOnceAndTheLoopGoesOn) {
  std::vector<int> ran;
  loop.post([] { throw std::runtime_error("task failed"); });
  loop.post([&] { ran.push_back(2); });
  EXPECT_THROW(loop.runOnce(), std::runtime_error);
  loop.runOnce();
  EXPECT_EQ(ran, (std::vector<int>{2}));
  auto timer = loop.scheduleOnce(1ms, [](Timer&) { throw std::runtime_error("timer failed"); });
  EXPECT_THROW(loop.runWhile([&] { return timer->isValid(); }), std::runtime_error);
  EXPECT_FALSE(timer->isValid());
  views.invalidate("after");
  loop.runOnce();
  EXPECT_TRUE(views.wasDrawn("after"));
}

TEST_F(MainLoop, TheEventSourceIsPolledInEveryPassNestedOnesToo) {
  int polls = 0;
  int events = 1;
  loop.setEventSource([&] {
    ++polls;
    if (events == 0) return false;
    --events;
    loop.runOnce();  // an event handler that spins the loop
    return true;
  });
  EXPECT_TRUE(loop.runOnce());
  EXPECT_GE(polls, 2);
  const int before = polls;
  EXPECT_FALSE(loop.runOnce());  // idle: one pass, the wait, one more pass
  EXPECT_EQ(polls, before + 2);
}

TEST_F(MainLoop, AClosedLoopRefusesWorkAndInvalidatesItsTimers) {
  int ran = 0;
  auto timer = loop.scheduleRepeating(1s, [&](Timer&) { ++ran; });
  EXPECT_TRUE(loop.post([&] { ++ran; }));
  loop.close();
  EXPECT_TRUE(loop.closed());
  EXPECT_FALSE(timer->isValid());
  EXPECT_FALSE(loop.post([&] { ++ran; }));
  EXPECT_FALSE(loop.runOnce());
  EXPECT_FALSE(loop.performAndWait([&] { ++ran; }));
  EXPECT_FALSE(loop.scheduleOnce(0s, [&](Timer&) { ++ran; })->isValid());
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(views.passes, 0);
}

// Once the program is ending every wait spun on a condition gives up before its next pass, bounded or not
// (the bounded one answers that it gave up); without an ending function, or once it is taken away, a wait
// runs until its condition is met.
TEST_F(MainLoop, AWaitOnAConditionGivesUpOnceTheProgramIsEnding) {
  bool ending = false;
  int passes = 0;
  const auto count_to = [&](int n) { return [&passes, n] { return ++passes <= n; }; };
  loop.runWhile(count_to(3));
  EXPECT_EQ(passes, 4);
  loop.setEnding([&] { return ending; });
  EXPECT_FALSE(loop.ending());
  auto end_soon = loop.scheduleOnce(std::chrono::milliseconds(30), [&](platform::Timer&) { ending = true; });
  passes = 0;
  loop.runWhile([] { return true; });
  EXPECT_TRUE(loop.ending());
  passes = 0;
  loop.runWhile(count_to(100));
  EXPECT_EQ(passes, 0);
  EXPECT_FALSE(loop.runWhile(count_to(100), std::chrono::hours(1)));
  EXPECT_EQ(passes, 0);
  loop.setEnding({});
  EXPECT_FALSE(loop.ending());
  EXPECT_TRUE(loop.runWhile(count_to(3), std::chrono::hours(1)));
  EXPECT_EQ(passes, 4);
}

TEST(MainThreadScopeTest, EndingTheScopeRestoresTheThreadsEarlierLoop) {
  auto before = RunLoop::current();
  {
    MainThreadScope main;
    EXPECT_NE(RunLoop::current(), before);
    EXPECT_EQ(&main.loop().clock(), platform::RealClock::shared().get());
  }
  EXPECT_EQ(RunLoop::current(), before);
  EXPECT_EQ(RunLoop::main(), nullptr);
  EXPECT_FALSE(platform::onMainThread());
  EXPECT_THROW(before->setDisplayPass([] {}), std::logic_error) << "only the main loop draws";
}

// The real clock, counting the idle waits it is asked for: the seam that shows idle passes block.
class CountingClock : public Clock {
 public:
  ClockTime now() const override { return real_.now(); }
  double absoluteTime() const override { return real_.absoluteTime(); }
  std::chrono::nanoseconds idleWait(ClockTime next_due, std::chrono::nanoseconds bound) override {
    const auto wait = real_.idleWait(next_due, bound);
    ++idle_waits;
    if (wait != std::chrono::nanoseconds::max()) total_wait += wait;  // max: until woken
    if (on_idle) on_idle();
    return override_wait.count() > 0 ? override_wait : wait;
  }

  int idle_waits = 0;
  std::chrono::nanoseconds total_wait{0};
  std::chrono::nanoseconds override_wait{0};
  std::function<void()> on_idle;

 private:
  platform::RealClock real_;
};

TEST(IdleRunLoop, EveryIdleRunOnceBlocksForTheIdleBound) {
  const HangWatchdog watchdog = fixture::WatchRunningTest(kHangBound);
  auto clock = std::make_shared<CountingClock>();
  MainThreadScope main(clock);
  constexpr int kCalls = 25;
  const ClockTime start = clock->now();
  for (int i = 0; i < kCalls; ++i) EXPECT_FALSE(main.loop().runOnce());
  const auto elapsed = clock->now() - start;
  EXPECT_EQ(clock->idle_waits, kCalls);
  EXPECT_EQ(clock->total_wait, kCalls * std::chrono::nanoseconds(RunLoop::kIdleWaitBound));
  // Nothing wakes the waits, so each lasted its full length: no call came back at once.
  EXPECT_GE(elapsed, kCalls * std::chrono::nanoseconds(RunLoop::kIdleWaitBound));
}

TEST(IdleRunLoop, AnIdleWaitEndsWhenAnotherThreadPosts) {
  auto clock = std::make_shared<CountingClock>();
  MainThreadScope main(clock);
  clock->override_wait = std::chrono::hours(1);  // only a wake-up can end this wait
  std::thread poster;
  std::atomic<bool> ran{false};
  clock->on_idle = [&] {
    poster = std::thread([loop = main.sharedLoop(), &ran] {
      std::this_thread::sleep_for(10ms);
      loop->post([&ran] { ran = true; });
    });
  };
  {
    HangWatchdog watchdog("the post from another thread did not wake the idle loop", kHangBound);
    EXPECT_TRUE(main.loop().runOnce());
  }
  EXPECT_TRUE(ran);
  poster.join();

  clock->on_idle = [&] {
    poster = std::thread([loop = main.sharedLoop()] {
      std::this_thread::sleep_for(10ms);
      loop->wake();
    });
  };
  {
    HangWatchdog watchdog("wake() from another thread did not wake the idle loop", kHangBound);
    EXPECT_FALSE(main.loop().runOnce());
  }
  poster.join();
}

TEST(IdleRunLoop, AnIdleWaitIsCutShortByTheNextTimer) {
  auto clock = std::make_shared<CountingClock>();
  MainThreadScope main(clock);
  bool fired = false;
  auto timer = main.loop().scheduleOnce(1ms, [&](Timer&) { fired = true; });
  ASSERT_TRUE(main.loop().runWhile([&] { return !fired; }, kHangBound)) << "the timer of 1 ms did not fire";
  EXPECT_LE(clock->total_wait, std::chrono::nanoseconds(1ms));
}

// The application's idle loop: with nothing due and nothing coming, one runOnce() blocks until the next
// timer, however far, and comes back with the timer fired; never before it.
TEST(IdleRunLoop, AWaitUntilWokenLastsUntilTheNextTimerWhateverItsDistance) {
  auto clock = std::make_shared<CountingClock>();
  MainThreadScope main(clock);
  int display_passes = 0;
  main.loop().setDisplayPass([&] { ++display_passes; });
  ClockTime fired_at{};
  const ClockTime due = clock->now() + 150ms;
  auto timer = main.loop().scheduleOnce(150ms, [&](Timer&) { fired_at = clock->now(); });
  {
    HangWatchdog watchdog("the timer due in 150 ms did not end the wait until woken", kHangBound);
    EXPECT_TRUE(main.loop().runOnce(RunLoop::IdleWait::kUntilWoken));
  }
  EXPECT_FALSE(timer->isValid()) << "came back before its timer";
  EXPECT_GE(fired_at, due);
  EXPECT_GE(clock->total_wait, std::chrono::nanoseconds(100ms)) << "the wait was bounded";
  EXPECT_EQ(display_passes, 1);
}

// A virtual clock: the wait until woken moves time straight to the timer, however far; a bounded one only
// by the bound.
TEST(IdleRunLoop, OnAVirtualClockAWaitUntilWokenGoesStraightToTheNextTimer) {
  auto clock = std::make_shared<VirtualClock>(VirtualClock::Mode::kAutoAdvance);
  MainThreadScope main(clock);
  bool fired = false;
  auto timer = main.loop().scheduleOnce(1h, [&](Timer&) { fired = true; });
  EXPECT_FALSE(main.loop().runOnce());
  EXPECT_EQ(clock->now(), ClockTime(RunLoop::kIdleWaitBound));
  {
    HangWatchdog watchdog("the timer due in an hour of virtual time did not end the wait until woken", kHangBound);
    EXPECT_TRUE(main.loop().runOnce(RunLoop::IdleWait::kUntilWoken));
  }
  EXPECT_TRUE(fired);
  EXPECT_EQ(clock->now(), ClockTime(1h));
}

// With no timer at all, what ends the wait: a post from another thread, wake(), the event source's
// descriptor turning readable, or a descriptor write as a signal handler makes. Each case starts its
// waker once the loop is about to block; nothing else could end the wait.
TEST(IdleRunLoop, WithNoTimerAWaitUntilWokenEndsOnlyWhenSomethingComes) {
  auto clock = std::make_shared<CountingClock>();
  MainThreadScope main(clock);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  int source_events = 0;
  main.loop().setEventSource(
      [&] {
        char byte;
        if (::read(pipe_fds[0], &byte, 1) != 1) return false;
        ++source_events;
        return true;
      },
      pipe_fds[0], [] { return false; });
  ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  std::atomic<bool> posted_ran{false};
  struct Case {
    char const* name;
    std::function<void(std::shared_ptr<RunLoop> const&)> wake;
    bool delivers;  // the second pass has work
  };
  const std::vector<Case> cases = {
      {"a post from another thread", [&](auto const& loop) { loop->post([&] { posted_ran = true; }); }, true},
      {"wake()", [](auto const& loop) { loop->wake(); }, false},
      {"input on the event source's descriptor (a window's X connection)",
       [&](auto const&) { ASSERT_EQ(::write(pipe_fds[1], "x", 1), 1); }, true},
      {"a signal handler's write",
       [](auto const& loop) {
         const uint64_t one = 1;
         ASSERT_EQ(::write(loop->wakeDescriptor(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
       },
       false},
  };
  Case const* waking = nullptr;
  std::thread waker;
  clock->on_idle = [&] {
    if (waking == nullptr || waker.joinable()) return;
    waker = std::thread([c = waking, loop = main.sharedLoop()] { c->wake(loop); });
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    waking = &c;
    const int waits_before = clock->idle_waits;
    {
      HangWatchdog watchdog(std::string(c.name) + " did not wake the idle loop", kHangBound);
      EXPECT_EQ(main.loop().runOnce(RunLoop::IdleWait::kUntilWoken), c.delivers);
    }
    ASSERT_TRUE(waker.joinable());
    waker.join();
    EXPECT_EQ(clock->idle_waits, waits_before + 1);
  }
  clock->on_idle = nullptr;
  EXPECT_TRUE(posted_ran);
  EXPECT_EQ(source_events, 1);
  main.loop().setEventSource({});
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

// What keeps a wait until woken from beginning: input already read into the source's own queue, a display
// pass with work left. And a source that cannot be waited on (no descriptor) is polled at the bound.
TEST(IdleRunLoop, AWaitUntilWokenIsNotBegunWhileWorkIsWaitingAndIsBoundedWithoutADescriptor) {
  const HangWatchdog watchdog = fixture::WatchRunningTest(kHangBound);
  auto clock = std::make_shared<CountingClock>();
  MainThreadScope main(clock);
  bool queued = true;
  main.loop().setEventSource([] { return false; }, 0, [&] { return queued; });
  EXPECT_FALSE(main.loop().runOnce(RunLoop::IdleWait::kUntilWoken));
  EXPECT_EQ(clock->idle_waits, 0);
  queued = false;
  bool display_work = true;
  main.loop().setDisplayPass([] {}, [&] { return display_work; });
  EXPECT_FALSE(main.loop().runOnce(RunLoop::IdleWait::kUntilWoken));
  EXPECT_EQ(clock->idle_waits, 0);

  main.loop().setEventSource([] { return false; });
  EXPECT_FALSE(main.loop().runOnce(RunLoop::IdleWait::kUntilWoken));
  EXPECT_EQ(clock->idle_waits, 1);
  EXPECT_EQ(clock->total_wait, std::chrono::nanoseconds(RunLoop::kIdleWaitBound));
}

}  // namespace
