#include "platform/runloop/run_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/runloop/timer.h"

namespace platform {

namespace {

// Shortest interval of a repeating timer: a zero interval would fire in every pass for ever.
constexpr std::chrono::nanoseconds kMinimumTimerInterval = std::chrono::microseconds(100);

std::mutex g_main_mutex;
std::shared_ptr<RunLoop> g_main_loop;  // guarded by g_main_mutex
std::atomic<std::thread::id> g_main_thread{};

// The calling thread's loop. A thread that ends without endCurrentThread() closes its loop here.
struct ThreadLoop {
  std::shared_ptr<RunLoop> loop;
  ~ThreadLoop() {
    if (loop != nullptr && loop->isCurrent()) loop->close();
  }
};
thread_local ThreadLoop t_loop;

}  // namespace

// The hand-back of a performAndWait() task: the waiting thread sleeps on it until the loop's thread has
// run the task, or dropped it.
struct RunLoop::Completion {
  enum class State { kPending, kRan, kDropped };

  void finish(State state, std::exception_ptr error) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      this->state = state;
      this->error = std::move(error);
    }
    done.notify_all();
  }

  // Blocks until the task ran or was dropped; the task's exception, if any, moves to the caller, so the
  // exception object ends its life on the waiting thread whichever thread lets the record go last.
  State wait(std::exception_ptr& error_out) {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this] { return state != State::kPending; });
    error_out = std::move(error);
    error = nullptr;
    return state;
  }

  std::mutex mutex;
  std::condition_variable done;
  State state = State::kPending;
  std::exception_ptr error;
};

RunLoop::RunLoop(std::shared_ptr<Clock> clock, bool is_main)
    : clock_(clock != nullptr ? std::move(clock) : RealClock::shared()),
      is_main_(is_main),
      owner_(std::this_thread::get_id()),
      wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

RunLoop::~RunLoop() {
  // The last owner may be any thread (a worker that kept the main loop): timers and callbacks go with
  // the loop; tasks still queued are dropped and their waiters released.
  std::deque<QueuedTask> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    left.swap(queue_);
  }
  dropTasks(left);
  for (auto const& timer : timers_) {
    timer->valid_.store(false, std::memory_order_release);
    timer->releaseIfSpent();
  }
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

std::shared_ptr<RunLoop> RunLoop::current() {
  if (t_loop.loop == nullptr) {
    std::shared_ptr<RunLoop> main_loop = main();
    std::shared_ptr<Clock> clock = main_loop != nullptr ? main_loop->sharedClock() : RealClock::shared();
    t_loop.loop = std::shared_ptr<RunLoop>(new RunLoop(std::move(clock), false));
  }
  return t_loop.loop;
}

std::shared_ptr<RunLoop> RunLoop::main() {
  std::lock_guard<std::mutex> lock(g_main_mutex);
  return g_main_loop;
}

void RunLoop::endCurrentThread() {
  std::shared_ptr<RunLoop> loop = std::move(t_loop.loop);
  t_loop.loop = nullptr;
  if (loop != nullptr && loop->isCurrent()) loop->close();
}

void RunLoop::requireCurrent(char const* what) const {
  if (!isCurrent()) throw std::logic_error(std::string(what) + " called off the run loop's own thread");
}

bool RunLoop::closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

bool RunLoop::runOnce(IdleWait idle) {
  requireCurrent("RunLoop::runOnce()");
  if (closed()) return false;
  bool ran = pass();
  if (!ran) {
    idleWait(idle);
    ran = pass();
  }
  if (is_main_ && display_pass_ && !in_display_pass_) {
    struct InDisplayPass {
      bool& flag;
      explicit InDisplayPass(bool& f) : flag(f) { flag = true; }
      ~InDisplayPass() { flag = false; }
    } guard(in_display_pass_);
    // A copy: the display pass may replace itself.
    const std::function<void()> display_pass = display_pass_;
    display_pass();
  }
  return ran;
}

void RunLoop::runWhile(std::function<bool()> const& keep_going) {
  while (!ending() && keep_going()) runOnce();
}

bool RunLoop::runWhile(std::function<bool()> const& keep_going, std::chrono::nanoseconds limit) {
  const ClockTime start = clock_->now();
  for (;;) {
    if (ending()) return false;
    if (!keep_going()) return true;
    runOnce();
    if (clock_->now() - start >= limit) return false;
  }
}

void RunLoop::setEnding(std::function<bool()> ending) {
  requireCurrent("RunLoop::setEnding()");
  ending_ = std::move(ending);
}

bool RunLoop::pass() {
  bool ran = false;
  if (event_source_ && serving_waiters_ == 0) {
    const std::function<bool()> poll = event_source_;
    ran = poll();
  }
  ran = runQueuedTasks() || ran;
  ran = fireDueTimers() || ran;
  return ran;
}

