#include "platform/backends/termination_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "platform/core/signals.h"

namespace platform::backends {

namespace {

std::atomic<int> g_received{0};
std::atomic<int> g_wake_descriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction g_former[std::size(kSignals)];
int g_depth = 0;  // objects alive; main thread only

extern "C" void onTerminationSignal(int signal_number) {
  g_received.store(signal_number, std::memory_order_relaxed);
  const int descriptor = g_wake_descriptor.load(std::memory_order_relaxed);
  if (descriptor < 0) return;
  const int saved_errno = errno;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(descriptor, &one, sizeof one);
  errno = saved_errno;
}

}  // namespace

TerminationSignals::TerminationSignals() {
  if (g_depth++ > 0) return;
  g_received.store(0, std::memory_order_relaxed);
  struct sigaction action = {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    // Started to outlive its terminal (nohup): a closed terminal stays ignored. SIGINT and SIGTERM are
    // taken even when ignored (a script's background job): the application ends in order on them.
    if (kSignals[i] == SIGHUP) SetSignalActionUnlessIgnored(SIGHUP, action, &g_former[i]);
    else sigaction(kSignals[i], &action, &g_former[i]);
  }
}

TerminationSignals::~TerminationSignals() {
  if (--g_depth > 0) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_former[i], nullptr);
}

int TerminationSignals::received() { return g_received.load(std::memory_order_relaxed); }

TerminationSignals::Wake::Wake(int descriptor) : former_(g_wake_descriptor.exchange(descriptor)) {}

TerminationSignals::Wake::~Wake() { g_wake_descriptor.store(former_); }

}  // namespace platform::backends
