// Detached worker threads.
//
// Nothing waits for a detached thread to end (the application's painting worker, image loaders), so
// the body owns everything it touches: it captures shared_ptrs (or copies), never references or raw
// pointers to objects that another thread may release. It reaches the main thread through the main
// loop (RunLoop::post, RunLoop::performAndWait) and shares flags with it only as std::atomic; see the
// threading contract in run_loop.h.
#pragma once

#include <functional>

namespace platform {

// Runs `body` on a new detached thread. The thread has its own run loop (RunLoop::current()), on the
// main loop's clock when there is a main loop; when `body` returns, `body` (with what it captured) is
// destroyed and the thread's loop is closed, in that order. An exception escaping `body` ends the
// process (std::terminate). Throws std::system_error when no thread can be started.
void startDetachedThread(std::function<void()> body);

// How many threads started by startDetachedThread() have not yet finished their body and closed their
// loop. Any thread. The application waits for its workers by spinning its loop while this (or a flag
// of its own) says they run.
int runningDetachedThreads();

}  // namespace platform
