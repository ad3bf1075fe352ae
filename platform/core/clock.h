// The platform clock: absolute time with a fixed origin, and a monotonic tick source.
#pragma once

#include <cstdint>

namespace platform {

// Seconds since 1 January 2001 00:00:00 UTC, the reference date of the tablet platform's
// absolute time. Wall-clock based: only differences and seeds are taken from it.
double AbsoluteTimeNow();

// Seconds from 1 January 1970 to 1 January 2001.
inline constexpr double kAbsoluteTimeIntervalSince1970 = 978307200.0;

// Monotonic nanoseconds from an arbitrary origin, for measuring intervals.
uint64_t MonotonicNanoseconds();

}  // namespace platform
