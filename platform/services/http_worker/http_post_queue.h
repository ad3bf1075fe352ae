// The worker thread behind HttpClient::Post.
//
// Threading contract (see platform/runloop/run_loop.h for the application's):
// - Enqueue runs on any thread (the application calls it on the main thread) and never blocks on the
//   network.
// - `perform` runs on the queue's detached workers (startDetachedThread). A request that cannot be taken
//   back (HttpPost::unrepeatable) may hold its lane until its time limit whatever its owner does, so those
//   requests have lanes of their own: at most `lanes` of the others and at most `unrepeatable_lanes` of
//   them run at a time, each kind started in the order enqueued (with one lane, one after the other).
//   However many unrepeatable requests wait for their answers, the others never queue behind them. A
//   worker starts when a request finds every running worker of its kind busy (up to its lanes); the
//   workers end after the queue is destroyed.
// - Each completion is handed to `post_to_main` from the worker, so it runs on the main thread.
// - A request whose cancel flag is up when its turn comes is not performed: its completion runs with
//   kCancelled. `perform` watches the flag of the request it runs (as it watches `cancelled`).
// - The destructor never waits for the worker: it raises the cancel flag that `perform` watches and
//   drops the requests not yet started. Once it returns, no completion is handed on; completions handed
//   on before still run. `perform` and `post_to_main` may outlive the queue (the worker holds them), so
//   they must not refer to the queue's owner.
// - EndAll does what the destructor does, then waits on the calling thread (bounded) for the requests being
//   performed to stop: the program's end, where the aborts take a few milliseconds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "platform/services/http.h"

namespace platform {

class HttpPostQueue {
 public:
  using Perform = std::function<HttpResponse(const HttpPost& request, const std::atomic<bool>& cancelled)>;

  HttpPostQueue(Perform perform, MainThreadPoster post_to_main, size_t lanes = 1, size_t unrepeatable_lanes = 1);
  ~HttpPostQueue();
  HttpPostQueue(const HttpPostQueue&) = delete;
  HttpPostQueue& operator=(const HttpPostQueue&) = delete;

  void Enqueue(HttpPost request, HttpCompletion completion);
  // Ends every request as the destructor does and waits until none is being performed, or `limit` has
  // passed; answers whether the last one stopped within the limit (false when the wait ran to the limit).
  bool EndAll(std::chrono::milliseconds limit);

 private:
  struct State;
  struct Lanes;
  static void Run(const std::shared_ptr<State>& state, Lanes& lanes);

  std::shared_ptr<State> state_;
};

}  // namespace platform
