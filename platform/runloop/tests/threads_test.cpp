// The run loop across threads: workers performing on a spinning main thread, posts from many threads,
// detached workers and what they own. Runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/timer.h"
#include "platform/runloop/worker_thread.h"
#include "platform/tests/hang_watchdog.h"

namespace {

using namespace std::chrono_literals;
using platform::MainThreadScope;
using platform::RunLoop;
using platform::Timer;
using platform::VirtualClock;

// These tests share one scheme: the test's thread acts as the main thread, workers reach it
// through a shared pointer to its loop, and the test waits by spinning that loop until an atomic
// flag changes. Spinning matters because a worker inside performAndWait returns only after the
// main thread has run its task, so a plain blocking wait here would deadlock. Members are
// destroyed in reverse order, so the main-thread scope ends before the watchdog does.
class Threads : public ::testing::Test {
 protected:
  fixture::HangWatchdog watchdog = fixture::WatchRunningTest();  // first: it watches the teardown too
  MainThreadScope main;
  RunLoop& loop = main.loop();
  // Workers copy this pointer into their captures, which keeps the loop object alive for as long
  // as they hold it and avoids capturing the fixture itself.
  std::shared_ptr<RunLoop> main_loop = main.sharedLoop();

  // No test leaves a worker behind: the main thread spins until they have all ended.
  void TearDown() override {
    // This runs after the test body's locals are gone, so it can't protect what a worker captured
    // by reference. Each test must therefore wait for its own flag before it returns.
    loop.runWhile([] { return platform::runningDetachedThreads() > 0; });
  }
};

TEST_F(Threads, AWorkerPerformsAndWaitsWhileTheMainThreadSpinsWaitingForTheWorker) {
  std::atomic<bool> worker_done{false};
  auto answer = std::make_shared<std::atomic<int>>(0);
  int main_side = 0;  // touched on the main thread only
  platform::startDetachedThread([main_loop = main_loop, answer, &worker_done, &main_side] {
    EXPECT_FALSE(platform::onMainThread());
    int got = 0;
    // The worker is blocked until the task has run, so the task may write to `got` on the worker's
    // stack without a lock. The result is true when the task ran.
    const bool ran = main_loop->performAndWait([&] {
      platform::assertMainThread("the picture hand-over");
      main_side = 42;
      got = main_side + 1;
    });
    EXPECT_TRUE(ran);
    answer->store(got);
    // Set last, because the main thread may leave the test and destroy the captured locals once it
    // sees the flag.
    worker_done = true;
  });
  loop.runWhile([&] { return !worker_done; });  // as "stop the painting and wait" does
  EXPECT_EQ(answer->load(), 43);
  EXPECT_EQ(main_side, 42);
}

TEST_F(Threads, PerformAndWaitIsServedInsideANestedWaitOfTheMainThread) {
  std::atomic<int> served{0};
  std::atomic<bool> worker_done{false};
  // The worker is started from inside a posted task, so its 20 calls can only be served by the
  // inner spin: the outer pass is still busy with this task.
  loop.post([&] {
    // A main-thread task that itself waits for the worker, spinning the loop.
    platform::startDetachedThread([main_loop = main_loop, &served, &worker_done] {
      for (int i = 0; i < 20; ++i) main_loop->performAndWait([&served] { ++served; });
      worker_done = true;
    });
    loop.runWhile([&] { return !worker_done; });
  });
  // One pass is enough, since the posted task doesn't return until the worker has finished.
  loop.runOnce();
  EXPECT_EQ(served, 20);
}

TEST_F(Threads, SeveralWorkersPerformAndWaitAtOnce) {
  constexpr int kWorkers = 4;
  constexpr int kEach = 200;
  // A plain int suffices although four workers cause the increments: the increments themselves run
  // one after another on the main thread.
  int total = 0;  // main thread only
  std::atomic<int> finished{0};
  for (int w = 0; w < kWorkers; ++w) {
    platform::startDetachedThread([main_loop = main_loop, &total, &finished] {
      for (int i = 0; i < kEach; ++i) main_loop->performAndWait([&total] { ++total; });
      // Counted after the worker's last wait has returned, so finished == 4 means that 4 * 200 =
      // 800 increments are already done.
      ++finished;
    });
  }
  loop.runWhile([&] { return finished < kWorkers; });
  EXPECT_EQ(total, kWorkers * kEach);
}

TEST_F(Threads, TasksPostedFromSeveralThreadsRunOnTheMainThreadInTheOrderPostedPerThread) {
  constexpr int kThreads = 4;
  constexpr int kPosts = 500;
  // Sized before the threads start, so the outer vector doesn't reallocate while tasks index it.
  // Thread t's values go only to received[t].
  std::vector<std::vector<int>> received(kThreads);  // main thread only
  int off_main = 0;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied because the loop variable changes while the thread runs; the vector and the
    // counter are captured by reference and must outlive the posted tasks.
    posters.emplace_back([main_loop = main_loop, t, &received, &off_main] {
      for (int i = 0; i < kPosts; ++i) {
        main_loop->post([t, i, &received, &off_main] {
          if (!platform::onMainThread()) ++off_main;
          received[t].push_back(i);
        });
      }
    });
  }
  // Reads the vectors without a lock, which works because the spin evaluates it on the main
  // thread, where the tasks append.
  auto total = [&] {
    size_t n = 0;
    for (auto const& r : received) n += r.size();
    return n;
  };
  // Waits for all 4 * 500 = 2000 tasks, not just for the posts, since queued tasks still refer to
  // locals of this test.
  loop.runWhile([&] { return total() < size_t{kThreads} * kPosts; });
  // A std::thread that is still joinable when destroyed terminates the program. By now the posters
  // have made their last post, so the joins are short.
  for (auto& poster : posters) poster.join();
  EXPECT_EQ(off_main, 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(received[t].size(), size_t{kPosts});
    // Order is checked within one poster only; how the four sequences interleave is left open.
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(received[t][i], i) << "thread " << t;
  }
}

