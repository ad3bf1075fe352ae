#include "platform/core/clock.h"

#include <chrono>

namespace platform {

double AbsoluteTimeNow() {
  using namespace std::chrono;
  const auto since_epoch = duration<double>(system_clock::now().time_since_epoch()).count();
  return since_epoch - kAbsoluteTimeIntervalSince1970;
}

uint64_t MonotonicNanoseconds() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace platform
