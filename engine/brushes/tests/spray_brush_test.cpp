#include "engine/brushes/spray/spray_brush.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

#include "engine/brushes/tests/bristle_test_support.h"

using namespace stroke_test;

namespace {

// A tilt of `degrees` as the stroke point's word (a fraction of a right angle) and a bearing in turns.
BrushSavePnt Pen(double x, double y, double tilt_degrees, double bearing_turns = 0.0, Fixed pressure = 0x10000) {
  BrushSavePnt p = At(x, y, pressure);
  p.tilt = static_cast<Fixed>(std::lround(tilt_degrees / 90.0 * 65536.0));
  p.bearing = static_cast<Fixed>(std::lround(bearing_turns * 65536.0));
  return p;
}

class SprayBrushTest : public bristle_test::BristleCanvasTest {
 protected:
  static BrushDefinition Spray(float radius, float feature, float spread) {
    BrushDefinition d = Bristles(kDabBristleSpray, radius, feature);
    d.spread = spread;
    return d;
  }
  static bool AllFinite(const CBristleBrush* b) {
    const TSpeckleDef& set = b->bristle_set();
    for (SInt32 i = 0; i < set.count; ++i) {
      const TBristlePoint& p = set.bristles[i];
      if (!std::isfinite(p.x0) || !std::isfinite(p.y0) || !std::isfinite(p.x1) || !std::isfinite(p.y1)) return false;
    }
    return true;
  }
};

TEST_F(SprayBrushTest, TheFactoryMakesASprayBrushForTheThreeSprayTypes) {
  CBrush** brushes = *glbTinvolo.fBrushes;
  for (int type : {7, 12, 17}) {
    EXPECT_NE(dynamic_cast<CSprayBrush*>(brushes[type]), nullptr) << type;
    EXPECT_TRUE(brushes[type]->IsBristleSpray()) << type;
  }
}

// Upright, every ray is the axis (0, 0, -1) plus (dx, dy) t, and the nozzle stands h = radius S / t
// high, so each tip lands at pen + (dx, dy) x radius x S. The offsets are the bristle brush's layout
// over the radius: the camel-hair brush of the same definition holds them in pixels.
TEST_F(SprayBrushTest, AnUprightPenLaysTheBristleLayoutAtTheCurrentSizeAroundThePen) {
  BrushDefinition d = Spray(12.0f, 3.0f, 0.4f);
  d.radius_animator = kAnimatorPressure;
  d.min_radius_fraction = 0.5f;
  CSprayBrush* spray = Current<CSprayBrush>(d);
  ASSERT_NE(spray, nullptr);
  const TSpeckleDef& set = spray->bristle_set();
  ASSERT_GT(set.count, 20);
  std::vector<std::pair<float, float>> offsets;
  for (SInt32 i = 0; i < set.count; ++i) offsets.emplace_back(set.bristles[i].dx, set.bristles[i].dy);

  // Pressure 0.5: S = 0.5 + 0.5 x 0.5 = 0.75.
  const auto tips = Tips(spray, Pen(200, 150, 0.0, 0.0, 0x8000));
  for (size_t i = 0; i < tips.size(); ++i) {
    EXPECT_NEAR(tips[i].first, 200.0 + offsets[i].first * 12.0 * 0.75, 1e-3) << i;
    EXPECT_NEAR(tips[i].second, 150.0 + offsets[i].second * 12.0 * 0.75, 1e-3) << i;
  }

  d.dab_type = kDabCamelHair;
  CBristleBrush* camel = Current<CBristleBrush>(d);
  ASSERT_NE(camel, nullptr);
  ASSERT_EQ(camel->bristle_set().count, set.count);
  for (SInt32 i = 0; i < set.count; ++i) {
    EXPECT_NEAR(camel->bristle_set().bristles[i].dx, offsets[i].first * 12.0f, 1e-4) << i;
    EXPECT_NEAR(camel->bristle_set().bristles[i].dy, offsets[i].second * 12.0f, 1e-4) << i;
  }
}

// Tilts from 45 degrees up are all placed as 0.78549814 rad; 44 degrees is placed as itself. With
// bearing 0 the axis leans toward -x, so every tip lands on the -x side of the pen; a quarter-turn
// bearing turns the lean to +y.
TEST_F(SprayBrushTest, TiltsFromFortyFiveDegreesUpArePlacedAsTheTiltLimit) {
  EXPECT_EQ(std::bit_cast<UInt32>(kSprayTiltLimit), 0x3F491668u);
  CSprayBrush* spray = Current<CSprayBrush>(Spray(10.0f, 3.0f, 0.4f));
  ASSERT_NE(spray, nullptr);
  const auto limit = Tips(spray, Pen(200, 200, 60.0));
  for (double degrees : {46.0, 75.0, 89.0}) EXPECT_EQ(Tips(spray, Pen(200, 200, degrees)), limit) << degrees;
  EXPECT_NE(Tips(spray, Pen(200, 200, 44.0)), limit);
  for (const auto& [x, y] : limit) EXPECT_LT(x, 200.0f);
  for (const auto& [x, y] : Tips(spray, Pen(200, 200, 60.0, 0.25))) EXPECT_GT(y, 200.0f);
}

// The modifier reverses the axis's lean; the cone's spanning vectors turn with it, so every tip is
// mirrored through the pen position.
TEST_F(SprayBrushTest, TheModifierMirrorsTheTiltedPatternThroughThePen) {
  CSprayBrush* spray = Current<CSprayBrush>(Spray(10.0f, 3.0f, 0.3f));
  ASSERT_NE(spray, nullptr);
  const BrushSavePnt pen = Pen(240, 220, 30.0, 0.3);
  const auto plain = Tips(spray, pen), mirrored = Tips(spray, pen, true);
  ASSERT_EQ(plain.size(), mirrored.size());
  double far = 0.0;
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_NEAR(mirrored[i].first - 240.0, 240.0 - plain[i].first, 1e-3) << i;
    EXPECT_NEAR(mirrored[i].second - 220.0, 220.0 - plain[i].second, 1e-3) << i;
    far = std::max(far, std::hypot(plain[i].first - 240.0, plain[i].second - 220.0));
  }
  EXPECT_GT(far, 3.0);  // the pattern really is off the pen
}

