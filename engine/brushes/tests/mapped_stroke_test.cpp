#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brushes/mapped/mapped_stroke.h"
#include "engine/brushes/tests/bristle_test_support.h"
#include "engine/brushes/tests/warp_test_support.h"
#include "engine/foundation/toolbox/wide_lanes.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/tiles/tile.h"

using namespace stroke_test;
using warp_test::Recorder;

namespace {

CPixel Rgb(UInt32 w) {
  CPixel p;
  p.Put(w);
  return p;
}

constexpr SInt32 kEveryProfile[] = {kProfileCusp,    kProfileCubic,      kProfileLinear,
                                    kProfileRounded, kProfileWaterColor, kProfileTrapezoid};

class MappedStrokeTest : public bristle_test::BristleCanvasTest {
 protected:
  void SetUp() override {
    BristleCanvasTest::SetUp();
    bdef = StrokeBrush(10.0f);
    bdef.profile = kProfileLinear;
    bdef.brush_source = kSourceColor;
    stroke = CMappedStroke::Create(c, c, nullptr, Rgb(0));
    stroke->renderer()->SetPixelProc(&rec, Recorder::Proc32, Recorder::Proc8);
  }
  void TearDown() override {
    if (saved_state_) *pBSR = *saved_state_;
    delete stroke;
    BristleCanvasTest::TearDown();
  }
  // Paints straight into canvas pixels (mask mode 1, not into a layer) until the test ends.
  void PaintIntoCanvasPixels() {
    if (!saved_state_) saved_state_ = *pBSR;
    pBSR->mask_mode = 1;
    pBSR->into_layer = 0;
  }
  // The top `size` x `size` of the canvas in bands of eight rows, from white down by `step` a row.
  void FillBands(int size, UInt32 step) {
    for (int y = 0; y < size; y += 8) Fill(0, y, size, y + 8, 0x00FFFFFF - static_cast<UInt32>(y) * step);
  }
  // A segment of constant half-width w, opacity 1, black.
  CRect Line(CPoint2D p0, CPoint2D p1, float w) {
    CRect changed;
    stroke->RenderLine(p0, p1, w, w, 1.0f, 1.0f, Rgb(0), Rgb(0), changed, false);
    return changed;
  }
  CRect End() {
    CRect changed;
    stroke->RenderLineEnd(changed, false);
    return changed;
  }
  // The canvas's first `rows` rows, one after another.
  std::vector<UInt32> Rows(int rows) {
    std::vector<UInt32> pixels;
    for (int y = 0; y < rows; ++y)
      for (UInt32 p : Row(c->image, y)) pixels.push_back(p);
    return pixels;
  }
  int Count(int x, int y) const {
    auto it = rec.writes.find({x, y});
    return it == rec.writes.end() ? 0 : it->second.count;
  }
  Recorder rec;
  CMappedStroke* stroke = nullptr;
  std::optional<BrushStateRec> saved_state_;  // the brush state before PaintIntoCanvasPixels
};

// The one segment (100,100) -> (200,100) of half-width 10 is the box [100, 200) x [90, 110): its left
// half maps v 0 (top edge) to 0.5 (centre line), its right half 0.5 to 1; u runs 0 to 1 along it.
TEST_F(MappedStrokeTest, OneLineDrawsNothingAndTheEndDrawsTwoHalvesWithSquareEnds) {
  EXPECT_TRUE(Line({100, 100}, {200, 100}, 10).Null());
  EXPECT_TRUE(rec.writes.empty());
  EXPECT_FALSE(stroke->state().first_segment);
  EXPECT_EQ(End(), CRect(90, 100, 110, 200));
  EXPECT_TRUE(stroke->state().first_segment);
  for (int y = 80; y < 120; ++y)
    for (int x = 90; x < 210; ++x)
      ASSERT_EQ(Count(x, y), x >= 100 && x < 200 && y >= 90 && y < 110 ? 1 : 0) << x << "," << y;
  struct Probe {
    int x, y;
    float u, v;
  } probes[] = {{100, 90, 0.0f, 0.0f}, {150, 95, 0.5f, 0.25f}, {150, 100, 0.5f, 0.5f}, {175, 105, 0.75f, 0.75f}};
  for (const Probe& p : probes) {
    const auto& w = rec.writes.at({p.x, p.y});
    EXPECT_NEAR(w.u, p.u, 1e-5) << p.x << "," << p.y;
    EXPECT_NEAR(w.v, p.v, 1e-5) << p.x << "," << p.y;
  }
  EXPECT_TRUE(End().Null());  // nothing pending any more
}

// Straight on: the join at (150,100) has no arcs and the two boxes meet without gap or overlap.
TEST_F(MappedStrokeTest, CollinearSegmentsJoinWithoutArcs) {
  Line({100, 100}, {150, 100}, 10);
  Line({150, 100}, {200, 100}, 10);
  EXPECT_FALSE(stroke->state().left_start_arc);
  EXPECT_FALSE(stroke->state().right_start_arc);
  EXPECT_EQ(stroke->state().start_join_angle, 0.0f);
  End();
  for (int y = 85; y < 115; ++y)
    for (int x = 95; x < 205; ++x)
      ASSERT_EQ(Count(x, y), x >= 100 && x < 200 && y >= 90 && y < 110 ? 1 : 0) << x << "," << y;
  EXPECT_NEAR(rec.writes.at({125, 95}).u, 0.5f, 1e-5);  // halfway along the first segment
  EXPECT_NEAR(rec.writes.at({175, 95}).u, 0.5f, 1e-5);  // and along the second
}

// The source (u, v) that a fan of n triangles about `centre` gives at pixel p: triangle i spans the
// angles a0 + i s to a0 + (i + 1) s (s = sweep / n), its rim points carry the sources first + i/n
// (last - first) and the centre carries `sc`. Nothing when p lies in no triangle.
std::optional<std::pair<double, double>> FanSource(double px, double py, double cx, double cy, double r, double a0,
                                                   double sweep, int n, double fu, double fv, double lu, double lv,
                                                   double su, double sv) {
  const double s = sweep / n;
  for (int i = 0; i < n; ++i) {
    const double x1 = cx + r * std::cos(a0 + i * s), y1 = cy + r * std::sin(a0 + i * s);
    const double x2 = cx + r * std::cos(a0 + (i + 1) * s), y2 = cy + r * std::sin(a0 + (i + 1) * s);
    // Barycentric weights of p in (q1, q2, centre).
    const double det = (x1 - cx) * (y2 - cy) - (x2 - cx) * (y1 - cy);
    const double l1 = ((px - cx) * (y2 - cy) - (x2 - cx) * (py - cy)) / det;
    const double l2 = ((x1 - cx) * (py - cy) - (px - cx) * (y1 - cy)) / det;
    if (l1 < -1e-9 || l2 < -1e-9 || l1 + l2 > 1 + 1e-9) continue;
    const double t1 = static_cast<double>(i) / n, t2 = static_cast<double>(i + 1) / n;
    const double u1 = fu + t1 * (lu - fu), v1 = fv + t1 * (lv - fv), u2 = fu + t2 * (lu - fu), v2 = fv + t2 * (lv - fv);
    return std::pair{su + l1 * (u1 - su) + l2 * (u2 - su), sv + l1 * (v1 - sv) + l2 * (v2 - sv)};
  }
  return std::nullopt;
}

// Right along y = 100, then down x = 200, half-width 20: a right turn, so the outer side is the left
// (above and right of the corner). Bisector (1, 1)/sqrt 2; miter factor 1/cos 45 deg = sqrt 2, so the
// inner miter point is (200,100) + (-1, 1)/sqrt 2 x 20 sqrt 2 = (180, 120). The outer corner is a
// quarter circle of radius 20 about (200,100), drawn as two 45 deg fans (one with each segment), each of
// n = round((pi/4) / (2 acos(1 - 0.1/20))) = round(3.93) = 4 triangles.
// Arc lengths a = (pi/2) x 20 x 0.5 = 15.71 at the join: the first segment's rim u runs from
// 100 / 115.71 to 1 over its half of the arc, the second's from 0 to 15.71 / 115.71.
TEST_F(MappedStrokeTest, ARightAngleBendHasAMiterInsideAndTwoFortyFiveDegreeFansOutside) {
  const double pi = std::numbers::pi;
  Line({100, 100}, {200, 100}, 20);
  Line({200, 100}, {200, 200}, 20);
  const TMappedStrokeState& s = stroke->state();
  EXPECT_TRUE(s.left_start_arc);
  EXPECT_FALSE(s.right_start_arc);
  EXPECT_NEAR(s.start_join_angle, pi / 2, 1e-6);
  EXPECT_NEAR(s.corners[kRightStart].x, 180.0f, 1e-3);
  EXPECT_NEAR(s.corners[kRightStart].y, 120.0f, 1e-3);
  EXPECT_NEAR(s.corners[kLeftMiddle].x, 200.0 + 20.0 / std::sqrt(2.0), 1e-3);
  EXPECT_NEAR(s.corners[kLeftMiddle].y, 100.0 - 20.0 / std::sqrt(2.0), 1e-3);
  EXPECT_NEAR(s.corners[kLeftAfterJoin].x, 220.0f, 1e-3);
  EXPECT_NEAR(s.corners[kLeftAfterJoin].y, 100.0f, 1e-3);
  End();

  const int n = static_cast<int>(std::lround((pi / 4) / (2 * std::acos(1 - 0.1 / 20))));
  ASSERT_EQ(n, 4);
  const double a = (pi / 2) * 20 * 0.5, u_end = 100 / (100 + a), u_start = a / (100 + a);
  // The worst deviation over the fans' pixels from the model with k triangles per fan.
  auto worst = [&](int k) {
    double w = 0.0;
    int seen = 0;
    for (int y = 80; y < 100; ++y) {
      for (int x = 201; x <= 220; ++x) {
        const double dx = x - 200.0, dy = y - 100.0;
        if (std::hypot(dx, dy) > 19.7) continue;
        const double phi = std::atan2(dy, dx);
        if (std::fabs(phi + pi / 4) < 0.03) continue;  // where the two fans meet
        const bool first = phi < -pi / 4;
        const auto model = first ? FanSource(x, y, 200, 100, 20, -pi / 2, pi / 4, k, u_end, 0, 1, 0, 1, 0.5)
                                 : FanSource(x, y, 200, 100, 20, -pi / 4, pi / 4, k, 0, 0, u_start, 0, 0, 0.5);
        if (!model) continue;
        const auto& got = rec.writes.at({x, y});
        w = std::max({w, std::fabs(got.u - model->first), std::fabs(got.v - model->second)});
        ++seen;
      }
    }
    EXPECT_GT(seen, 200);
    return w;
  };
  EXPECT_LT(worst(n), 2e-4);
  EXPECT_GT(worst(n - 1), 1e-3);
  EXPECT_GT(worst(n + 1), 1e-3);

  // The ribbon is the L of the two boxes, [100, 200) x [80, 120) and [180, 220) x [100, 200), plus the
  // quarter circle: clearly inside is written, clearly outside is not, seams may differ by a pixel.
  auto inside = [](double x, double y, double grow) {
    const bool box1 = x >= 100 - grow && x < 200 + grow && y >= 80 - grow && y < 120 + grow;
    const bool box2 = x >= 180 - grow && x < 220 + grow && y >= 100 - grow && y < 200 + grow;
    const bool arc = x >= 200 && y <= 100 && std::hypot(x - 200, y - 100) < 20 + grow;
    return box1 || box2 || arc;
  };
  int twice = 0;
  for (int y = 60; y < 220; ++y) {
    for (int x = 80; x < 240; ++x) {
      const int k = Count(x, y);
      if (inside(x, y, -1.5)) {
        ASSERT_GE(k, 1) << x << "," << y;
      }
      if (!inside(x, y, 1.5)) {
        ASSERT_EQ(k, 0) << x << "," << y;
      }
      ASSERT_LE(k, 2) << x << "," << y;
      twice += k == 2 ? 1 : 0;
    }
  }
  EXPECT_LE(twice, 20);
}

// A stroke keeps its last fan's angle step for the next fan of the same radius: a bend drawn after the
// fans of another bend, of another radius or the same, is cut exactly as by a fresh stroke (at tolerance
// 0.1 a quarter turn takes 2 triangles at radius 5 and 4 at radius 20).
TEST_F(MappedStrokeTest, ABendAfterOtherFansIsCutAsByAFreshStroke) {
  struct Case {
    float before, radius;
  };
  for (const Case& k : {Case{5, 20}, Case{20, 5}, Case{20, 20}, Case{12, 12.5f}}) {
    SCOPED_TRACE(testing::Message() << "radius " << k.radius << " after " << k.before);
    Recorder fresh;
    {
      CMappedStroke s(c, c, nullptr, Rgb(0));
      s.renderer()->SetPixelProc(&fresh, Recorder::Proc32, Recorder::Proc8);
      CRect changed;
      s.RenderLine({100, 100}, {200, 100}, k.radius, k.radius, 1, 1, Rgb(0), Rgb(0), changed, false);
      s.RenderLine({200, 100}, {200, 200}, k.radius, k.radius, 1, 1, Rgb(0), Rgb(0), changed, false);
      s.RenderLineEnd(changed, false);
    }
    Line({300, 300}, {400, 300}, k.before);
    Line({400, 300}, {400, 400}, k.before);
    End();
    rec.writes.clear();
    Line({100, 100}, {200, 100}, k.radius);
    Line({200, 100}, {200, 200}, k.radius);
    End();
    ASSERT_EQ(rec.writes.size(), fresh.writes.size());
    for (const auto& [at, w] : fresh.writes) {
      const auto it = rec.writes.find(at);
      ASSERT_NE(it, rec.writes.end()) << at.first << "," << at.second;
      EXPECT_EQ(it->second.count, w.count) << at.first << "," << at.second;
      EXPECT_EQ(it->second.u, w.u) << at.first << "," << at.second;
      EXPECT_EQ(it->second.v, w.v) << at.first << "," << at.second;
    }
  }
}

// A zigzag whose middle segment, (120,395) -> (200,455) at slope 3/4, passes exactly through a pixel
// centre every 4 columns. Its two halves are split to different depths (one side ends in an arc, the
// other in a miter point), yet along the centre line they share their edge: away from the joins every
// pixel of the ribbon is written once.
TEST_F(MappedStrokeTest, TheTwoHalvesOfABentRibbonShareTheirCentreLine) {
  Line({40, 455}, {120, 395}, 10);
  Line({120, 395}, {200, 455}, 10);
  Line({200, 455}, {280, 395}, 10);
  End();
  int checked = 0;
  for (int y = 380; y < 470; ++y) {
    for (int x = 110; x < 210; ++x) {
      const double dx = x - 120.0, dy = y - 395.0;
      const double along = dx * 0.8 + dy * 0.6, across = -dx * 0.6 + dy * 0.8;
      if (along < 20 || along > 80) continue;
      if (std::fabs(across) < 9.0) {
        ASSERT_EQ(Count(x, y), 1) << x << "," << y;
        ++checked;
      } else if (std::fabs(across) > 11.0) {
        ASSERT_EQ(Count(x, y), 0) << x << "," << y;
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

// Back sharply: (100,100) -> (200,100) -> (110,110). The turn is about 173.7 deg, m = 1/cos(86.8 deg)
// is about 18, so the inner miter point would lie 180 pixels away; it is limited to the shorter of the
// two segments, |(110,110) - (200,100)| = 90.55.
TEST_F(MappedStrokeTest, AVerySharpBendLimitsTheMiterPointToTheShorterSegment) {
  Line({100, 100}, {200, 100}, 10);
  Line({200, 100}, {110, 110}, 10);
  const TMappedStrokeState& s = stroke->state();
  ASSERT_TRUE(s.left_start_arc);  // a right turn on screen: the outer side is the left
  const CVector2D miter = s.corners[kRightStart] - CPoint2D(200, 100);
  EXPECT_NEAR(miter.Magnitude(), std::hypot(90.0, 10.0), 1e-3);
}

// Half-widths below 0.5 are drawn as 0.5; "Trapezoid" first adds 0.5.
TEST_F(MappedStrokeTest, HalfWidthsBelowAHalfAreDrawnAsAHalf) {
  struct Case {
    SInt32 profile;
    float w;
    float drawn;
  } cases[] = {{kProfileLinear, 0.2f, 0.5f}, {kProfileLinear, 3.0f, 3.0f}, {kProfileTrapezoid, 0.0f, 0.5f},
               {kProfileTrapezoid, 0.2f, 0.7f}, {kProfileTrapezoid, 3.0f, 3.5f}};
  for (const Case& k : cases) {
    bdef.profile = k.profile;
    CMappedStroke s(c, c, nullptr, Rgb(0));
    CRect changed;
    s.RenderLine({10, 10}, {20, 10}, k.w, k.w, 1, 1, Rgb(0), Rgb(0), changed, false);
    EXPECT_FLOAT_EQ(s.state().start_half_width, k.drawn) << k.profile << " " << k.w;
    EXPECT_FLOAT_EQ(s.state().end_half_width, k.drawn) << k.profile << " " << k.w;
  }
}

TEST_F(MappedStrokeTest, AZeroLengthSegmentLeavesTheStrokeAsItWas) {
  Line({100, 100}, {150, 120}, 6);
  TMappedStrokeState before;
  stroke->SaveState(before);
  EXPECT_TRUE(Line({150, 120}, {150, 120}, 9).Null());
  const TMappedStrokeState& after = stroke->state();
  EXPECT_EQ(after.first_segment, before.first_segment);
  EXPECT_EQ(after.end_point.x, before.end_point.x);
  EXPECT_EQ(after.end_point.y, before.end_point.y);
  EXPECT_EQ(after.start_half_width, before.start_half_width);
  EXPECT_EQ(after.end_distance, before.end_distance);
  EXPECT_EQ(after.length, before.length);
  EXPECT_TRUE(rec.writes.empty());
}

// The texture position runs along the stroke at 1 / (w0 + w1) per pixel: 100 pixels at half-width 10
// reach 5. "PatternOpacity" strokes start at a random place instead of 0.
TEST_F(MappedStrokeTest, PatternOpacityStrokesStartAtDifferentPatternPositions) {
  Line({100, 100}, {200, 100}, 10);
  EXPECT_EQ(stroke->state().start_distance, 0.0f);
  EXPECT_FLOAT_EQ(stroke->state().end_distance, 5.0f);
  bdef.brush_source = kSourcePatternOpacity;
  std::vector<float> starts;
  for (int i = 0; i < 2; ++i) {
    CMappedStroke s(c, c, nullptr, Rgb(0));
    CRect changed;
    s.RenderLine({100, 100}, {200, 100}, 10, 10, 1, 1, Rgb(0), Rgb(0), changed, false);
    starts.push_back(s.state().start_distance);
    EXPECT_GE(starts.back(), 0.0f);
    EXPECT_LT(starts.back(), 1.0f);
    EXPECT_FLOAT_EQ(s.state().end_distance - starts.back(), 5.0f);
  }
  EXPECT_NE(starts[0], starts[1]);
}

// Out along (1, 4) and straight back to 1/1024 beside the start: in floats the unit directions' dot
// product comes out as -1.00000012 while their cross product is not 0. Unclamped, acos gives NaN and the
// join's corners become NaN; clamped, the join is a half turn and every drawn (u, v) is a number.
TEST_F(MappedStrokeTest, AnAlmostExactReversalGivesAHalfTurnNotANaNJoin) {
  Line({100, 100}, {101, 104}, 4);
  Line({101, 104}, {100.0009765625f, 100}, 4);
  const TMappedStrokeState& s = stroke->state();
  EXPECT_TRUE(std::isfinite(s.start_join_angle));
  EXPECT_NEAR(s.start_join_angle, std::numbers::pi, 1e-3);
  for (const CPoint2D& p : s.corners) {
    EXPECT_TRUE(std::isfinite(p.x));
    EXPECT_TRUE(std::isfinite(p.y));
  }
  End();
  ASSERT_FALSE(rec.writes.empty());
  for (const auto& [at, w] : rec.writes) {
    ASSERT_TRUE(std::isfinite(w.u)) << at.first << "," << at.second;
    ASSERT_TRUE(std::isfinite(w.v)) << at.first << "," << at.second;
  }
}

// The pixel procedure on single pixels, on the centre line (v = 0.5) of a "Linear" ribbon at opacity 1:
// full strength. "Color" with equal end colours writes that colour anywhere along the segment; a
// "PatternWithMask" pattern pixel whose top byte is 255 (fully transparent) paints nothing, while
// "Pattern" paints the pattern's colour; "PatternOpacity" with depth writes nothing while depth is off
// and raises the height when it is on.
TEST_F(MappedStrokeTest, ThePixelProcedureTakesItsColourFromTheBrushSource) {
  layer* pattern = make_picture_scrap(16, 16, 0xFF00FF00);  // green, fully transparent
  ASSERT_NE(pattern, nullptr);
  picture* const saved_source = clone_source;
  clone_source = pattern;
  CRect changed;
  stroke->RenderLine({10, 10}, {60, 10}, 5, 5, 1, 1, Rgb(0x336699), Rgb(0x336699), changed, false);
  struct Case {
    SInt16 source;
    float u;
    bool depth;
    UInt32 expected;
  } cases[] = {
      {kSourceColor, 0.2f, false, 0x336699}, {kSourceColor, 0.9f, false, 0x336699},
      {kSourcePatternWithMask, 0.5f, false, 0xFFFFFF}, {kSourcePattern, 0.5f, false, 0x00FF00},
      {kSourcePatternOpacity, 0.5f, true, 0x8000},
  };
  const UInt8 saved_depth = cbrush_do_depth;
  cbrush_do_depth = 0;
  const bool own_grain = grain_body == nullptr;  // the pattern-opacity dab reads the paper grain
  if (own_grain) {
    ASSERT_TRUE(install_default_grain());
  }
  for (const Case& k : cases) {
    bdef.brush_source = k.source;
    UInt32 pixel = k.depth ? 0x8000 : 0x00FFFFFF;
    CMappedStroke::WritePixel(stroke, &pixel, k.u, 0.5f, 30, 10, 0, 0, nullptr, k.depth);
    EXPECT_EQ(pixel & 0x00FFFFFF, k.expected) << "source " << k.source << " u " << k.u;
  }
  // With depth on, the pattern pixel's low byte 0 gives the dab (255 x 65536) >> 16 = 255, which the depth
  // span method turns into (255 x 257 x A) >> 15 = 511 for A = 0x100.
  cbrush_do_depth = 1;
  const BrushStateRec saved_state = *pBSR;
  pBSR->mask_mode = 1;
  pBSR->depth_amount_8 = 0x100;
  pBSR->z_drawing_mask = 0;
  UInt32 height = 0x8000;
  CMappedStroke::WritePixel(stroke, &height, 0.5f, 0.5f, 30, 10, 0, 0, nullptr, true);
  EXPECT_EQ(height, 0x8000u + 511);
  *pBSR = saved_state;
  cbrush_do_depth = saved_depth;
  if (own_grain) dispose_grain();
  clone_source = saved_source;
  pattern->Dispose();
}

// The span procedure paints a row exactly as the pixel procedure does pixel by pixel, (u, v) stepping in
// float: colour changing along the segment or not, opacity changing up to whole, every profile, v running
// past both edges.
TEST_F(MappedStrokeTest, TheSpanProcedurePaintsARowAsThePixelProcedureDoes) {
  PaintIntoCanvasPixels();
  for (UInt32 end_colour : {0xF0A020u, 0x1050F0u}) {
    for (SInt32 profile : kEveryProfile) {
      CRect changed;
      stroke->RenderLineEnd(changed, false);
      stroke->RenderLine({10, 10}, {60, 30}, 2, 9, 0.3f, 1, Rgb(0x1050F0), Rgb(end_colour), changed, false);
      bdef.profile = profile;
      std::vector<UInt32> by_span(300), by_pixel(300);
      for (size_t i = 0; i < by_span.size(); ++i)
        by_span[i] = by_pixel[i] = 0x00FFFFFF - static_cast<UInt32>(i * 0x010305);
      const float du = 1.0f / 290.0f, dv = 1.3f / 300.0f;
      CMappedStroke::WriteSpan(stroke, by_span.data(), 300, 0.01f, -0.15f, du, dv, 5, 7, 0, 0, nullptr, false);
      float u = 0.01f, v = -0.15f;
      for (size_t i = 0; i < by_pixel.size(); ++i, u += du, v += dv)
        CMappedStroke::WritePixel(stroke, &by_pixel[i], u, v, static_cast<SInt16>(5 + i), 7, 0, 0, nullptr, false);
      EXPECT_EQ(by_span, by_pixel) << "profile " << profile << " to colour " << end_colour;
    }
  }
}

// The span procedure against the pixel procedure where its lanes leave the common case: opacities above
// whole (16.16 beyond 0xFFFF) or below zero, too large for 32 bits, u running past both segment ends
// (the end colours) and far beyond, v not a number or past the edges, spans of one pixel and spans
// longer than a batch.
TEST_F(MappedStrokeTest, TheSpanProcedurePaintsAsThePixelProcedureAtTheLimits) {
  PaintIntoCanvasPixels();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float o0, o1;  // opacities at the segment's ends
    float u, du, v, dv;
    SInt32 count;
  } cases[] = {
      {0.2f, 1.6f, -0.3f, 0.01f, 0.5f, 0.0f, 170},    // above whole past u 0.57; u from before the start
      {-0.5f, 0.8f, 0.0f, 0.013f, 0.3f, 0.001f, 90},  // below zero up to u 0.38, u past the end
      {9e4f, 9e4f, 0.4f, 0.001f, 0.5f, 0.0f, 7},      // 16.16 beyond 32 bits
      {0.3f, 1.0f, 0.5f, 0.0f, nan, 0.0f, 5},         // v not a number
      {0.3f, 1.0f, 1e6f, 1e5f, 0.2f, 0.1f, 13},       // u far beyond the end
      {0.3f, 1.0f, -4e9f, 1e9f, 0.2f, 0.1f, 9},       // u far before the start, to the end
      {0.3f, 1.0f, nan, 0.0f, 0.6f, 0.0f, 3},         // u not a number
      {0.3f, 1.0f, 0.0f, 1.0f / 65536, 0.4f, 0.0f, 1},
      {0.3f, 1.0f, 0.5f / 65536, 0.25f / 65536, 0.4f, 0.0f, 70},       // the colour's first steps
      {0.3f, 1.0f, 1.0f - 3.0f / 65536, 0.5f / 65536, 0.4f, 0.0f, 9},  // and its last
  };
  for (SInt32 profile : {kProfileLinear, kProfileRounded, kProfileTrapezoid}) {
    bdef.profile = profile;
    for (const Case& k : cases) {
      CRect changed;
      stroke->RenderLineEnd(changed, false);
      stroke->RenderLine({10, 10}, {60, 30}, 2, 9, k.o0, k.o1, Rgb(0x1050F0), Rgb(0xF0A020), changed, false);
      std::vector<UInt32> by_span(static_cast<size_t>(k.count)), by_pixel(by_span.size());
      for (size_t i = 0; i < by_span.size(); ++i)
        by_span[i] = by_pixel[i] = 0x40FFFFFF - static_cast<UInt32>(i * 0x010305);
      CMappedStroke::WriteSpan(stroke, by_span.data(), k.count, k.u, k.v, k.du, k.dv, 5, 7, 0, 0, nullptr, false);
      float u = k.u, v = k.v;
      for (size_t i = 0; i < by_pixel.size(); ++i, u += k.du, v += k.dv)
        CMappedStroke::WritePixel(stroke, &by_pixel[i], u, v, static_cast<SInt16>(5 + i), 7, 0, 0, nullptr, false);
      EXPECT_EQ(by_span, by_pixel) << "profile " << profile << " opacity " << k.o0 << " to " << k.o1 << " u " << k.u;
    }
  }
}

// A whole stroke, with bends both ways (fans on either side), a square end and a second polyline, paints
// the canvas exactly as it does with the span procedure dropped (every pixel through the pixel
// procedure): each quad and fan plans its spans from the segment it draws. Over striped paint, for every
// profile, with the colour changing along the stroke or not. Two polylines turn back on themselves, the
// second with widths beyond its segments' lengths: their quads fold, and spans drawn in one go overlap.
TEST_F(MappedStrokeTest, AStrokeDrawnBySpansPaintsAsOneDrawnPixelByPixel) {
  PaintIntoCanvasPixels();
  Resize(96);
  auto paint = [&](bool spans, bool one_colour) {
    FillBands(96, 0x020301);
    CMappedStroke s(c, c, nullptr, Rgb(0));
    if (!spans) s.renderer()->SetPixelProc(&s, CMappedStroke::WritePixel, CMappedStroke::WritePixel8);
    const CPoint2D points[] = {{8, 10}, {60, 14}, {70, 50}, {30, 60}, {50, 88}};
    const float widths[] = {2, 7, 4, 9, 3};
    const float opacities[] = {0.2f, 0.9f, 0.6f, 1, 0.4f};
    const UInt32 colours[] = {0x1050F0, 0xF0A020, 0x20C040, 0x801080, 0x000000};
    CRect changed;
    for (int i = 0; i + 1 < 5; ++i)
      s.RenderLine(points[i], points[i + 1], widths[i], widths[i + 1], opacities[i], opacities[i + 1],
                   Rgb(colours[one_colour ? 0 : i]), Rgb(colours[one_colour ? 0 : i + 1]), changed, false);
    s.RenderLineEnd(changed, false);
    s.RenderLine({90, 5}, {75, 80}, 5, 1, 1, 0.7f, Rgb(0x3070B0), Rgb(0xB07030), changed, false);
    s.RenderLineEnd(changed, false);
    s.RenderLine({10, 40}, {85, 45}, 9, 9, 0.5f, 0.7f, Rgb(0x3070B0), Rgb(0xB07030), changed, false);
    s.RenderLine({85, 45}, {12, 52}, 9, 3, 0.7f, 0.7f, Rgb(0xB07030), Rgb(0x30B070), changed, false);
    s.RenderLineEnd(changed, false);
    s.RenderLine({30, 75}, {36, 78}, 14, 14, 0.5f, 0.9f, Rgb(0x3070B0), Rgb(0xB07030), changed, false);
    s.RenderLine({36, 78}, {31, 76}, 14, 12, 0.9f, 0.6f, Rgb(0xB07030), Rgb(0x30B070), changed, false);
    s.RenderLine({31, 76}, {37, 73}, 12, 14, 0.6f, 0.8f, Rgb(0x30B070), Rgb(0x1050F0), changed, false);
    s.RenderLineEnd(changed, false);
    return Rows(96);
  };
  for (bool one_colour : {false, true}) {
    for (SInt32 profile : kEveryProfile) {
      bdef.profile = profile;
      const std::vector<UInt32> by_pixel = paint(false, one_colour);
      EXPECT_EQ(paint(true, one_colour), by_pixel) << "profile " << profile << " one colour " << one_colour;
      EXPECT_NE(by_pixel, paint(false, !one_colour)) << "profile " << profile;  // the stroke painted
    }
  }
}

// Bends at and around the corner of four tiles (the seams at 240): the fans' triangles lie on either side
// of a seam or across it, so that the spans queued in a run of triangles wait while the run goes from
// tile to tile. The canvas is painted as with the pixel procedure, in both forms of the span procedure.
TEST_F(MappedStrokeTest, FansAcrossTileSeamsPaintBySpansAsPixelByPixel) {
  const WideLanesKept kept;
  PaintIntoCanvasPixels();
  Resize(288);
  auto paint = [&](bool spans, bool wide) {
    SetWideLanes(wide);
    FillBands(288, 0x010201);
    CMappedStroke s(c, c, nullptr, Rgb(0));
    if (!spans) s.renderer()->SetPixelProc(&s, CMappedStroke::WritePixel, CMappedStroke::WritePixel8);
    CRect changed;
    const CPoint2D points[] = {{200, 236}, {240.5f, 239.5f}, {236, 280}, {280, 244}, {238, 241}, {250, 200}};
    const float widths[] = {6, 11, 4, 14, 8, 5};
    for (int i = 0; i + 1 < 6; ++i)
      s.RenderLine(points[i], points[i + 1], widths[i], widths[i + 1], 0.7f, 0.9f, Rgb(0x1050F0),
                   Rgb(0xF0A020), changed, false);
    s.RenderLineEnd(changed, false);
    return Rows(288);
  };
  const bool has_wide = (SetWideLanes(true), WideLanes());
  for (SInt32 profile : kEveryProfile) {
    bdef.profile = profile;
    const std::vector<UInt32> by_pixel = paint(false, false);
    EXPECT_EQ(paint(true, false), by_pixel) << "profile " << profile;
    if (has_wide) {
      EXPECT_EQ(paint(true, true), by_pixel) << "profile " << profile << " wide";
    }
  }
}

// A step drawn by spans keeps the tile it drew in last bound from one piece to the next. What the tiles
// see is the same as when each piece walks the tiles anew (the pixel procedure's way): each step's
// rectangle, no tile left locked after it, the same tiles dirty, and the same order of last use, so that
// tiles are given up for reuse in the same order. The bends lie around the corner of four tiles.
TEST_F(MappedStrokeTest, AStepDrawnBySpansLeavesTheTilesAsOneDrawnPixelByPixel) {
  PaintIntoCanvasPixels();
  Resize(288);
  struct Tiles {
    std::vector<CRect> changed;
    std::vector<int> by_last_use;  // the tiles present, least recently used first
    std::vector<bool> dirty;
    std::vector<UInt32> pixels;
  };
  auto paint = [&](bool spans) {
    FillBands(288, 0x010201);
    CMappedStroke s(c, c, nullptr, Rgb(0));
    if (!spans) s.renderer()->SetPixelProc(&s, CMappedStroke::WritePixel, CMappedStroke::WritePixel8);
    IPictureDatabase* db = c->image;
    const int count = db->GetXTiles() * db->GetYTiles();
    for (int i = 0; i < count; ++i)
      if (ITile* t = db->GetTileControl(i)->GetTile()) t->ClearFlag(kTileDirty);
    Tiles tiles;
    const auto step = [&](const CRect& changed) {
      tiles.changed.push_back(changed);
      for (int i = 0; i < count; ++i) {
        if (ITile* t = db->GetTileControl(i)->GetTile()) {
          EXPECT_EQ(t->lock_count, 0u) << "tile " << i << " after step " << tiles.changed.size();
        }
      }
    };
    const CPoint2D points[] = {{200, 236}, {240.5f, 239.5f}, {236, 280}, {280, 244}, {238, 241}, {250, 200}};
    const float widths[] = {6, 11, 4, 14, 8, 5};
    CRect changed;
    for (int i = 0; i + 1 < 6; ++i) {
      s.RenderLine(points[i], points[i + 1], widths[i], widths[i + 1], 0.7f, 0.9f, Rgb(0x1050F0),
                   Rgb(0xF0A020), changed, false);
      step(changed);
    }
    s.RenderLineEnd(changed, false);
    step(changed);
    std::vector<std::pair<UInt64, int>> stamps;
    for (int i = 0; i < count; ++i) {
      ITile* t = db->GetTileControl(i)->GetTile();
      if (t != nullptr) stamps.emplace_back(t->GetLRU(), i);
      tiles.dirty.push_back(t != nullptr && t->GetFlag(kTileDirty));
    }
    std::sort(stamps.begin(), stamps.end());
    for (const auto& [stamp, i] : stamps) tiles.by_last_use.push_back(i);
    tiles.pixels = Rows(288);
    return tiles;
  };
  const Tiles by_pixel = paint(false), by_spans = paint(true);
  EXPECT_EQ(by_spans.changed, by_pixel.changed);
  EXPECT_EQ(by_spans.by_last_use, by_pixel.by_last_use);
  EXPECT_EQ(by_spans.dirty, by_pixel.dirty);
  EXPECT_EQ(by_spans.pixels, by_pixel.pixels);
  EXPECT_EQ(std::count(by_pixel.dirty.begin(), by_pixel.dirty.end(), true), 4);  // the stroke crosses both seams
}

// The span procedure's 256-bit form against its SSE2 form, word for word: spans of 0 to 40 pixels (every
// remainder of eight, and the four-pixel steps of a span), (u, v) starting at and around the segment's
// colour ends and the ribbon's edges, opacities within whole, above it and below zero, every profile, one
// colour or two.
TEST_F(MappedStrokeTest, TheWideSpanFormPaintsEverySpanAsTheSse2FormDoes) {
  const WideLanesKept kept;
  if (!WideLanes()) GTEST_SKIP() << "no AVX2";
  PaintIntoCanvasPixels();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Start {
    float u, du, v, dv;
  } starts[] = {
      {0.0f, 0.013f, 0.0f, 0.025f},                    // from the start colour and the top edge
      {0.97f, 0.002f, 1.0f, -0.02f},                   // into the end colour, from the bottom edge
      {-0.1f, 0.0071f, -0.2f, 0.031f},                 // from before the start and outside the ribbon
      {0.5f / 65536, 0.25f / 65536, 0.5f, 0.0f},       // the colour's first steps
      {0.4f, 0.0f, nan, 0.0f},                         // v not a number
      {1.0f - 3.0f / 65536, 0.5f / 65536, 0.3f, 0.0f},  // the colour's last steps
  };
  struct Opacity {
    float o0, o1;
  } opacities[] = {{0.3f, 1.0f}, {0.2f, 1.6f}, {-0.5f, 0.8f}, {9e4f, 9e4f}};
  auto paint = [&](bool wide, const Start& k, SInt32 count) {
    SetWideLanes(wide);
    std::vector<UInt32> pixels(static_cast<size_t>(count) + 2);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x40FFFFFF - static_cast<UInt32>(i * 0x070305);
    CMappedStroke::WriteSpan(stroke, pixels.data() + 1, count, k.u, k.v, k.du, k.dv, 5, 7, 0, 0, nullptr, false);
    return pixels;
  };
  for (SInt32 profile : kEveryProfile) {
    bdef.profile = profile;
    for (UInt32 end_colour : {0x1050F0u, 0xF0A020u}) {
      for (const Opacity& o : opacities) {
        CRect changed;
        stroke->RenderLineEnd(changed, false);
        stroke->RenderLine({10, 10}, {60, 30}, 2, 9, o.o0, o.o1, Rgb(0x1050F0), Rgb(end_colour), changed,
                           false);
        for (const Start& k : starts) {
          for (SInt32 count = 0; count <= 40; ++count) {
            const std::vector<UInt32> sse2 = paint(false, k, count);
            ASSERT_EQ(paint(true, k, count), sse2) << "profile " << profile << " to colour " << end_colour
                                                   << " opacity " << o.o0 << " to " << o.o1 << " u " << k.u
                                                   << " v " << k.v << " count " << count;
          }
        }
      }
    }
  }
}

// Whole strokes painted with the span procedure's 256-bit form and with its SSE2 form: many spans a call,
// batches that fill and go on, and folded quads whose spans overlap, so that a pixel comes twice within
// eight.
TEST_F(MappedStrokeTest, AStrokeDrawnWithTheWideSpanFormPaintsAsWithTheSse2Form) {
  const WideLanesKept kept;
  if (!WideLanes()) GTEST_SKIP() << "no AVX2";
  PaintIntoCanvasPixels();
  Resize(128);
  auto paint = [&](bool wide, bool one_colour) {
    SetWideLanes(wide);
    FillBands(128, 0x020301);
    CMappedStroke s(c, c, nullptr, Rgb(0));
    auto colour = [&](UInt32 w) { return Rgb(one_colour ? 0x1050F0 : w); };
    CRect changed;
    // A broad stroke: rows of many pixels, spans longer than a batch.
    s.RenderLine({4, 20}, {124, 30}, 40, 30, 0.4f, 0.9f, colour(0x1050F0), colour(0xF0A020), changed, false);
    s.RenderLineEnd(changed, false);
    // Narrow strokes bending both ways and turning back on themselves, opacities past whole.
    const CPoint2D points[] = {{8, 60}, {60, 64}, {70, 100}, {30, 110}, {50, 124}};
    const float widths[] = {2, 7, 4, 9, 3};
    const float opacities[] = {0.2f, 1.3f, 0.6f, 1, 0.4f};
    const UInt32 colours[] = {0x1050F0, 0xF0A020, 0x20C040, 0x801080, 0x000000};
    for (int i = 0; i + 1 < 5; ++i)
      s.RenderLine(points[i], points[i + 1], widths[i], widths[i + 1], opacities[i], opacities[i + 1],
                   colour(colours[i]), colour(colours[i + 1]), changed, false);
    s.RenderLineEnd(changed, false);
    s.RenderLine({10, 80}, {85, 85}, 9, 9, 0.5f, 0.7f, colour(0x3070B0), colour(0xB07030), changed, false);
    s.RenderLine({85, 85}, {12, 92}, 9, 3, 0.7f, 0.7f, colour(0xB07030), colour(0x30B070), changed, false);
    s.RenderLineEnd(changed, false);
    s.RenderLine({90, 105}, {96, 108}, 14, 14, 0.5f, 0.9f, colour(0x3070B0), colour(0xB07030), changed, false);
    s.RenderLine({96, 108}, {91, 106}, 14, 12, 0.9f, 0.6f, colour(0xB07030), colour(0x30B070), changed, false);
    s.RenderLine({91, 106}, {97, 103}, 12, 14, 0.6f, 0.8f, colour(0x30B070), colour(0x1050F0), changed, false);
    s.RenderLineEnd(changed, false);
    for (int i = 0; i < 6; ++i) {  // a tight zigzag: a pixel twice within eight, at every distance
      const CPoint2D a{100.0f + 3.0f * static_cast<float>(i), 60.0f + 2.0f * static_cast<float>(i % 2)};
      const CPoint2D b{101.5f + 3.0f * static_cast<float>(i), 62.0f - 2.0f * static_cast<float>(i % 2)};
      s.RenderLine(a, b, 6, 5, 0.8f, 0.6f, colour(0x30B070), colour(0x801080), changed, false);
    }
    s.RenderLineEnd(changed, false);
    return Rows(128);
  };
  for (bool one_colour : {false, true}) {
    for (SInt32 profile : kEveryProfile) {
      bdef.profile = profile;
      const std::vector<UInt32> sse2 = paint(false, one_colour);
      EXPECT_EQ(paint(true, one_colour), sse2) << "profile " << profile << " one colour " << one_colour;
    }
  }
}

// Weights at p = 1 - |2v - 1|, from the profile formulas:
//   p = 0.5: Cusp 0.25, Cubic 3/4 - 2/8 = 0.5, Rounded 1 - 1/4 = 0.75, Linear 0.5;
//   WaterColor w = 10: p w = 5 is not within a pixel of the edge, so (1 - 0.5)^2 = 0.25; Trapezoid 1;
//   p = 0.05, w = 10: within a pixel (1/w = 0.1 > 0.05), both give p w = 0.5;
//   centre line p = 1: 1 everywhere but WaterColor, whose hollow centre is (1 - 1)^2 = 0 once w > 1,
//   and p w = 0.8 for a ribbon of half-width 0.8.
TEST(MappedProfile, TheProfileTableWeighsTheDistanceFromTheEdge) {
  struct Case {
    SInt32 profile;
    float p, w, weight;
  } cases[] = {
      {kProfileCusp, 0.5f, 10, 0.25f},       {kProfileCubic, 0.5f, 10, 0.5f},      {kProfileRounded, 0.5f, 10, 0.75f},
      {kProfileLinear, 0.5f, 10, 0.5f},      {kProfilePencil, 0.5f, 10, 0.5f},     {kProfileWaterColor, 0.5f, 10, 0.25f},
      {kProfileTrapezoid, 0.5f, 10, 1.0f},   {kProfileWaterColor, 0.05f, 10, 0.5f}, {kProfileTrapezoid, 0.05f, 10, 0.5f},
      {kProfileCusp, 1, 10, 1},              {kProfileCubic, 1, 10, 1},            {kProfileRounded, 1, 10, 1},
      {kProfileLinear, 1, 10, 1},            {kProfileTrapezoid, 1, 10, 1},        {kProfileWaterColor, 1, 10, 0},
      {kProfileWaterColor, 1, 0.8f, 0.8f},   {kProfileCubic, 0, 10, 0},            {kProfileWaterColor, 0, 10, 0},
  };
  for (const Case& k : cases)
    EXPECT_FLOAT_EQ(mapped_profile_weight(k.profile, k.p, k.w), k.weight) << k.profile << " p " << k.p << " w " << k.w;
}

// The depth span method: with A = 0x4000 and a full mask byte m = 255 (m x 257 = 65535):
//   mode 1: (65535 x 16384) >> 15 = 32767;
//   mode 2, source top byte 128: e = (65535 x 128 + 128) >> 8 = 32768, delta (16384 x 32768) >> 15 = 16384;
//   mode 3, top byte 128 -> s = 127: e = (65535 x 127 + 128) >> 8 = 32512, delta 16256;
//   other modes and m = 0 change nothing; results are kept to 0..65535, the upper 16 bits stay.
TEST(MappedDepth, TheDepthSpanMethodRaisesOrLowersTheHeightByMode) {
  struct Case {
    UInt16 mode;
    UInt8 m;
    bool subtract;
    UInt32 height;
    UInt32 expected;
  } cases[] = {
      {1, 255, false, 0x8000, 0x8000 + 32767}, {2, 255, false, 0x8000, 0x8000 + 16384},
      {3, 255, false, 0x8000, 0x8000 + 16256}, {1, 255, true, 0x8000, 0x8000 - 32767},
      {1, 255, true, 100, 0},                  {1, 255, false, 0xF000, 0xFFFF},
      {4, 255, false, 0x8000, 0x8000},         {1, 0, false, 0x8000, 0x8000},
  };
  BrushStateRec state{};
  state.depth_amount_8 = 0x4000;
  for (const Case& k : cases) {
    state.z_drawing_mask = k.subtract ? kZMaskSubtract : 0;
    UInt8 dab = k.m;
    UInt32 source = 0x80123456;
    UInt32 word = 0xABCD0000 | k.height;
    VectorBrushMessage msg{};
    msg.mode = k.mode;
    msg.count = 1;
    msg.dab = &dab;
    msg.src = &source;
    msg.depth = &word;
    CMappedStroke::local_vp_pen(&msg, &state);
    EXPECT_EQ(word, 0xABCD0000 | k.expected) << "mode " << k.mode << " m " << int(k.m) << " subtract " << k.subtract;
  }
}

}  // namespace
