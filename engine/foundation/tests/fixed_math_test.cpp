/*
 * Pins down fixed-point arithmetic in two formats: Fixed, where 0x10000 is one, and Fract, where
 * 0x40000000 is one. Tables give exact results for ordinary values, rounding and saturation, while
 * the trigonometric functions are also swept against the standard library within an error bound.
 * The exact entries depend on the rounding in use, so a change of method that stays within the
 * bounds can still break them.
 */
#include "engine/foundation/toolbox/fixed_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The lowest 32-bit value serves both as an input whose negation does not fit and as the result
// for negative overflow.
constexpr Fixed kMin = static_cast<Fixed>(0x80000000);

TEST(FixedMath, FixRatio) {
  struct Case {
    short numer, denom;
    Fixed expected;
  };
  // Equal operands give one, even 0/0. Any other zero denominator gives the largest magnitude with
  // the numerator's sign, and the negative one is 0x80000001, one above kMin. An ordinary case is
  // -1/3: -65536 / 3 = -21845.33, stored as -21845. -32768/1 is exactly -2^31 and still fits,
  // whereas +2^31 does not.
  const Case cases[] = {
      {3, 3, 0x10000},
      {0, 0, 0x10000},
      {1, 0, 0x7FFFFFFF},
      {-1, 0, static_cast<Fixed>(0x80000001)},
      {1, 2, 0x8000},
      {-1, 3, -21845},
      {7, -2, -229376},
      {-32768, 1, kMin},
      // The one quotient beyond 32 bits saturates instead of trapping.
      {-32768, -1, 0x7FFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(FixRatio(c.numer, c.denom), c.expected) << c.numer << "/" << c.denom;
}

TEST(FixedMath, FracMulRoundsHalfAwayFromZero) {
  struct Case {
    SInt32 a, b, expected;
  };
  // The result is a * b / 2^30. 1 * 0x20000000 is exactly one half of a unit and goes to 1, while
  // 0x1FFFFFFF falls just short and goes to 0.
  const Case cases[] = {
      {0x40000000, 0x40000000, 0x40000000},
      {0x20000000, 0x20000000, 0x10000000},
      {0x40000000, -12345, -12345},
      {1, 0x20000000, 1},    // 0.5 rounds up
      {-1, 0x20000000, -1},  // -0.5 rounds down
      {1, 0x1FFFFFFF, 0},
      {0x7FFFFFFF, 0x40000000, 0x7FFFFFFF},
      {0, 0x7FFFFFFF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FracMul(c.a, c.b), c.expected) << c.a << " * " << c.b;
}

TEST(FixedMath, FracDiv) {
  struct Case {
    SInt32 a, b, expected;
  };
  // The result is a * 2^30 / b, so quotients must stay within about -2 to 2. Dividing by
  // -0x20000001 instead of -0x20000000 brings -2^31 up to -2147483644, which fits. A zero divisor
  // saturates by the sign of the dividend, with 0/0 counted as positive.
  const Case cases[] = {
      {0x40000000, 0x20000000, 0x7FFFFFFF},  // 2 does not fit
      {0x20000000, 0x40000000, 0x20000000},
      {-0x40000000, 0x20000000, kMin},        // -2 does not fit either
      {0x40000000, -0x20000001, -2147483644},  // just fits
      {5, 0, 0x7FFFFFFF},
      {0, 0, 0x7FFFFFFF},
      {-5, 0, kMin},
      {0x10000, 0x30000, 357913941},  // Fixed / Fixed as a Fract
      {1, 3, 357913941},
      {kMin, kMin, 0x40000000},
      {kMin, 1, kMin},
  };
  for (const Case& c : cases) EXPECT_EQ(FracDiv(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(FixedMath, SineAndCosineAtKeyAngles) {
  EXPECT_EQ(FracCos(0), 0x40000000);
  EXPECT_EQ(FracSin(0), 0);
  // A tolerance of 40 units is about 4e-8, far tighter than the bound at pi/4 below.
  EXPECT_NEAR(FracSin(kFixedHalfPi), 0x40000000, 40);
  EXPECT_NEAR(FracCos(kFixedPi), -0x40000000, 40);
  // Sine and cosine of pi/4 come from different series: each is within 2e-5 of the true value.
  const double quarter = std::sin(kFixedQuarterPi / 65536.0) * 1073741824.0;
  EXPECT_NEAR(FracSin(kFixedQuarterPi), quarter, 2e-5 * 1073741824.0);
  EXPECT_NEAR(FracCos(kFixedQuarterPi), quarter, 2e-5 * 1073741824.0);
}

TEST(FixedMath, SineIsOddAndCosineEven) {
  // The angles sit around the boundaries: pi/4 is 51471.85 units, pi/2 is 102943.7 and a full turn
  // 411774.9. Symmetry is exact here, not approximate, so both signs must go through the same
  // rounding.
  for (Fixed a : {1, 1000, 51471, 51472, 51473, 102944, 300000, 411775, 411776, 5000000, 0x7FFFFFFF}) {
    EXPECT_EQ(FracSin(-a), -FracSin(a)) << a;
    EXPECT_EQ(FracCos(-a), FracCos(a)) << a;
  }
  // The most negative angle has no positive twin; it must still give a value in range.
  EXPECT_LE(std::abs(FracSin(kMin)), 0x40000000 + 64);
}

TEST(FixedMath, SineAndCosineTrackTheLibraryOverTwoTurns) {
  double worst = 0;
  for (Fixed a = -2 * kFixedTwoPi; a <= 2 * kFixedTwoPi; a += 97) {
    const double radians = a / 65536.0;
    // Dividing by 2^30 turns the Fract into a real number, so the error is measured in absolute
    // terms.
    worst = std::max(worst, std::abs(FracSin(a) / 1073741824.0 - std::sin(radians)));
    worst = std::max(worst, std::abs(FracCos(a) / 1073741824.0 - std::cos(radians)));
  }
  EXPECT_LT(worst, 4e-5);
}

TEST(FixedMath, FixATan2) {
  struct Case {
    Fixed x, y, expected;
  };
  // The arguments are x first and then y, the reverse of std::atan2. The origin has no direction
  // and gives 0.
  const Case cases[] = {
      {0, 0, 0},
      {-0x10000, 0, kFixedPi},
      {0x10000, 0, 0},
      {0x10000, 0x10000, kFixedQuarterPi},
      {0, -5, -kFixedHalfPi},
      {0, 5, kFixedHalfPi},
  };
  for (const Case& c : cases) EXPECT_EQ(FixATan2(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(FixedMath, FixATan2TracksTheLibraryInEveryQuadrant) {
  int worst = 0;
  for (int i = -40; i <= 40; ++i) {
    for (int j = -40; j <= 40; ++j) {
      if (i == 0 && j == 0) continue;
      // Unequal factors keep the slopes from being simple ratios, and the signs of i and j cover
      // all quadrants and both axes.
      const Fixed x = i * 4099, y = j * 3001;
      const int expected = static_cast<int>(std::lround(std::atan2(static_cast<double>(y), x) * 65536.0));
      worst = std::max(worst, std::abs(FixATan2(x, y) - expected));
    }
  }
  // Three units of 1/65536 are about 4.6e-5 radians.
  EXPECT_LE(worst, 3);
  // Extreme components stay finite and in range.
  EXPECT_NEAR(FixATan2(kMin, kMin), -3 * kFixedQuarterPi, 3);
  EXPECT_NEAR(FixATan2(0x7FFFFFFF, 1), 0, 1);
}

TEST(FixedMath, LogExpPower) {
  EXPECT_EQ(FixLog(0x10000), 0);
  EXPECT_EQ(FixLog(0), kMin);
  EXPECT_EQ(FixLog(-7), kMin);
  // The largest Fixed is just under 32768, whose natural logarithm 10.3972 times 65536 is
  // 681391.4.
  EXPECT_EQ(FixLog(0x7FFFFFFF), 681391);
  EXPECT_EQ(FixExp(0), 0x10000);
  EXPECT_EQ(FixExp(11 * 65536), 0x7FFFFFFF);
  EXPECT_EQ(FixExp(-30 * 65536), 0);  // tiny positive result truncates to 0
  EXPECT_EQ(FixExp(0x10000), 178145);  // e in 16.16
  // A base of 20/65536 gives 0 even for exponent one, and also for a large negative exponent,
  // where the true power would be huge.
  EXPECT_EQ(FixedPower(20, 0x10000), 0);
  EXPECT_EQ(FixedPower(20, -0x70000000), 0);
  // A negative base gives 0 even for a whole exponent: -1 squared is 0 here, not one.
  EXPECT_EQ(FixedPower(-0x10000, 0x20000), 0);
  EXPECT_EQ(FixedPower(0x20000, 0x30000), 8 * 65536);
  EXPECT_EQ(FixedPower(0x8000, 0x20000), 0x4000);
  EXPECT_EQ(FixedPower(0x7FFFFFFF, 0x20000), 0x7FFFFFFF);
  EXPECT_EQ(FixedPower(21, 0x7FFFFFFF), 0);
}

TEST(FixedMath, FixedVectorLength) {
  struct Case {
    Fixed x, y, expected;
  };
  // Signs are dropped and either side may be the longer. Ignoring a short side below 8 costs next
  // to nothing: 5 beside 0x10000 adds about 0.0002 units.
  const Case cases[] = {
      {3 * 65536, 4 * 65536, 5 * 65536},
      {-3 * 65536, 4 * 65536, 5 * 65536},
      {4 * 65536, -3 * 65536, 5 * 65536},
      {5, 0x10000, 0x10000},  // short side below 8 is ignored
      {0x10000, 7, 0x10000},
      {0, 0, 0},
      {0, -9, 9},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedVectorLength(c.x, c.y), c.expected) << c.x << "," << c.y;
  EXPECT_NEAR(FixedVectorLength(0x10000, 0x10000), std::sqrt(2.0) * 65536, 2);
  // Lengths beyond the 32-bit range saturate.
  EXPECT_EQ(FixedVectorLength(0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF);
}

}  // namespace