// A cone without width (spread 0: infinitely high nozzle), one opening to 90 degrees or more (tangent
// negative or not finite) and rays that go up instead of down place no tips: the bristles keep their
// tips, nothing non-finite reaches the lines, and a stroke of a cone that places none paints nothing.
TEST_F(SprayBrushTest, DegenerateConesKeepEveryTipFiniteAndPaintNothingWhereNoRayLands) {
  struct Case {
    const char* what;
    float spread;
    double tilt;
    bool paints;
  } cases[] = {
      {"spread 0 upright", 0.0f, 0.0, false},
      {"spread 0 tilted", 0.0f, 30.0, false},
      {"spread a right angle", static_cast<float>(std::numbers::pi / 2), 0.0, false},
      {"spread beyond a right angle", 2.0f, 10.0, false},
      {"spread not a number", std::nanf(""), 0.0, false},
      {"rays above the horizon", 1.3f, 60.0, true},
  };
  for (const Case& k : cases) {
    Resize(480);
    CSprayBrush* spray = Current<CSprayBrush>(Spray(10.0f, 3.0f, k.spread));
    ASSERT_NE(spray, nullptr) << k.what;
    Stroke({Pen(100, 240, k.tilt), Pen(160, 240, k.tilt), Pen(220, 250, k.tilt), Pen(280, 240, k.tilt)});
    EXPECT_TRUE(AllFinite(spray)) << k.what;
    int painted = 0;
    for (int y = 0; y < 480; y += 2)
      for (int x = 0; x < 480; x += 2) painted += Pixel(x, y) != 0xFFFFFFu;
    EXPECT_EQ(painted > 0, k.paints) << k.what << ": " << painted;
  }
  // With the tilt at its limit and a spread of 1.3 the rays with dy (v's lean) far enough up the cone
  // point above the horizon: those bristles keep their previous tips.
  CSprayBrush* spray = Current<CSprayBrush>(Spray(10.0f, 3.0f, 1.3f));
  ASSERT_NE(spray, nullptr);
  BrushSavePnt p = Pen(300, 300, 60.0);
  BrushTrackingState s{&p, 0, 0, 0};
  const TSpeckleDef& set = spray->bristle_set();
  for (SInt32 i = 0; i < set.count; ++i) set.bristles[i].x0 = set.bristles[i].y0 = -7.0f;
  spray->ComputeBristles(nullptr, &s, false);
  int kept = 0;
  for (SInt32 i = 0; i < set.count; ++i) kept += set.bristles[i].x1 == -7.0f && set.bristles[i].y1 == -7.0f;
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, set.count);
}

