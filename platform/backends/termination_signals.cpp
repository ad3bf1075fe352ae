#include "platform/backends/termination_signals.h"

#include <signal.h>

#include <atomic>

namespace platform::backends {

namespace {

std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

struct sigaction g_old_term;
struct sigaction g_old_int;
int g_depth = 0;  // objects alive; main thread only

extern "C" void onTerminationSignal(int signal_number) { g_received.store(signal_number, std::memory_order_relaxed); }

}  // namespace

TerminationSignals::TerminationSignals() {
  if (g_depth++ > 0) return;
  g_received.store(0, std::memory_order_relaxed);
  struct sigaction action = {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, &g_old_term);
  sigaction(SIGINT, &action, &g_old_int);
}

TerminationSignals::~TerminationSignals() {
  if (--g_depth > 0) return;
  sigaction(SIGTERM, &g_old_term, nullptr);
  sigaction(SIGINT, &g_old_int, nullptr);
}

int TerminationSignals::received() { return g_received.load(std::memory_order_relaxed); }

}  // namespace platform::backends
