// Brush state setters and brush globals: the values worked out from the rules.
#include <cmath>

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/tests/brush_engine_fixture.h"
#include "engine/foundation/databinding/static_sources.h"
#include "engine/foundation/toolbox/fixed_math.h"

namespace {

using brush_test::BrushEngineTest;

// Each scaled field is the opacity times its own factor, rounded by adding a half before the
// shift. For 32768 the factor 257 gives 128.5, and the added half lifts it to 129, while 258 gives
// exactly 129 and stays there.
TEST_F(BrushEngineTest, OpacitySetterFillsEveryScaledField) {
  struct Case {
    SInt32 v;
    SInt16 x16447, x516, x258;
    // Unsigned 16 bits cannot hold 65536, so full opacity expects 65535 here while BSR.opacity
    // keeps 65536.
    UInt16 clamped;
    SInt16 x257;
  };
  // (v * k + 32768) >> 16; e.g. 32768 * 16447 + 32768 = 538968064, >> 16 = 8224.
  const Case cases[] = {
      {65536, 16447, 516, 258, 65535, 257},
      {32768, 8224, 258, 129, 32768, 129},
      {0, 0, 0, 0, 0, 0},
      {1, 0, 0, 0, 1, 0},  // 16447 + 32768 = 49215 < 65536
  };
  for (const Case& c : cases) {
    set_brush_state_opacity(c.v);
    EXPECT_EQ(BSR.opacity, c.v);
    EXPECT_EQ(BSR.opacity_x16447, c.x16447) << c.v;
    EXPECT_EQ(BSR.opacity_x516, c.x516) << c.v;
    EXPECT_EQ(BSR.opacity_x258, c.x258) << c.v;
    EXPECT_EQ(BSR.opacity_clamped, c.clamped) << c.v;
    EXPECT_EQ(BSR.opacity_x257, c.x257) << c.v;
  }
}

// The setter reads the brush's minimum and maximum grain at the time of the call, so both must be
// set first. The incoming value is a 16.16 fraction of that range, not the grain itself.
TEST_F(BrushEngineTest, GrainSetterMapsIntoTheBrushGrainRange) {
  bdef.min_grain = 0.25f;
  bdef.max_grain = 0.75f;
  struct Case {
    SInt32 g;
    SInt32 v;
  };
  // v = fix(0.25 + g / 65536 * 0.5): 0 -> 16384, 65536 -> 49152, 32768 -> fix(0.5) = 32768.
  const Case cases[] = {{0, 16384}, {65536, 49152}, {32768, 32768}};
  for (const Case& c : cases) {
    set_brush_state_grain(c.g);
    EXPECT_EQ(BSR.grain, c.v) << c.g;
    // The clamped copy equals the grain here because all three results stay below 65536; the
    // full-range case further down reaches the clamp.
    EXPECT_EQ(BSR.grain_clamped, c.v) << c.g;
  }
  // With the range now 0.25 to 1.0, an input of 65536 gives 0.25 + 1 * 0.75 = 1.0, the one value
  // at which grain and its clamped copy differ.
  bdef.max_grain = 1.0f;
  set_brush_state_grain(65536);  // 1.0 in the grain group: the same fields as opacity 1.0
  EXPECT_EQ(BSR.grain, 65536);
  EXPECT_EQ(BSR.grain_x16447, 16447);
  EXPECT_EQ(BSR.grain_x516, 516);
  EXPECT_EQ(BSR.grain_x258, 258);
  EXPECT_EQ(BSR.grain_clamped, 65535);
  EXPECT_EQ(BSR.grain_x257, 257);
  // Colours are stored as given, with no scaling or reordering of the bytes.
  set_brush_state_cur_color(0x00123456);
  set_brush_state_bkg_color(0x00ABCDEF);
  EXPECT_EQ(BSR.cur_color, 0x00123456u);
  EXPECT_EQ(BSR.bkg_color, 0x00ABCDEFu);
}

// The value is scaled by 65536, a half is added and the sum is cut toward zero. Whole negative
// numbers therefore land one unit high, which the pen transform below also shows. Converting a NaN
// or an out-of-range double to an integer is undefined in C++, so those inputs need results of
// their own.
TEST(BrushFixed, RoundsTowardZeroAfterAddingAHalfAndSaturates) {
  struct Case {
    double x;
    Fixed expected;
  };
  const Case cases[] = {
      {1.0, 65536},
      {0.5, 32768},
      {-1.0, -65535},  // -65536 + 0.5 truncated toward zero
      {1e10, INT32_MAX},
      {-1e10, INT32_MIN},
      {std::nan(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(brush_fixed(c.x), c.expected) << c.x;
}

// The smaller radius is the radius times the fraction, so 16 and 0.25 give 16 and 4. The mean is
// the midpoint of the two logarithms and the variance is half their distance. A fraction of 0 has
// no finite logarithm; the expected values match a smaller radius of 1, whose logarithm is 0.
TEST_F(BrushEngineTest, RadiusLogarithmsSpanTheRadiusRange) {
  struct Case {
    float radius, fraction;
    Fixed mean, variance;
  };
  const Case cases[] = {
      // 0.5 * (ln 16 + ln 4) = 2.07944 -> 136278; -0.5 * ln 0.25 = 0.693147 -> 45426.
      {16.0f, 0.25f, 136278, 45426},
      // fraction 0: both are fix(0.5 * ln 16) = fix(1.386294) = 90852.
      {16.0f, 0.0f, 90852, 90852},
      // fraction 1: mean = ln 16 = 2.772589 -> 181704, variance 0.
      {16.0f, 1.0f, 181704, 0},
  };
  for (const Case& c : cases) {
    bdef.radius = c.radius;
    bdef.min_radius_fraction = c.fraction;
    update_brush_globals();
    EXPECT_EQ(mean_radius_log, c.mean) << c.fraction;
    EXPECT_EQ(radius_variance, c.variance) << c.fraction;
  }
}

// Forwards divides its second row by the thinness and backwards multiplies by it, so the two undo
// each other: at angle 0 and thinness 0.5 the last elements are 2.0 and 0.5. In the quarter turn,
// -1 appears as -65535 because of the rounding in brush_fixed.
TEST_F(BrushEngineTest, PenTransformRotatesAndStretchesByThinness) {
  struct Case {
    float angle, thinness;
    Fixed forwards[4], backwards[4];
  };
  const Case cases[] = {
      {0.0f, 0.5f, {65536, 0, 0, 131072}, {65536, 0, 0, 32768}},
      // A quarter turn: c = cos(1.5707964f) = -4.37e-8 rounds to 0 in 16.16, s = 1.
      {1.5707964f, 1.0f, {0, -65535, 65536, 0}, {0, 65536, -65535, 0}},
  };
  for (const Case& c : cases) {
    bdef.base_angle = c.angle;
    bdef.thinness = c.thinness;
    update_brush_globals();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(pdef_forwards[i], c.forwards[i]) << "forwards " << i << " angle " << c.angle;
      EXPECT_EQ(pdef_backwards[i], c.backwards[i]) << "backwards " << i << " angle " << c.angle;
    }
  }
  bdef.thinness = 0.0f;  // divisions give infinities or NaN: saturated or 0, never undefined
  bdef.base_angle = 0.0f;
  update_brush_globals();
  // The last element is cos 0 / 0 = 1 / 0, an infinity that saturates. The one before it is sin 0
  // / 0 = 0 / 0, a NaN that becomes 0.
  EXPECT_EQ(pdef_forwards[3], INT32_MAX);
  EXPECT_EQ(pdef_forwards[2], 0);
}

// Float fields are rounded into 16.16 and integer fields are multiplied by 65536. The
// intermediates count feeds two globals, one scaled and one left as the plain 5.
TEST_F(BrushEngineTest, PlainConversionsAndShortFields) {
  bdef.opacity = 0.5f;
  bdef.grain = 1.0f;
  bdef.min_y_squeeze = 0.25f;  // named in reverse: goes to global_vmax_squeeze
  bdef.max_x_squeeze = 0.75f;  // goes to global_hmin_squeeze
  bdef.oil_load = 0.35f;
  bdef.njitter = 3;
  bdef.ncubicintermediates = 5;
  bdef.clone_jitter_amount = -2;
  update_brush_globals();
  EXPECT_EQ(global_opacity, 32768);
  EXPECT_EQ(global_grain, 65536);
  EXPECT_EQ(global_vmax_squeeze, 16384);
  EXPECT_EQ(global_hmin_squeeze, 49152);
  EXPECT_EQ(global_oil_load, 22938);  // 0.35f * 65536 = 22937.6 -> 22938
  EXPECT_EQ(global_njitter, 3 * 65536);
  EXPECT_EQ(global_ncubicintermediates, 5 * 65536);
  EXPECT_EQ(g_brush_inbetweens, 5);
  // Exactly -131072: integer fields skip the added half, since brush_fixed(-2.0) would give
  // -131071.
  EXPECT_EQ(global_cja, -2 * 65536);
}

// The update changes the brush definition as well as the globals: a tapering value above 1 is
// stored back as 0 and then handled as 0. With 0 a distance of 20 gives a taper of 10.0; with 1 it
// gives the natural logarithm of the distance.
TEST_F(BrushEngineTest, ResaturationTaperAndItsWriteBack) {
  struct Case {
    UInt8 tapering;
    float distance;
    UInt8 stored;
    Fixed taper;
  };
  const Case cases[] = {
      {2, 20.0f, 0, 655360},     // above 1: written back as 0, taper 10.0
      {0, 20.0f, 0, 655360},
      {1, 20.0f, 1, 196328},     // fix(ln 20) = fix(2.995732) = 196328
  };
  for (const Case& c : cases) {
    bdef.tapering_resat = c.tapering;
    bdef.resat_taper_dist = c.distance;
    update_brush_globals();
    EXPECT_EQ(bdef.tapering_resat, c.stored);
    // The cast prints the case as a number; an 8-bit value would be streamed as a character.
    EXPECT_EQ(global_resat_taper, c.taper) << int(c.tapering);
  }
}

TEST_F(BrushEngineTest, MouseAndDampingGlobalsFollowOnlyWithTheirFlags) {
  // Marker values that the brush fields below cannot produce (they would give 32768 and 16384), so
  // finding them unchanged proves that the update wrote nothing.
  global_mouse_pressure = 12345;
  global_damping = 777;
  bdef.dab_flags = 0;
  bdef.mouse_pressure = 0.5f;
  bdef.mouse_tilt = 1.0f;
  bdef.damping = 0.25f;
  update_brush_globals();
  EXPECT_EQ(global_mouse_pressure, 12345);
  EXPECT_EQ(global_damping, 777);
  bdef.dab_flags = kDabFlagSaveRestoreMouseParams | kDabFlagSaveRestoreDamping;
  update_brush_globals();
  EXPECT_EQ(global_mouse_pressure, 32768);
  EXPECT_EQ(global_mouse_tilt, 102943);  // fix(1.57079f) = fix(1.5707900524) = 102943.29 -> 102943
  EXPECT_EQ(global_damping, 16384);
}

// The pen type alone decides whether the two globals are written: the same brush values are
// ignored for kPenOpacity and taken for the digital wet pen.
TEST_F(BrushEngineTest, WetFringeIsTakenOnlyForDigitalWetBrushes) {
  global_wet_fringe = 65536;
  global_post_diffuse = 0;
  bdef.wet_fringe = 0.5f;
  bdef.post_diffuse = 3;
  bdef.pen_type = kPenOpacity;
  update_brush_globals();
  EXPECT_EQ(global_wet_fringe, 65536);
  EXPECT_EQ(global_post_diffuse, 0);
  bdef.pen_type = kPenGrainDigitalWetSubtractive;
  update_brush_globals();
  EXPECT_EQ(global_wet_fringe, 32768);
  EXPECT_EQ(global_post_diffuse, 3 * 65536);
  global_wet_fringe = 65536;
}

// built_bdef is the snapshot the pens were built from, and pdef_modified compares the shape fields
// of bdef with it. Copying bdef into it makes the cache current again, which is how the steps are
// kept apart.
TEST_F(BrushEngineTest, PenCacheIsStaleWhenAShapeFieldDiffers) {
  bdef.dab_type = kDabCircular;
  bdef.stroke_type = kStrokeSingle;
  bdef.radius = 10.0f;
  built_bdef = bdef;
  EXPECT_FALSE(pdef_modified());
  bdef.opacity = built_bdef.opacity + 0.5f;  // not a shape field
  EXPECT_FALSE(pdef_modified());
  bdef.squeeze_log = built_bdef.squeeze_log + 1.0f;  // the last field compared
  EXPECT_TRUE(pdef_modified());
  built_bdef = bdef;
  // Picks a profile that surely differs from the built one: linear normally, or the next value
  // when the built profile is already linear.
  bdef.profile = kProfileLinear + (built_bdef.profile == kProfileLinear);
  EXPECT_TRUE(pdef_modified());
  built_bdef = bdef;
  bdef.thinness = std::nanf("");
  built_bdef.thinness = std::nanf("");
  EXPECT_TRUE(pdef_modified()) << "NaN always differs";
  // Both thinness values are still NaN here, so a false result shows that the stroke type is
  // decided before any field is compared.
  bdef.stroke_type = kStrokeImageHose;
  EXPECT_FALSE(pdef_modified());
  bdef.stroke_type = kStrokeSingle;
  bdef.dab_type = kDabPaletteKnife;  // computed: never stale, whatever changed
  EXPECT_FALSE(pdef_modified());
  bdef.dab_type = kDabCircular;
  built_bdef = bdef;
  // The copy above carried the NaN along, and a NaN differs even from its own copy, so both sides
  // need a real number before they can match.
  built_bdef.thinness = 1.0f;
  bdef.thinness = 1.0f;
  EXPECT_FALSE(pdef_modified());
  // Makes the cache stale although bdef still equals the snapshot as the test left it.
  mark_built_brush_changed();
  EXPECT_TRUE(pdef_modified());
}

// Stands in for a real brush class and counts SetUp calls; the other overrides exist only so that
// it can be instantiated.
class RecordingBrush : public CBrush {
 public:
  RecordingBrush() : CBrush(0, nullptr) {}
  void SetUp() override { ++setups; }
  void SetUpStroke(picture*, canvas*, mask_entry*) override {}
  void PaintVector(BrushTrackingState*, BrushTrackingState*, bool, bool, bool) override {}
  void EndStroke(CRect&) override {}
  CPixel GetColor() override { return CPixel(); }
  void SetColor(CPixel) override {}
  int setups = 0;
};

TEST_F(BrushEngineTest, ComputedBrushSelectsItsBrushClassAndSetsItUp) {
  RecordingBrush brushes[kBrushTypeCount];
  CBrush* table[kBrushTypeCount];
  for (int i = 0; i < kBrushTypeCount; ++i) table[i] = &brushes[i];
  CBrushGlobals globals;
  // The global pointers are about to refer to locals of this test, so they must be put back before
  // it returns. The checks in between are EXPECT, not ASSERT, so a failure cannot skip the
  // restoring.
  CBrushGlobals* const saved_globals = fBrushGlobals;
  CBrush** const saved_table = fBrushes;
  const UInt32 saved_color = fore_rgb_color;
  fBrushGlobals = &globals;
  fBrushes = table;
  fore_rgb_color = 0x00FF8000;
  struct Case {
    SInt32 dab_type;
    int index;
  };
  // No index occurs twice, so a count of 1 shows that the update set up the chosen brush once and
  // not more often.
  const Case cases[] = {{kDabPaletteKnife, 6}, {kDabCamelHair, 0}, {kDabAirbrush, 2}, {kDabDigitalOilTool, 21}};
  for (const Case& c : cases) {
    bdef.dab_type = c.dab_type;
    update_brush_globals();
    EXPECT_EQ(globals.current_brush, table[c.index]) << c.dab_type;
    EXPECT_EQ(brushes[c.index].setups, 1) << c.dab_type;
  }
  EXPECT_EQ(globals.color.Get(), 0x00FF8000u);
  // Cleared so that the fallback to the first entry can be seen; the loop above left the last
  // chosen brush here.
  globals.current_brush = nullptr;
  bdef.dab_type = 40;  // beyond the table: the first brush when there is none
  update_brush_globals();
  EXPECT_EQ(globals.current_brush, table[0]);
  const int before = brushes[3].setups;
  bdef.dab_type = kDabCircular;  // not computed: nothing changes
  update_brush_globals();
  EXPECT_EQ(brushes[3].setups, before);
  fBrushGlobals = saved_globals;
  fBrushes = saved_table;
  fore_rgb_color = saved_color;
}

// With current_brush set, the edited brush becomes the substitution target. Data then flows both
// ways: update_brush_globals publishes the radius logarithm and grain to the sources, and
// assigning the opacity source writes into the brush.
TEST_F(BrushEngineTest, SubstitutionFollowsTheCurrentBrushWhenFlagged) {
  BrushSubstitution* s = BrushSubstitution::instance();
  EXPECT_EQ(s, BrushSubstitution::instance());
  EXPECT_EQ(s->getSubstitution(), nullptr);
  EXPECT_EQ(s->getCurrentBrush(), &bdef);
  const float opacity = bdef.opacity;
  subst_opacity = 8192;  // no substitution brush: the listener changes nothing
  EXPECT_EQ(bdef.opacity, opacity);

  s->current_brush = true;
  bdef.radius = 16.0f;
  bdef.grain = 0.5f;
  bdef.opacity = 0.75f;
  update_brush_globals();
  EXPECT_EQ(subst_max_radius_log.getValue(), 181704);  // fix(ln 16)
  EXPECT_EQ(subst_grain, 32768);
  // Setting the opacity source reaches the designated brush: 16384 / 65536 = 0.25.
  EXPECT_EQ(bdef.opacity, 0.75f);
  subst_opacity = 16384;
  EXPECT_EQ(bdef.opacity, 0.25f);
  // The flag goes first: while it is set, resetting the opacity source would also write 0 into
  // bdef.opacity.
  s->current_brush = false;
  subst_opacity = 0;
  subst_max_radius_log = 0;
}

}  // namespace