TEST_F(Threads, AnExceptionInAPerformedTaskReachesTheWaitingWorker) {
  std::atomic<bool> caught{false};
  std::atomic<bool> done{false};
  platform::startDetachedThread([main_loop = main_loop, &caught, &done] {
    try {
      // The exception is thrown on the main thread but comes out of this call on the worker. It
      // must not escape from the main thread's runWhile below.
      main_loop->performAndWait([] { throw std::runtime_error("refused"); });
    } catch (std::runtime_error const& e) {
      // True only if both the type and the message survived the trip between threads.
      caught = std::string(e.what()) == "refused";
    }
    // Placed after the catch so that the main thread's spin also ends when no exception arrives,
    // and the test then fails on `caught` instead of hanging.
    done = true;
  });
  loop.runWhile([&] { return !done; });
  EXPECT_TRUE(caught);
}

// Input that comes while the main thread runs a worker's task (a band drawn, nested passes spun inside it)
// is delivered in the next pass outside the task: what it sets off may wait for that worker.
TEST_F(Threads, InputWaitsOutsideATaskAWorkerWaitsForAndComesInTheNextPass) {
  bool input = false;          // main thread only
  bool task_returned = false;  // main thread only
  int polls_inside = 0;
  int delivered = 0;
  bool delivered_after_task = false;
  // The source returns true when it delivered something and false when it had nothing. It clears
  // `input` first, so one click is delivered once.
  loop.setEventSource([&] {
    // Counts polls made while a worker's task is being served; the test expects none, not merely
    // that no input was delivered.
    if (loop.servingWaiter()) ++polls_inside;
    if (!input) return false;
    input = false;
    ++delivered;
    delivered_after_task = task_returned;
    return true;
  });
  bool served_in_nested_pass = false;
  std::atomic<bool> worker_done{false};
  platform::startDetachedThread([main_loop = main_loop, &worker_done, &input, &task_returned, &served_in_nested_pass,
                                 &loop = loop] {
    main_loop->performAndWait([&] {
      EXPECT_TRUE(loop.servingWaiter());
      input = true;  // a click comes while the task runs
      // Runs in one of the nested passes below and records that servingWaiter() still holds there,
      // so posted tasks go on running while input is held back.
      loop.post([&] { served_in_nested_pass = loop.servingWaiter(); });
      // Three passes with input pending give the loop repeated chances to poll the source too
      // early.
      for (int i = 0; i < 3; ++i) loop.runOnce();
      task_returned = true;
    });
    worker_done = true;
  });
  // Both conditions are needed: the worker can finish before the main loop has made the later pass
  // that delivers the input.
  loop.runWhile([&] { return !worker_done || delivered == 0; });
  EXPECT_FALSE(loop.servingWaiter());
  EXPECT_TRUE(served_in_nested_pass);
  EXPECT_EQ(polls_inside, 0);
  EXPECT_EQ(delivered, 1);
  EXPECT_TRUE(delivered_after_task);
  // The source refers to locals of this test, and TearDown spins the loop after they are gone, so
  // it has to be removed here.
  loop.setEventSource({});
}

