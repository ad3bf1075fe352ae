#include "platform/services/http_worker/http_post_queue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "platform/runloop/worker_thread.h"

namespace platform {

// One kind of request's lanes: its queue and its workers. Guarded by State::mutex.
struct HttpPostQueue::Lanes {
  struct Job {
    HttpPost request;
    HttpCompletion completion;
  };

  explicit Lanes(size_t l) : limit(std::max<size_t>(l, 1)) {}

  const size_t limit;
  std::condition_variable wake;
  std::deque<Job> jobs;
  size_t workers = 0;  // started and not ended
  size_t idle = 0;     // workers waiting for a request
};

// Shared by the queue and its workers, which may outlive the queue.
struct HttpPostQueue::State {
  using Job = Lanes::Job;

  State(Perform p, MainThreadPoster m, size_t l, size_t u)
      : perform(std::move(p)), post_to_main(std::move(m)), ordinary(l), unrepeatable(u) {}

  const Perform perform;
  const MainThreadPoster post_to_main;
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::condition_variable settled;  // a request being performed has stopped
  Lanes ordinary;
  Lanes unrepeatable;
  bool stopping = false;    // guarded by mutex
  size_t performing = 0;    // guarded by mutex: requests being performed, of either kind

  Lanes& LanesOf(const HttpPost& request) { return request.unrepeatable ? unrepeatable : ordinary; }

  // Under the lock: stops taking requests and aborts the ones under way; answers the ones not started, to
  // be dropped outside the lock (their completions may hold what re-enters the queue as it goes).
  std::deque<Job> stopLocked() {
    stopping = true;
    cancelled.store(true);
    std::deque<Job> dropped;
    dropped.swap(ordinary.jobs);
    for (Job& job : unrepeatable.jobs) dropped.push_back(std::move(job));
    unrepeatable.jobs.clear();
    ordinary.wake.notify_all();
    unrepeatable.wake.notify_all();
    return dropped;
  }
};

HttpPostQueue::HttpPostQueue(Perform perform, MainThreadPoster post_to_main, size_t lanes, size_t unrepeatable_lanes)
    : state_(std::make_shared<State>(std::move(perform), std::move(post_to_main), lanes, unrepeatable_lanes)) {}

HttpPostQueue::~HttpPostQueue() {
  std::deque<Lanes::Job> dropped;
  std::lock_guard<std::mutex> lock(state_->mutex);
  dropped = state_->stopLocked();
  // `dropped` goes after the lock (declared before it).
}

bool HttpPostQueue::EndAll(std::chrono::milliseconds limit) {
  std::deque<Lanes::Job> dropped;  // let go once the lock is released
  std::unique_lock<std::mutex> lock(state_->mutex);
  dropped = state_->stopLocked();
  // The lock is held from the abort into the wait, so a request that stops at once still finds the wait
  // to wake; only a wait that nothing woke runs to the limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (state_->performing > 0)
    if (state_->settled.wait_until(lock, deadline) == std::cv_status::timeout) return false;
  return true;
}

void HttpPostQueue::Enqueue(HttpPost request, HttpCompletion completion) {
  Lanes& lanes = state_->LanesOf(request);
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->stopping) return;
    lanes.jobs.push_back(Lanes::Job{std::move(request), std::move(completion)});
    // Another worker only when every one of its kind is busy with a request and a lane is free.
    start = lanes.idle < lanes.jobs.size() && lanes.workers < lanes.limit;
    if (start) ++lanes.workers;
  }
  if (!start) {
    lanes.wake.notify_one();
    return;
  }
  try {
    startDetachedThread([state = state_, &lanes] { Run(state, lanes); });
  } catch (...) {  // no thread: with no worker at all the request is not taken, and the next one tries again
    std::lock_guard<std::mutex> lock(state_->mutex);
    --lanes.workers;
    if (lanes.workers == 0) {
      lanes.jobs.pop_back();
      throw;
    }
  }
}

void HttpPostQueue::Run(const std::shared_ptr<State>& state, Lanes& lanes) {
  while (true) {
    Lanes::Job job;
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      ++lanes.idle;
      lanes.wake.wait(lock, [&] { return state->stopping || !lanes.jobs.empty(); });
      --lanes.idle;
      if (state->stopping) return;
      job = std::move(lanes.jobs.front());
      lanes.jobs.pop_front();
      ++state->performing;
    }
    HttpResponse response;
    try {
      if (job.request.cancel && job.request.cancel->load()) {
        // Abandoned before its turn: never sent.
        response.failure = HttpFailure::kCancelled;
        response.error = "cancelled before it was sent";
      } else {
        response = state->perform(job.request, state->cancelled);
      }
    } catch (const std::exception& e) {
      response.failure = HttpFailure::kNetwork;
      response.error = e.what();
    }
    // Handed on under the lock, so a queue destroyed meanwhile is never answered afterwards.
    std::unique_lock<std::mutex> lock(state->mutex);
    if (state->stopping) {
      // Dropped outside the lock, and before the end's wait is over: what the completion holds is let go
      // here, never after the main thread has gone on.
      lock.unlock();
      job = Lanes::Job{};
      lock.lock();
      --state->performing;
      state->settled.notify_all();
      return;
    }
    --state->performing;
    state->post_to_main([completion = std::move(job.completion), response = std::move(response)]() mutable {
      if (completion) completion(std::move(response));
    });
  }
}

}  // namespace platform
