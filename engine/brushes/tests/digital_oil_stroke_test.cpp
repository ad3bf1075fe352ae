// Digital oil strokes through the stroke engine, and the quad rasteriser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/brushes/digital_oil/digital_oil_brush.h"
#include "engine/brushes/tests/bristle_test_support.h"
#include "engine/brushes/tests/oil_test_brush.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/model/impasto_depth.h"

using namespace stroke_test;

namespace {

// The plain oil brush with a rounded profile, some bristle noise and a light paint colour.
BrushDefinition OilStrokeBrush(float radius) {
  BrushDefinition d = oil_test::OilBrush(radius);
  d.oil_profile = kProfileRounded;
  d.oil_bristling = 0.5f;
  d.foreground_color = 0x002040C0;
  return d;
}

// Records what the rasteriser hands the pixel model.
class RecordingOilTool : public CDigitalOilTool {
 public:
  using CDigitalOilTool::CDigitalOilTool;
  bool ApplyPaint(UInt32* pixel, UInt32* depth, UInt8 mask, UInt8 grain, const CColorMixTabletPoint& pair,
                  float coverage, SInt32 x, SInt32 y, bool edge) override {
    calls.push_back({x, y, coverage, edge, pair});
    // An interior pixel that the quad before this one recorded as rendered, from its second row on.
    const CRenderedQuad* previous = fQuads.At(0);
    if (!edge && previous != nullptr && previous->IsRendered(x, y)) ++repainted;
    return CDigitalOilTool::ApplyPaint(pixel, depth, mask, grain, pair, coverage, x, y, edge);
  }
  struct Call {
    SInt32 x, y;
    float coverage;
    bool edge;
    CColorMixTabletPoint pair;
  };
  std::vector<Call> calls;
  int repainted = 0;
};

class DigitalOilStrokeTest : public bristle_test::BristleCanvasTest {
 protected:
  void SetUp() override {
    BristleCanvasTest::SetUp();
    BSR.mask_mode = 1;
    cbrush_do_depth = 0;
    cbrush_do_color = 1;
  }
  void TearDown() override {
    BSR.mask_mode = 0;
    glbFunc.get_draw_style_brush_value = saved_style_;
    BristleCanvasTest::TearDown();
  }
  CDigitalOilTool* Tool(const BrushDefinition& d) {
    fore_rgb_color = d.foreground_color;
    Use(d, false);
    CBrushGlobals* g = *glbTinvolo.fBrushGlobals;
    return g != nullptr ? dynamic_cast<CDigitalOilTool*>(g->current_brush) : nullptr;
  }
  // A recording tool set up for the definition on the canvas, driven directly.
  std::unique_ptr<RecordingOilTool> Recorder(const BrushDefinition& d) {
    bdef = d;
    auto t = std::make_unique<RecordingOilTool>(21, nullptr);
    t->SetUp();
    t->SetUpStroke(c, c, nullptr);
    t->fOpacity = 1.0f;
    return t;
  }
  int Changed(UInt32 background) {
    int n = 0;
    for (int y = 0; y < c->height; ++y)
      for (UInt32 p : Row(c->image, y)) n += (p & 0x00FFFFFF) != background;
    return n;
  }
  static std::vector<BrushSavePnt> Line(double x0, double y0, double x1, double y1, int steps) {
    std::vector<BrushSavePnt> points;
    for (int i = 0; i <= steps; ++i)
      points.push_back(At(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps));
    return points;
  }