bool RunLoop::runQueuedTasks() {
  uint64_t limit;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    limit = next_seq_;
  }
  bool ran = false;
  for (;;) {
    QueuedTask item;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A nested runOnce() may have taken tasks from the queue already; those it posted behind this
      // pass's start wait for the next pass.
      if (closed_ || queue_.empty() || queue_.front().seq >= limit) break;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    ran = true;
    // Another thread waits for this task: no input is delivered until it has run.
    const bool for_waiter = item.completion != nullptr;
    if (for_waiter) ++serving_waiters_;
    std::exception_ptr error;
    try {
      item.task();
    } catch (...) {
      error = std::current_exception();
    }
    if (for_waiter) --serving_waiters_;
    // The task and what it holds go before the waiter goes on.
    item.task = nullptr;
    if (item.completion != nullptr) {
      item.completion->finish(Completion::State::kRan, std::move(error));
    } else if (error != nullptr) {
      std::rethrow_exception(error);
    }
  }
  return ran;
}

bool RunLoop::fireDueTimers() {
  // Invalidated timers leave the loop; their callbacks go unless running (a nested pass).
  std::vector<std::shared_ptr<Timer>> spent;
  auto const first_spent = std::stable_partition(timers_.begin(), timers_.end(),
                                                 [](auto const& timer) { return timer->isValid(); });
  spent.assign(std::make_move_iterator(first_spent), std::make_move_iterator(timers_.end()));
  timers_.erase(first_spent, timers_.end());
  for (auto const& timer : spent) timer->releaseIfSpent();
  spent.clear();

  const ClockTime now = clock_->now();
  std::vector<std::shared_ptr<Timer>> due;
  for (auto const& timer : timers_) {
    if (timer->due_ <= now) due.push_back(timer);
  }
  std::sort(due.begin(), due.end(), [](auto const& a, auto const& b) {
    return a->due_ != b->due_ ? a->due_ < b->due_ : a->order_ < b->order_;
  });

  bool fired = false;
  for (auto const& timer : due) {
    // An earlier callback may have invalidated this timer, or a nested pass fired it already.
    if (!timer->isValid() || timer->due_ > now) continue;
    if (timer->repeats_) {
      // Due again a whole number of periods after it was due, at the first period still ahead.
      const auto missed = (now - timer->due_) / timer->interval_;
      timer->due_ += (missed + 1) * timer->interval_;
    } else {
      timer->valid_.store(false, std::memory_order_release);
    }
    fired = true;
    timer->call();
  }
  return fired;
}

ClockTime RunLoop::nextTimerDue() const {
  ClockTime next = kClockNever;
  for (auto const& timer : timers_) {
    if (timer->isValid()) next = std::min(next, timer->due_);
  }
  return next;
}

void RunLoop::idleWait(IdleWait idle) {
  // Without a descriptor to wait on, input is seen only by polling the event source; while a waiting
  // thread is served, input is left for later and the wait is bounded.
  const bool until_woken = idle == IdleWait::kUntilWoken && wake_fd_ >= 0 &&
                           (!event_source_ || (event_descriptor_ >= 0 && serving_waiters_ == 0));
  const std::chrono::nanoseconds bound = until_woken ? std::chrono::nanoseconds::max()
                                                     : std::chrono::nanoseconds(kIdleWaitBound);
  const int source = until_woken ? event_descriptor_ : -1;
  for (;;) {
    if (until_woken && ((display_pending_ && display_pending_()) || (event_pending_ && event_pending_()))) return;
    const std::chrono::nanoseconds wait = clock_->idleWait(nextTimerDue(), bound);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!queue_.empty() || wake_pending_ || closed_ || wait.count() <= 0) {
        wake_pending_ = false;
        return;
      }
      blocked_ = true;
    }
    const bool woken = block(wait, source);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      blocked_ = false;
      wake_pending_ = false;
    }
    if (wake_fd_ >= 0) {
      uint64_t count = 0;
      [[maybe_unused]] const ssize_t drained = ::read(wake_fd_, &count, sizeof count);
    }
    // A wait until woken that ended on its time goes on while the next timer is still ahead (a timeout
    // rounded short); a bounded one polls.
    if (woken || !until_woken) return;
  }
}

bool RunLoop::block(std::chrono::nanoseconds wait, int source) {
  if (wake_fd_ < 0) {
    std::this_thread::sleep_for(wait);
    return false;
  }
  pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {source, POLLIN, 0}};
  const nfds_t count = source >= 0 ? 2 : 1;
  timespec limit{};
  timespec* timeout = nullptr;
  if (wait != std::chrono::nanoseconds::max()) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    limit.tv_sec = static_cast<time_t>(seconds.count());
    limit.tv_nsec = static_cast<long>((wait - seconds).count());
    timeout = &limit;
  }
  const int ready = ::ppoll(fds, count, timeout, nullptr);
  // Interrupted by a signal: woken, so that the caller looks at what the signal changed.
  return ready != 0;
}

