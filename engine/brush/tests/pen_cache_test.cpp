// The pen cache: pen sizes and origins, phase counts, the step arithmetic, the memory checks and the
// failures that leave the cache as it was.
#include "engine/brush/definition/brush_attributes.h"
#include "engine/brush/tests/pen_test_support.h"

#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/pens/bristle_dab.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/toolbox/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using pen_test::PenCacheTest;
using pen_test::RoundBrush;
using PenStepsTest = pen_test::CurrentBrushTest;

namespace {

struct PenSizeCase {
  float radius;
  SInt16 phases;  // 8 below 2 px, 4 below 10, 2 below 30, else 1
  SInt16 side;    // 2 * whole pixels + 4
  SInt16 origin;  // side / 2
};

TEST_F(PenCacheTest, CircularPenSizeOriginAndPhasesFollowTheRadius) {
  const PenSizeCase cases[] = {
      {0.5f, 8, 4, 2}, {1.5f, 8, 6, 3}, {5.0f, 4, 14, 7}, {10.0f, 2, 24, 12}, {29.5f, 2, 62, 31}, {100.0f, 1, 204, 102},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.radius);
    ASSERT_EQ(Build(RoundBrush(c.radius)), 0);
    ASSERT_EQ(nvector, 1);
    EXPECT_EQ(pen_entries()[0]->nphases, c.phases);
    EXPECT_EQ(pen_entries()[0]->radius, to_fixed(c.radius));
    for (int p = 0; p < c.phases * c.phases; ++p) {
      pen_header* pen = Pen(0, p);
      ASSERT_NE(pen, nullptr);
      EXPECT_EQ(pen->nrows, c.side);
      EXPECT_EQ(pen->ncols, c.side);
      EXPECT_EQ(pen->row_org, c.origin);
      EXPECT_EQ(pen->col_org, c.origin);
    }
    EXPECT_EQ(clone_buf_height, c.side);
    EXPECT_EQ(clone_buf_width, c.side);
    EXPECT_EQ(wellbuf_rect.top, -c.origin);
    EXPECT_EQ(wellbuf_rect.right, c.side - c.origin);
  }
}

TEST_F(PenCacheTest, LinearPenOfRadiusTenFallsFromFullAtItsCentreToNothingAtItsRim) {
  ASSERT_EQ(Build(RoundBrush(10.0f)), 0);
  pen_header* pen = Pen(0, 0);  // no sub-pixel offset: pixel (12, 12) is the centre
  const UInt8* dab = pen_dab(pen);
  auto at = [&](int row, int col) { return dab[row * pen->ncols + col]; };
  EXPECT_EQ(at(12, 12), 255);
  // Five pixels out is half the radius: (1 - 0.5) * 255 = 127.5, rounded half away from zero.
  EXPECT_EQ(at(12, 7), 128);
  EXPECT_EQ(at(7, 12), 128);
  EXPECT_EQ(at(17, 12), 128);
  // Ten pixels out is the rim, outside the disc.
  EXPECT_EQ(at(12, 2), 0);
  EXPECT_EQ(at(0, 0), 0);
  // The pen with a half-pixel horizontal offset (phase 1) has its centre between columns 12 and 13.
  const UInt8* half = pen_dab(Pen(0, 1));
  EXPECT_EQ(half[12 * 24 + 12], half[12 * 24 + 13]);
  EXPECT_LT(half[12 * 24 + 12], 255);
}

TEST_F(PenCacheTest, SinglePixelPensAreOneFullByteAtTheOrigin) {
  BrushDefinition d = RoundBrush(10.0f);
  d.dab_type = kDabSinglePixel;
  ASSERT_EQ(Build(d), 0);
  ASSERT_EQ(pen_entries()[0]->nphases, 2);
  for (int p = 0; p < 4; ++p) {
    pen_header* pen = Pen(0, p);
    EXPECT_EQ(pen->nrows, 1);
    EXPECT_EQ(pen->ncols, 1);
    EXPECT_EQ(pen->row_org, 0);
    EXPECT_EQ(pen->col_org, 0);
    EXPECT_EQ(pen_dab(pen)[0], 255);
  }
}

