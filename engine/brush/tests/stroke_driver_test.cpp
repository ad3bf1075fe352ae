/*
 * Plays short pen paths through the stroke driver and checks where the dabs land and what each one
 * carries. A test first calls Use, which builds the pens and swaps the colour store for one that
 * appends to the shared Dabs() list. It then feeds points through Stroke, or calls first point,
 * next point and draw end itself. The list is static and keeps growing from stroke to stroke, so a
 * test that counts the dabs of several strokes has to clear it between them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/brush/stroke/colour_modifiers.h"
#include "engine/brush/stroke/store_levels.h"
#include "engine/brush/tests/stroke_test_support.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/tick_count.h"

using namespace stroke_test;

namespace {

std::vector<double> Xs() {
  std::vector<double> xs;
  for (const Dab& d : Dabs()) xs.push_back(d.x);
  return xs;
}

// The 1e-9 slack keeps the end point when repeated addition leaves x a hair above it: Steps(10,
// 30, 2) gives 11 values, both ends included. The step must be above zero or the loop does not
// end.
std::vector<double> Steps(double from, double to, double step) {
  std::vector<double> xs;
  for (double x = from; x <= to + 1e-9; x += step) xs.push_back(x);
  return xs;
}

}  // namespace

TEST_F(StrokeTest, DabsAreSpacedAlongThePathAsTheTableSays) {
  struct Case {
    std::string name;
    std::function<void(BrushDefinition&)> brush;
    float radius;
    std::vector<double> xs;  // input points along y = 10
    std::vector<double> dabs;
  };
  const std::vector<Case> cases = {
      // advance 0.5 x radius 4 x |backwards (1, 0)| = 2 pixels; the segment 20 -> 25 leaves 1 pixel over,
      // so the next dab lies 1 pixel into the segment 25 -> 30.
      {"advance times radius", [](BrushDefinition&) {}, 4.0f, {10, 20, 25, 30}, Steps(10, 30, 2)},
      // 0.5 x 0.5 = 0.25 pixel is below "min-advance" 1.
      {"min-advance floor", [](BrushDefinition&) {}, 0.5f, {10, 15}, Steps(10, 15, 1)},
      // A spacing of 0 is floored at 1/16 pixel: 16 dabs to the pixel, and the stroke ends.
      {"spacing 0", [](BrushDefinition& d) { d.advance = 0.0f; d.min_advance = 0.0f; }, 4.0f, {10, 11},
       Steps(10, 11, 1.0 / 16)},
      // advance 1.5 x 4 = 6 pixels: 10 -> 14 places nothing, 14 -> 20 places the dab at 16 and 22 after.
      {"remainder across a short segment", [](BrushDefinition& d) { d.advance = 1.5f; }, 4.0f, {10, 14, 20, 23},
       {10, 16, 22}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    BrushDefinition d = StrokeBrush(t.radius);
    t.brush(d);
    Use(d);
    Dabs().clear();
    std::vector<BrushSavePnt> points;
    for (double x : t.xs) points.push_back(At(x, 10));
    Stroke(points);
    const std::vector<double> xs = Xs();
    // The loop below indexes both lists with the same i, so a wrong count has to stop the test
    // here.
    ASSERT_EQ(xs.size(), t.dabs.size());
    // Positions come from 16.16 numbers; the tolerance is eight of their smallest units, about
    // 0.00012 pixel.
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], t.dabs[i], 1.0 / 65536 * 8) << i;
    for (const Dab& dab : Dabs()) EXPECT_EQ(dab.y, 10.0);
    dispose_brush();
  }
}

TEST_F(StrokeTest, ADiagonalStrokeStepsItsSpacingAlongTheDirection) {
  // (0, 0) -> (30, 40) is 50 pixels long; dabs 2 pixels apart go 1.2 across and 1.6 down each.
  Use(StrokeBrush(4.0f));
  Stroke({At(100, 100), At(130, 140)});
  // 50 / 2 = 25 steps, plus the dab at the first point.
  ASSERT_EQ(Dabs().size(), 26u);
  for (size_t i = 0; i < Dabs().size(); ++i) {
    EXPECT_NEAR(Dabs()[i].x, 100 + 1.2 * i, 0.01) << i;
    EXPECT_NEAR(Dabs()[i].y, 100 + 1.6 * i, 0.01) << i;
  }
}

TEST_F(StrokeTest, BearingInterpolatesForwardThroughTheFullTurn) {
  Use(StrokeBrush(4.0f));
  BrushSavePnt from = At(10, 10), to = At(20, 10);
  from.bearing = 62259;  // 0.95 turn
  to.bearing = 3277;     // 0.05 turn
  Stroke({from, to});
  // Seen from 0.95 the end lies 0.1 turn ahead: lastpoint starts at 0.95 - 1 = -3277 and rises by
  // 6554 / 10 = 655 (truncated) per pixel, 1310 per dab of 2 pixels.
  ASSERT_EQ(Dabs().size(), 6u);
  const Fixed expected[] = {-3277, -1967, -657, 653, 1963, 3273};
  // Starts at 1 because the first dab is laid by the first point alone, before the end bearing is
  // known, so the start value shifted by a turn does not apply to it.
  for (size_t i = 1; i < Dabs().size(); ++i) EXPECT_EQ(Dabs()[i].bearing, expected[i]) << i;
  // Truncation leaves the last dab 4 short, at 3273, yet the path point must finish on the bearing
  // it was given.
  EXPECT_EQ(lastpoint.bearing, 3277);
}

TEST_F(StrokeTest, ARestingPenPutsDownNothingAndLetsTheScreenCatchUpAfterFiveSeconds) {
  // Both variables are static so that the lambdas below can use them without a capture.
  static int batch_draws = 0;
  static double now = 1000.0;
  const TickClock previous = SetTickClock([] { return now; });
  Use(StrokeBrush(4.0f));
  glbFunc.finish_batch_draw = [] { ++batch_draws; };
  StrokeParams params = Params();
  StructuredCloneParams clone{};
  BrushSavePnt p = At(50, 50);
  BrushEngine_brush_first_point(&p, params, clone, false);
  ASSERT_EQ(Dabs().size(), 1u);
  // Puts the last screen update on the fake clock's time line; the count restarts too, so a draw
  // made during the first point does not count.
  draw_extents_timestamp = 1000;
  batch_draws = 0;
  for (double t : {1000.0, 1005.0, 1006.0}) {
    now = t;
    BrushSavePnt same = At(50, 50);
    BrushEngine_brush_next_point(&same, params, clone, false);
  }
  EXPECT_EQ(Dabs().size(), 1u);
  EXPECT_EQ(batch_draws, 1);  // only at 1006 > 1000 + 5
  BrushEngine_brush_draw_end();
  // The clock outlives the test, and later tests would go on reading the fake time.
  SetTickClock(previous);
}

TEST_F(StrokeTest, AnAngleAnimatedBrushWaitsForTheDirection) {
  BrushDefinition d = StrokeBrush(8.0f);
  d.thinness = 0.5f;
  d.delta_angle = 3.1415927f;
  d.min_angle = 0.2f;
  d.angle_animator = kAnimatorAngle;
  Use(d);
  // Guards the premise: the brush must really have been built with more than one angle.
  ASSERT_GT(n_ang_steps, 1);
  Stroke({At(50, 50), At(70, 50)});
  ASSERT_FALSE(Dabs().empty());
  EXPECT_GT(Dabs().front().x, 50.0);  // none at the first point
}

TEST_F(StrokeTest, PlaybackShiftsTheDabButNotThePoint) {
  Use(StrokeBrush(4.0f));
  StrokeParams params = Params();
  params.ox = Px(100);
  params.oy = Px(-5);
  params.playback = 1;
  params.replaying = 1;
  StructuredCloneParams clone{};
  BrushSavePnt p = At(10, 20);
  BrushEngine_brush_first_point(&p, params, clone, false);
  ASSERT_EQ(Dabs().size(), 1u);
  EXPECT_EQ(Dabs()[0].x, 110.0);
  EXPECT_EQ(Dabs()[0].y, 15.0);
  EXPECT_EQ(p.x, Px(10));
  EXPECT_EQ(p.y, Px(20));
  BrushEngine_brush_draw_end();
}

TEST_F(StrokeTest, ColourJitterChangesEachDabAndIsUndoneAfterIt) {
  BrushDefinition d = StrokeBrush(4.0f);
  d.color_variability_type = kColorVariabilityRGB;
  d.h_jitter = d.s_jitter = d.v_jitter = 0.5f;
  Use(d);
  ASSERT_EQ(colormodifyproc, &jitter_rgbcolor);
  fore_rgb_color = 0x00808080;
  set_brush_state_cur_color(0x00808080);
  Stroke({At(10, 10), At(30, 10)});
  ASSERT_EQ(Dabs().size(), 11u);
  // Jitter is random and may leave a dab at the base colour by chance, so 2 of the 11 may be
  // unchanged.
  int changed = 0;
  for (const Dab& dab : Dabs()) changed += dab.colour != 0x00808080;
  EXPECT_GE(changed, 9);
  EXPECT_EQ(pBSR->cur_color, 0x00808080u);
  EXPECT_EQ(fore_rgb_color, 0x00808080u);
}

TEST_F(StrokeTest, TheStrokeDirectionIsWrittenForTheHost) {
  Use(StrokeBrush(4.0f));
  Stroke({At(10, 10), At(10, 20)});  // straight down: pi / 2
  // Params() hands the driver the address of stroke_direc, which is how the value gets here.
  EXPECT_EQ(stroke_direc, kFixedHalfPi);
  EXPECT_FLOAT_EQ(stroke_direction, 102944 / 65536.0f);
  Stroke({At(20, 10), At(20, 0)});  // straight up: -pi / 2 + 2 pi
  EXPECT_EQ(stroke_direc, -kFixedHalfPi);
  EXPECT_NEAR(stroke_direction, -102944 / 65536.0f + 6.2831855f, 1e-6);
}