// The host's colour source at the first point: its low 24 bits become each bristle's colour and its top
// byte scales the paint amount (128 / 255 here); a host without one leaves the foreground colour.
TEST_F(SprayBrushTest, TheHostsStartColourRecoloursTheBristlesAtTheFirstPoint) {
  CSprayBrush* spray = Current<CSprayBrush>(Spray(8.0f, 3.0f, 0.4f));
  ASSERT_NE(spray, nullptr);
  const TSpeckleDef& set = spray->bristle_set();
  std::vector<float> amounts;
  for (SInt32 i = 0; i < set.count; ++i) amounts.push_back(set.bristles[i].amount);
  const auto saved_sample = glbFunc.sample_start_color;
  const auto saved_colour = glbFunc.start_color_at;
  glbFunc.sample_start_color = [] { return SInt32{1}; };
  // Left of the footprint's centre red, right of it green.
  glbFunc.start_color_at = [](SInt32 nx, SInt32) -> UInt32 {
    return std::bit_cast<float>(nx) < 0.0f ? 0x80FF0000u : 0x8000FF00u;
  };
  spray->SetUpStroke(c, c, nullptr);
  BrushSavePnt p = Pen(200, 200, 0.0);
  BrushTrackingState s{&p, 0, 0, 0};
  spray->PaintVector(nullptr, &s, true, false, false);
  glbFunc.sample_start_color = saved_sample;
  glbFunc.start_color_at = saved_colour;
  for (SInt32 i = 0; i < set.count; ++i) {
    const TBristlePoint& b = set.bristles[i];
    EXPECT_EQ(b.color.Get(), b.nx < 0.0f ? 0x00FF0000u : 0x0000FF00u) << i;
    EXPECT_FLOAT_EQ(b.amount, amounts[i] * (128.0f / 255.0f)) << i;
  }
  CRect dirty;
  spray->EndStroke(dirty);
  spray->PaintVector(nullptr, &s, true, false, false);
  for (SInt32 i = 0; i < set.count; ++i) EXPECT_EQ(set.bristles[i].color.Get(), 0x00203070u) << i;
}

// A spray S-curve with the pen tilted 30 degrees at a bearing of a quarter turn: the spray lands off the
// pen's path, on its +y side, and paints.
TEST_F(SprayBrushTest, ATiltedSprayStrokePaintsBesideThePath) {
  Resize(512);
  BrushDefinition d = Spray(18.0f, 2.5f, 0.5f);
  ASSERT_NE(Current<CSprayBrush>(d), nullptr);
  std::vector<BrushSavePnt> path;
  for (int i = 0; i < 40; ++i) {
    const double t = i / 39.0;
    path.push_back(Pen(60 + 380 * t, 200 - 80 * std::sin(2 * std::numbers::pi * t), 30.0, 0.25));
  }
  Stroke(path);
  WritePng("spray_tilted_s_curve.png");
  // Pen at x = 250 (t = 0.5) is at y = 200; with tilt 30 the centre ray lands h tan 30 below it:
  // h = radius / tan 0.5 = 32.97, so about 19 px toward +y.
  int above = 0, below = 0;
  for (int y = 150; y < 260; ++y) {
    const bool painted = Pixel(250, y) != 0xFFFFFFu;
    (y < 200 ? above : below) += painted;
  }
  EXPECT_GT(below, 10);
  EXPECT_GT(below, 3 * above);
}

}  // namespace
