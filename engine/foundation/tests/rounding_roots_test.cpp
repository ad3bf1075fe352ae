/*
 * Pins down the numeric results of the integer conversions, the comparison and clamp helpers and
 * the fast roots. The rounding tests run tables of values through float and double versions, since
 * the two can differ for the same number. The root tests compare with the standard library by
 * relative error. Lengths come back scaled by 65536, so exact values are scaled alike before
 * comparing.
 */
#include "engine/foundation/toolbox/fast_roots.h"
#include "engine/foundation/toolbox/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Rounding, Double2IntTiesToEven) {
  struct Case {
    double x;
    SInt32 expected;
  };
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The last two values round to the
  // largest and smallest 32-bit integers without leaving the range.
  const Case cases[] = {{2.5, 2},        {3.5, 4},    {-2.5, -2},  {-3.5, -4},       {0.4999, 0},
                        {-0.5, 0},       {1.5, 2},    {-1.7, -2},  {2147483646.6, 2147483647},
                        {-2147483647.7, -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(double2int(c.x), c.expected) << c.x;
  EXPECT_EQ(double2int(2.5f), 2);
  EXPECT_EQ(double2int(-7.5f), -8);
}

TEST(Rounding, HalfAwayFromZeroFloorCeiling) {
  struct Case {
    double x;
    SInt16 round, floor, ceiling;
  };
  // Halves move away from zero here, so -0.5 gives -1 where double2int gives 0. Floor and ceiling
  // follow the number line, not the magnitude: -0.9 gives -1 and 0.
  const Case cases[] = {
      {2.5, 3, 2, 3},   {-2.5, -3, -3, -2}, {-0.5, -1, -1, 0}, {0.1, 0, 0, 1},
      {-0.9, -1, -1, 0}, {7.0, 7, 7, 7},    {-7.0, -7, -7, -7}, {2.49, 2, 2, 3},
  };
  for (const Case& c : cases) {
    const float f = static_cast<float>(c.x);
    EXPECT_EQ(trueround(f), c.round) << c.x;
    EXPECT_EQ(trueround(c.x), c.round) << c.x;
    EXPECT_EQ(myround(f), c.round) << c.x;
    EXPECT_EQ(truefloor(f), c.floor) << c.x;
    EXPECT_EQ(truefloor(c.x), c.floor) << c.x;
    EXPECT_EQ(trueceiling(f), c.ceiling) << c.x;
    EXPECT_EQ(trueceiling(c.x), c.ceiling) << c.x;
  }
}

TEST(Rounding, PrecisionOfTheHalfStep) {
  // 0.49999997f + 0.5 rounds up to 1 in float but not in double.
  const float just_below_half = 0.49999997f;
  // The value is 0.5 less 2^-25, so the float sum is a tie between 1 - 2^-24 and 1 and goes to 1;
  // a double holds the sum exactly.
  EXPECT_EQ(trueround(just_below_half), 1);
  EXPECT_EQ(trueround(static_cast<double>(just_below_half)), 0);
  EXPECT_EQ(myround(just_below_half), 1);  // the double sum narrowed to float rounds up too
}

TEST(Rounding, SixteenBitResultsWrap) {
  // 70000 wraps to 4464, and -40001 to 25535.
  EXPECT_EQ(trueround(70000.0), static_cast<SInt16>(70000));
  EXPECT_EQ(truefloor(-40000.5), static_cast<SInt16>(-40001));
}

TEST(Rounding, KdEqualAndClamp) {
  EXPECT_TRUE(Kd_Equal(1.0, 1.0));
  EXPECT_TRUE(Kd_Equal(-12345.678, -12345.678));
  EXPECT_FALSE(Kd_Equal(1.0, std::nextafter(1.0, 2.0)));
  EXPECT_FALSE(Kd_Equal(0.0, 1e-31));
  // Near zero a tiny absolute difference is ignored, while at 1.0 even the next double counts as
  // different.
  EXPECT_TRUE(Kd_Equal(0.0, 1e-33));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(Kd_Equal(nan, nan));
  EXPECT_FALSE(Kd_Equal(nan, 1.0));

  EXPECT_EQ(Clamp(5, 0, 3), 3);
  EXPECT_EQ(Clamp(-2, 0, 3), 0);
  EXPECT_EQ(Clamp(2, 0, 3), 2);
  EXPECT_EQ(Clamp(3, 3, 3), 3);
}

TEST(FastRoots, SqrtMatchesTheLibrary) {
  EXPECT_EQ(sqrt_(1e-39), 0.0);
  EXPECT_EQ(sqrt_(0.0), 0.0);
  // A negative input gives 0, not NaN.
  EXPECT_EQ(sqrt_(-4.0), 0.0);
  EXPECT_NEAR(sqrt_(2.0), std::sqrt(2.0), 1e-12);
  for (double x : {1e-30, 3e-7, 0.25, 1.0, 10.0, 12345.678, 1e10, 3e30}) {
    EXPECT_NEAR(sqrt_(x) / std::sqrt(x), 1.0, 1e-12) << x;
  }
}

TEST(FastRoots, ReciprocalSqrtToFloatPrecision) {
  for (double x : {1e-20, 0.01, 0.5, 1.0, 2.0, 100.0, 65536.0, 1e12}) {
    EXPECT_NEAR(fsqrtrecip(x, 0.5f, 3.0f) * std::sqrt(x), 1.0, 1e-6) << x;
  }
}

TEST(FastRoots, QuickLength) {
  EXPECT_NEAR(quick_length(3, 4), 5 * 65536, 5 * 65536 * 0.001);
  EXPECT_EQ(quick_length(0, 0), 0);
  EXPECT_EQ(quick_length(-7, 0), 7 * 65536);
  EXPECT_EQ(quick_length(0, -7), 7 * 65536);
  // Neither the signs nor the order of the two sides may change the result.
  EXPECT_EQ(quick_length(3, -4), quick_length(-4, 3));
  double worst = 0;
  for (int dx = -130; dx <= 130; dx += 3) {
    for (int dy = -130; dy <= 130; dy += 7) {
      // The exact length is the divisor below, so the origin has to be left out.
      if (dx == 0 && dy == 0) continue;
      const double exact = std::hypot(dx, dy) * 65536.0;
      worst = std::max(worst, std::abs(quick_length(static_cast<SInt16>(dx), static_cast<SInt16>(dy)) - exact) / exact);
    }
  }
  EXPECT_LT(worst, 0.001);
}

TEST(FastRoots, QuickLengthSaturatesBeyondThirtyTwoBits) {
  EXPECT_EQ(quick_length(-32768, -32768), INT32_MAX);
  EXPECT_EQ(quick_length(-32768, 0), INT32_MAX);  // 32768 * 65536 is one beyond
  // About 28284.27 * 65536 is 1.85e9, still below the 32-bit maximum, so this length must not
  // saturate.
  EXPECT_NEAR(quick_length(20000, 20000), std::hypot(20000.0, 20000.0) * 65536.0, 20000 * 65536 * 0.002);
}

}  // namespace