TEST_F(PenCacheTest, ProfilesWithoutAFalloffGiveEmptyPens) {
  for (SInt32 profile : {0, 8, 9, 10, 11, 12, 13}) {
    SCOPED_TRACE(profile);
    BrushDefinition d = RoundBrush(6.0f);
    d.profile = profile;
    ASSERT_EQ(Build(d), 0);
    pen_header* pen = Pen(0, 0);
    const std::vector<UInt8> zero(pen->nrows * pen->ncols, 0);
    EXPECT_EQ(std::memcmp(pen_dab(const_cast<pen_header*>(pen)), zero.data(), zero.size()), 0);
  }
}

// ---- step arithmetic ----

TEST_F(PenStepsTest, OneRadiusStepAtMinRadiusFractionOne) {
  BrushDefinition d = RoundBrush(12.0f);
  const PenSteps s = compute_pen_steps(d);
  EXPECT_EQ(s.rad_count, 1);
  EXPECT_EQ(s.radius_ratio, 65536);
  EXPECT_EQ(pen_step_radius(s, 0), 12 * 65536);
}

TEST_F(PenStepsTest, RadiusStepsGrowGeometricallyFromTheMinimumRadius) {
  // L = -fix(ln 0.5) = 45425, G = fix(ln 1.2) = 11949; L / G * 65536 = 249135 -> N = 4 -> 5 steps;
  // ratio = FixExp(trunc(45425 / 4)) = FixExp(11356), e^0.17328 = 1.1892 (77935).
  BrushDefinition d = RoundBrush(10.0f);
  d.min_radius_fraction = 0.5f;
  d.radius_log = 1.2f;
  const PenSteps s = compute_pen_steps(d);
  EXPECT_FALSE(s.start_at_one);
  EXPECT_EQ(s.rad_count, 5);
  EXPECT_NEAR(s.radius_ratio, 77935, 2);
  EXPECT_EQ(pen_step_radius(s, 0), 5 * 65536);
  EXPECT_NEAR(pen_step_radius(s, 4), 10 * 65536, 65536 / 100);
}

TEST_F(PenStepsTest, RadiiStartAtOnePixelWhenTheSmallestRadiusIsBelowOne) {
  // 10 * 0.05 = 0.5 < 1: L = fix(ln 10) = 150903, G = fix(ln 2) = 45426; 3.32195 * 65536 -> N = 3 -> 4 steps.
  BrushDefinition d = RoundBrush(10.0f);
  d.min_radius_fraction = 0.05f;
  const PenSteps s = compute_pen_steps(d);
  EXPECT_TRUE(s.start_at_one);
  EXPECT_EQ(s.rad_count, 4);
  EXPECT_EQ(pen_step_radius(s, 0), 65536);
  EXPECT_NEAR(pen_step_radius(s, 3), 10 * 65536, 65536 / 100);
}

TEST_F(PenStepsTest, AngleStepsNoFinerThanTwoDegrees) {
  BrushDefinition d = RoundBrush(10.0f);
  d.base_angle = 0.5f;
  PenSteps s = compute_pen_steps(d);
  EXPECT_EQ(s.ang_count, 1);
  // m = max(fix(0.01), 2288) = 2288, D = fix(0.35) = 22938; 22938 / 2288 = 10.025 -> N = 10 -> 11 steps,
  // step = trunc(22938 / 10) = 2293.
  d.delta_angle = 0.35f;
  d.min_angle = 0.01f;
  s = compute_pen_steps(d);
  EXPECT_EQ(s.ang_count, 11);
  EXPECT_EQ(s.angle_step, 2293);
  Fixed angle;
  SInt32 fwd[4], bwd[4];
  bdef = d;
  do_angular_step(3, s.thinness, s.angle_step, s.squeeze_flag, 65536, 65536, &angle, fwd, bwd);
  EXPECT_EQ(angle, to_fixed(0.5f) + 3 * 2293);
  // The other way: D = fix(-0.35) = -22937; N(trunc(-22937 / 2288 * 65536)) = -10 -> 10 intervals, step -2293.
  d.delta_angle = -0.35f;
  s = compute_pen_steps(d);
  EXPECT_EQ(s.ang_count, 11);
  EXPECT_EQ(s.angle_step, -2293);
}