void RunLoop::ringLocked() {
  if (!blocked_ || wake_fd_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
}

bool RunLoop::post(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    queue_.push_back(QueuedTask{next_seq_++, std::move(task), nullptr});
    ringLocked();
  }
  return true;
}

bool RunLoop::performAndWait(Task task) {
  if (isCurrent()) {
    if (closed()) return false;
    task();
    return true;
  }
  if (onMainThread()) {
    throw std::logic_error("RunLoop::performAndWait(): the main thread never blocks on another thread's loop");
  }
  auto completion = std::make_shared<Completion>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return false;
    queue_.push_back(QueuedTask{next_seq_++, std::move(task), completion});
    ringLocked();
  }
  std::exception_ptr error;
  if (completion->wait(error) == Completion::State::kDropped) return false;
  if (error != nullptr) std::rethrow_exception(std::move(error));
  return true;
}

void RunLoop::wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_pending_ = true;
  ringLocked();
}

std::shared_ptr<Timer> RunLoop::scheduleRepeating(std::chrono::nanoseconds interval,
                                                  std::function<void(Timer&)> callback) {
  return schedule(std::max(interval, kMinimumTimerInterval), true, std::move(callback));
}

std::shared_ptr<Timer> RunLoop::scheduleOnce(std::chrono::nanoseconds delay, std::function<void(Timer&)> callback) {
  return schedule(std::max(delay, std::chrono::nanoseconds(0)), false, std::move(callback));
}

std::shared_ptr<Timer> RunLoop::schedule(std::chrono::nanoseconds interval, bool repeats,
                                         std::function<void(Timer&)> callback) {
  requireCurrent("RunLoop::scheduleRepeating()/scheduleOnce()");
  const ClockTime due = clock_->now() + interval;
  std::shared_ptr<Timer> timer(
      new Timer(weak_from_this(), due, interval, repeats, next_timer_order_++, std::move(callback)));
  if (closed()) {
    timer->invalidate();
  } else {
    timers_.push_back(timer);
  }
  return timer;
}

void RunLoop::setDisplayPass(std::function<void()> display_pass, std::function<bool()> pending) {
  requireCurrent("RunLoop::setDisplayPass()");
  if (!is_main_) throw std::logic_error("RunLoop::setDisplayPass(): only the main loop has a display pass");
  display_pass_ = std::move(display_pass);
  display_pending_ = display_pass_ ? std::move(pending) : nullptr;
}

void RunLoop::setEventSource(std::function<bool()> poll, int descriptor, std::function<bool()> pending) {
  requireCurrent("RunLoop::setEventSource()");
  event_source_ = std::move(poll);
  event_descriptor_ = event_source_ ? descriptor : -1;
  event_pending_ = event_source_ ? std::move(pending) : nullptr;
}

void RunLoop::close() {
  requireCurrent("RunLoop::close()");
  std::deque<QueuedTask> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    left.swap(queue_);
  }
  dropTasks(left);
  std::vector<std::shared_ptr<Timer>> timers;
  timers.swap(timers_);
  for (auto const& timer : timers) timer->invalidate();
  display_pass_ = nullptr;
  display_pending_ = nullptr;
  event_source_ = nullptr;
  event_descriptor_ = -1;
  event_pending_ = nullptr;
}

void RunLoop::dropTasks(std::deque<QueuedTask>& tasks) {
  for (QueuedTask& item : tasks) {
    item.task = nullptr;
    if (item.completion != nullptr) item.completion->finish(Completion::State::kDropped, nullptr);
  }
  tasks.clear();
}

MainThreadScope::MainThreadScope(std::shared_ptr<Clock> clock) {
  std::lock_guard<std::mutex> lock(g_main_mutex);
  if (g_main_loop != nullptr) throw std::logic_error("MainThreadScope: there is a main thread already");
  loop_ = std::shared_ptr<RunLoop>(new RunLoop(std::move(clock), true));
  previous_ = std::move(t_loop.loop);
  t_loop.loop = loop_;
  g_main_loop = loop_;
  g_main_thread.store(std::this_thread::get_id(), std::memory_order_release);
}

MainThreadScope::~MainThreadScope() {
  {
    std::lock_guard<std::mutex> lock(g_main_mutex);
    g_main_loop = nullptr;
    g_main_thread.store(std::thread::id(), std::memory_order_release);
  }
  if (loop_->isCurrent()) loop_->close();
  if (t_loop.loop == loop_) t_loop.loop = std::move(previous_);
}

bool onMainThread() {
  return g_main_thread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void assertMainThread(char const* what) {
  if (onMainThread()) return;
  std::fprintf(stderr, "%s must run on the main thread\n", what);
  std::abort();
}

}  // namespace platform
