// The digital oil tool's set-up, profiles, rendered quads and pixel model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/tests/stroke_test_support.h"
#include "engine/brushes/brush_factory.h"
#include "engine/brushes/digital_oil/digital_oil_brush.h"
#include "engine/brushes/digital_oil/rendered_quads.h"
#include "engine/brushes/tests/oil_test_brush.h"
#include "engine/foundation/services/application_defaults.h"
#include "engine/media/common/toggle_alpha.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/floater_list.h"

using namespace stroke_test;

namespace {

constexpr float kGaussOuter = 0.0021874f;  // exp(-(3.5 x 1)^2 / 2) = exp(-6.125)

using oil_test::OilBrush;

class DigitalOilTest : public StrokeTest {
 protected:
  void SetUp() override {
    StrokeTest::SetUp();
    saved_max_ = Ombrix::Tinvolo::ApplicationDefaults::ValueForMaxBrushRadius();
    Ombrix::Tinvolo::ApplicationDefaults::ValueForMaxBrushRadius() = 2000.0f;
    cbrush_do_depth = 0;
    cbrush_do_color = 1;
    BSR.mask_mode = 1;
    BSR.sample_canvas = 0;
    BSR.into_layer = 0;
  }
  void TearDown() override {
    tool_.reset();
    Ombrix::Tinvolo::ApplicationDefaults::ValueForMaxBrushRadius() = saved_max_;
    cbrush_do_depth = 0;
    cbrush_do_color = 1;
    BSR.mask_mode = 0;
    StrokeTest::TearDown();
  }

  // A tool set up for the definition on the fixture's canvas, as a brush change and a stroke start do.
  CDigitalOilTool& Tool(const BrushDefinition& d) {
    bdef = d;
    tool_.reset(static_cast<CDigitalOilTool*>(CDigitalOilTool::Create(21, nullptr)));
    tool_->SetUp();  // the bitmap base runs DoSetUp
    tool_->SetUpStroke(c, c, nullptr);
    tool_->fOpacity = 1.0f;
    tool_->fDabPhase = 2;
    tool_->fCellsPerPixel = 1.0f;
    return *tool_;
  }
  // Every cell holds `colour` (opacity in the top byte) and `amount`, before and after the last sample.
  static void Load(CDigitalOilTool& t, UInt32 colour, SInt32 amount) {
    for (int i = 0; i < t.fWellCount; ++i) {
      t.fWellColor[i] = t.fLoadedColor[i] = colour;
      t.fWellAmount[i] = t.fLoadedAmount[i] = amount;
    }
  }
  void FillRow(int y, UInt32 colour) {
    std::vector<UInt32> row(c->width, colour);
    RIP_pb_put(c->image, static_cast<SInt16>(y), 0, c->width, row.data());
  }