TEST_F(PenStepsTest, SqueezeStepsAndTheSqueezeFlag) {
  BrushDefinition d = RoundBrush(10.0f);
  PenSteps s = compute_pen_steps(d);
  EXPECT_EQ(s.squeeze_count, 1);
  EXPECT_FALSE(s.squeeze_flag);
  d.min_x_squeeze = d.max_x_squeeze = 0.5f;  // equal, below 1.0: one step, flag set
  s = compute_pen_steps(d);
  EXPECT_EQ(s.squeeze_count, 1);
  EXPECT_TRUE(s.squeeze_flag);
  // x from 1.0 to 0.25 by squeeze-log 2: A = -fix(ln 0.25) = 90851, B = 0, G = 45426; N(131070) = 2, N(0) = 0
  // -> 2 intervals, 3 steps; x step = fix(-0.75 / 2) = -24575 (truncated toward zero).
  d.max_x_squeeze = 1.0f;
  d.min_x_squeeze = 0.25f;
  s = compute_pen_steps(d);
  EXPECT_EQ(s.squeeze_count, 3);
  EXPECT_EQ(s.x_step, -24575);
  EXPECT_EQ(s.y_step, 0);
}

TEST_F(PenStepsTest, SqueezesNeverMakeARadiusBelowOnePixel) {
  // Radius 2 px squeezed by 0.25 would be half a pixel: the squeeze becomes trunc(65536 / 2) + 1 = 32769.
  Fixed xs = 16384, ys = 65536;
  fix_squeeze_for_small_radius(&xs, &ys, 2 * 65536);
  EXPECT_EQ(xs, 32769);
  EXPECT_EQ(ys, 65536);
}

TEST_F(PenStepsTest, LogarithmsAtOrBelowOneGiveOneStep) {
  for (float log : {1.0f, 0.5f, 0.0f, -2.0f}) {
    SCOPED_TRACE(log);
    BrushDefinition d = RoundBrush(10.0f);
    d.min_radius_fraction = 0.5f;
    d.radius_log = log;
    d.min_x_squeeze = 0.5f;
    d.squeeze_log = log;
    const PenSteps s = compute_pen_steps(d);
    EXPECT_EQ(s.rad_count, 1);
    EXPECT_EQ(s.squeeze_count, 1);
  }
}

TEST_F(PenStepsTest, NRoundsHalvesUpward) {
  struct {
    SInt32 c;
    SInt16 n;
  } const cases[] = {{0, 0}, {32767, 0}, {32768, 1}, {98304, 2}, {-32768, 0}, {-32769, -1}, {-98305, -2}};
  for (auto const& c : cases) EXPECT_EQ(N(c.c), c.n) << c.c;
}

// ---- budget and failures ----

TEST_F(PenCacheTest, BuildsOfEveryDabTypeStayInsideTheBudgetAtPaintingRadii) {
  const UInt64 budget = pool->GetTotalMemForApp() * 8 / 10;
  ASSERT_EQ(budget, 48851584u);  // 80 % of the default pool's 61,064,480 bytes
  std::vector<UInt8> picture_bytes(48 * 48, 200);
  char* picture_block = reinterpret_cast<char*>(picture_bytes.data());
  penpic_nrows = penpic_ncols = 48;
  random_going = true;
  ASSERT_TRUE(install_speckle_fpu());
  for (SInt32 type = kDabCircular; type <= kDabEraser; ++type)
    for (float radius : {5.0f, 16.0f, 54.0f, 60.0f}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " radius " << radius);
      BrushDefinition d = RoundBrush(radius);
      d.dab_type = type;
      d.min_radius_fraction = 0.2f;
      d.radius_log = 1.2f;
      d.delta_angle = type == kDabStaticBristle ? 0.0f : 3.14159f;  // bristle dabs do not turn
      d.min_angle = 0.2f;
      bdef = d;
      SInt32 r, a, s;
      EXPECT_LE(compute_brush_size(&r, &a, &s), budget);
      EXPECT_EQ(Build(d, type == kDabCaptured ? &picture_block : nullptr), 0);
      EXPECT_NE(pen_vector, nullptr);
    }
}