  static UInt8 LineStyle() { return 1; }
  decltype(glbFunc.get_draw_style_brush_value) saved_style_ = glbFunc.get_draw_style_brush_value;
};

TEST_F(DigitalOilStrokeTest, AShortStrokeLaysOneDabDownWithoutSampling) {
  Resize(120);
  CDigitalOilTool* t = Tool(OilStrokeBrush(8));
  ASSERT_NE(t, nullptr);
  Stroke({At(60, 60), At(62, 61), At(63, 62), At(61, 63)});
  EXPECT_EQ(t->fDabCount, 0);    // no first dab: the pen never moved 6 pixels
  EXPECT_EQ(t->fDabPhase, 0);    // the end laid a dab down
  EXPECT_TRUE(t->fFirstDabPending);
  EXPECT_GT(Changed(0x00FFFFFF), 0);
  // No sample: the wells still hold the loaded colour as before.
  for (int i = 0; i < t->fWellCount; ++i) ASSERT_EQ(t->fLoadedColor[i], t->fWellColor[i]);
}

// A straight stroke lays a dab once the path has moved more than s = max(6, round(diameter) >> 4) pixels:
// diameter 111 gives 6, 200 gives 12. The path is interpolated about every pixel, so the dabs come every
// s + 1 pixels along the 500 pixels of the stroke.
TEST_F(DigitalOilStrokeTest, DabSpacingFollowsTheDiameter) {
  struct Case {
    float radius;
    double spacing;
  } cases[] = {{55.5f, 6.0}, {100.0f, 12.0}};
  for (const Case& k : cases) {
    Resize(700);
    CDigitalOilTool* t = Tool(OilStrokeBrush(k.radius));
    ASSERT_NE(t, nullptr);
    Stroke(Line(100, 350, 600, 350, 250));  // 2-pixel steps
    const double expected = 500.0 / (k.spacing + 1.0);
    EXPECT_NEAR(t->fDabCount, expected, expected * 0.06) << k.radius;
  }
}

TEST_F(DigitalOilStrokeTest, ADoubledBackStrokeCapsFlipsAndRestarts) {
  Resize(300);
  CDigitalOilTool* t = Tool(OilStrokeBrush(12));
  ASSERT_NE(t, nullptr);
  std::vector<BrushSavePnt> points = Line(60, 150, 200, 150, 70);
  for (const BrushSavePnt& p : Line(198, 150, 60, 150, 69)) points.push_back(p);
  StructuredCloneParams clone{};
  StrokeParams params = Params();
  BrushEngine_brush_first_point(&points[0], params, clone, false);
  bool flipped_seen = false, cap_seen = false;
  for (size_t i = 1; i < points.size(); ++i) {
    BrushEngine_brush_next_point(&points[i], params, clone, false);
    flipped_seen = flipped_seen || t->fFlipped;
    cap_seen = cap_seen || t->fDabPhase == 3;
  }
  EXPECT_TRUE(flipped_seen);
  EXPECT_TRUE(cap_seen);
  BrushEngine_brush_draw_end();
  WritePng("oil_reversal.png");
}

// A new edge more than about 1 % longer than the old one is cut to 0.9 of the old length plus 0.1 of the
// new, keeping the end nearest the old edge.
TEST_F(DigitalOilStrokeTest, AWideningEdgeIsSquished) {
  auto t = Recorder(OilStrokeBrush(10));
  t->fEdge0 = {100, 90, 0, 0, 0};
  t->fEdge1 = {100, 110, 0, 0, 0};  // length 20
  CColorMixTabletPoint a{110, 80, 0, 0, 0}, b{110, 120, 0, 0, 0};  // length 40
  // s = 20 / 40 = 0.5, k = 0.5 + 0.5 x 0.1 = 0.55: new length 22.
  EXPECT_NEAR(CDigitalOilTool::GetSquishScale(t->fEdge0, t->fEdge1, a, b), 0.55, 1e-9);
  ASSERT_TRUE(t->DrawSquishedQuad(a, b));
  EXPECT_NEAR((a - b).Length(), 22.0f, 1e-4);
  // The kept end is the one nearest the old edge: candidates keep b (110,120) or a (110,80), equal
  // distances, so the first candidate wins: b kept, a moved 22 up from it.
  EXPECT_NEAR(b.y, 120.0f, 1e-4);
  EXPECT_NEAR(a.y, 98.0f, 1e-4);
  CColorMixTabletPoint same_a{110, 90, 0, 0, 0}, same_b{110, 110, 0, 0, 0};
  EXPECT_FALSE(t->DrawSquishedQuad(same_a, same_b));  // k = 1: not squished
}

// With the line draw style every point repaints the line from the first point; the stroke stays pending.
TEST_F(DigitalOilStrokeTest, TheLineDrawStyleRedrawsFromTheFirstPoint) {
  Resize(200);
  glbFunc.get_draw_style_brush_value = LineStyle;
  CDigitalOilTool* t = Tool(OilStrokeBrush(6));
  ASSERT_NE(t, nullptr);
  StructuredCloneParams clone{};
  StrokeParams params = Params();
  std::vector<BrushSavePnt> points = {At(20, 100), At(60, 100), At(120, 100)};
  BrushEngine_brush_first_point(&points[0], params, clone, false);
  BrushEngine_brush_next_point(&points[1], params, clone, false);
  EXPECT_TRUE(t->fFirstDabPending);
  // 40 pixels: a first dab after 6 pixels, then 40 / 4 = 10 line dabs, which the counter does not count.
  EXPECT_EQ(t->fDabCount, 1);
  BrushEngine_brush_next_point(&points[2], params, clone, false);
  EXPECT_TRUE(t->fFirstDabPending);
  // The line is laid from (20, 100) again: its start is painted.
  EXPECT_NE(Pixel(24, 100), 0x00FFFFFFu);
  BrushEngine_brush_draw_end();
}

// Consecutive quads of a brush of radius > 5 never paint an interior pixel the quad before recorded as
// rendered, along a curving stroke.
TEST_F(DigitalOilStrokeTest, ConsecutiveQuadsDoNotRepaintRenderedPixels) {
  Resize(300);
  auto t = Recorder(OilStrokeBrush(12));
  ASSERT_TRUE(t->fUseQuadHistory);  // radius > 5
  CRect damage;
  damage.Nullify();
  std::vector<CColorMixTabletPoint> path;
  for (int i = 0; i <= 80; ++i) {
    const double a = i * 0.04;
    path.push_back({static_cast<float>(150 + 30 * std::cos(a)), static_cast<float>(150 + 30 * std::sin(a)), 1, 0, 0});
  }
  t->fFirstDabPending = t->DoFirstDab(path[0], path[3], damage);
  for (size_t i = 4; i < path.size(); ++i) t->DoNextDabs(path[i], damage);
  ASSERT_GT(t->fDabCount, 10);
  EXPECT_EQ(t->repainted, 0);
  EXPECT_GT(t->calls.size(), 1000u);
}

// Two quads laid over each other: the second skips the interior the first recorded as rendered while
// the history is on, and paints it again while it is off.
TEST_F(DigitalOilStrokeTest, TheQuadHistorySkipsRenderedInterior) {
  Resize(200);
  for (bool history : {true, false}) {
    auto t = Recorder(OilStrokeBrush(20));
    t->fUseQuadHistory = history;
    t->LoadBrush(nullptr);
    t->fDabPhase = 2;
    t->DrawQuad({50, 50, 0, 0, 0}, {50, 90, 0, 0, 0}, {80, 50, 0, 0, 0}, {80, 90, 0, 0, 0});
    t->fQuad.SetPoints({}, {}, {1, 0, 0, 0, 0});
    t->fQuads.Push(t->fQuad);
    t->calls.clear();
    t->DrawQuad({60, 50, 0, 0, 0}, {60, 90, 0, 0, 0}, {90, 50, 0, 0, 0}, {90, 90, 0, 0, 0});
    if (history) {
      EXPECT_EQ(t->repainted, 0);
    } else {
      // Columns 60..79 of the inner rows (the outer cells' rows, with fall-off below 0.8, never count as
      // rendered) are painted twice.
      EXPECT_GT(t->repainted, 20 * 20);
      EXPECT_LE(t->repainted, 38 * 20);
    }
  }
}

// A quad at the border paints only inside the picture and asks only for existing tiles.
TEST_F(DigitalOilStrokeTest, QuadsClipToThePictureAndTouchOnlyItsTiles) {
  Resize(250);  // two tiles by two
  static std::set<std::pair<int, int>> touched;
  touched.clear();
  glbFunc.save_tile_for_undo = [](IPictureDatabase*, SInt16 column, SInt16 row, int, int) -> SInt32 {
    touched.insert({column, row});
    return 0;
  };
  auto t = Recorder(OilStrokeBrush(20));
  for (int i = 0; i < t->fWellCount; ++i) t->fWellColor[i] = t->fLoadedColor[i] = 0xFF000000u;
  t->fDabPhase = 2;
  t->DrawQuad({230, -20, 0, 0, 0}, {230, 40, 0, 0, 0}, {280, -20, 0, 0, 0}, {280, 40, 0, 0, 0});
  for (const auto& call : t->calls) {
    EXPECT_GE(call.x, 0);
    EXPECT_LT(call.x, 250);
    EXPECT_GE(call.y, 0);
    EXPECT_LT(call.y, 250);
  }
  EXPECT_FALSE(t->calls.empty());
  for (const auto& [column, row] : touched) {
    EXPECT_LE(column, 1);
    EXPECT_EQ(row, 0);
  }
  EXPECT_TRUE(touched.count({0, 0}));
  glbFunc.save_tile_for_undo = nullptr;
  // Wholly off the picture: nothing.
  t->calls.clear();
  t->DrawQuad({300, 10, 0, 0, 0}, {300, 40, 0, 0, 0}, {320, 10, 0, 0, 0}, {320, 40, 0, 0, 0});
  EXPECT_TRUE(t->calls.empty());
}

// Ramps: a vertical side edge gives a one-pixel ramp; a shallow one (|dx/dy| = 4) a ramp as long as its
// run per row, coverage growing by 1/4 per pixel. Pixels exactly on a crossing get no paint.
TEST_F(DigitalOilStrokeTest, SideEdgesRampTheirCoverage) {
  Resize(200);
  auto t = Recorder(OilStrokeBrush(10));
  t->fDabPhase = 2;
  // Trailing edge on row 50 from x 40 to 100, leading edge on row 90; side A -> C vertical at x 40, side
  // B -> D slanting from (100, 50) to (260, 90): 4 pixels per row.
  t->DrawQuad({40, 50, 0, 0, 0}, {100, 50, 0, 0, 0}, {40, 90, 0, 0, 0}, {260, 90, 0, 0, 0});
  std::map<SInt32, float> row70;
  for (const auto& call : t->calls)
    if (call.y == 70) row70[call.x] = call.coverage;
  // Left: L = 40; zone 40..41 (RoundReal(39.5) to RoundReal(42.5) = 43): x = 40 unpainted, 41 full.
  EXPECT_FALSE(row70.count(40));
  EXPECT_FLOAT_EQ(row70.at(41), 1.0f);
  // Right: R = 100 + 20 x 4 = 180; zone RoundReal(175)..RoundReal(180.5): 175 to 180, coverage (180 - x) / 4.
  EXPECT_FLOAT_EQ(row70.at(176), 1.0f);
  EXPECT_FLOAT_EQ(row70.at(177), 0.75f);
  EXPECT_FLOAT_EQ(row70.at(179), 0.25f);
  EXPECT_FALSE(row70.count(180));
  EXPECT_FLOAT_EQ(row70.at(120), 1.0f);  // interior
  for (const auto& [x, cov] : row70) EXPECT_LT(x, 180);
}

// Digital oil reads its grain through the host's grain-row hook.
TEST_F(DigitalOilStrokeTest, GrainComesThroughTheGrainRowHook) {
  Resize(100);
  static int rows_asked = 0;
  rows_asked = 0;
  auto saved = glbFunc.get_grain_row;
  glbFunc.get_grain_row = [](SInt16, SInt16, SInt16 count, UInt8* buffer) {
    ++rows_asked;
    std::fill_n(buffer, count, UInt8{255});  // deep valleys: the grain limit is 0
  };
  BrushDefinition d = OilStrokeBrush(10);
  d.grain = 0.5f;
  auto t = Recorder(d);
  for (int i = 0; i < t->fWellCount; ++i) {
    t->fWellColor[i] = t->fLoadedColor[i] = 0xFF000000u;
    t->fWellAmount[i] = t->fLoadedAmount[i] = 20000;
  }
  t->fPaintLoadF = 1e12f;  // ratio about 0: a dry brush, whose deposit falls to the grain limit
  t->fDabPhase = 2;
  t->DrawQuad({20, 20, 0, 0, 0}, {20, 60, 0, 0, 0}, {60, 20, 0, 0, 0}, {60, 60, 0, 0, 0});
  glbFunc.get_grain_row = saved;
  EXPECT_GT(rows_asked, 30);
  EXPECT_EQ(Changed(0x00FFFFFF), 0);  // grain 255 everywhere leaves nothing
}

// An oil stroke loaded half full dragged from a red field into a blue one: it carries red into the blue
// and fades out along its trail.
TEST_F(DigitalOilStrokeTest, AStrokeCarriesTheFirstColourIntoTheSecondAndFades) {
  Resize(400);
  Fill(0, 0, 160, 400, 0x00D02020);
  Fill(160, 0, 400, 400, 0x002050D0);
  BrushDefinition d = OilStrokeBrush(18);
  d.foreground_color = 0x00F0E0A0;
  d.oil_load = 0.5f;
  d.oil_viscosity = 0.45f;
  d.oil_blend = 0.85f;
  d.oil_trailoff = 1.0f;
  CDigitalOilTool* t = Tool(d);
  ASSERT_NE(t, nullptr);
  Stroke(Line(40, 200, 380, 200, 170));
  WritePng("oil_stroke_two_colours.png");
  auto red_of = [&](int x) { return static_cast<int>((Pixel(x, 200) >> 16) & 0xFF); };
  // Just past the boundary the stroke holds red picked up from the first field.
  EXPECT_GT(red_of(175), 0x20 + 40);
  // Far along, the paint has run out: the blue field shows again.
  EXPECT_LT(std::abs(red_of(375) - 0x20), 16);
}

// Into a transparent layer: the paint makes its pixels opaque only while transparent pixels may be
// painted (the layer's transparency is not preserved).
TEST_F(DigitalOilStrokeTest, PaintingIntoALayerFillsTransparentPixelsOnlyWhenAllowed) {
  Resize(200);
  layer* f = create_floater(c, 20, 20, 120, 120, false, false, 0xFF000000, false, false, false);
  ASSERT_NE(f, nullptr);
  for (UInt8 into_layer : {0, 1}) {
    BSR.into_layer = into_layer;
    auto t = Recorder(oil_test::OilBrush(20));  // flat, no bristle noise: full alpha inside
    t->SetUpStroke(f, c, nullptr);
    t->LoadBrush(nullptr);
    for (int i = 0; i < t->fWellCount; ++i) t->fWellColor[i] = t->fLoadedColor[i] = 0xFF102030u;
    t->fDabPhase = 2;
    t->DrawQuad({80, 60, 0, 0, 0}, {80, 100, 0, 0, 0}, {110, 60, 0, 0, 0}, {110, 100, 0, 0, 0});
    UInt32 p = 0;
    RIP_pb_get(f->image, 80, 95, 1, &p);
    if (into_layer)
      EXPECT_EQ(p, 0x00102030u);  // opaque paint: mask byte 255 - 255
    else
      EXPECT_EQ(p, 0xFF000000u);
  }
  BSR.into_layer = 0;
}

// With impasto depth drawn, a stroke over flat paint lays its own height, T = A x s x m x "depth" with
// the bristle factor s at most 0.5 x 0.75 + 0.75 = 1.125 and m = min(amount / 1,000,000, 1) = 0.51 for a
// full brush: at most 255 x 1.125 x 0.51 x 2 = 292.6.
TEST_F(DigitalOilStrokeTest, AnImpastoStrokeRaisesTheDepthPlane) {
  Resize(200);
  ASSERT_TRUE(create_impasto_db(c));
  BrushDefinition d = oil_test::OilBrush(15);
  d.depth = 2.0f;
  auto t = Recorder(d);
  cbrush_do_depth = 1;
  t->SetUpStroke(c, c, nullptr);
  CRect damage;
  damage.Nullify();
  t->fFirstDabPending = t->DoFirstDab({30, 100, 1, 0, 0}, {40, 100, 1, 0, 0}, damage);
  for (int x = 42; x <= 160; x += 2) t->DoNextDabs({static_cast<float>(x), 100, 1, 0, 0}, damage);
  t->EndStroke(damage);
  cbrush_do_depth = 0;
  UInt32 h = 0;
  RIP_pb_get(c->depth_db, 100, 100, 1, &h);
  const int raised = static_cast<int>(h & 0xFFFF) - 0x8000;
  EXPECT_GT(raised, 100);
  EXPECT_LE(raised, 293);
  RIP_pb_get(c->depth_db, 20, 100, 1, &h);
  EXPECT_EQ(h & 0xFFFF, 0x8000u);  // off the stroke: flat
}

// Loading from the photograph at the top edge: the half of the sampling line off the picture takes the
// colour at the edge, so no cell keeps a colour of an earlier stroke.
TEST_F(DigitalOilStrokeTest, CloneLoadingAtTheEdgeFillsEveryCellFromThePicture) {
  canvas* source = MakeCanvas(480, 480, 0x00556677);
  ASSERT_NE(source, nullptr);
  clone_source = source;
  BrushDefinition d = OilStrokeBrush(10);
  d.clone_sample = 1;
  auto t = Recorder(d);
  std::fill_n(t->fWellColor, t->fWellCount, 0xFF123456u);  // what an earlier stroke left
  // Bearing 0 samples along y, from y = 2 - 10 to 2 + 10: cells 0 to about 40 % lie above the picture.
  ASSERT_TRUE(t->CloneSampleAroundPoint(CColorMixTabletPoint(100.0f, 2.0f, 1.0f, 0.0f, 0.0f), 10.0f));
  for (SInt32 i = 0; i < t->fWellCount; ++i) EXPECT_EQ(t->fWellColor[i], 0xFF556677u) << "cell " << i;
  clone_source = nullptr;
  dispose_picture(source);
}

}  // namespace