TEST_F(Threads, AWorkerSpinsItsOwnLoopUntilAnEarlierWorkerEnds) {
  auto first_running = std::make_shared<std::atomic<bool>>(true);
  auto log = std::make_shared<std::vector<int>>();  // appended on the main thread only
  std::atomic<bool> second_done{false};
  platform::startDetachedThread([main_loop = main_loop, first_running, log, &second_done] {
    // On a worker, current() yields that thread's own loop, distinct from the main one.
    auto own = RunLoop::current();
    EXPECT_FALSE(own->isMain());
    EXPECT_NE(own, main_loop);
    int spins = 0;
    // The worker keeps its own loop turning and rechecks the flag, so it does not occupy the main
    // thread while it waits.
    own->runWhile([&] {
      ++spins;
      return first_running->load();
    });
    // The append is handed to the main thread, which keeps the vector on one thread. It can't come
    // before the 1, because the flag clears only after that was pushed.
    main_loop->performAndWait([log] { log->push_back(2); });
    second_done = true;
  });
  // The first painting ends some passes later, on the main thread.
  auto ends = loop.scheduleOnce(30ms, [first_running, log](Timer&) {
    log->push_back(1);
    *first_running = false;
  });
  loop.runWhile([&] { return !second_done; });
  EXPECT_EQ(*log, (std::vector<int>{1, 2}));
}

TEST_F(Threads, TimersOnAWorkersLoopFireOnThatWorker) {
  std::atomic<int> fired_on_worker{0};
  std::atomic<bool> done{false};
  platform::startDetachedThread([&fired_on_worker, &done] {
    auto own = RunLoop::current();
    const auto me = std::this_thread::get_id();
    auto timer = own->scheduleRepeating(2ms, [&, me](Timer& self) {
      // A firing on another thread would not be counted, so the timer would then not reach three
      // and the spin would not end.
      if (std::this_thread::get_id() == me) ++fired_on_worker;
      if (fired_on_worker == 3) self.invalidate();
    });
    // The third firing invalidates the timer, which is what ends this spin. The callback's
    // references to the worker's locals stay valid because the worker remains in this function.
    own->runWhile([&] { return timer->isValid(); });
    done = true;
  });
  loop.runWhile([&] { return !done; });
  EXPECT_EQ(fired_on_worker, 3);
}

TEST_F(Threads, AnotherThreadMayInvalidateATimerButNotScheduleOnTheLoop) {
  std::atomic<int> fired{0};
  auto timer = loop.scheduleRepeating(1ms, [&](Timer&) { ++fired; });
  // Two firings prove that the timer is running before the other thread touches it.
  loop.runWhile([&] { return fired < 2; });
  std::atomic<bool> invalidated{false};
  std::atomic<bool> refused{false};
  std::thread other([timer, main_loop = main_loop, &invalidated, &refused] {
    try {
      // Scheduling on a loop from a foreign thread is refused with std::logic_error, unlike post()
      // and performAndWait().
      main_loop->scheduleOnce(0s, [](Timer&) {});
    } catch (std::logic_error const&) {
      refused = true;
    }
    timer->invalidate();
    invalidated = true;
  });
  loop.runWhile([&] { return !invalidated; });
  other.join();
  // Firings happen only inside this thread's passes, so the count can't move between the end of
  // the spin and this read.
  const int at_invalidation = fired;
  for (int i = 0; i < 5; ++i) loop.runOnce();
  EXPECT_EQ(fired, at_invalidation);
  EXPECT_TRUE(refused);
}

