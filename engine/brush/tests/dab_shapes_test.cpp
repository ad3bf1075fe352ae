// Dab shapes: the distance table, the profile ramps, the trapezoid and water-colour profiles, the pencil
// and the captured dab's square.
#include "engine/brush/pens/dab_shapes.h"

#include "engine/brush/tests/pen_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class DabShapesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    build_standard_dab();
    ASSERT_NE(standard_dab, nullptr);
  }
};

TEST_F(DabShapesTest, DistanceIsZeroAtTheCentreAndOneRadiusFromTheRimOutward) {
  EXPECT_EQ(standard_dab_lookup(0, 0), 0);
  for (SInt32 x : {65536, -65536, 70000, 0x7FFFFFFF, INT32_MIN}) {
    EXPECT_EQ(standard_dab_lookup(x, 0), 16384) << x;
    EXPECT_EQ(standard_dab_lookup(0, x), 16384) << x;
  }
  // Half a radius on either axis or diagonally at (0.3, 0.4): 8192, within the table's 1/512 steps.
  EXPECT_NEAR(standard_dab_lookup(32768, 0), 8192, 2);
  EXPECT_NEAR(standard_dab_lookup(0, -32768), 8192, 2);
  EXPECT_NEAR(standard_dab_lookup(19661, 26214), 8192, 4);
}

TEST_F(DabShapesTest, RampsGiveTheirFalloffAtTheCentreAndAtHalfTheRadius) {
  struct {
    SInt32 profile;
    UInt8 centre;
    UInt8 half;  // f(0.5) * 255 rounded half away from zero
  } const cases[] = {
      {1, 255, 64},   // (1 - 0.5)^2 = 0.25 -> 63.75
      {2, 255, 128},  // 2 * 0.125 - 3 * 0.25 + 1 = 0.5 -> 127.5
      {3, 255, 128},  // 0.5 -> 127.5
      {4, 255, 191},  // 1 - 0.25 = 0.75 -> 191.25
  };
  for (auto const& c : cases) {
    const UInt8* ramp = standard_dab_ramp(c.profile);
    EXPECT_EQ(GetDabValueAtPosition(0, 0, 10 << 16, 0, nullptr, ramp, c.profile, 0, 0), c.centre) << c.profile;
    EXPECT_EQ(GetDabValueAtPosition(32768, 0, 10 << 16, 0, nullptr, ramp, c.profile, 0, 0), c.half) << c.profile;
    EXPECT_EQ(GetDabValueAtPosition(65536, 0, 10 << 16, 0, nullptr, ramp, c.profile, 0, 0), 0) << c.profile;
    EXPECT_EQ(ramp[4096], 0) << c.profile;
  }
  for (SInt32 profile : {0, 8, 13}) EXPECT_EQ(GetDabValueAtPosition(0, 0, 10 << 16, 0, nullptr, nullptr, profile, 0, 0), 0);
}

TEST_F(DabShapesTest, TrapezoidIsFullUpToOnePixelInsideTheRimThenFallsLinearly) {
  // Radius 10 px: one pixel is step = 65536 / 10 = 6553 radius units; inner = 65536 - 6553 = 58983.
  const SInt32 radius = 10 << 16, inner = 65536 - 6553;
  EXPECT_EQ(GetDabValueAtPosition(0, 0, radius, inner, nullptr, nullptr, 6, 0, 0), 255);
  EXPECT_EQ(GetDabValueAtPosition(58000, 0, radius, inner, nullptr, nullptr, 6, 0, 0), 255);
  // Half a pixel inside the rim, x = 62259: 4d = 62256, h = (62256 - 58983) * 10 = 32730 (half a pixel),
  // (65536 - 32730) * 255 >> 16 = 127.
  EXPECT_NEAR(GetDabValueAtPosition(62259, 0, radius, inner, nullptr, nullptr, 6, 0, 0), 127, 1);
  // Radius 0.5 px: step = 131072, inner = -65536, so the centre already lies in the fall:
  // h = (0 + 65536) * 0.5 = 32768 -> 127.
  EXPECT_EQ(GetDabValueAtPosition(0, 0, 32768, 65536 - 131072, nullptr, nullptr, 6, 0, 0), 127);
}