  std::unique_ptr<CDigitalOilTool> tool_;
  float saved_max_ = 0;
};

TEST_F(DigitalOilTest, OnlyBrushTypeTwentyOneMakesATool) {
  for (CBrushType type : {0, 5, 20}) EXPECT_EQ(CDigitalOilTool::Create(type, nullptr), nullptr) << type;
  std::unique_ptr<CBrush> tool(CDigitalOilTool::Create(21, nullptr));
  ASSERT_NE(dynamic_cast<CDigitalOilTool*>(tool.get()), nullptr);
  EXPECT_EQ(static_cast<CDigitalOilTool*>(tool.get())->fWellCount, 100);
  // The engine's brush objects carry one as brush 21.
  CBrushInit();
  EXPECT_NE(dynamic_cast<CDigitalOilTool*>((*glbTinvolo.fBrushes)[21]), nullptr);
  CBrushFree();
}

// N = 100 below radius 50, else 2 x round(1.1 r) up to 1650; the radius is taken at least 1 and at most
// the host's largest brush.
TEST_F(DigitalOilTest, TheWellCountFollowsTheRadius) {
  struct Case {
    float radius;
    float max_radius;
    SInt32 cells;
  } cases[] = {
      {0.2f, 2000, 100},    // taken as 1
      {49.9f, 2000, 100},   //
      {50.0f, 2000, 110},   // 2 x round(55)
      {123.4f, 2000, 272},  // 2 x round(135.74)
      {749.0f, 2000, 1648}, // 2 x round(823.9)
      {750.0f, 2000, 1650}, // 2 x 825
      {1500.0f, 2000, 1650},
      {500.0f, 100.0f, 220},  // limited to 100: 2 x round(110)
  };
  for (const Case& k : cases) {
    Ombrix::Tinvolo::ApplicationDefaults::ValueForMaxBrushRadius() = k.max_radius;
    CDigitalOilTool& t = Tool(OilBrush(k.radius));
    EXPECT_EQ(t.fWellCount, k.cells) << k.radius;
    EXPECT_EQ(t.fWellCountF, static_cast<float>(k.cells)) << k.radius;
  }
}

TEST_F(DigitalOilTest, OilParametersComeFromTheDefinition) {
  struct Case {
    float load, viscosity, blend, wetness, trailoff;
    SInt32 paint_load;
    float trail_length, blend_factor;
    SInt32 wet_amount;
  } cases[] = {
      // blend 0 gives 0; load 0.01 loads 0.01 x 1,000,000 + 10,000; trail 20,000 x 1 x 0.5.
      {0.01f, 0.5f, 0.0f, 0.5f, 1.0f, 20000, 10000.0f, 0.0f, 500000},
      // trail 20,000 x 0.5 x 0.5 = 5,000, raised to 10,000; blend b(1) = 20 x 1 x 1 x 0.5.
      {0.01f, 0.5f, 1.0f, 0.5f, 0.5f, 20000, 10000.0f, 10.0f, 500000},
      // load 0: empty brush, trail 1 x 1,000,000 x 0.25; b(0.25) = 0.5 x (0.5 x 0.25 + 1) x (-0.25 x 0.25 + 1) x 0.5.
      {0.0f, 0.0f, 0.25f, 0.25f, 1.0f, 0, 250000.0f, 0.5f * 1.125f * 0.9375f * 0.5f, 250000},
      // b(0.5) = 2.25, b(0.75) = 7.5 with neutral viscosity and wetness.
      {0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 510000, 255000.0f, 1.125f, 500000},
      {0.5f, 0.5f, 0.75f, 0.5f, 1.0f, 510000, 255000.0f, 3.75f, 500000},
  };
  for (const Case& k : cases) {
    BrushDefinition d = OilBrush(10);
    d.oil_load = k.load;
    d.oil_viscosity = k.viscosity;
    d.oil_blend = k.blend;
    d.oil_wetness = k.wetness;
    d.oil_trailoff = k.trailoff;
    CDigitalOilTool& t = Tool(d);
    EXPECT_EQ(t.fPaintLoad, k.paint_load) << k.load;
    EXPECT_FLOAT_EQ(t.fPaintLoadF, static_cast<float>(k.paint_load));
    EXPECT_FLOAT_EQ(t.fTrailLength, k.trail_length) << k.load << " " << k.trailoff;
    EXPECT_NEAR(t.fBlend, k.blend_factor, 1e-5) << k.blend;
    EXPECT_EQ(t.fWetAmount, k.wet_amount);
    EXPECT_FLOAT_EQ(t.fViscosity, k.viscosity * 10000.0f);
  }
}

// Every profile stays in 0..1 and leaves the cells beyond N alone; the symmetric ones, the pickup weights
// and the edge fall-off mirror about the centre.
TEST_F(DigitalOilTest, ProfilesAreMirrorImagesAndStayInsideTheirCells) {
  for (float radius : {10.0f, 50.0f, 123.4f}) {
    for (SInt32 code = 1; code <= 14; ++code) {
      BrushDefinition d = OilBrush(radius);
      d.oil_profile = code == 14 ? 99 : code;
      CDigitalOilTool& t = Tool(d);
      const int N = t.fWellCount;
      for (int i = N; i < CDigitalOilTool::kMaxWells; ++i) t.fProfile[i] = t.fEdgeProfile[i] = -7.0f;
      t.SetupToolProfiles();
      const bool symmetric = code <= 9 || code == 14;
      for (int i = 0; i < N; ++i) {
        EXPECT_GE(t.fProfile[i], 0.0f) << code << " " << i;
        EXPECT_LE(t.fProfile[i], 1.0f) << code << " " << i;
        if (symmetric) {
          EXPECT_EQ(t.fProfile[i], t.fProfile[N - 1 - i]) << code << " " << i;
        }
        EXPECT_EQ(t.fEdgeProfile[i], t.fEdgeProfile[N - 1 - i]);
        EXPECT_EQ(t.fEdgeFalloff[i], t.fEdgeFalloff[N - 1 - i]);
        EXPECT_LE(t.fNoiseProfile[i], 1.0f);
      }
      for (int i = N; i < CDigitalOilTool::kMaxWells; ++i) {
        ASSERT_EQ(t.fProfile[i], -7.0f) << code << " " << i;
        ASSERT_EQ(t.fEdgeProfile[i], -7.0f) << code << " " << i;
      }
    }
  }
}

TEST_F(DigitalOilTest, ProfileShapesFollowTheirFormulas) {
  auto profile = [&](SInt32 code) -> CDigitalOilTool& {
    BrushDefinition d = OilBrush(10);  // N = 100, h = 50
    d.oil_profile = code;
    return Tool(d);
  };
  // Cusp at cell 25: t = 0.5, 0.65 x 0.25 + 0.35.
  EXPECT_NEAR(profile(kProfileCusp).fProfile[25], 0.5125f, 1e-6);
  // Cubic at t = 0.5: 0.65 x 0.5 + 0.35.
  EXPECT_NEAR(profile(kProfileCubic).fProfile[25], 0.675f, 1e-6);
  // Linear: 0.35 + 10 x 0.65 / 50.
  EXPECT_NEAR(profile(kProfileLinear).fProfile[10], 0.48f, 1e-5);
  // Trapezoid: k = round(18); cell 9 gives 0.65 x 0.5 + 0.35, cell 18 on is 1.
  EXPECT_NEAR(profile(kProfileTrapezoid).fProfile[9], 0.675f, 1e-6);
  EXPECT_EQ(profile(kProfileTrapezoid).fProfile[18], 1.0f);
  // Chisel: k = 65; cell 64 is the top (0.65 x 64 / 64 + 0.35), cell 99 is 0.65 x 1 / 35 + 0.35.
  EXPECT_NEAR(profile(kProfileChisel).fProfile[64], 1.0f, 1e-6);
  EXPECT_NEAR(profile(kProfileChisel).fProfile[99], 0.65f / 35.0f + 0.35f, 1e-6);
  // Wedge grows over all cells: 0.35 + 99 x 0.0065.
  EXPECT_NEAR(profile(kProfileWedge).fProfile[99], 0.9935f, 1e-4);
  // WaterColor: a = 12, b = 6; cells 12..17 are 1, cell 30 on is 0.7.
  CDigitalOilTool& w = profile(kProfileWaterColor);
  EXPECT_EQ(w.fProfile[12], 1.0f);
  EXPECT_EQ(w.fProfile[17], 1.0f);
  EXPECT_NEAR(w.fProfile[30], 0.7f, 1e-6);
  EXPECT_NEAR(w.fProfile[0], 0.7f, 1e-6);
  // Pickup weights: 0.7, then 0.7 + (0.05 - 0.7) x 0.4, down to 0.05 from cell k + 1 = 31 on.
  CDigitalOilTool& t = profile(kProfileFlat);
  EXPECT_FLOAT_EQ(t.fEdgeProfile[0], 0.7f);
  EXPECT_FLOAT_EQ(t.fEdgeProfile[1], 0.44f);
  EXPECT_FLOAT_EQ(t.fEdgeProfile[31], 0.05f);
  // Fall-off: Gauss(1) outermost, Gauss(0.1) = exp(-0.06125) at the tenth cell, 1 inside.
  EXPECT_NEAR(t.fEdgeFalloff[0], kGaussOuter, 1e-6);
  EXPECT_NEAR(t.fEdgeFalloff[9], 0.940588f, 1e-5);
  EXPECT_EQ(t.fEdgeFalloff[10], 1.0f);
}

TEST_F(DigitalOilTest, FlatWithoutBristlingIsEvenUnlessDepthIsDrawn) {
  CDigitalOilTool& t = Tool(OilBrush(60));
  for (int i = 0; i < t.fWellCount; ++i) {
    ASSERT_EQ(t.fProfile[i], 1.0f);
    ASSERT_EQ(t.fNoiseProfile[i], 1.0f);
  }
  // With depth the noise weighs 0.75 even at bristling 0: 1 + u x 0.75 with u in -0.5..0.5, at most 1.
  cbrush_do_depth = 1;
  t.SetupToolProfiles();
  float lowest = 1.0f;
  for (int i = 0; i < t.fWellCount; ++i) {
    EXPECT_GE(t.fNoiseProfile[i], 0.625f);
    lowest = std::min(lowest, t.fNoiseProfile[i]);
  }
  EXPECT_LT(lowest, 0.95f);
}

TEST_F(DigitalOilTest, TheNoiseOffsetNeverGoesNegative) {
  CDigitalOilTool& t = Tool(OilBrush(10));
  struct Case {
    SInt32 offset, delta, expected;
  } cases[] = {
      {5, 7, 12},
      {100, -200, 0},
      {std::numeric_limits<SInt32>::max() - 10, 100, 0},  // wraps past the 32-bit range
      {0, 2500000, 2500000},
  };
  for (const Case& k : cases) {
    t.fNoiseOffset = k.offset;
    EXPECT_EQ(t.ShiftNoise(k.delta), k.expected) << k.offset << " + " << k.delta;
  }
  t.Reset(1234);
  EXPECT_EQ(t.fNoiseOffset, 1234);
  EXPECT_FALSE(t.fFlipped);
}

TEST_F(DigitalOilTest, TheDiameterChangesAtMostThreePercentPerStepOnceTheStrokeHasStarted) {
  CDigitalOilTool& t = Tool(OilBrush(10));
  ASSERT_TRUE(t.fFirstDabPending);
  EXPECT_EQ(t.GetProtectedRadius(10.0f, 50.0f), 50.0f);
  t.fFirstDabPending = false;
  EXPECT_FLOAT_EQ(t.GetProtectedRadius(10.0f, 50.0f), 10.3f);
  EXPECT_FLOAT_EQ(t.GetProtectedRadius(10.0f, 1.0f), 9.7f);
  EXPECT_EQ(t.GetProtectedRadius(10.0f, 10.2f), 10.2f);
  EXPECT_EQ(t.GetProtectedRadius(0.0f, 40.0f), 40.0f);
  EXPECT_EQ(t.GetProtectedRadius(std::nanf(""), 40.0f), 40.0f);
}

TEST_F(DigitalOilTest, TiltFactorRoundingAndClamp) {
  EXPECT_EQ(CDigitalOilTool::GetTiltFactor(0.3f), 1.0f);
  EXPECT_NEAR(CDigitalOilTool::GetTiltFactor(0.5f), 1.6852f * 0.5f + 0.4706f, 1e-6);
  EXPECT_EQ(CDigitalOilTool::GetTiltFactor(1.5f), 2.0f);
  EXPECT_TRUE(std::isnan(CDigitalOilTool::GetTiltFactor(std::nanf(""))));
  EXPECT_EQ(TrueRoundReal(2.5f), 3);
  EXPECT_EQ(TrueRoundReal(-2.5f), -3);
  EXPECT_EQ(TrueRoundReal(2.49f), 2);
  EXPECT_EQ(TrueRoundReal(3e10f), std::numeric_limits<SInt32>::max());
  EXPECT_EQ(Clamp(7, 10u), 7);
  EXPECT_EQ(Clamp(-3, 10u), 0);
  EXPECT_EQ(Clamp(12, 10u), 10);
}

// Grain power: a = sqrt(g) below 0.25, 2g from there; with the texture's range lo < hi it is a up to 1 and
// a^2 above.
TEST_F(DigitalOilTest, GrainPowerFollowsTheGrainAndTheTexturesRange) {
  struct Case {
    float grain, power;
  } cases[] = {{1.0f, 0.0f}, {0.84f, 0.4f}, {0.5f, 1.0f}, {0.25f, 2.25f}};
  for (const Case& k : cases) {
    BrushDefinition d = OilBrush(10);
    d.grain = k.grain;
    CDigitalOilTool& t = Tool(d);
    EXPECT_NEAR(t.fGrainPower, k.power, 1e-5) << k.grain;
    EXPECT_FLOAT_EQ(t.fGrainInverse, 1.0f - k.grain);
  }
  // The installed paper gives the tool its lowest and highest values.
  ASSERT_TRUE(install_default_grain());
  UInt8 lo = 255, hi = 0;
  for (int r = 0; r < kGrainRows; ++r)
    for (int col = 0; col < kGrainColumns; ++col) {
      lo = std::min(lo, temp_grain_body[r * kGrainRowBytes + col]);
      hi = std::max(hi, temp_grain_body[r * kGrainRowBytes + col]);
    }
  EXPECT_EQ(*glbTinvolo.oil_grain_low, lo);
  EXPECT_EQ(*glbTinvolo.oil_grain_high, hi);
  EXPECT_LT(lo, hi);
  dispose_grain();
  EXPECT_EQ(*glbTinvolo.oil_grain_low, 0);
  EXPECT_EQ(*glbTinvolo.oil_grain_high, 255);
}

// --- Rendered quads ---

TEST(RenderedQuadTest, SpansAreRecordedFromTheSecondRowOn) {
  CRenderedQuad q;
  q.SetExtents(10, 20, 5, 8);  // rows 5, 6, 7
  EXPECT_EQ(q.Left(), 10);
  EXPECT_EQ(q.Top(), 8);
  q.SetLineInfo(0, 5, 10, 20);  // the first row is never stored
  q.SetLineInfo(1, 6, 12, 15);
  q.SetLineInfo(3, 8, 10, 20);  // past the end
  EXPECT_FALSE(q.IsRendered(12, 5));
  EXPECT_TRUE(q.IsRendered(12, 6));
  EXPECT_TRUE(q.IsRendered(15, 6));
  EXPECT_FALSE(q.IsRendered(16, 6));
  EXPECT_FALSE(q.IsRendered(11, 6));
  EXPECT_FALSE(q.IsRendered(12, 7));  // still (0, 0, 0)
  EXPECT_FALSE(q.IsRendered(12, 8));
}

TEST(RenderedQuadTest, CrossingTests) {
  CRenderedQuad q;
  CColorMixTabletPoint out;
  // A fresh quad has both edge ends at the origin: den is 0, never a crossing.
  EXPECT_FALSE(q.SelfIntersect({-5, -5, 0, 0, 0}, {5, 5, 0, 0, 0}, out));
  EXPECT_EQ(out.x, CRenderedQuad::kNoCrossing);
  q.SetPoints({0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {0, 1, 0, 0, 0});
  struct Case {
    CColorMixTabletPoint p, q;
    bool crosses;
    float x;
  } cases[] = {
      {{5, -5, 1, 1, 1}, {5, 5, 1, 1, 1}, true, 5.0f},  // through the middle
      {{2, -1, 0, 0, 0}, {4, 1, 0, 0, 0}, true, 3.0f},  // slanted
      {{10, 0, 0, 0, 0}, {10, 7, 0, 0, 0}, true, 10.0f},  // touching at the end point counts
      {{11, -5, 0, 0, 0}, {11, 5, 0, 0, 0}, false, 0},  // beside the edge
      {{0, 1, 0, 0, 0}, {10, 1, 0, 0, 0}, false, 0},    // parallel
      {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, false, 0},    // collinear: den 0
  };
  for (const Case& k : cases) {
    EXPECT_EQ(q.SelfIntersect(k.p, k.q, out), k.crosses) << k.p.x << "," << k.p.y;
    if (k.crosses) {
      EXPECT_NEAR(out.x, k.x, 1e-5);
      EXPECT_NEAR(out.y, 0.0f, 1e-5);
      EXPECT_EQ(out.pressure, 0.0f);
    }
  }
}

TEST(RenderedQuadTest, TheHistoryKeepsSixteenAndDropsTurnedAwayQuads) {
  CQuadArray history;
  auto quad = [](int id, float dx, float dy) {
    CRenderedQuad q;
    q.SetExtents(id, id + 1, 0, 2);
    q.SetPoints({}, {}, {dx, dy, 0, 0, 0});
    return q;
  };
  for (int id = 1; id <= 17; ++id) history.Push(quad(id, 1, 0));
  EXPECT_EQ(history.At(0)->Left(), 17);
  EXPECT_EQ(history.At(15)->Left(), 2);  // the first one fell off
  history.FilterQuads();                 // all the same way: nothing dropped
  EXPECT_NE(history.At(15), nullptr);

  // Entries 1..3 pointing back are kept; entry 4 pointing back goes with everything older.
  CQuadArray turned;
  for (int id = 1; id <= 12; ++id) turned.Push(quad(id, -1, 0));
  for (int id = 13; id <= 16; ++id) turned.Push(quad(id, 1, 0));
  // Now 0..3 go right, 4..15 go left.
  turned.FilterQuads();
  for (int i = 0; i < 4; ++i) EXPECT_NE(turned.At(i), nullptr) << i;
  for (int i = 4; i < 16; ++i) EXPECT_EQ(turned.At(i), nullptr) << i;
  // A right angle (|(1,0) + (0,1)| = 1.414 < 1.42) also counts as turned away.
  CQuadArray square;
  for (int id = 1; id <= 5; ++id) square.Push(quad(id, id == 1 ? 0.0f : 1.0f, id == 1 ? 1.0f : 0.0f));
  square.FilterQuads();
  EXPECT_EQ(square.At(4), nullptr);
  square.Reset();
  EXPECT_EQ(square.At(0), nullptr);
}

// --- Pixel blends ---

TEST(OilBlendTest, AlphaOverAlpha) {
  // Two half-opaque pixels: e = 32896 + (32639 x 32897 >> 16) = 49279, top byte 192, about three quarters.
  const UInt32 half = gPixelAlphaBlend(0x80FF0000u, 0x800000FFu);
  EXPECT_EQ(half >> 24, 0xC0u);
  // Red (0.502 x 255) / 0.751 = 170.3, blue 0.502 x 0.498 x 255 / 0.751 = 84.9, each truncated.
  EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), 170, 1);
  EXPECT_NEAR(static_cast<int>(half & 0xFF), 84, 1);
  EXPECT_EQ((half >> 8) & 0xFF, 0u);
  EXPECT_EQ(gPixelAlphaBlend(0x00123456u, 0x80ABCDEFu), 0x80ABCDEFu);  // transparent a: b
  EXPECT_EQ(gPixelAlphaBlend(0xFF123456u, 0x80ABCDEFu), 0xFF123456u);  // opaque a: a
  EXPECT_EQ(gPixelAlphaBlend(0x40123456u, 0x00ABCDEFu), 0x40123456u);  // transparent b: a
  // Opaque b: the plain blend by a's alpha 64; red 255 x 64 / 256, blue 255 x 192 / 256.
  const UInt32 over = gPixelAlphaBlend(0x40FF0000u, 0xFF0000FFu);
  EXPECT_EQ(over, gPixelBlend(0x40FF0000u, 0xFF0000FFu));
  EXPECT_EQ(over >> 24, 0xFFu);
  EXPECT_NEAR(static_cast<int>((over >> 16) & 0xFF), 64, 1);
  EXPECT_NEAR(static_cast<int>(over & 0xFF), 191, 1);
}

