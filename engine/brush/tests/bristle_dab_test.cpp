// The static bristle dab and the speckle point set it is drawn from.
#include "engine/brush/pens/bristle_dab.h"
#include "engine/brush/pens/blue_noise_points.h"

#include "engine/brush/tests/pen_test_support.h"
#include "engine/foundation/toolbox/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using pen_test::PenCacheTest;
using pen_test::RoundBrush;

namespace {

constexpr double kTwo32 = 4294967296.0;

double Wrap(double d) { return d - std::floor(d + 0.5); }

TEST(SpecklePointsTest, NearestDistancesMeetTheirTargetsAndAreStoredExactly) {
  auto set = speckle_point_set();
  ASSERT_EQ(set.size(), 1000u);
  double sum = 0, lo = 1, hi = 0;
  for (size_t i = 0; i < set.size(); ++i) {
    double best = 1;
    for (size_t j = 0; j < set.size(); ++j) {
      if (i == j) continue;
      const double dx = Wrap((double(set[i].x) - set[j].x) / kTwo32), dy = Wrap((double(set[i].y) - set[j].y) / kTwo32);
      best = std::min(best, dx * dx + dy * dy);
    }
    EXPECT_NEAR(set[i].d2, best * kTwo32, 1.0) << i;
    const double d = std::sqrt(best);
    sum += d, lo = std::min(lo, d), hi = std::max(hi, d);
  }
  EXPECT_GE(lo, 0.0222);
  EXPECT_LE(hi, 0.035);
  EXPECT_NEAR(sum / 1000, 0.0284, 0.02 * 0.0284);
}

TEST(SpecklePointsTest, BeginsWithTheThreeSeedPointsAndIsInRandomOrder) {
  auto set = speckle_point_set();
  const double first[3][2] = {{0.2442, 0.9735}, {0.7617, 0.0146}, {0.5098, 0.4134}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(set[i].x / kTwo32, first[i][0], 1e-9);
    EXPECT_NEAR(set[i].y / kTwo32, first[i][1], 1e-9);
  }
  // The first 700 points cover the square evenly: each quarter holds about 175 of them.
  int quarter[4] = {};
  for (int i = 0; i < 700; ++i) ++quarter[(set[i].x >> 31) * 2 + (set[i].y >> 31)];
  for (int q : quarter) EXPECT_NEAR(q, 175, 30);
}

class BristleDabTest : public PenCacheTest {
 protected:
  void SetUp() override {
    PenCacheTest::SetUp();
    random_going = true;  // the tests' seed: the generator counts as started
    ASSERT_TRUE(install_speckle_fpu());
  }
  static BrushDefinition Bristle(float radius) {
    BrushDefinition d = RoundBrush(radius);
    d.dab_type = kDabStaticBristle;
    d.speckle_scale = 0.5f;
    d.factor = 0.4f;
    d.rand_rad = 0.5f;
    return d;
  }
  static std::vector<UInt8> Bytes(pen_header* pen) { return {pen_dab(pen), pen_dab(pen) + pen->nrows * pen->ncols}; }
};

TEST_F(BristleDabTest, LoadsThePointSet) {
  EXPECT_EQ(npoints, 1000);
  EXPECT_DOUBLE_EQ(s_scale, std::sqrt(1000.0));
  EXPECT_NEAR(avgmindist, 0.0284, 0.02 * 0.0284);
  // Neighbouring bristles of a full-radius pen lie mean x sqrt(1000) x "speckle-scale" apart:
  // 0.0284 x 31.62 = 0.898 pixel per unit of speckle scale.
  EXPECT_NEAR(avgmindist * s_scale, 0.9, 0.02);
  EXPECT_EQ(pointbuf[1].x, speckle_points[1].x / kTwo32);
}

TEST_F(BristleDabTest, LoadingWithoutMemoryLeavesNoPointsAndEmptyDabs) {
  dozovAllocateMemoryFromApp = nullptr;
  EXPECT_FALSE(install_speckle_fpu());
  EXPECT_EQ(npoints, 0);
  ASSERT_EQ(Build(Bristle(8.0f)), 0);
  const auto bytes = Bytes(Pen(0, 0));
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](UInt8 b) { return b == 0; }));
}

TEST_F(BristleDabTest, TwoBuildsGiveIdenticalDabs) {
  BrushDefinition d = Bristle(16.0f);
  d.min_radius_fraction = 0.5f;
  ASSERT_EQ(Build(d), 0);
  std::vector<std::vector<UInt8>> first;
  for (int e = 0; e < nvector; ++e)
    for (int p = 0; p < 16; ++p) first.push_back(Bytes(Pen(e, p)));
  seed = 99;  // whatever the generator did in between
  ASSERT_EQ(Build(d), 0);
  size_t k = 0;
  for (int e = 0; e < nvector; ++e)
    for (int p = 0; p < 16; ++p) EXPECT_EQ(Bytes(Pen(e, p)), first[k++]) << e << " " << p;
}

