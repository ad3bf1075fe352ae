// The worker thread behind HttpClient::Post.
//
// Threading contract:
// - Enqueue runs on any thread (the application calls it on the main thread) and never blocks on the
//   network.
// - `perform` runs on the queue's one worker thread, one request at a time, in the order enqueued. The
//   worker starts with the first request.
// - Each completion is handed to `post_to_main` from the worker thread, so it runs on the main thread.
// - The destructor (on the thread that owns the queue) raises the cancel flag that `perform` watches,
//   drops the requests not yet started and joins the worker: once it returns, nothing more is performed
//   or handed on. Completions already handed on still run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/services/http.h"

namespace platform {

class HttpPostQueue {
 public:
  using Perform = std::function<HttpResponse(const HttpPost& request, const std::atomic<bool>& cancelled)>;

  HttpPostQueue(Perform perform, MainThreadPoster post_to_main);
  ~HttpPostQueue();
  HttpPostQueue(const HttpPostQueue&) = delete;
  HttpPostQueue& operator=(const HttpPostQueue&) = delete;

  void Enqueue(HttpPost request, HttpCompletion completion);

 private:
  struct Job {
    HttpPost request;
    HttpCompletion completion;
  };

  void Run();

  const Perform perform_;
  const MainThreadPoster post_to_main_;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;   // guarded by mutex_
  bool stopping_ = false;  // guarded by mutex_
  std::thread worker_;     // started by the first Enqueue, under mutex_
};

}  // namespace platform