TEST_F(Threads, TheMainThreadNeverBlocksOnAWorkersLoop) {
  std::shared_ptr<RunLoop> worker_loop;
  std::atomic<bool> have_loop{false};
  std::atomic<bool> release{false};
  platform::startDetachedThread([&worker_loop, &have_loop, &release] {
    worker_loop = RunLoop::current();
    // Stored after the plain shared_ptr is written. The main thread reads the pointer only once it
    // has seen this flag, which orders the two accesses.
    have_loop = true;
    RunLoop::current()->runWhile([&] { return !release; });
  });
  loop.runWhile([&] { return !have_loop; });
  // Refused at once instead of blocking: if the main thread waited on a worker that was waiting on
  // it, neither could go on.
  EXPECT_THROW(worker_loop->performAndWait([] {}), std::logic_error);
  std::atomic<bool> posted_ran{false};
  EXPECT_TRUE(worker_loop->post([&posted_ran] { posted_ran = true; }));  // posting is fine
  loop.runWhile([&] { return !posted_ran; });
  // Released only after the posted task has run; otherwise the worker could leave its loop with
  // the task still queued.
  release = true;
  worker_loop.reset();
  // The worker reads `release` until it ends.
  loop.runWhile([] { return platform::runningDetachedThreads() > 0; });
}

// No fixture here, because the main-thread scope has to end in the middle of the test while the
// worker lives on.
TEST(DetachedThreads, AWorkerOwnsWhatItTouchesAndOutlivesTheMainLoop) {
  const fixture::HangWatchdog watchdog = fixture::WatchRunningTest();
  struct Screen {
    std::atomic<int> updates{0};
  };
  std::weak_ptr<Screen> watch;
  std::atomic<bool> go_on{false};
  std::atomic<bool> finished{false};
  // Starts at -1 so that "no answer yet" differs from 0, the task was refused, and 1, it ran.
  std::atomic<int> answered{-1};
  {
    MainThreadScope main;
    auto screen = std::make_shared<Screen>();
    watch = screen;
    // The worker holds both the screen and the loop by shared pointer, so both objects outlive the
    // scope. The atomics are captured by reference and live until the final wait.
    platform::startDetachedThread([screen, main_loop = main.sharedLoop(), &go_on, &finished, &answered] {
      while (!go_on) std::this_thread::sleep_for(1ms);
      // The main loop has ended meanwhile (teardown gave up waiting): nothing runs, nothing blocks.
      answered = main_loop->performAndWait([screen] { ++screen->updates; }) ? 1 : 0;
      ++screen->updates;  // still alive: the worker holds it
      finished = true;
    });
    // Teardown releases its own reference while the worker still runs.
  }
  EXPECT_FALSE(watch.expired());
  // Given only after the scope has closed, so the worker's call is certain to meet a closed loop.
  go_on = true;
  while (platform::runningDetachedThreads() > 0) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(finished);
  EXPECT_EQ(answered, 0);
  // Requires the thread's captures, and the copy held by the refused task, to be gone by the time
  // the running count drops to zero.
  EXPECT_TRUE(watch.expired()) << "the worker's capture outlived its thread";
}

TEST(DetachedThreads, AWorkerWaitingOnTheMainLoopIsReleasedWhenItCloses) {
  const fixture::HangWatchdog watchdog = fixture::WatchRunningTest();
  std::atomic<int> answered{-1};
  std::atomic<bool> queued{false};
  {
    // This loop is not spun inside the scope, so a waiting task stays queued until closing the
    // loop releases the worker.
    MainThreadScope main;
    platform::startDetachedThread([main_loop = main.sharedLoop(), &answered, &queued] {
      // Tells only that the worker is about to call, not that it is already waiting. Both cases
      // must give false, and so 0.
      queued = true;
      answered = main_loop->performAndWait([] { ADD_FAILURE() << "ran after the main loop closed"; }) ? 1 : 0;
    });
    while (!queued) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(5ms);  // most likely blocked in the wait by now; either way it must return
  }
  while (platform::runningDetachedThreads() > 0) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(answered, 0);
}

TEST(DetachedThreads, AWorkersLoopTakesTheMainLoopsClock) {
  const fixture::HangWatchdog watchdog = fixture::WatchRunningTest();
  auto clock = std::make_shared<VirtualClock>();
  MainThreadScope main(clock);
  std::atomic<bool> same{false};
  // Compares addresses: the worker's loop must use the same clock object, not merely one that
  // shows the same time.
  platform::startDetachedThread([&same, clock] { same = &RunLoop::current()->clock() == clock.get(); });
  main.loop().runWhile([] { return platform::runningDetachedThreads() > 0; });
  EXPECT_TRUE(same);
}

}  // namespace