TEST(OilBlendTest, ColourBlendsKeepOrComposeTheTopByte) {
  // Full alpha replaces the colour and keeps the destination's mask byte.
  EXPECT_EQ(AlphaBlend(255.0f, 10.0f, 20.0f, 30.0f, 0x7F808080u), 0x7F0A141Eu);
  // Half: each channel halfway: (200 + 100) / 2, (0 + 254) / 2, (254 + 0) / 2.
  EXPECT_EQ(AlphaBlend(127.5f, 200.0f, 0.0f, 254.0f, 0x0064FE00u), 0x00967F7Fu);
  EXPECT_EQ(AlphaBlend(0.0f, 1, 2, 3, 0x12345678u), 0x12345678u);
  // Alpha runs to 255, not 256: white at 200 over opaque black is 200 x 255 / 255 = 200 (0xC8) in each
  // channel, and the opaque result stays opaque (over 256 it would be 199).
  EXPECT_EQ(AlphaBlend(200.0f, 255.0f, 255.0f, 255.0f, 0xFF000000u), 0xFFC8C8C8u);
  EXPECT_EQ(AlphaBlendEx(200.0f, 255.0f, 255.0f, 255.0f, 0xFF000000u), 0xFFC8C8C8u);
  // Over a transparent destination the source comes back whole.
  EXPECT_EQ(AlphaBlendEx(100.0f, 10.0f, 20.0f, 30.0f, 0x00FFFFFFu), 0x640A141Eu);
  // Half over half: out = 0.75, channel (0.5 x 255 + 0.5 x 0 - 0.25 x 0) / 0.75 = 170.
  EXPECT_EQ(AlphaBlendEx(127.5f, 255.0f, 0.0f, 0.0f, 0x7F0000FFu) >> 24, 0xBFu);
  // A layer word is a transparency word: a transparent pixel takes the colour at the paint's alpha.
  UInt32 word = 0xFF000000u;
  CDigitalOilTool::DoAlphaBlend(200.0f, 1.0f, 2.0f, 3.0f, &word, true);
  EXPECT_EQ(word, ToggleAlpha(0xC8010203u));
}