TEST(WaterProfileTest, RisesOverTheOuterPixelsThenFallsToItsFloor) {
  struct {
    double depth, radius;
    UInt8 value;
  } const cases[] = {
      {0.0, 6.0, 0},      // sin(-pi/2) + 1 = 0
      {0.65, 6.0, 128},   // (sin 0 + 1) / 2 = 0.5 -> 128, bit 0 clear
      {1.3, 6.0, 254},    // 1.0 -> 255, bit 0 clear
      {1.5, 6.0, 255},    // flat part: 255, bit 0 set
      {3.0, 6.0, 113},    // t = 0.5: (sin(0.5^0.6 pi + pi/2) + 1) * 0.375 + 0.25 = 0.4407 -> 112, bit 0 set
      {4.0, 6.0, 65},     // at b = 4 and beyond
      {20.0, 6.0, 65},
      {-0.1, 6.0, 65},
      {NAN, 6.0, 65},
      {1.0, 3.0, 222},    // rising part as before
      {2.0, 3.0, 65},     // R - 1 = 2 = a = b: no falling part
  };
  for (auto const& c : cases) EXPECT_EQ(water_profile(c.depth, c.radius), c.value) << c.depth << " " << c.radius;
}

TEST(WaterProfileTest, TableEntriesAreEvenOnlyInTheRisingPart) {
  for (int e = 0; e < kWaterTableLength; ++e) {
    const UInt8 v = water_profile(e / 16.0, 6.0);
    if (e / 16.0 <= 1.3)
      EXPECT_EQ(v & 1, 0) << e;
    else
      EXPECT_EQ(v & 1, 1) << e;
  }
}

TEST_F(DabShapesTest, WaterColourProfileReadsTheTableByDepthInsideTheEdge) {
  UInt8 water[kWaterTableLength];
  for (int e = 0; e < kWaterTableLength; ++e) water[e] = static_cast<UInt8>(e & 0xFF);
  // Radius 10 px; at x = 0.9 radius the depth is 1 px = 16 sixteenths (within the table's interpolation).
  EXPECT_NEAR(GetDabValueAtPosition(58982, 0, 10 << 16, 0, water, nullptr, 5, 0, 0), 16, 1);
  // Centre of a 100 px pen: 1600 sixteenths deep, past the table: 65.
  EXPECT_EQ(GetDabValueAtPosition(0, 0, 100 << 16, 0, water, nullptr, 5, 0, 0), 65);
  EXPECT_EQ(GetDabValueAtPosition(0, 0, 100 << 16, 0, nullptr, nullptr, 5, 0, 0), 0);
}

TEST_F(DabShapesTest, PencilIsFullBehindItsFrontStartAndFadesTowardTheTip) {
  const double d1 = -0.8, d2 = -0.8, d3 = 1 / 1.8, d4 = -5.0;
  auto pencil = [&](SInt32 x, SInt32 y) { return GetPencilDabValueAtPosition(x, y, 0, 0, nullptr, 7, 0, 0, d1, d2, d3, d4); };
  // x = -0.8: t = 0 -> 255. Centre: t = sqrt(0.8 / 1.8) = 0.6667 -> 85. Outside the disc: 0.
  EXPECT_EQ(pencil(-52429, 0), 255);
  EXPECT_EQ(pencil(0, 0), 85);
  EXPECT_EQ(pencil(65536, 0), 0);
  // Across the axis at x = 0 the full band reaches w = 0.5; at y = 0.75 the value falls by (0.75 - 0.5) / 0.5.
  EXPECT_NEAR(pencil(0, 49152), 42, 1);
  EXPECT_EQ(pencil(0, 49152), pencil(0, -49152));
}

TEST(DabMathsTest, MapBetweenIntervals) {
  EXPECT_DOUBLE_EQ(map_between_intervals(0.5, 0, 1, 0, -0.8), -0.4);
  EXPECT_DOUBLE_EQ(map_between_intervals(1.0, 1.0, 0.75, 0.0, -0.8), 0.0);
  EXPECT_DOUBLE_EQ(map_between_intervals(0.75, 1.0, 0.75, 0.0, -0.8), -0.8);
}

TEST(DabMathsTest, CapturedDabIsEmptyOutsideItsSquare) {
  char byte = 0;
  char* block = &byte;
  for (SInt32 x : {-65537, 65537, 1 << 20})
    for (SInt32 y : {0, -65537}) EXPECT_EQ(GetCapturedDabValueAtPosition(x, y, &block), 0);
  EXPECT_EQ(GetCapturedDabValueAtPosition(0, 70000, &block), 0);
}

TEST(DabMathsTest, CircularDabSideGrowsWithTheSqueezedRadius) {
  EXPECT_EQ(circular_dab_side(10 << 16, 65536, 65536), 24);
  EXPECT_EQ(circular_dab_side(10 << 16, 32768, 16384), 14);  // 0.5 * 10 = 5 px
  EXPECT_EQ(circular_dab_side(32768, 65536, 65536), 4);
}

}  // namespace
