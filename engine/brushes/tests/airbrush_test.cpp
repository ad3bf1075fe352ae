// The pure airbrush: a nozzle at height "radius" above the pen sprays a cone of half-angle "spread" along
// the pen's tilt and bearing; paint lands where the cone meets the canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/brushes/airbrush/airbrush_brush.h"
#include "engine/brushes/airbrush/nozzle_cone.h"
#include "engine/brushes/tests/nozzle_test_support.h"

using namespace stroke_test;
using nozzle_test::Pen;
using nozzle_test::Radians;

namespace {

constexpr double kPi = std::numbers::pi;

// The value a white channel takes under black paint of 16.16 amount a: 255 + ((0 - 255) a + 32768) >> 16.
int WhiteUnderBlack(SInt32 a) { return 255 + ((-255 * a + 32768) >> 16); }

class AirbrushTest : public nozzle_test::NozzleCanvasTest {
 protected:
  // A black airbrush: nozzle height `height`, half-angle `spread` (radians), Linear profile.
  static BrushDefinition Airbrush(float height, double spread, SInt32 profile = kProfileLinear) {
    BrushDefinition d = StrokeBrush(height);
    d.dab_type = kDabProjection;
    d.spread = static_cast<float>(spread);
    d.profile = profile;
    d.opacity = 1.0f;
    d.brush_source = kSourceColor;
    d.foreground_color = 0x00000000;
    return d;
  }
  CPureAirbrush* Brush(const BrushDefinition& d) { return Current<CPureAirbrush>(d); }
  // One dab at `at`, aimed by its tilt and bearing: the first point and then the second.
  void Dab(CPureAirbrush* b, BrushSavePnt at) {
    BrushSavePnt next = at;
    next.x += 0x10000;
    BrushTrackingState s0{&at, 0, 0, 0}, s1{&next, 0, 0, 0};
    b->SetUpStroke(c, c, nullptr);
    b->PaintVector(nullptr, &s0, true, false, false);
    b->PaintVector(&s0, &s1, false, false, false);
  }
  int Red(int x, int y) { return static_cast<int>((Pixel(x, y) >> 16) & 0xFF); }
};

TEST_F(AirbrushTest, TheFactoryMakesTheAirbrushForBrushTypeFour) {
  EXPECT_NE(dynamic_cast<CPureAirbrush*>((*glbTinvolo.fBrushes)[4]), nullptr);
  EXPECT_NE(Brush(Airbrush(10.0f, Radians(30))), nullptr) << "dab type 12 selects it";
}

TEST_F(AirbrushTest, TheFirstPointSpraysAndReportsNothing) {
  static int reports;
  reports = 0;
  auto* saved = glbFunc.output_point_update;
  glbFunc.output_point_update = [](Rect*, SInt16, bool) { ++reports; };
  CPureAirbrush* b = Brush(Airbrush(10.0f, Radians(30)));
  ASSERT_NE(b, nullptr);
  BrushSavePnt p0 = Pen(100, 100), p1 = Pen(130, 100);
  BrushTrackingState s0{&p0, 0, 0, 0}, s1{&p1, 0, 0, 0};
  b->SetUpStroke(c, c, nullptr);
  b->PaintVector(nullptr, &s0, true, false, false);
  EXPECT_EQ(Painted(80, 80, 150, 120), 0);
  EXPECT_EQ(reports, 0);
  // The next call sprays at the previous point, (100, 100), not at the current one.
  b->PaintVector(&s0, &s1, false, false, false);
  EXPECT_EQ(reports, 1);
  EXPECT_NE(Pixel(100, 101), 0xFFFFFFu);
  EXPECT_EQ(Pixel(130, 101), 0xFFFFFFu);
  glbFunc.output_point_update = saved;
}

// Upright pen: axis (0, 0, -1), a disc of radius H tan s = 20 tan 30 deg = 11.547 about the apex. A pixel
// at distance r has cos A = H / sqrt(r^2 + H^2); Linear density t = (cos A - cos s) / (1 - cos s).
TEST_F(AirbrushTest, AnUprightPenSpraysADiscWhoseDensityFollowsTheProfile) {
  const double H = 20.0, s = Radians(30);
  CPureAirbrush* b = Brush(Airbrush(static_cast<float>(H), s));
  ASSERT_NE(b, nullptr);
  Dab(b, Pen(200, 150));
  const double reach = H * std::tan(s);
  int compared = 0;
  for (int y = 130; y <= 170; ++y)
    for (int x = 180; x <= 220; ++x) {
      const double r = std::hypot(x - 200.0, y - 150.0);
      const double cos_a = H / std::sqrt(r * r + H * H);
      const double t = (cos_a - std::cos(s)) / (1.0 - std::cos(s));
      const int expected = t > 0 ? WhiteUnderBlack(static_cast<SInt32>(std::lround(t * 65536.0))) : 255;
      ASSERT_NEAR(Red(x, y), expected, 1) << x << "," << y;
      if (r > reach + 0.01) {
        ASSERT_EQ(Pixel(x, y), 0xFFFFFFu) << x << "," << y;
      }
      ++compared;
    }
  EXPECT_EQ(Red(200, 150), 0) << "full density straight below the apex";
  EXPECT_GT(compared, 1000);
}

// Surface pixels: H = 4 and tan s = 3/4 put (203, 100) exactly on the cone (d = (3, 0, -4)); its density is
// 0 so it keeps its colour, while (202, 100) inside is painted. An apex on the canvas (pressure 0 with a
// pressure-animated height and no minimum) sprays nothing, the pixel below it included.
TEST_F(AirbrushTest, SurfacePixelsAndAnApexOnTheCanvasStayUnpainted) {
  BrushDefinition d = Airbrush(4.0f, std::atan(0.75));
  CPureAirbrush* b = Brush(d);
  ASSERT_NE(b, nullptr);
  Dab(b, Pen(200, 100));
  EXPECT_EQ(Pixel(203, 100), 0xFFFFFFu);
  EXPECT_EQ(Pixel(200, 103), 0xFFFFFFu);
  EXPECT_NE(Pixel(202, 100), 0xFFFFFFu);

  d = Airbrush(10.0f, Radians(30));
  d.radius_animator = kAnimatorPressure;
  d.min_radius_fraction = 0.0f;
  b = Brush(d);
  ASSERT_NE(b, nullptr);
  Dab(b, Pen(300, 300, 0, 0, 0));
  EXPECT_EQ(Painted(280, 280, 320, 320), 0);
}

TEST_F(AirbrushTest, NoOpeningOrAConeAboveTheHorizonSpraysNothing) {
  struct Case {
    double spread, tilt;
  } cases[] = {{0.0, 0.0}, {0.0, 30.0}, {Radians(30), 70.0}, {Radians(20), 120.0}, {std::nan(""), 0.0}};
  for (const Case& k : cases) {
    CPureAirbrush* b = Brush(Airbrush(12.0f, k.spread));
    ASSERT_NE(b, nullptr);
    Dab(b, Pen(240, 240, k.tilt));
    ASSERT_EQ(Painted(0, 0, 480, 480), 0) << "spread " << k.spread << " tilt " << k.tilt;
  }
}

// The apex on the corner of four tiles (240, 240) and inside one tile (120, 120): integer apexes give the
// same offsets, so the two dabs must match pixel for pixel, and the upright dab is symmetric across the
// tile edges.
TEST_F(AirbrushTest, APixelsValueDependsOnItsPlaceNotOnTheTileThatPaintsIt) {
  CPureAirbrush* b = Brush(Airbrush(16.0f, Radians(35), kProfileCubic));
  ASSERT_NE(b, nullptr);
  Dab(b, Pen(240, 240));
  Dab(b, Pen(120, 120));
  int painted = 0;
  for (int j = -13; j <= 13; ++j)
    for (int i = -13; i <= 13; ++i) {
      const UInt32 v = Pixel(240 + i, 240 + j);
      ASSERT_EQ(v, Pixel(120 + i, 120 + j)) << i << "," << j;
      ASSERT_EQ(v, Pixel(240 - i, 240 + j)) << i << "," << j;
      ASSERT_EQ(v, Pixel(240 + j, 240 + i)) << i << "," << j;
      painted += v != 0xFFFFFFu;
    }
  EXPECT_GT(painted, 300);
}

// The cone's section against an independent model: directions on the cone's surface, axis cos s + (e1 cos
// phi + e2 sin phi) sin s, followed down to z = 0; the extremes of the landing points.
TEST_F(AirbrushTest, TheSectionBoundsAreTheExtremesOfTheConesLandingPoints) {
  struct Case {
    double tilt, bearing, spread;  // degrees, turns, degrees
  } cases[] = {{0, 0, 30}, {20, 0, 30}, {40, 0.25, 20}, {35, 0.6, 15}};
  const double ax = 200.3, ay = 150.6, H = 20.0;
  for (const Case& k : cases) {
    const double T = Radians(k.tilt), B = k.bearing * 2 * kPi, s = Radians(k.spread);
    const double v[3] = {-std::cos(B) * std::sin(T), std::sin(B) * std::sin(T), -std::cos(T)};
    // Two unit vectors across the axis.
    double e1[3] = {1, 0, 0};
    const double dot = e1[0] * v[0];
    for (int i = 0; i < 3; ++i) e1[i] -= dot * v[i];
    const double n1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    for (double& e : e1) e /= n1;
    const double e2[3] = {v[1] * e1[2] - v[2] * e1[1], v[2] * e1[0] - v[0] * e1[2], v[0] * e1[1] - v[1] * e1[0]};
    double lo_x = 1e9, hi_x = -1e9, lo_y = 1e9, hi_y = -1e9;
    for (int i = 0; i < 20000; ++i) {
      const double phi = 2 * kPi * i / 20000;
      double d[3];
      for (int j = 0; j < 3; ++j) d[j] = v[j] * std::cos(s) + (e1[j] * std::cos(phi) + e2[j] * std::sin(phi)) * std::sin(s);
      const double kk = H / -d[2];
      lo_x = std::min(lo_x, ax + d[0] * kk), hi_x = std::max(hi_x, ax + d[0] * kk);
      lo_y = std::min(lo_y, ay + d[1] * kk), hi_y = std::max(hi_y, ay + d[1] * kk);
    }
    CPoint3D apex(static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(H));
    CVector3D axis(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
    float l, t, r, b;
    ASSERT_TRUE(CPureAirbrush::ComputeConeIntersectionBounds(apex, static_cast<float>(std::cos(s)), axis, l, t, r, b))
        << k.tilt;
    EXPECT_NEAR(l, lo_x, 0.1) << k.tilt;
    EXPECT_NEAR(r, hi_x, 0.1) << k.tilt;
    EXPECT_NEAR(t, lo_y, 0.1) << k.tilt;
    EXPECT_NEAR(b, hi_y, 0.1) << k.tilt;
  }
  // Tilt 20 deg along -x with spread 30 deg: left = 200.3 - 20 tan 50 deg = 176.465, right = 200.3 + 20 tan
  // 10 deg = 203.827; the dab's rectangle takes their ceilings, 177 and 204.
  CPureAirbrush* brush = Brush(Airbrush(20.0f, Radians(30)));
  ASSERT_NE(brush, nullptr);
  CPoint3D apex(200.3f, 150.6f, 20.0f);
  CVector3D axis(static_cast<float>(-std::sin(Radians(20))), 0.0f, static_cast<float>(-std::cos(Radians(20))));
  CRect rect;
  brush->RenderDabRect(apex, axis, static_cast<float>(Radians(30)), 1.0f, rect);
  EXPECT_EQ(rect.left, 177);
  EXPECT_EQ(rect.right, 204);
  // A cone whose surface reaches the horizon has no ellipse.
  CVector3D flat(static_cast<float>(-std::sin(Radians(60))), 0.0f, static_cast<float>(-std::cos(Radians(60))));
  float l, t, r, b;
  EXPECT_FALSE(CPureAirbrush::ComputeConeIntersectionBounds(apex, static_cast<float>(std::cos(Radians(30))), flat, l,
                                                            t, r, b));
}

TEST_F(AirbrushTest, TheFrameAcrossAnUprightAxisFallsBackToXAndY) {
  CVector3D U, W;
  nozzle_frame(CVector3D(0, 0, -1), 0.5f, U, W);
  EXPECT_EQ(U.x, 0.5f);
  EXPECT_EQ(U.y, 0.0f);
  EXPECT_EQ(U.z, 0.0f);
  EXPECT_EQ(W.x, 0.0f);
  EXPECT_EQ(W.y, 0.5f);
  EXPECT_EQ(W.z, 0.0f);
  // A tilted axis: both across it and across each other, each of the given length.
  const CVector3D axis(-0.6f, 0.0f, -0.8f);
  nozzle_frame(axis, 2.0f, U, W);
  EXPECT_NEAR(U.Dot(axis), 0.0f, 1e-5);
  EXPECT_NEAR(W.Dot(axis), 0.0f, 1e-5);
  EXPECT_NEAR(U.Dot(W), 0.0f, 1e-5);
  EXPECT_NEAR(U.Dot(U), 4.0f, 1e-4);
  EXPECT_NEAR(W.Dot(W), 4.0f, 1e-4);
}

// The profile curves at t = 0.25 (t: 0 on the cone's surface, 1 on its axis).
TEST_F(AirbrushTest, TheProfilesWeighTheDistanceFromTheConesSurface) {
  struct Case {
    SInt32 profile;
    float expected;
  } cases[] = {{kProfileCusp, 0.0625f},          // t^2
               {kProfileCubic, 0.15625f},        // (3 - 0.5) x 0.0625
               {kProfileLinear, 0.25f},          // t
               {kProfileRounded, 0.4375f},       // 1 - 0.75^2
               {kProfileWaterColor, 0.5625f},    // 0.75^2
               {kProfileTrapezoid, 1.0f},
               {0, 1.0f}};                       // no usable profile: flat
  for (const Case& k : cases) EXPECT_FLOAT_EQ(nozzle_profile(k.profile, 0.25f), k.expected) << k.profile;
}

TEST_F(AirbrushTest, WithOpacityOnPressureAPressurelessDabPaintsNothing) {
  BrushDefinition d = Airbrush(12.0f, Radians(30));
  d.opacity_animator = kAnimatorPressure;
  CPureAirbrush* b = Brush(d);
  ASSERT_NE(b, nullptr);
  Dab(b, Pen(100, 100, 0, 0, 0));
  EXPECT_EQ(Painted(80, 80, 120, 120), 0);
  Dab(b, Pen(300, 100, 0, 0, 0x8000));
  EXPECT_NEAR(Red(300, 100), WhiteUnderBlack(0x8000), 1) << "half pressure, half the paint on the axis";
}

TEST_F(AirbrushTest, ADepthStrokeRaisesTheDepthRasterAndLeavesTheColour) {
  ASSERT_TRUE(picture_database::new_database(c->depth_db, c, c->width, c->height, 0x8000, tile_data_depth, true, 0, 0));
  BrushDefinition d = Airbrush(12.0f, Radians(30));
  d.z_drawing_mask = kZMaskDrawDepth;
  d.depth = 1.0f;
  ASSERT_NE(Brush(d), nullptr);
  Stroke({Pen(100, 100), Pen(120, 100), Pen(140, 100), Pen(160, 100)});
  int raised = 0;
  for (int y = 90; y < 110; ++y)
    for (UInt32 v : Row(c->depth_db, y)) raised += v != 0x8000;
  EXPECT_GT(raised, 100);
  EXPECT_EQ(Painted(80, 80, 180, 120), 0);
}

// With a user mask being edited the dab goes into the mask's 8-bit raster, by the colour's blue byte: on
// the axis the amount is whole, so the byte becomes 0x80; the colour pixels stay as they were.
TEST_F(AirbrushTest, EditingAUserMaskPaintsItsEightBitRaster) {
  user_mask* m = EditUserMask();
  ASSERT_NE(m, nullptr);
  const UInt32 blank = load_pixel_mask(c, m, 300, 200) >> 24;
  BrushDefinition d = Airbrush(10.0f, Radians(30));
  d.foreground_color = 0x00FFFF80;
  CPureAirbrush* b = Brush(d);
  ASSERT_NE(b, nullptr);
  Dab(b, Pen(300, 200));
  main_drawing_mask = nullptr;
  EXPECT_EQ(load_pixel_mask(c, m, 300, 200) >> 24, 0x80u);
  EXPECT_EQ(load_pixel_mask(c, m, 300, 215) >> 24, blank) << "outside the disc of 5.8 px";
  EXPECT_EQ(Painted(280, 180, 320, 220), 0);
}

// A depth pass reads the canvas's mask byte m under every pixel: mask mode 2 keeps the amount where m is
// 255 and drops it where m is 0, mode 3 the other way round, mode 1 ignores the mask. The canvas is masked
// (top byte 255) left of x = 240 and the dab sits on that edge.
TEST_F(AirbrushTest, ADepthPassFollowsTheCanvasMaskByTheMaskMode) {
  ASSERT_TRUE(picture_database::new_database(c->depth_db, c, c->width, c->height, 0x8000, tile_data_depth, true, 0, 0));
  Fill(0, 0, 240, 480, 0xFFFFFFFF);
  CPureAirbrush* b = Brush(Airbrush(10.0f, Radians(30)));
  ASSERT_NE(b, nullptr);
  struct Case {
    UInt8 mode;
    bool left, right;
  } cases[] = {{1, true, true}, {2, true, false}, {3, false, true}};
  cbrush_do_color = 0;
  cbrush_do_depth = 1;
  int y = 100;
  for (const Case& k : cases) {
    pBSR->mask_mode = k.mode;
    pBSR->depth_amount_8 = 256;
    Dab(b, Pen(240, y));
    EXPECT_EQ(Row(c->depth_db, y)[236] != 0x8000, k.left) << int{k.mode};
    EXPECT_EQ(Row(c->depth_db, y)[244] != 0x8000, k.right) << int{k.mode};
    y += 40;
  }
  cbrush_do_color = 1;
  cbrush_do_depth = 0;
  pBSR->mask_mode = 1;
  pBSR->depth_amount_8 = 0;
}

// The mask read scales the 16.16 amount a by the mask byte m with the 255/256 correction,
// t = a m, (t + (t >> 8)) >> 8: a full mask keeps 1.0 as 65535 (without the correction it would be 65280),
// no mask gives 0, and mask mode 3 reads the mask the other way round.
TEST_F(AirbrushTest, TheCanvasMaskScalesTheAmountWithTheFullMaskNearlyWhole) {
  Fill(0, 0, 240, 480, 0xFFFFFFFF);  // m 255 left of x = 240, 0 right of it
  Fill(240, 0, 480, 10, 0x80FFFFFF);  // m 128 in the top rows on the right
  struct Case {
    UInt8 mode;
    SInt32 x, y;
    SInt32 amount;
  } cases[] = {
      {2, 100, 100, 65535},  // 65536 x 255 = 16711680; + 65280 = 16776960; >> 8
      {2, 300, 100, 0},
      {2, 300, 5, 32896},    // 8388608 + 32768 = 8421376; >> 8
      {3, 100, 100, 0},
      {3, 300, 100, 65535},
      {1, 300, 100, 65536},  // mode 1 ignores the mask
  };
  for (const Case& k : cases) {
    pBSR->mask_mode = k.mode;
    EXPECT_EQ(nozzle_mask_amount(65536, c, k.x, k.y), k.amount) << int{k.mode} << " at " << k.x << "," << k.y;
  }
  EXPECT_EQ(nozzle_mask_amount(65536, nullptr, 100, 100), 65536);  // no canvas: no mask
  pBSR->mask_mode = 1;
}

// "clone-sample" with a clone source: the dab takes the source's colour under the apex (here a flat
// source, so the axis pixel shows it whole); without a source the foreground colour.
TEST_F(AirbrushTest, CloneSamplingTakesTheColourFromTheCloneSource) {
  layer* source = make_picture_scrap(480, 480, 0x00336699);
  ASSERT_NE(source, nullptr);
  BrushDefinition d = Airbrush(10.0f, Radians(30));
  d.clone_sample = 1;
  d.foreground_color = 0x00FF0000;
  CPureAirbrush* b = Brush(d);
  ASSERT_NE(b, nullptr);
  clone_source = source;
  Dab(b, Pen(100, 100));
  clone_source = nullptr;
  Dab(b, Pen(300, 100));
  EXPECT_EQ(Pixel(100, 100), 0x336699u);
  EXPECT_EQ(Pixel(300, 100), 0xFF0000u);
  dispose_picture(source);
}

// The reported rectangle is the dab's, unclipped: a dab 2 px from the left edge (disc radius 10 tan 30 deg =
// 5.77) reports columns ceil(2 - 5.77) = -3 to ceil(2 + 5.77) = 8. On a canvas that tiles, the copy one
// width to the right paints the right edge too and the report spans both.
TEST_F(AirbrushTest, TheReportedRectangleIsTheUnclippedUnionOverTheWrapAroundCopies) {
  static Rect reported;
  auto* saved = glbFunc.output_point_update;
  glbFunc.output_point_update = [](Rect* r, SInt16, bool) { reported = *r; };
  CPureAirbrush* b = Brush(Airbrush(10.0f, Radians(30)));
  ASSERT_NE(b, nullptr);
  Dab(b, Pen(2, 100));
  EXPECT_EQ(reported.left, -3);
  EXPECT_EQ(reported.right, 8);
  EXPECT_EQ(reported.top, 95);
  EXPECT_EQ(reported.bottom, 106);
  EXPECT_EQ(Pixel(479, 100), 0xFFFFFFu);
  c->wraps = 1;
  c->wrap_type = 1;
  Dab(b, Pen(2, 300));
  c->wraps = 0;
  glbFunc.output_point_update = saved;
  EXPECT_EQ(reported.left, -483);
  EXPECT_EQ(reported.right, 488);
  EXPECT_EQ(reported.top, -185);
  EXPECT_EQ(reported.bottom, 786);
  EXPECT_NE(Pixel(479, 300), 0xFFFFFFu) << "the copy at x = 482 reaches x = 479";
  EXPECT_EQ(Pixel(479, 300), Pixel(5, 300)) << "3 px from the copy's apex as from the dab's own";
}

// Strokes as a picture: upright dabs along a line, and tilted ones whose ellipses reach ahead of the pen.
// Across one upright dab the paint thins smoothly from the axis to the rim.
TEST_F(AirbrushTest, AnAirbrushLineShowsASmoothConeFallOff) {
  Resize(400);
  BrushDefinition d = Airbrush(30.0f, Radians(30), kProfileCubic);
  d.foreground_color = 0x00204080;
  d.opacity = 0.35f;
  ASSERT_NE(Brush(d), nullptr);
  std::vector<BrushSavePnt> upright, tilted;
  for (int i = 0; i <= 14; ++i) upright.push_back(Pen(60 + 20 * i, 80));
  // Tilted 45 deg toward +y: the ellipse reaches 30 tan 75 deg = 112 px ahead and 30 tan 15 deg = 8 behind.
  for (int i = 0; i <= 14; ++i) tilted.push_back(Pen(60 + 20 * i, 190, 45, 0.25));
  Stroke(upright);
  Stroke(tilted);
  d.opacity = 1.0f;
  CPureAirbrush* b = Brush(d);
  ASSERT_NE(b, nullptr);
  Dab(b, Pen(200, 350));
  WritePng("airbrush_line.png");
  // Along the lone dab's radius (H tan s = 17.3 px) the red channel rises steadily from the axis to white.
  int previous = Red(200, 350);
  EXPECT_EQ(previous, 0x20);
  for (int x = 201; x <= 218; ++x) {
    const int v = Red(x, 350);
    EXPECT_GE(v, previous) << x;
    EXPECT_LE(v - previous, 40) << x;
    previous = v;
  }
  EXPECT_EQ(previous, 255);
  EXPECT_GT(Painted(40, 60, 360, 100), 5000);
  EXPECT_GT(Painted(40, 180, 360, 310), 5000);
}

}  // namespace
