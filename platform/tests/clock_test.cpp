#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(PlatformClock, AbsoluteTimeCountsFrom2001) {
  const double expected = static_cast<double>(std::time(nullptr)) - platform::kAbsoluteTimeIntervalSince1970;
  EXPECT_NEAR(platform::AbsoluteTimeNow(), expected, 2.0);
  EXPECT_GT(platform::AbsoluteTimeNow(), 25.0 * 365 * 86400);  // later than 2026
}

TEST(PlatformClock, MonotonicNeverGoesBack) {
  const uint64_t a = platform::MonotonicNanoseconds();
  const uint64_t b = platform::MonotonicNanoseconds();
  EXPECT_LE(a, b);
}