// The coverage bytes of the first phase pen of the first cache entry.
std::vector<UInt8> FirstPenBytes() {
  pen_header* pen = pen_of(pen_entries()[0]->pens[0]);
  return std::vector<UInt8>(pen_dab(pen), pen_dab(pen) + pen->nrows * pen->ncols);
}

// A thinness below the narrowest shape builds the pens of the narrowest shape, and one above 1 those of a
// round dab: the pen is sized by the radius and cannot hold a longer ellipse.
TEST_F(PenCacheTest, ThinnessIsHeldToTheShapesAPenHolds) {
  auto pens = [&](float thinness) {
    BrushDefinition d = RoundBrush(9.0f);
    d.thinness = thinness;
    d.base_angle = 0.7f;
    EXPECT_EQ(Build(d), 0) << thinness;
    return FirstPenBytes();
  };
  EXPECT_EQ(pens(1e-5f), pens(static_cast<float>(kThinnestBrushShape)));
  EXPECT_EQ(pens(3.0f), pens(1.0f));
  EXPECT_NE(pens(0.5f), pens(1.0f));
}

// A static bristle dab whose bristles would lie closer than the reader allows is built with them as close as
// it allows: the same pens, in the time those take, however small "speckle-scale" is.
TEST_F(PenCacheTest, BristlesNoCloserThanTheClosestTheReaderAllows) {
  random_going = true;
  ASSERT_TRUE(install_speckle_fpu());
  auto pens = [&](float speckle_scale) {
    BrushDefinition d = RoundBrush(20.0f);
    d.dab_type = kDabStaticBristle;
    d.speckle_scale = speckle_scale;
    d.factor = 0.5f;
    EXPECT_EQ(Build(d), 0) << speckle_scale;
    return FirstPenBytes();
  };
  EXPECT_EQ(pens(1e-4f), pens(static_cast<float>(kClosestBristles)));
  EXPECT_NE(pens(1.0f), pens(static_cast<float>(kClosestBristles)));
}

// 31 intervals on each axis: delta-angle 31 * 2288 / 65536, radius-log and squeeze-log e^(45425 / 31 / 65536),
// so 32 x 32 x 32 = 32768 pens.
BrushDefinition ThirtyTwoStepsEach() {
  BrushDefinition d = RoundBrush(4.0f);
  d.dab_type = kDabSinglePixel;
  d.delta_angle = 31 * 2288 / 65536.0f;
  d.min_radius_fraction = 0.5f;
  d.radius_log = d.squeeze_log = 1.02261f;
  d.min_x_squeeze = 0.5f;
  return d;
}

TEST_F(PenStepsTest, ThirtyTwoStepsOnEachAxis) {
  bdef = ThirtyTwoStepsEach();
  SInt32 r, a, s;
  compute_brush_size(&r, &a, &s);
  EXPECT_EQ(a, 32);
  EXPECT_EQ(r, 32);
  EXPECT_EQ(s, 32);
}

TEST_F(PenCacheTest, RefusalsBeforeAnyPenIsMadeKeepTheOldCache) {
  struct Case {
    char const* what;
    BrushDefinition def;
    SInt16 result;
  };
  BrushDefinition huge = RoundBrush(1000.0f);  // one 2004 x 2004 pen, and 200 angle steps of it
  huge.delta_angle = 6.28f;
  huge.min_angle = 0.0f;
  BrushDefinition above_one = RoundBrush(8.0f);
  above_one.min_radius_fraction = 1.5f;
  BrushDefinition captured = RoundBrush(8.0f);
  captured.dab_type = kDabCaptured;
  const Case cases[] = {
      {"larger than the budget", huge, 11},
      {"32768 pens, however small", ThirtyTwoStepsEach(), 11},
      {"min-radius-fraction above 1.0", above_one, 11},
      {"captured dab without a picture", captured, 292},
  };
  ASSERT_EQ(Build(RoundBrush(8.0f)), 0);
  Handle before = pen_vector;
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Build(c.def), c.result);
    EXPECT_EQ(pen_vector, before);
    EXPECT_EQ(nvector, 1);
    EXPECT_EQ(built_bdef.radius, 8.0f);
    EXPECT_EQ(built_bdef.min_radius_fraction, 1.0f);
  }
}