TEST_F(BristleDabTest, PenRectangleHoldsTheDiscWithASparePixel) {
  // Radius 8 px, offsets (0, 0): left = floor(-8) - 1 = -9, right = ceil(8) + 1 = 9 -> 18 columns, origin 9.
  // Offsets of a quarter pixel: left = floor(-8.25) - 1 = -10, right = ceil(7.75) + 1 = 9 -> 19.
  ASSERT_EQ(Build(Bristle(8.0f)), 0);
  ASSERT_EQ(pen_entries()[0]->nphases, 4);
  EXPECT_EQ(Pen(0, 0)->ncols, 18);
  EXPECT_EQ(Pen(0, 0)->col_org, 9);
  EXPECT_EQ(Pen(0, 1)->ncols, 19);
  EXPECT_EQ(Pen(0, 1)->col_org, 10);
  EXPECT_EQ(Pen(0, 1)->nrows, 18);
  const auto bytes = Bytes(Pen(0, 0));
  EXPECT_GT(std::count_if(bytes.begin(), bytes.end(), [](UInt8 b) { return b > 0; }), 40);
}

TEST_F(BristleDabTest, DigitalWetBristlesHoldOnlyZeroAnd65) {
  BrushDefinition d = Bristle(12.0f);
  d.pen_type = kPenGrainDigitalWetSubtractive;
  ASSERT_EQ(Build(d), 0);
  const auto bytes = Bytes(Pen(0, 0));
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](UInt8 b) { return b == 0 || b == 65; }));
  EXPECT_TRUE(std::find(bytes.begin(), bytes.end(), 65) != bytes.end());
}

// The renderer on a point set of the test's own.
class BristleRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bdef = RoundBrush(10.0f);
    random_going = true;
  }
  void TearDown() override {
    npoints = 0;
    pointbuf = nullptr;
    bdef = BrushDefinition{};
  }
  // A dab of radius 10 px, spacing 40 px per unit (the disc spans half a unit around (0.5, 0.5)).
  std::vector<UInt8> Render(std::vector<SpeckleRecord> points, double factor) {
    records = std::move(points);
    pointbuf = records.data();
    npoints = static_cast<SInt16>(records.size());
    std::vector<UInt8> dab(22 * 22, 0xEE);
    render_bristle_array(dab.data(), 10, 0, 0, 40, factor, 0.5, 0.5, true, 0.0, 1.0, 0x1234567);
    return dab;
  }
  std::vector<SpeckleRecord> records;
};

TEST_F(BristleRenderTest, OverlappingBristlesKeepTheLargerValue) {
  const SpeckleRecord a{0.5, 0.5, {}}, b{0.52, 0.5, {}};
  const auto one = Render({a}, 0.1), other = Render({b}, 0.1), both = Render({a, b}, 0.1);
  bool overlap = false;
  for (size_t i = 0; i < both.size(); ++i) {
    EXPECT_EQ(both[i], std::max(one[i], other[i])) << i;
    overlap |= one[i] > 0 && other[i] > 0;
  }
  EXPECT_TRUE(overlap);
}

TEST_F(BristleRenderTest, BristleUnderOnePixelIsDrawnOnePixelWideAtItsTrueStrength) {
  // base = 1.0 * factor; a centre bristle has size 1, so b = factor units = factor * 40 px. factor 0.0125
  // gives half a pixel: drawn one pixel in radius at weight 0.5, so no byte exceeds 0.5 * 255.
  const auto dab = Render({{0.5, 0.5, {}}}, 0.0125);
  const UInt8 top = *std::max_element(dab.begin(), dab.end());
  EXPECT_GT(top, 0);
  EXPECT_LE(top, 127);
  // A bristle of 4 px radius reaches full strength at its centre pixel (11, 11).
  EXPECT_EQ(Render({{0.5, 0.5, {}}}, 0.1)[11 * 22 + 11], 255);
}

TEST_F(BristleRenderTest, BristlesShrinkTowardTheRim) {
  // At 0.9 of the radius the size is (1 - 0.9) * 5 = 0.5: fewer pixels than at the centre.
  auto count = [](std::vector<UInt8> const& dab) { return std::count_if(dab.begin(), dab.end(), [](UInt8 b) { return b > 0; }); };
  const auto centre = Render({{0.5, 0.5, {}}}, 0.08), rim = Render({{0.5 + 0.9 * 0.25, 0.5, {}}}, 0.08);
  EXPECT_GT(count(centre), 2 * count(rim));
  EXPECT_GT(count(rim), 0);
}

TEST_F(BristleRenderTest, SpacingThatIsNotPositiveLeavesTheDabEmpty) {
  records = {{0.5, 0.5, {}}};
  pointbuf = records.data();
  npoints = 1;
  for (double spacing : {0.0, -1.0, double(NAN), double(INFINITY)}) {
    std::vector<UInt8> dab(22 * 22, 0xEE);
    render_bristle_array(dab.data(), 10, 0, 0, spacing, 0.1, 0.5, 0.5, true, 0.0, 1.0, 0x1234567);
    EXPECT_TRUE(std::all_of(dab.begin(), dab.end(), [](UInt8 b) { return b == 0; })) << spacing;
  }
}

}  // namespace
