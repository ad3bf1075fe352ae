/*
 * Runs a body on a detached thread and counts the thread from before its launch until its loop is
 * closed.
 */
#include "platform/runloop/worker_thread.h"

#include <atomic>
#include <thread>
#include <utility>

#include "platform/runloop/run_loop.h"

namespace platform {

namespace {
std::atomic<int> g_running_detached{0};
}  // namespace

void startDetachedThread(std::function<void()> body) {
  g_running_detached.fetch_add(1, std::memory_order_acq_rel);
  try {
    std::thread([body = std::move(body)]() mutable {
      body();
      // The captures' destructors run here, while the thread still has its loop and still counts
      // as running.
      body = nullptr;
      RunLoop::endCurrentThread();
      g_running_detached.fetch_sub(1, std::memory_order_acq_rel);
    }).detach();
  } catch (...) {
    g_running_detached.fetch_sub(1, std::memory_order_acq_rel);
    throw;
  }
}

int runningDetachedThreads() { return g_running_detached.load(std::memory_order_acquire); }

}  // namespace platform
