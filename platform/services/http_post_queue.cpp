/*
 * Sends queued POSTs one after another on a worker thread that the first Enqueue starts. The mutex
 * guards the queue, the stop flag and the thread handle.
 */
#include "platform/services/http_post_queue.h"

namespace platform {

HttpPostQueue::HttpPostQueue(Perform perform, MainThreadPoster post_to_main)
    : perform_(std::move(perform)), post_to_main_(std::move(post_to_main)) {}

HttpPostQueue::~HttpPostQueue() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
    // Taken under the lock but joined after its release, because Run needs the mutex to see
    // stopping_.
    worker = std::move(worker_);
  }
  cancelled_.store(true);
  wake_.notify_all();
  if (worker.joinable()) worker.join();
}

void HttpPostQueue::Enqueue(HttpPost request, HttpCompletion completion) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    jobs_.push_back(Job{std::move(request), std::move(completion)});
    if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
  }
  wake_.notify_one();
}

void HttpPostQueue::Run() {
  while (true) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs unlocked, so Enqueue need not wait for a transfer.
    HttpResponse response = perform_(job.request, cancelled_);
    // A cancelled transfer's response and completion are dropped here.
    if (cancelled_.load()) return;
    post_to_main_([completion = std::move(job.completion), response = std::move(response)]() mutable {
      if (completion) completion(std::move(response));
    });
  }
}

}  // namespace platform