// --- Pickup and painting ---

// A cell without paint takes the canvas colour at the canvas's own opacity (255) on the first sample.
TEST_F(DigitalOilTest, EmptyCellsTakeTheCanvasColour) {
  CDigitalOilTool& t = Tool(OilBrush(10));
  Load(t, 0, 0);
  FillRow(20, 0x00FF0000);
  t.SampleCanvasPaint({10, 20, 0, 0, 0}, {60, 20, 0, 0, 0});
  for (int i = 0; i < t.fWellCount; ++i) {
    ASSERT_EQ(t.fWellColor[i], 0xFFFF0000u) << i;
    ASSERT_EQ(t.fLoadedColor[i], 0u) << i;  // the wells as they were before the sample
  }
}

// Wetness 0: no pick, so the colours stay and each cell drains by round(z x viscosity x (2 - profile))
// with z in 1..2: with the Flat profile and viscosity 200, between 200 and 400.
TEST_F(DigitalOilTest, ADryBrushOnlyDrainsByTheViscosity) {
  BrushDefinition d = OilBrush(10);
  d.oil_wetness = 0.0f;
  CDigitalOilTool& t = Tool(d);
  Load(t, 0xFF0000FFu, 100000);
  FillRow(20, 0x00FF0000);
  t.SampleCanvasPaint({10, 20, 0, 0, 0}, {60, 20, 0, 0, 0});
  for (int i = 0; i < t.fWellCount; ++i) {
    ASSERT_EQ(t.fWellColor[i], 0xFF0000FFu) << i;
    ASSERT_GE(t.fWellAmount[i], 100000 - 400) << i;
    ASSERT_LE(t.fWellAmount[i], 100000 - 200) << i;
  }
}

