#include "platform/services/http_worker/http_post_queue.h"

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

  State(Perform p, MainThreadPoster m) : perform(std::move(p)), post_to_main(std::move(m)) {}

  const Perform perform;
  const MainThreadPoster post_to_main;
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;         // guarded by mutex
  bool stopping = false;        // guarded by mutex
  bool worker_started = false;  // guarded by mutex
};

HttpPostQueue::HttpPostQueue(Perform perform, MainThreadPoster post_to_main)
    : state_(std::make_shared<State>(std::move(perform), std::move(post_to_main))) {}

HttpPostQueue::~HttpPostQueue() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopping = true;
    state_->jobs.clear();
    state_->cancelled.store(true);
  }
  state_->wake.notify_all();
}

void HttpPostQueue::Enqueue(HttpPost request, HttpCompletion completion) {
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->stopping) return;
    state_->jobs.push_back(State::Job{std::move(request), std::move(completion)});
    start = !std::exchange(state_->worker_started, true);
  }
  if (!start) {
    state_->wake.notify_one();
    return;
  }
  try {
    startDetachedThread([state = state_] { Run(state); });
  } catch (...) {  // no thread: the request is not taken, and the next one tries again
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->worker_started = false;
    state_->jobs.pop_back();
    throw;
  }
}

void HttpPostQueue::Run(const std::shared_ptr<State>& state) {
  while (true) {
    State::Job job;
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
      if (state->stopping) return;
      job = std::move(state->jobs.front());
      state->jobs.pop_front();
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
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->stopping) return;
    state->post_to_main([completion = std::move(job.completion), response = std::move(response)]() mutable {
      if (completion) completion(std::move(response));
    });
  }
}

}  // namespace platform
