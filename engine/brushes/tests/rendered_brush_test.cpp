#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <tuple>
#include <vector>

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brushes/rendered/rendered_brush.h"
#include "engine/brushes/tests/bristle_test_support.h"
#include "engine/picture/model/impasto_depth.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"

using namespace stroke_test;

namespace {

// Pixel procedure calls of the colour pass and of the depth pass, apart.
struct PassRecorder {
  std::map<std::tuple<bool, int, int>, std::pair<float, float>> writes;
  static void Proc(void* self, UInt32*, float u, float v, SInt16 x, SInt16 y, SInt16, SInt16, picture*, bool depth) {
    static_cast<PassRecorder*>(self)->writes[{depth, x, y}] = {u, v};
  }
};

class RenderedBrushTest : public bristle_test::BristleCanvasTest {
 protected:
  void SetUp() override {
    BristleCanvasTest::SetUp();
    saved_do_color_ = cbrush_do_color;
    saved_do_depth_ = cbrush_do_depth;
    cbrush_do_color = 1;
    cbrush_do_depth = 0;
  }
  void TearDown() override {
    cbrush_do_color = saved_do_color_;
    cbrush_do_depth = saved_do_depth_;
    sample_ramp = nullptr;
    BristleCanvasTest::TearDown();
  }
  static BrushDefinition Rendered(float radius) {
    BrushDefinition d = StrokeBrush(radius);
    d.dab_type = kDabRendered;
    d.profile = kProfileTrapezoid;
    d.brush_source = kSourceColor;
    d.min_radius_fraction = 1.0f;
    d.opacity = 1.0f;
    d.resat = 1.0f;
    d.bleed = 0.0f;
    d.foreground_color = 0x00203070;
    return d;
  }
  CRenderedBrush* Brush(const BrushDefinition& d) {
    return Current<CRenderedBrush>(d);
  }
  // Plays the points on the brush the way the stroke driver calls it, colour only unless told.
  CRect Play(CRenderedBrush* b, std::vector<BrushSavePnt> points, bool end = true) {
    b->SetUpStroke(c, c, nullptr);
    std::vector<BrushTrackingState> states;
    for (BrushSavePnt& p : points) states.push_back(BrushTrackingState{&p, 0, 0, 0});
    for (size_t i = 0; i < states.size(); ++i)
      b->PaintVector(i == 0 ? nullptr : &states[i - 1], &states[i], i == 0, false, false);
    CRect changed;
    changed.Nullify();
    if (end) b->EndStroke(changed);
    return changed;
  }
  int PaintedPixels() {
    int n = 0;
    for (int y = 0; y < c->height; ++y)
      for (int x = 0; x < c->width; ++x) n += Pixel(x, y) != 0xFFFFFFu ? 1 : 0;
    return n;
  }
  UInt8 saved_do_color_ = 1, saved_do_depth_ = 0;
};

TEST_F(RenderedBrushTest, TheFactoryMakesARenderedBitmapBrushForTypeFive) {
  CBrush** brushes = *glbTinvolo.fBrushes;
  auto* b = dynamic_cast<CRenderedBrush*>(brushes[5]);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(dynamic_cast<CBitmapBrush*>(brushes[5]), nullptr);
  EXPECT_EQ(b->stroke(), nullptr);
}

// One point paints nothing, even at the end; two points paint nothing until EndStroke draws the single
// segment (half-width 6, "Trapezoid" 6.5, square ends): [100, 160) x [93.5, 106.5) -> rows 94 to 106.
TEST_F(RenderedBrushTest, ATwoPointStrokePaintsItsSegmentAtTheEnd) {
  CRenderedBrush* b = Brush(Rendered(6.0f));
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(Play(b, {At(100, 100)}).Null());
  EXPECT_EQ(PaintedPixels(), 0);

  Play(b, {At(100, 100), At(160, 100)}, false);
  EXPECT_EQ(PaintedPixels(), 0);
  ASSERT_NE(b->stroke(), nullptr);
  CRect changed;
  b->EndStroke(changed);
  EXPECT_EQ(b->stroke(), nullptr);
  EXPECT_EQ(changed, CRect(93, 100, 107, 160));  // floor / ceiling of the corners
  EXPECT_EQ(Pixel(130, 100), 0x203070u);        // opacity 1 inside the one-pixel ramp
  // Rows 94 and 106 lie half a pixel inside the edges: half the paint, 0xFF + (0x20 - 0xFF) / 2 = 0x8F.
  EXPECT_EQ(Pixel(130, 94), Pixel(130, 106));
  EXPECT_NEAR(static_cast<int>(Pixel(130, 94) >> 16), 0x8F, 1);
  EXPECT_EQ(Pixel(130, 93), 0xFFFFFFu);
  EXPECT_EQ(Pixel(130, 107), 0xFFFFFFu);
  EXPECT_EQ(Pixel(99, 100), 0xFFFFFFu);
  EXPECT_EQ(Pixel(160, 100), 0xFFFFFFu);
}

// "WaterColor" paints a hollow ribbon: half-width 10 over [90, 110]; at v the weight is p w within a pixel
// of the edge (p = 1 - |2v - 1|), else (1 - p)^2: row 100 (p = 1) gets nothing, row 95 (p = 0.5) a
// quarter, rows 92 and 108 (p = 0.2) (0.8)^2 = 0.64, the edge row 90 (p = 0) nothing.
// Black over white at weight a: 255 - 255 a, to a unit.
TEST_F(RenderedBrushTest, AWaterColorRibbonIsHollowWithDarkEdges) {
  BrushDefinition d = Rendered(10.0f);
  d.profile = kProfileWaterColor;
  d.foreground_color = 0;
  CRenderedBrush* b = Brush(d);
  ASSERT_NE(b, nullptr);
  Play(b, {At(100, 100), At(200, 100)});
  struct Row {
    int y;
    double weight;
  } rows[] = {{100, 0.0}, {95, 0.25}, {92, 0.64}, {108, 0.64}, {90, 0.0}};
  for (const Row& r : rows)
    EXPECT_NEAR(static_cast<double>(Pixel(150, r.y) & 0xFF), 255 * (1 - r.weight), 1.5) << "row " << r.y;
}

// Through the stroke driver: the stroke engine sets the brush up and ends it.
TEST_F(RenderedBrushTest, AStrokeThroughTheStrokeEnginePaintsTheRibbon) {
  ASSERT_NE(Brush(Rendered(5.0f)), nullptr);
  Stroke({At(60, 200), At(120, 200), At(180, 230)});
  EXPECT_EQ(Pixel(90, 200), 0x203070u);
  EXPECT_EQ(Pixel(150, 215), 0x203070u);
  EXPECT_EQ(Pixel(90, 220), 0xFFFFFFu);
}

// Colour and depth: every step is rasterised twice over the same quads, the depth pass seeing exactly
// the pixels and stroke coordinates of the colour pass.
TEST_F(RenderedBrushTest, ColourAndDepthPassesShareTheirGeometry) {
  ASSERT_TRUE(create_impasto_db(c));
  CRenderedBrush* b = Brush(Rendered(8.0f));
  ASSERT_NE(b, nullptr);
  cbrush_do_color = 1;
  cbrush_do_depth = 1;
  b->SetUpStroke(c, c, nullptr);
  PassRecorder rec;
  b->stroke()->renderer()->SetPixelProc(&rec, PassRecorder::Proc, nullptr);
  BrushSavePnt pts[] = {At(50, 50), At(120, 60), At(160, 130), At(100, 170)};
  BrushTrackingState s[4];
  for (int i = 0; i < 4; ++i) {
    s[i] = BrushTrackingState{&pts[i], 0, 0, 0};
    b->PaintVector(i == 0 ? nullptr : &s[i - 1], &s[i], i == 0, false, false);
  }
  CRect changed;
  b->EndStroke(changed);
  std::map<std::pair<int, int>, std::pair<float, float>> colour, depth;
  for (const auto& [key, uv] : rec.writes) (std::get<0>(key) ? depth : colour)[{std::get<1>(key), std::get<2>(key)}] = uv;
  EXPECT_GT(colour.size(), 1000u);
  EXPECT_EQ(colour, depth);
}

// With neither colour nor depth drawn nothing is painted, yet the well still evolves: with "resat" 1 each
// step starts from the brush colour 0x203070 and bleeds halfway ("bleed" 0.5) toward the white canvas:
// 0x20 + 0xDF / 2 = 0x8F.8, 0x30 + 0xCF / 2 = 0x97.8, 0x70 + 0x8F / 2 = 0xB7.8.
TEST_F(RenderedBrushTest, WithNeitherPassTheWellStillBleedsTowardTheCanvas) {
  BrushDefinition d = Rendered(6.0f);
  d.bleed = 0.5f;
  CRenderedBrush* b = Brush(d);
  ASSERT_NE(b, nullptr);
  cbrush_do_color = 0;
  cbrush_do_depth = 0;
  Play(b, {At(100, 100), At(130, 100), At(160, 100)}, false);
  const UInt32 well = b->well_color().Get();
  EXPECT_NEAR(static_cast<int>((well >> 16) & 0xFF), 0x8F, 1);
  EXPECT_NEAR(static_cast<int>((well >> 8) & 0xFF), 0x97, 1);
  EXPECT_NEAR(static_cast<int>(well & 0xFF), 0xB7, 1);
  EXPECT_EQ(PaintedPixels(), 0);
  CRect changed;
  b->EndStroke(changed);
  EXPECT_TRUE(changed.Null());
  EXPECT_EQ(PaintedPixels(), 0);
}

// Over bare paper (the canvas's paper colour) the well keeps its paint: paper holds none to take up.
TEST_F(RenderedBrushTest, OverBarePaperTheWellKeepsItsColour) {
  c->paper_color = 0x00FFFFFF;
  BrushDefinition d = Rendered(6.0f);
  d.bleed = 0.5f;
  CRenderedBrush* b = Brush(d);
  ASSERT_NE(b, nullptr);
  pBSR->paper_color = c->paper_color;  // as the stroke driver sets it at a stroke's first point
  Play(b, {At(100, 100), At(130, 100), At(160, 100)}, false);
  EXPECT_EQ(b->well_color().Get() & 0xFFFFFF, d.foreground_color & 0xFFFFFF);
  CRect changed;
  b->EndStroke(changed);
}

// "min-radius-fraction" 1 leaves nothing to the size animator: the pressure changes, the width does not.
TEST_F(RenderedBrushTest, AMinimumRadiusFractionOfOneDrawsConstantWidth) {
  BrushDefinition d = Rendered(7.0f);
  d.radius_animator = kAnimatorPressure;
  CRenderedBrush* b = Brush(d);
  ASSERT_NE(b, nullptr);
  Play(b, {At(100, 100, 0x10000), At(140, 100, 0x4000), At(180, 100, 0x1000)}, false);
  EXPECT_FLOAT_EQ(b->stroke()->state().start_half_width, 7.5f);  // "Trapezoid" adds 0.5
  EXPECT_FLOAT_EQ(b->stroke()->state().end_half_width, 7.5f);
  CRect changed;
  b->EndStroke(changed);
  // The same with the fraction 0.25: half-widths follow the pressure, 7 (0.25 + 0.75 p).
  d.min_radius_fraction = 0.25f;
  b = Brush(d);
  Play(b, {At(100, 200, 0x10000), At(140, 200, 0x8000)}, false);
  EXPECT_NEAR(b->stroke()->state().start_half_width, 7.5f, 1e-4);
  EXPECT_NEAR(b->stroke()->state().end_half_width, 7.0f * (0.25f + 0.75f * 0.5f) + 0.5f, 1e-3);
  b->EndStroke(changed);
}

// An S-stroke coloured across its width from a red-to-blue ramp ("Gradient"): a smooth, continuous
// ribbon with round outer joins. The centre line is painted all along and the ramp's middle lies on it.
TEST_F(RenderedBrushTest, AnSStrokeWithAGradientSourceIsAContinuousRibbon) {
  std::vector<UInt32> ramp(4097);
  for (size_t i = 0; i < ramp.size(); ++i) {
    const UInt32 t = static_cast<UInt32>(i * 255 / 4096);
    ramp[i] = (255 - t) << 16 | (t / 3) << 8 | t;
  }
  sample_ramp = ramp.data();
  BrushDefinition d = Rendered(22.0f);
  d.profile = kProfileRounded;
  d.brush_source = kSourceGradient;
  CRenderedBrush* b = Brush(d);
  ASSERT_NE(b, nullptr);
  std::vector<BrushSavePnt> points;
  const int n = 40;
  for (int i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    points.push_back(At(60 + 360 * t, 240 - 130 * std::sin(2 * std::numbers::pi * t)));
  }
  Play(b, points);
  // Below it a zigzag of sharp bends: arcs on the outer side, miter points on the inner side.
  BrushDefinition z = d;
  z.radius = 10.0f;
  b = Brush(z);
  Play(b, {At(40, 455), At(120, 395), At(200, 455), At(280, 395), At(360, 455), At(440, 420)});
  WritePng("rendered_s_stroke.png");
  for (int i = 0; i <= n * 4; ++i) {
    const double t = static_cast<double>(i) / (n * 4);
    const int x = static_cast<int>(std::lround(60.5 + 359 * t));
    const int y = static_cast<int>(std::lround(240 - 130 * std::sin(2 * std::numbers::pi * t)));
    if (x >= 420) continue;
    const UInt32 p = Pixel(x, y);
    ASSERT_NE(p, 0xFFFFFFu) << x << "," << y;
  }
  EXPECT_EQ(Pixel(240, 60), 0xFFFFFFu);
  EXPECT_EQ(Pixel(240, 380), 0xFFFFFFu);
  EXPECT_NE(Pixel(120, 396), 0xFFFFFFu);  // the zigzag's first peak
}

}  // namespace
