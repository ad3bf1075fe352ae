/*
 * Combines a processor check with a switch: the check runs on the first WideLanes call and its
 * answer is kept, while the switch is read every time.
 */
#include "engine/foundation/toolbox/wide_lanes.h"

#include <atomic>

namespace {

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

std::atomic<bool> gAllowed{true};

}  // namespace

bool WideLanes() {
  static const bool has_avx2 = ProcessorHasAvx2();
  return has_avx2 && gAllowed.load(std::memory_order_relaxed);
}

bool SetWideLanes(bool allowed) {
  return gAllowed.exchange(allowed, std::memory_order_relaxed);
}
