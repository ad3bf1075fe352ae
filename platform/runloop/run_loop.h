// Run loops: one per thread, each a queue of tasks and a set of timers, run a pass at a time by
// runOnce(), and the main thread's loop, which ends every pass with the view layer's display pass.
//
// The threading contract of the application:
//  - The main thread (the one holding the MainThreadScope) owns every view, the settings, the play
//    order, every service completion and every timer that drives a screen. Code that must run there
//    starts with assertMainThread().
//  - Every other thread is a detached worker (startDetachedThread, worker_thread.h). It reaches the
//    main thread only through the main loop: post() when it needs no answer, performAndWait() when it
//    does. A worker never touches a view itself.
//  - The main thread never blocks on a worker. It waits by spinning its own loop (runWhile(), or
//    runOnce() in a loop of its own), so a worker blocked in performAndWait() is served inside that
//    wait and both go on. For that reason performAndWait() from the main thread onto another loop is
//    refused. A worker may wait in the same way on its own loop.
//  - A flag written on one thread and read on another is a std::atomic. Anything else that crosses is
//    handed over inside a task or guarded by a mutex.
//  - Nothing waits for a worker to end, so a worker holds shared ownership of everything it touches.
//
// One pass of a loop: the event source (when one is set), then the tasks that were queued when the pass
// began, in the order they were posted, then the timers due on the loop's clock, earliest first. When
// a pass finds nothing to do, the loop waits as its clock says (Clock::idleWait), waking at once when a
// task is posted or wake() is called; then it makes one more pass. How long it may wait is the caller's
// choice (IdleWait):
//  - kBounded, for a wait spun on a condition (runWhile(), a runOnce() in a loop of its own): at most
//    kIdleWaitBound in real time, less when a timer falls due sooner, since the condition may be a flag
//    another thread sets without waking anyone;
//  - kUntilWoken, for an application's idle loop: until the next timer, a post, a wake(), or the event
//    source's descriptor turning readable, however long that is. A loop whose event source has no
//    descriptor polls it every kIdleWaitBound instead.
// runOnce() is re-entrant: a task, a timer or the event source may call it, and the inner call runs what
// is queued behind the running task.
//
// While the loop's thread runs a task another thread waits for (performAndWait()), the event source is
// not polled, in that task's nested passes either: input waits for the next pass outside it. What input
// sets off may wait for other threads (stop a painting and wait for its worker to end), and the waiting
// thread can go on only once the task has returned, so carried out inside the task it would never end.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/clock.h"

namespace platform {

class Timer;

class RunLoop : public std::enable_shared_from_this<RunLoop> {
 public:
  using Task = std::function<void()>;

  // The longest a bounded idle wait blocks in real time. Short enough that a flag polled by a spinning
  // wait (a worker's atomic, which wakes nobody) is seen within a few milliseconds; long enough that such
  // a wait costs almost no CPU.
  static constexpr std::chrono::milliseconds kIdleWaitBound{4};

  // How long an idle pass may block (see the top of this file).
  enum class IdleWait { kBounded, kUntilWoken };

  // The calling thread's loop, made on first use. Its clock is the main loop's when there is one,
  // otherwise the real clock.
  static std::shared_ptr<RunLoop> current();
  // The main loop; null while no MainThreadScope exists. Any thread.
  static std::shared_ptr<RunLoop> main();
  // Closes the calling thread's loop (see close()) and forgets it; the next current() makes a new one.
  // A thread that ends calls this on its way out (startDetachedThread does).
  static void endCurrentThread();

  RunLoop(RunLoop const&) = delete;
  RunLoop& operator=(RunLoop const&) = delete;
  ~RunLoop();

  Clock& clock() const { return *clock_; }
  std::shared_ptr<Clock> const& sharedClock() const { return clock_; }
  bool isMain() const { return is_main_; }
  // True on the thread the loop belongs to.
  bool isCurrent() const { return std::this_thread::get_id() == owner_; }