// Load 0: the ratio is 64, so the inner cells (pickup weight 1 - 0.05) reach the strength cap 64 at once
// and move a quarter of the way to the canvas: red 255 x 64 / 256, blue 255 x 192 / 256.
TEST_F(DigitalOilTest, AnEmptyBrushSmearsCanvasPaint) {
  BrushDefinition d = OilBrush(10);
  d.oil_load = 0.0f;
  CDigitalOilTool& t = Tool(d);
  ASSERT_EQ(t.fPaintLoad, 0);
  Load(t, 0xFF0000FFu, 0);
  FillRow(20, 0x00FF0000);
  t.SampleCanvasPaint({10, 20, 0, 0, 0}, {60, 20, 0, 0, 0});
  for (int i = 31; i < 69; ++i) {
    const UInt32 w = t.fWellColor[i];
    EXPECT_NEAR(static_cast<int>((w >> 16) & 0xFF), 64, 1) << i;
    EXPECT_NEAR(static_cast<int>(w & 0xFF), 191, 1) << i;
    // The canvas is wetter than the empty cell: it gains up to W = 500,000.
    EXPECT_GT(t.fWellAmount[i], 0);
    EXPECT_LE(t.fWellAmount[i], 500000);
  }
}

TEST_F(DigitalOilTest, SamplesOffThePictureLeaveTheirCellsAlone) {
  CDigitalOilTool& t = Tool(OilBrush(10));
  Load(t, 0xFF00FF00u, 1000);
  t.SampleCanvasPaint({-100, -50, 0, 0, 0}, {-10, -50, 0, 0, 0});
  for (int i = 0; i < t.fWellCount; ++i) ASSERT_EQ(t.fWellColor[i], 0xFF00FF00u);
  t.SampleCanvasPaint({5, 5, 0, 0, 0}, {5, 5, 0, 0, 0});  // zero length
  EXPECT_EQ(t.fWellAmount[0], 1000);
}

