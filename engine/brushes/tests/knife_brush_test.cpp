#include "engine/brushes/knife/knife_brush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/brushes/tests/bristle_test_support.h"
#include "engine/foundation/toolbox/random.h"

using namespace stroke_test;

namespace {

class KnifeBrushTest : public bristle_test::BristleCanvasTest {
 protected:
  static BrushDefinition Knife(float radius, float feature) { return Bristles(kDabPaletteKnife, radius, feature); }
};

TEST_F(KnifeBrushTest, TheFactoryMakesAKnifeWithoutLayoutPatternForTheThreeKnifeTypes) {
  CBrush** brushes = *glbTinvolo.fBrushes;
  for (int type : {6, 11, 16}) {
    auto* knife = dynamic_cast<CKnifeBrush*>(brushes[type]);
    ASSERT_NE(knife, nullptr) << type;
    EXPECT_EQ(knife->bristle_set().shape, nullptr) << type;
  }
}

// The blade is 2 x radius long, its points "feature-size" apart (0 means 0.1): n = (int)(2 radius /
// spacing), at least 1, at most 10,000 (a longer blade spreads its points 2 radius / 10,000 apart).
// The first point sits on the pen, the k-th k x spacing along -x (angle animator None).
TEST_F(KnifeBrushTest, TheBladeHasOnePointPerSpacingAlongTwiceTheRadius) {
  struct Case {
    float radius, feature;
    SInt32 count;
    double spacing;
  } cases[] = {
      {10.0f, 0.0f, 200, 0.1},       // 20 / 0.1
      {10.0f, 3.0f, 6, 3.0},         // 20 / 3 = 6.67
      {0.04f, 0.0f, 1, 0.1},         // 0.08 / 0.1 truncates to 0: one point
      {5000.0f, 0.0f, 10000, 1.0},   // 100,000 points would be needed: 10,000, 10,000 / 10,000 apart
      {40000.0f, 2.0f, 10000, 8.0},  // 40,000 at 2 px: capped, 80,000 / 10,000 apart
      {-6.0f, 1.0f, 1, 1.0},        {std::nanf(""), 1.0f, 1, 1.0},
  };
  for (const Case& k : cases) {
    CKnifeBrush* knife = Current<CKnifeBrush>(Knife(k.radius, k.feature));
    ASSERT_NE(knife, nullptr) << k.radius;
    ASSERT_EQ(knife->bristle_set().count, k.count) << k.radius << " " << k.feature;
    const auto tips = Tips(knife, At(300, 200));
    EXPECT_FLOAT_EQ(tips[0].first, 300.0f);
    EXPECT_FLOAT_EQ(tips[0].second, 200.0f);
    for (size_t i = 1; i < tips.size(); i += 97) {
      EXPECT_NEAR(tips[i].first, 300.0 - i * k.spacing, 2e-3 * (1.0 + i * k.spacing / 100.0)) << i;
      EXPECT_FLOAT_EQ(tips[i].second, 200.0f) << i;
    }
  }
}

// With the angle animator Rotation the blade angle is a = 2 pi x (rotation fraction) - pi / 2 and the
// k-th point lies k x spacing along (-cos a, sin a): a quarter turn lays it along -x, half a turn along
// +y, three quarters along +x, none along -y.
TEST_F(KnifeBrushTest, TheRotationAnimatorTurnsTheBladeLessAQuarterTurn) {
  BrushDefinition d = Knife(5.0f, 1.0f);  // 10 points 1 px apart
  d.angle_animator = kAnimatorRotation;
  CKnifeBrush* knife = Current<CKnifeBrush>(d);
  ASSERT_NE(knife, nullptr);
  ASSERT_EQ(knife->bristle_set().count, 10);
  struct Case {
    double turns;
    float ux, uy;
  } cases[] = {{0.25, -1.0f, 0.0f}, {0.5, 0.0f, 1.0f}, {0.75, 1.0f, 0.0f}, {0.0, 0.0f, -1.0f}};
  for (const Case& k : cases) {
    BrushSavePnt p = At(100, 100);
    p.rotation = static_cast<Fixed>(k.turns * 65536.0);
    const auto tips = Tips(knife, p);
    for (size_t i = 0; i < tips.size(); ++i) {
      EXPECT_NEAR(tips[i].first, 100.0 + i * k.ux, 1e-4) << k.turns << " " << i;
      EXPECT_NEAR(tips[i].second, 100.0 + i * k.uy, 1e-4) << k.turns << " " << i;
    }
  }
}

// Building the blade draws from the brush globals' CRandom and rnd only inside a saved state: both are
// as before; each point gets 1 - 0.5 x a draw of paint and the foreground colour.
TEST_F(KnifeBrushTest, BuildingTheBladeLeavesTheRandomStreamsAsTheyWere) {
  CKnifeBrush* knife = Current<CKnifeBrush>(Knife(10.0f, 0.5f));
  ASSERT_NE(knife, nullptr);
  CRandom* random = (*glbTinvolo.fBrushGlobals)->random;
  const SInt32 crandom = random->GetSeed(), rnd_seed = seed;
  knife->SetUp();
  EXPECT_EQ(random->GetSeed(), crandom);
  EXPECT_EQ(seed, rnd_seed);
  const TSpeckleDef& set = knife->bristle_set();
  ASSERT_EQ(set.count, 40);
  for (SInt32 i = 0; i < set.count; ++i) {
    EXPECT_GE(set.bristles[i].amount, 0.5f) << i;
    EXPECT_LE(set.bristles[i].amount, 1.0f) << i;
    EXPECT_EQ(set.bristles[i].color.Get(), 0x00203070u) << i;
    EXPECT_EQ(set.bristles[i].base_color.Get(), 0x00203070u) << i;
  }
}

// A stroke along +x with the blade standing along +y (rotation half a turn) leaves a band as wide as
// the blade: 2 x radius = 30 px below the path, nothing above it or beyond the blade's end.
TEST_F(KnifeBrushTest, AKnifeStrokeLeavesABandAsWideAsTheBlade) {
  Resize(400);
  BrushDefinition d = Knife(15.0f, 0.5f);
  d.angle_animator = kAnimatorRotation;
  ASSERT_NE(Current<CKnifeBrush>(d), nullptr);
  std::vector<BrushSavePnt> path;
  for (int i = 0; i <= 50; ++i) {
    BrushSavePnt p = At(60 + 5.6 * i, 150 + 40 * std::sin(i / 50.0 * std::numbers::pi));
    p.rotation = 0x8000;
    path.push_back(p);
  }
  Stroke(path);
  WritePng("knife_band.png");
  // At x = 200 the path is at y = 150 + 40 sin(pi x 0.5) = 190.
  int inside = 0, outside = 0;
  for (int y = 150; y < 250; ++y) {
    const bool painted = Pixel(200, y) != 0xFFFFFFu;
    if (y >= 190 && y < 220)
      inside += painted;
    else if (y < 188 || y > 222)
      outside += painted;
  }
  EXPECT_GE(inside, 27);
  EXPECT_EQ(outside, 0);
}

}  // namespace