  // One pass, and when it did nothing, one idle wait (`idle`) and a second pass; then, on the main loop,
  // the display pass (not from inside the display pass itself). Answers whether a task ran, a timer fired
  // or the event source delivered something. An exception thrown by a posted task or a timer leaves
  // through this call; the loop stays usable. On a closed loop: nothing, false. Only on the loop's
  // thread (std::logic_error otherwise).
  bool runOnce(IdleWait idle = IdleWait::kBounded);

  // runOnce() over and over while `keep_going` answers true (asked before each pass), giving up once the
  // program is ending (see setEnding()).
  void runWhile(std::function<bool()> const& keep_going);
  // The same, giving up also once `limit` or more has passed on the loop's clock since the call (checked
  // after each pass, without asking `keep_going` again). Answers true when `keep_going` turned false, false
  // when the wait gave up.
  bool runWhile(std::function<bool()> const& keep_going, std::chrono::nanoseconds limit);

  // `ending` answers whether the program is ending (a termination signal, the window closed): a wait
  // spun by runWhile() asks it before each pass and gives up once it answers true, so that no wait nested
  // in a pass keeps the outermost loop from seeing the end. The back-end sets it for the length of its
  // run and takes it away before the application's last words, whose waits then run to their end as
  // usual. Null (the default): never ending. Only on the loop's thread (std::logic_error otherwise).
  void setEnding(std::function<bool()> ending);
  // What the function set by setEnding() answers; false without one. Only on the loop's thread.
  bool ending() const { return ending_ && ending_(); }

  // Queues a task for this loop and wakes it. Any thread. Answers false, dropping the task, when the loop
  // is closed.
  bool post(Task task);

  // True while the loop's thread runs a task another thread waits for in performAndWait(), passes
  // nested in it included: a wait for that thread begun now would never end. Only on the loop's thread.
  bool servingWaiter() const { return serving_waiters_ > 0; }

  // Runs `task` on this loop's thread and returns once it has run; an exception it throws is thrown
  // here. On the loop's own thread the task runs at once, inline. From another thread the caller blocks
  // while the loop's thread runs it in a later pass (a main thread spinning its loop inside another wait
  // serves it there). Answers false when the loop was closed before the task ran (the task is dropped).
  // Refused (std::logic_error) from the main thread onto another loop: the main thread never blocks.
  bool performAndWait(Task task);

  // Ends an idle wait of this loop early, for an event source that has something new. Any thread.
  void wake();
  // A descriptor that ends an idle wait of this loop when 8 bytes holding a count of 1 (an eventfd's
  // increment) are written to it: write(2) is async-signal-safe, so a signal handler may wake the loop.
  // -1 when the loop could not make one (its idle waits are then bounded). Valid for the loop's life.
  int wakeDescriptor() const { return wake_fd_; }

  // Timers on this loop; only on the loop's thread (std::logic_error otherwise). The loop keeps each
  // timer until it is invalidated; the handle lets the caller invalidate it. See timer.h.
  std::shared_ptr<Timer> scheduleRepeating(std::chrono::nanoseconds interval, std::function<void(Timer&)> callback);
  std::shared_ptr<Timer> scheduleOnce(std::chrono::nanoseconds delay, std::function<void(Timer&)> callback);

  // The view layer's display pass (layout, drawRect of every dirty view, present), run at the end of
  // every runOnce() of the main loop, nested ones included. A runOnce() called from inside the display
  // pass skips it. Animations that need frames keep a repeating timer on the main loop while they run,
  // so a virtual clock steps through their frames. `pending` (optional) answers whether the display pass
  // has work left (marks made while it drew): a wait until woken is not begun then. Main loop, on its
  // thread, only (std::logic_error).
  void setDisplayPass(std::function<void()> display_pass, std::function<bool()> pending = {});