// Black opaque paint over a white canvas pixel, one cell per pixel, a full brush (no trail-off):
// A = coverage x 255 x E x noise.
TEST_F(DigitalOilTest, PaintingOnePixel) {
  CDigitalOilTool& t = Tool(OilBrush(10));
  Load(t, 0xFF000000u, t.fPaintLoad);
  struct Case {
    float across;
    SInt32 amount;
    UInt8 mask_mode, mask;
    UInt32 expected;
  } cases[] = {
      {0.5f, -1, 1, 0, 0x00000000u},    // the middle: full paint
      {0.0f, -1, 1, 0, 0x00FEFEFEu},    // outermost cell: 255 x (1 - 0.00219) = 254.4
      {0.5f, 5000, 1, 0, 0x00808080u},  // half the trail length: A 127.5, channel 127.5 rounds up
      {0.5f, -1, 2, 255, 0x00FFFFFFu},  // a masked-out pixel is not painted
      {0.5f, -1, 1, 255, 0x00000000u},  // unless the mask is ignored (mode 1)
      {0.5f, -1, 2, 128, 0x00808080u},  // A = 255 - 128 = 127: 255 x 128 / 255 rounded
  };
  for (const Case& k : cases) {
    if (k.amount >= 0) Load(t, 0xFF000000u, k.amount);
    t.fTrailLength = 10000.0f;
    BSR.mask_mode = k.mask_mode;
    UInt32 pixel = 0x00FFFFFFu;
    t.ApplyPaint(&pixel, nullptr, k.mask, 0, {0.5f, k.across, 0, 0, 0}, 1.0f, 3, 4, false);
    EXPECT_EQ(pixel, k.expected) << k.across << " " << k.amount << " " << int(k.mask);
    Load(t, 0xFF000000u, t.fPaintLoad);
  }
}

