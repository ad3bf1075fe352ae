#include "platform/services/http_worker/http_post_queue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "platform/runloop/worker_thread.h"

namespace platform {

// Shared by the queue and its worker, which may outlive the queue.
struct HttpPostQueue::State {
  struct Job {
    HttpPost request;
    HttpCompletion completion;
  };

  State(Perform p, MainThreadPoster m, size_t l) : perform(std::move(p)), post_to_main(std::move(m)), lanes(l) {}

  const Perform perform;
  const MainThreadPoster post_to_main;
  const size_t lanes;
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable settled;  // a request being performed has stopped
  std::deque<Job> jobs;         // guarded by mutex
  bool stopping = false;        // guarded by mutex
  size_t workers = 0;           // guarded by mutex: started and not ended
  size_t idle = 0;              // guarded by mutex: workers waiting for a request
  size_t performing = 0;        // guarded by mutex: requests being performed

  // Stops taking requests and aborts the ones under way; answers the ones not started, to be dropped
  // outside the lock (their completions may hold what re-enters the queue as it goes).
  std::deque<Job> stop() {
    std::deque<Job> dropped;
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
      dropped.swap(jobs);
      cancelled.store(true);
    }
    wake.notify_all();
    return dropped;
  }
};

HttpPostQueue::HttpPostQueue(Perform perform, MainThreadPoster post_to_main, size_t lanes)
    : state_(std::make_shared<State>(std::move(perform), std::move(post_to_main), std::max<size_t>(lanes, 1))) {}

HttpPostQueue::~HttpPostQueue() { state_->stop(); }

bool HttpPostQueue::EndAll(std::chrono::milliseconds limit) {
  state_->stop();
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->settled.wait_for(lock, limit, [this] { return state_->performing == 0; });
}

void HttpPostQueue::Enqueue(HttpPost request, HttpCompletion completion) {
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->stopping) return;
    state_->jobs.push_back(State::Job{std::move(request), std::move(completion)});
    // Another worker only when every one is busy with a request and a lane is free.
    start = state_->idle < state_->jobs.size() && state_->workers < state_->lanes;
    if (start) ++state_->workers;
  }
  if (!start) {
    state_->wake.notify_one();
    return;
  }
  try {
    startDetachedThread([state = state_] { Run(state); });
  } catch (...) {  // no thread: with no worker at all the request is not taken, and the next one tries again
    std::lock_guard<std::mutex> lock(state_->mutex);
    --state_->workers;
    if (state_->workers == 0) {
      state_->jobs.pop_back();
      throw;
    }
  }
}

void HttpPostQueue::Run(const std::shared_ptr<State>& state) {
  while (true) {
    State::Job job;
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      ++state->idle;
      state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
      --state->idle;
      if (state->stopping) return;
      job = std::move(state->jobs.front());
      state->jobs.pop_front();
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
      job = State::Job{};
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