  // Polled at the start of every pass (nested ones too, but not while a task another thread waits for
  // runs: see the top of this file) for outside events such as window input; answers whether it
  // delivered any. It may call runOnce(). Calls wake() from elsewhere to cut an idle wait
  // short. `descriptor` (optional) turns readable when input comes (a display connection): a wait until
  // woken watches it, after asking `pending` whether input came already (read into a library's own
  // queue: the wait is not begun then). Only on the loop's thread (std::logic_error otherwise).
  void setEventSource(std::function<bool()> poll, int descriptor = -1, std::function<bool()> pending = {});

  // Drops the queued tasks (workers waiting on them in performAndWait() get false), invalidates every
  // timer and refuses later posts. Only on the loop's thread (std::logic_error otherwise).
  void close();
  bool closed() const;

 private:
  friend class Timer;
  friend class MainThreadScope;
  struct Completion;
  struct QueuedTask {
    uint64_t seq = 0;
    Task task;
    std::shared_ptr<Completion> completion;  // set for performAndWait()
  };

  RunLoop(std::shared_ptr<Clock> clock, bool is_main);

  void requireCurrent(char const* what) const;
  bool pass();
  bool runQueuedTasks();
  bool fireDueTimers();
  ClockTime nextTimerDue() const;
  void idleWait(IdleWait idle);
  // Blocks for at most `wait` (nanoseconds::max(): no limit) on the wake descriptor and, when `source` is
  // not -1, on it; answers whether a descriptor turned readable.
  bool block(std::chrono::nanoseconds wait, int source);
  // Writes to the wake descriptor when the loop's thread blocks on it; under mutex_.
  void ringLocked();
  std::shared_ptr<Timer> schedule(std::chrono::nanoseconds interval, bool repeats,
                                  std::function<void(Timer&)> callback);
  static void dropTasks(std::deque<QueuedTask>& tasks);

  std::shared_ptr<Clock> const clock_;
  bool const is_main_;
  std::thread::id const owner_;

  int const wake_fd_;  // an eventfd, or -1

  // Shared with posting threads.
  mutable std::mutex mutex_;
  std::deque<QueuedTask> queue_;
  uint64_t next_seq_ = 0;
  bool wake_pending_ = false;
  bool closed_ = false;
  bool blocked_ = false;  // the loop's thread blocks on wake_fd_ (or is about to)

  // The loop's thread only.
  std::vector<std::shared_ptr<Timer>> timers_;
  uint64_t next_timer_order_ = 0;
  std::function<void()> display_pass_;
  std::function<bool()> display_pending_;
  std::function<bool()> event_source_;
  int event_descriptor_ = -1;
  std::function<bool()> event_pending_;
  bool in_display_pass_ = false;
  int serving_waiters_ = 0;  // performAndWait() tasks running on the loop's thread, nested ones counted
  std::function<bool()> ending_;
};

// Makes the calling thread the application's main thread for the life of the object: a fresh loop on
// `clock` (the real clock when null) becomes this thread's loop and the main loop; loops made later on
// other threads take their clock from it. At most one exists at a time (std::logic_error). On
// destruction the main loop is closed (workers waiting on it in performAndWait() get false) and the
// thread's earlier loop, if any, is its loop again.
class MainThreadScope {
 public:
  explicit MainThreadScope(std::shared_ptr<Clock> clock = nullptr);
  ~MainThreadScope();
  MainThreadScope(MainThreadScope const&) = delete;
  MainThreadScope& operator=(MainThreadScope const&) = delete;

  RunLoop& loop() const { return *loop_; }
  std::shared_ptr<RunLoop> const& sharedLoop() const { return loop_; }

 private:
  std::shared_ptr<RunLoop> loop_;
  std::shared_ptr<RunLoop> previous_;
};

// True on the thread holding the MainThreadScope. Any thread.
bool onMainThread();

// Ends the process with a message naming `what` unless called on the main thread: the code that
// follows touches what only the main thread may.
void assertMainThread(char const* what);

}  // namespace platform