TEST_F(DigitalOilTest, TheRenderedAnswerNeedsTheInnerBrushAndMostOfTheAlpha) {
  CDigitalOilTool& t = Tool(OilBrush(10));
  Load(t, 0xFF000000u, t.fPaintLoad);
  UInt32 pixel = 0x00FFFFFFu;
  EXPECT_TRUE(t.ApplyPaint(&pixel, nullptr, 0, 0, {0.5f, 0.5f, 0, 0, 0}, 1.0f, 0, 0, false));
  EXPECT_FALSE(t.ApplyPaint(&pixel, nullptr, 0, 0, {0.5f, 0.0f, 0, 0, 0}, 1.0f, 0, 0, false));  // E = 0.002
  EXPECT_FALSE(t.ApplyPaint(&pixel, nullptr, 0, 0, {0.5f, 0.5f, 0, 0, 0}, 0.0f, 0, 0, false));  // no coverage
  t.fOpacity = 0.0f;
  EXPECT_FALSE(t.ApplyPaint(&pixel, nullptr, 0, 0, {0.5f, 0.5f, 0, 0, 0}, 1.0f, 0, 0, false));
}

// Along the quad the colour passes from the wells before the sample (trailing edge, along 0) to the
// wells after it (leading edge, along 1).
TEST_F(DigitalOilTest, ColourPassesFromTheLoadedToTheCurrentWells) {
  CDigitalOilTool& t = Tool(OilBrush(10));
  Load(t, 0xFF0000FFu, t.fPaintLoad);
  for (int i = 0; i < t.fWellCount; ++i) t.fWellColor[i] = 0xFFFF0000u;
  for (float along : {0.0f, 0.25f, 1.0f}) {
    UInt32 pixel = 0x00000000u;
    t.ApplyPaint(&pixel, nullptr, 0, 0, {along, 0.5f, 0, 0, 0}, 1.0f, 0, 0, false);
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 255.0f * along, 1) << along;
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 255.0f * (1 - along), 1) << along;
  }
}

// Impasto height: with wetness and pressure 1 a next dab keeps the canvas height (limited by the
// profile), a dry one lays the cells' own; the deposit T = Ad x m x depth is the floor. Heights stay in
// the 16-bit word.
TEST_F(DigitalOilTest, ImpastoHeights) {
  BrushDefinition d = OilBrush(10);
  d.depth = 1.0f;
  cbrush_do_depth = 1;
  CDigitalOilTool& t = Tool(d);
  ASSERT_FLOAT_EQ(t.fDepthScale, 255.0f);
  t.fDepthScale = 4000.0f;  // profile limit 4000 x 1 x (1 - 0.5) = 2000
  t.fPressure = 1.0f;
  t.fDepthFraction = 1.0f;
  struct Case {
    float wetness;
    SInt32 phase;
    float h;
    UInt32 expected;
  } cases[] = {
      {1.0f, 2, 1000.0f, 32768 + 1000},   // wet: the canvas height
      {1.0f, 2, 3000.0f, 32768 + 2000},   // limited by the profile
      {0.0f, 2, 1000.0f, 32768 + 300},    // dry: the cells' height
      {0.0f, 3, 1000.0f, 32768 + 1000},   // other phases start from the canvas height
      {0.0f, 2, -500.0f, 32268 + 300},    // below flat the base follows the canvas
  };
  for (const Case& k : cases) {
    t.fWetness = k.wetness;
    t.fDabPhase = k.phase;
    UInt32 word = static_cast<UInt32>(32768 + static_cast<SInt32>(k.h));
    // Ad 100, m 1: T = 100 x 1 x 1.
    t.ApplyDepth(&word, 100.0f, 0.5f, 1.0f, 300.0f, k.h, k.h / 255.0f, false, false);
    EXPECT_EQ(word, k.expected) << k.wetness << " " << k.phase << " " << k.h;
  }
  // A dab down lays T = 255 x 1 x 500 = 127,500 over flat paint: clamped to the top of the word.
  bdef.depth = 500.0f;
  t.fDabPhase = 0;
  UInt32 word = 0x8000;
  t.ApplyDepth(&word, 255.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, false, false);
  EXPECT_EQ(word, 65535u);
}