TEST_F(PenCacheTest, ComputedBrushOnlyRecordsItsDefinition) {
  ASSERT_EQ(Build(RoundBrush(8.0f)), 0);
  Handle before = pen_vector;
  BrushDefinition d = RoundBrush(30.0f);
  d.dab_type = kDabCamelHair;
  EXPECT_EQ(Build(d), 0);
  EXPECT_EQ(pen_vector, before);
  EXPECT_EQ(built_bdef.radius, 30.0f);
}

TEST_F(PenCacheTest, APenThatCannotBeMadeFailsTheBuildAndMarksTheDefinitionChanged) {
  BrushDefinition d = RoundBrush(8.0f);
  d.thinness = 0.0f;
  EXPECT_EQ(Build(d), 11);
  EXPECT_EQ(pen_vector, nullptr);
  EXPECT_EQ(built_bdef.radius, 0.0f);
  EXPECT_EQ(built_bdef.min_radius_fraction, 0.0f);
}

TEST_F(PenCacheTest, AStopOfThePaintingAbandonsTheBuildWithoutAnAlert) {
  static int alerts = 0;
  alerts = 0;
  const StopAlertHook saved = get_stop_alert_hook();
  set_stop_alert_hook([](SInt16, SInt16) { ++alerts; });
  ASSERT_EQ(Build(RoundBrush(8.0f)), 0);
  BrushDefinition stepped = RoundBrush(40.0f);  // several radius steps
  stepped.min_radius_fraction = 0.2f;
  stepped.radius_log = 1.2f;

  dozov_StopPlayback = 1;
  EXPECT_EQ(Build(stepped), kBuildBrushStopped);
  dozov_StopPlayback = 0;
  EXPECT_EQ(pen_vector, nullptr) << "the old cache is gone and no new one is left";
  EXPECT_EQ(built_bdef.radius, 0.0f) << "the next build is not skipped as already done";
  EXPECT_EQ(alerts, 0);

  // Without the stop the same definition builds.
  EXPECT_EQ(Build(stepped), 0);
  EXPECT_NE(pen_vector, nullptr);
  EXPECT_GT(nvector, 1);
  set_stop_alert_hook(saved);
}

TEST_F(PenCacheTest, AfterTheCacheIsDisposedTheSameDefinitionIsBuiltAgain) {
  // The engine's clean-up disposes of the cache and keeps the current definition: the next painting with
  // the same brush must build its pens again rather than draw with none.
  ASSERT_EQ(Build(RoundBrush(8.0f)), 0);
  ASSERT_FALSE(pdef_modified());
  dispose_brush();
  EXPECT_EQ(pen_vector, nullptr);
  EXPECT_TRUE(pdef_modified()) << "the cache is gone: the definition must not count as built";
  ASSERT_EQ(build_brush(nullptr, nullptr), 0);
  EXPECT_NE(pen_vector, nullptr);
  EXPECT_FALSE(pdef_modified());
}

TEST_F(PenCacheTest, EntriesAreOrderedSqueezeThenAngleThenRadius) {
  BrushDefinition d = RoundBrush(10.0f);
  d.min_radius_fraction = 0.5f;
  d.radius_log = 1.2f;        // 5 radius steps
  d.delta_angle = 0.35f;      // 11 angle steps
  d.min_angle = 0.01f;
  d.min_x_squeeze = 0.25f;    // 3 squeeze steps
  ASSERT_EQ(Build(d), 0);
  EXPECT_EQ(n_rad_steps, 5);
  EXPECT_EQ(n_ang_steps, 11);
  EXPECT_EQ(n_squeeze_steps, 3);
  EXPECT_EQ(nvector, 165);
  // Radius grows along the innermost index; the last squeeze step is the narrowest (x 0.25 of 10 px).
  EXPECT_LT(pen_entries()[0]->radius, pen_entries()[4]->radius);
  EXPECT_EQ(pen_entries()[4]->radius, pen_entries()[5 * 10 + 4]->radius);
  EXPECT_LT(pen_entries()[(2 * 11) * 5 + 4]->radius, pen_entries()[4]->radius);
}

}  // namespace