// Painting into a layer that samples the canvas below: the pickup sees the canvas through the layer's
// transparent pixels, never an unset or black sample.
TEST_F(DigitalOilTest, TheBelowFloaterSampleIsTheCanvasUnderTheLayer) {
  for (int y = 0; y < c->height; ++y) FillRow(y, 0x00FF0000);
  layer* f = create_floater(c, 40, 40, 100, 60, false, false, 0xFF000000, false, false, false);
  ASSERT_NE(f, nullptr);
  CDigitalOilTool& t = Tool(OilBrush(10));
  t.SetUpStroke(f, c, nullptr);
  BSR.sample_canvas = 1;
  Load(t, 0, 0);
  // The layer's pixel (x, y) lies over canvas (x + offset_h, y + offset_v).
  const float x0 = 10.0f - f->offset_h, y0 = 20.0f - f->offset_v;
  t.SampleCanvasPaint({x0, y0, 0, 0, 0}, {x0 + 50, y0, 0, 0, 0});
  for (int i = 0; i < t.fWellCount; ++i) ASSERT_EQ(t.fWellColor[i], 0xFFFF0000u) << i;
  BSR.sample_canvas = 0;
}

// The grain limit: t = A x (255 - grain) / 255 x power x fraction; A moves to it by (1 - ratio)^2, so a
// full brush ignores the grain. "grain" 0.5: g = 0.5, a = 1, power 1.
TEST_F(DigitalOilTest, AsTheBrushDriesTheDepositFallsToTheGrain) {
  BrushDefinition d = OilBrush(10);
  d.grain = 0.5f;
  CDigitalOilTool& t = Tool(d);
  ASSERT_FLOAT_EQ(t.fGrainPower, 1.0f);
  const float limited = 200.0f * 200.0f / 255.0f;  // grain byte 55
  struct Case {
    float ratio, expected;
  } cases[] = {{1.0f, 200.0f}, {0.0f, limited}, {0.5f, 200.0f + (limited - 200.0f) * 0.25f}};
  for (const Case& k : cases) {
    float A = 200.0f;
    t.ApplyGrain(A, 55, k.ratio);
    EXPECT_NEAR(A, k.expected, 1e-3) << k.ratio;
  }
}

// Per step: pressure 0.25 gives wetness 0.5 x (0.125 + 0.5) and W = 312,500; the size follows the
// pressure animator from the minimum fraction 0.5: h = 0.5 + 0.5 x 0.25, diameter 2 x 20 x 0.625 = 25,
// free at the first dab, then at most 3 % away; the opacity animator None gives 1.
TEST_F(DigitalOilTest, StepValuesFollowThePen) {
  BrushDefinition d = OilBrush(20);
  d.radius_animator = kAnimatorPressure;
  d.min_radius_fraction = 0.5f;
  CDigitalOilTool& t = Tool(d);
  BrushSavePnt point = At(10, 10, 0x4000);
  BrushTrackingState state{&point, 0, 0, 0};
  t.fOpacity = 0.0f;
  t.ComputeBristles(nullptr, &state, false);
  EXPECT_FLOAT_EQ(t.fPressure, 0.25f);
  EXPECT_FLOAT_EQ(t.fWetness, 0.5f * 0.625f);
  EXPECT_EQ(t.fWetAmount, 312500);
  EXPECT_FLOAT_EQ(t.fDiameter, 25.0f);
  EXPECT_FLOAT_EQ(t.fRadius, 12.5f);
  EXPECT_FLOAT_EQ(t.fOpacity, 1.0f);
  EXPECT_FLOAT_EQ(t.fAngle, 0.0f);  // angle animator None: unchanged
  t.fFirstDabPending = false;
  point.pressure = 0x10000;  // wants 40
  t.ComputeBristles(nullptr, &state, false);
  EXPECT_FLOAT_EQ(t.fDiameter, 25.0f * 1.03f);
}

}  // namespace