namespace {

TEST_F(PenCacheTest, DegenerateShapeFieldsBuildOrRefuseCleanly) {
  // Zero or non-numeric fields never reach an undefined conversion or a runaway loop: the build either
  // makes pens or answers 11.
  struct Case {
    char const* what;
    void (*edit)(BrushDefinition&);
    SInt16 result;
  } const cases[] = {
      {"radius 0", [](BrushDefinition& d) { d.radius = 0; d.min_radius_fraction = 0.5f; }, 11},
      {"thinness 0 with an angle", [](BrushDefinition& d) { d.thinness = 0; d.base_angle = 1; }, 11},
      {"zero squeeze", [](BrushDefinition& d) { d.min_x_squeeze = 0; }, 0},
      {"negative squeeze", [](BrushDefinition& d) { d.max_y_squeeze = -1; }, 0},
      {"radius-log NaN", [](BrushDefinition& d) { d.min_radius_fraction = 0.5f; d.radius_log = NAN; }, 0},
      {"min-radius-fraction NaN", [](BrushDefinition& d) { d.min_radius_fraction = NAN; }, 11},
      {"tiny delta-angle", [](BrushDefinition& d) { d.delta_angle = 1e-6f; }, 0},
      {"negative delta-angle", [](BrushDefinition& d) { d.delta_angle = -0.5f; }, 0},
      // Values the reader refuses, set by other means: held to what the pens can hold.
      {"thinness 0.0001 with an angle", [](BrushDefinition& d) { d.thinness = 0.0001f; d.base_angle = 0.5f; }, 0},
      {"thinness 0.0001 upright", [](BrushDefinition& d) { d.thinness = 0.0001f; }, 0},
      {"thinness 40", [](BrushDefinition& d) { d.thinness = 40.0f; d.base_angle = 0.5f; }, 0},
      {"a squeeze of 1e-6 on a tiny radius", [](BrushDefinition& d) { d.radius = 0.01f; d.min_x_squeeze = 1e-6f; }, 0},
      {"a radius beyond a pen's side", [](BrushDefinition& d) { d.radius = 40000.0f; }, 11},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    BrushDefinition d = RoundBrush(6.0f);
    c.edit(d);
    EXPECT_EQ(Build(d), c.result);
    if (c.result == 0) {
      EXPECT_NE(pen_vector, nullptr);
    }
  }
}

}  // namespace

namespace {

TEST_F(PenCacheTest, PencilFullBandFollowsTheSqueezeStep) {
  // x squeeze from 1.0 to 0.5 by squeeze-log 2: N(trunc(45425 / 45426 * 65536)) = 1 interval, 2 steps.
  // Step 0 (s = 1.0): h = (0.5 - 1.0) / 2 = -0.25, mid = 0.75, s lies in (0.75, 1.0], so the fade starts at
  // map(1.0, 1.0, 0.75, 0, -0.8) = 0: the centre is full (255). Step 1 (s = 0.5) is outside that interval:
  // the fade starts at -0.8 and the centre is (1 - sqrt(0.8 / 1.8)) * 255 = 85.
  BrushDefinition d = RoundBrush(10.0f);
  d.profile = kProfilePencil;
  d.min_x_squeeze = 0.5f;
  ASSERT_EQ(Build(d), 0);
  ASSERT_EQ(n_squeeze_steps, 2);
  for (int entry : {0, 1}) {
    ASSERT_EQ(pen_entries()[entry]->nphases, 1);
    ASSERT_EQ(Pen(entry, 0)->ncols, 24);
  }
  EXPECT_EQ(pen_dab(Pen(0, 0))[12 * 24 + 12], 255);
  EXPECT_EQ(pen_dab(Pen(1, 0))[12 * 24 + 12], 85);
}

}  // namespace
