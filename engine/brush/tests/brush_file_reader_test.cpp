// Reading brush definition files: every field of a complete file, the value forms and their error
// codes, defaults, the version fix-up, and documents the reader must refuse or see through.
#include "brush_test_support.h"

#include "engine/brush/definition/brush_attributes.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/foundation/toolbox/fixed_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using brush_test::AfterRoot;
using brush_test::Complete;
using brush_test::Read;
using brush_test::RequiredOnly;
using brush_test::Without;
using brush_test::WithValue;

// Tests the reader that turns brush definition XML into a BrushDefinition. Most tests take the
// text of a fixture from Complete or RequiredOnly, change one thing with WithValue, Without or
// AfterRoot, and pass it to Read, which fills the definition and the parser state. They then check
// the return value, the stored fields, or the code, attribute, element and line of the first
// error. Expected values come from literals and from the table kBrushAttributes. The radius also
// leaves its logarithm in the global pdw_max_radius_log, which is compared straight after the read
// it belongs to.
std::string Pascal(UInt8 const* p) { return std::string(reinterpret_cast<char const*>(p + 1), p[0]); }

// The multiplication is done in single precision with this exact factor because the results are
// compared with EXPECT_EQ, where a difference in the last bit fails.
float Degrees(float d) { return d * 0.017453292f; }

TEST(BrushFileReader, ReadsEveryFieldOfACompleteFile) {
  BrushDefinition d;
  TBrushDefinitionParserState state;
  ASSERT_TRUE(Read(Complete(), d, state)) << state.first_error.code << " " << state.first_error.attribute;
  EXPECT_EQ(state.error_count, 0);
  // The parser pointer in the definition must be cleared once the read is over.
  EXPECT_EQ(d.xml_parser, nullptr);

  // Integers, names, flags, colours, texts and blocks.
  EXPECT_EQ(d.version_number, 9);
  EXPECT_EQ(Pascal(d.variant_name), "Fixture Round");
  EXPECT_EQ(d.substitution_table, 3);
  EXPECT_EQ(d.substitution_index, 12);
  EXPECT_EQ(d.dab_type, kDabCaptured);
  EXPECT_EQ(d.dab_flags, static_cast<SInt32>(kDabFlagNewFormat | kDabFlagSaveRestoreDamping));
  EXPECT_EQ(d.brush_source, kSourcePatternWithMask);
  EXPECT_EQ(d.stroke_type, kStrokeRake);
  EXPECT_EQ(d.pen_type, kPenGrainCloneOpacity);
  EXPECT_EQ(d.liquid_ink_type, kInkSoftenInkOnly);
  EXPECT_EQ(d.behavior_flags, static_cast<SInt32>(kBehaviorGrain | kBehaviorFullEdge | kBehaviorDeformableBrush));
  EXPECT_EQ(d.pen_control_flags, static_cast<SInt32>(kPenControlSaveColors | kPenControlPluginFloater));
  EXPECT_EQ(d.use_feature_map, 1);
  EXPECT_EQ(d.profile, kProfileLinear);
  EXPECT_EQ(d.oil_profile, kProfileWedge);
  EXPECT_EQ(d.fixed_opacity, 1);
  EXPECT_EQ(d.z_drawing_type, kZDrawPenGrain);
  EXPECT_EQ(d.z_drawing_mask, kZMaskDrawColor | kZMaskDrawDepth);
  EXPECT_EQ(d.wet, 0);
  EXPECT_EQ(d.post_diffuse, -3);
  EXPECT_EQ(d.diffuse_accurate, 0);
  EXPECT_EQ(d.delayed_diffuse, 0);
  EXPECT_EQ(d.oil_subtractive, 1);
  EXPECT_EQ(d.oil_dirty_mode, 1);
  EXPECT_EQ(d.continuous_time_deposition, 1);
  EXPECT_EQ(d.ncubicintermediates, 4);
  EXPECT_EQ(d.jitter_strokes, 1);
  EXPECT_EQ(d.njitter, 7);
  EXPECT_EQ(d.pressure_radius, 0);
  EXPECT_EQ(d.color_variability_type, kColorVariabilityRGB);
  EXPECT_EQ(d.foreground_color, 0x00FF0010u);
  EXPECT_EQ(d.background_color, 0x00010203u);
  EXPECT_EQ(d.clone_sample, 1);
  EXPECT_EQ(d.clone_jitter_amount, 5);
  EXPECT_EQ(d.clone_jitter_time_threshold, -2);
  EXPECT_EQ(d.clone_type, kCloneRotateScale2);
  EXPECT_EQ(d.clone_flags, kCloneObeySourceSelection | kClone4PtTiling);
  EXPECT_EQ(d.tapering_resat, 1);
  // Each field is paired with a different expected value from its neighbours where possible, so a
  // value stored in the next field is noticed; the index printed on failure counts from 0.
  const std::vector<std::pair<SInt8, SInt8>> animators = {
      {d.radius_animator, kAnimatorPressure},    {d.angle_animator, kAnimatorBearing},
      {d.feature_size_animator, kAnimatorNone},  {d.flow_animator, kAnimatorVelocity},
      {d.jitter_animator, kAnimatorRandom},      {d.opacity_animator, kAnimatorTilt},
      {d.grain_animator, kAnimatorWheel},        {d.graduation_animator, kAnimatorAngle},
      {d.bleed_animator, kAnimatorRotation},     {d.resat_animator, kAnimatorClone},
      {d.depth_animator, kAnimatorSequential},   {d.rank1_animator, kAnimatorNone},
      {d.rank2_animator, kAnimatorPressure},     {d.rank3_animator, kAnimatorVelocity},
      {d.volume_animator, kAnimatorRandom},
  };
  for (size_t i = 0; i < animators.size(); ++i) EXPECT_EQ(animators[i].first, animators[i].second) << i;
  EXPECT_EQ(d.use_brush_tracking, 1);
  EXPECT_EQ(Pascal(d.pf_identifier), "floater-id");
  EXPECT_EQ(d.pf_res_type, 0x50464C54u);  // "PFLT"
  EXPECT_EQ(Pascal(d.identifier), "brush-id");
  EXPECT_EQ(d.res_type, 0x42525348u);  // "BRSH"
  // The fixture's two blocks count upwards by 1 and downwards from 255 by 5, so a shifted, swapped
  // or repeated byte breaks the match.
  for (int i = 0; i < kPrivateDataBytes; ++i) {
    EXPECT_EQ(d.pf_private_data[i], i) << i;
    EXPECT_EQ(d.private_data[i], 255 - i * 5) << i;
  }
  // Bit 31 is the sign bit of the stored field, so both sides are compared as unsigned values.
  EXPECT_EQ(static_cast<UInt32>(d.brush_control_flags), (1u << 31) | (1u << 0) | (1u << 14));
  EXPECT_EQ(static_cast<UInt32>(d.brush_control_flags2), (1u << 31) | (1u << 9) | (1u << 24));

  // The radius goes through the 16.16 logarithm and FixExp.
  const Fixed log_radius = static_cast<Fixed>(std::log(12.5) * 65536.0 + 0.5);
  EXPECT_EQ(pdw_max_radius_log, log_radius);
  // The stored radius is what comes back from the rounded logarithm, so it is compared exactly
  // with FixExp of that value and only nearly with 12.5 below.
  EXPECT_EQ(d.radius, static_cast<float>(FixExp(log_radius) / 65536.0));
  EXPECT_NEAR(d.radius, 12.5f, 1e-4f);

  // Reals; the four angles in radians.
  EXPECT_EQ(d.base_angle, Degrees(90.0f));
  // A literal for 90 degrees checks the conversion without relying on the Degrees helper.
  EXPECT_FLOAT_EQ(d.base_angle, 1.5707963f);
  EXPECT_EQ(d.delta_angle, Degrees(-45.0f));
  EXPECT_EQ(d.min_angle, Degrees(30.5f));
  EXPECT_EQ(d.diffuse_direction, Degrees(180.0f));
  // These are compared with EXPECT_FLOAT_EQ, which allows a few units in the last place, because
  // the reader may reach a decimal such as 0.85 by a different rounding than the C++ compiler
  // does.
  const std::vector<std::pair<float, float>> reals = {
      {d.min_radius_fraction, 0.25f}, {d.radius_log, 1.5f}, {d.thinness, 0.75f},
      {d.min_x_squeeze, 0.5f}, {d.min_y_squeeze, 0.6f}, {d.max_x_squeeze, 0.7f},
      {d.max_y_squeeze, 0.8f}, {d.squeeze_log, 3.0f}, {d.spread, 1.25f},
      {d.feature_size, 2.5f}, {d.min_feature_size, 0.5f}, {d.min_feature_map, 1.0f},
      {d.max_feature_map, 30.0f}, {d.min_feature_rad, 2.0f}, {d.max_feature_rad, 150.0f},
      {d.wet_fringe, 0.3f}, {d.factor, 1.75f}, {d.rand_rad, 0.125f},
      {d.speckle_scale, 4.0f}, {d.scale_size, 0.9f}, {d.random_size, 0.2f},
      {d.bristle_fraction, 0.65f}, {d.bristle_random_size, 0.15f}, {d.dm_fanness, 0.2f},
      {d.dm_roundness, 0.8f}, {d.dm_profile, 0.7f}, {d.dm_length, 4.0f},
      {d.dm_rigidity, 0.6f}, {d.dm_friction, 0.4f}, {d.dm_height_min, 0.3f},
      {d.opacity, 0.85f}, {d.grain, 0.45f}, {d.min_grain, 0.1f},
      {d.max_grain, 0.9f}, {d.depth, 0.5f}, {d.smoothing, 0.25f},
      {d.plow, 0.75f}, {d.smoothness, 0.35f}, {d.volume, 1.5f},
      {d.min_volume, 0.2f}, {d.random_volume, 0.05f}, {d.bristle_random_volume, 0.06f},
      {d.wetness, 40.0f}, {d.pickup, 0.1f}, {d.dry_rate, 0.04f},
      {d.evaporation_threshold, 0.5f}, {d.diffusion_amount, 0.8f}, {d.capillary_factor, 0.01f},
      {d.grain_soak_in, 0.2f}, {d.diffuse_direction_amount, 0.3f}, {d.boost, 0.15f},
      {d.transition_start, 0.1f}, {d.transition_finish, 1.2f}, {d.oil_load, 0.4f},
      {d.oil_viscosity, 0.3f}, {d.oil_blend, 0.35f}, {d.oil_bristling, 0.9f},
      {d.oil_clumpiness, 0.3f}, {d.oil_trailoff, 0.6f}, {d.oil_wetness, 0.55f},
      {d.advance, 0.15f}, {d.min_advance, 0.05f}, {d.direction, 12.0f},
      {d.flow, 0.7f}, {d.min_flow, 0.1f}, {d.jitter, 0.3f},
      {d.damping, 0.45f}, {d.contact_angle, 0.6f}, {d.bristle_scale, 1.1f},
      {d.turn, 0.2f}, {d.h_jitter, 0.01f}, {d.s_jitter, 0.02f},
      {d.v_jitter, 0.03f}, {d.resat, 0.3f}, {d.bleed, 0.6f},
      {d.resat_taper_dist, 25.0f}, {d.brush_tracking_vscale, 5.0f}, {d.brush_tracking_vpower, 1.5f},
      {d.brush_tracking_pscale, 0.3f}, {d.brush_tracking_ppower, 2.0f}, {d.direction_angle, 0.1f},
      {d.direction_bleed, 0.2f}, {d.direction_color, 0.3f}, {d.direction_depth, 0.4f},
      {d.direction_feature, 0.5f}, {d.direction_flow, 0.6f}, {d.direction_grain, 0.7f},
      {d.direction_jitter, 0.8f}, {d.direction_opacity, 0.9f}, {d.direction_rank, 1.1f},
      {d.direction_resaturation, 1.2f}, {d.direction_size, 1.3f}, {d.direction_volume, 1.4f},
      {d.mouse_pressure, 0.8f}, {d.mouse_tilt, 0.1f}, {d.mouse_bearing, 0.25f},
      {d.mouse_wheel, 0.5f}, {d.velocity_bias, 1.2f},
  };
  for (size_t i = 0; i < reals.size(); ++i) EXPECT_FLOAT_EQ(reals[i].first, reals[i].second) << "real #" << i;
}

TEST(BrushFileReader, AbsentOptionalAttributesTakeTheirDefaults) {
  BrushDefinition d;
  TBrushDefinitionParserState state;
  ASSERT_TRUE(Read(RequiredOnly(), d, state)) << state.first_error.code << " " << state.first_error.attribute;

  // Stated values, independent of the table.
  EXPECT_EQ(d.substitution_table, -1);
  EXPECT_EQ(d.substitution_index, -1);
  EXPECT_EQ(d.squeeze_log, 2.0f);
  EXPECT_EQ(d.max_feature_map, 20.0f);
  EXPECT_EQ(d.max_feature_rad, 100.0f);
  EXPECT_EQ(d.oil_profile, kProfileSoftRound);
  EXPECT_EQ(d.dm_fanness, 0.1f);
  EXPECT_EQ(d.dm_length, 3.0f);
  EXPECT_EQ(d.wetness, 38.0f);
  EXPECT_EQ(d.dry_rate, 0.03f);
  EXPECT_EQ(d.capillary_factor, 0.005f);
  // The default is stored as it stands and not converted from degrees, unlike a value read from
  // the file. 4.712389 radians is 270 degrees.
  EXPECT_EQ(d.diffuse_direction, 4.712389f);  // already radians
  EXPECT_EQ(d.diffuse_accurate, 1);
  EXPECT_EQ(d.delayed_diffuse, 1);
  EXPECT_EQ(d.transition_finish, 1.571f);
  EXPECT_EQ(d.oil_load, 0.35f);
  EXPECT_EQ(d.oil_bristling, 1.0f);
  EXPECT_EQ(d.direction, 0.0f);
  EXPECT_EQ(d.brush_tracking_vscale, 4.0f);
  // Times 65536 this is exactly 91012, and the 4.0 above gives 262144: the numbers the host table
  // test reads from the vpower and vscale slots.
  EXPECT_EQ(d.brush_tracking_vpower, 1.38873291015625f);
  EXPECT_EQ(d.brush_tracking_ppower, 2.23f);
  EXPECT_EQ(d.velocity_bias, 1.0f);
  EXPECT_EQ(d.use_feature_map, 0);
  EXPECT_FALSE(d.uses_squeeze());

  // And every optional attribute of the table holds its default.
  for (int row = 0; row < kBrushAttributeRows; ++row) {
    BrushAttribute const& a = kBrushAttributes[row];
    // Required attributes have no default to fall back on, and a row of size 0 has no bytes in the
    // definition to compare.
    if (a.required || a.size == 0) continue;
    // The offsets count from the packed base, so the pointer is converted to that base before it
    // is treated as bytes.
    UInt8 const* field = reinterpret_cast<UInt8 const*>(static_cast<BrushDefinitionPacked const*>(&d)) + a.offset;
    if (a.form == BrushValueForm::kReal || a.form == BrushValueForm::kRealDegrees) {
      float v = 0.0f;
      // A field in a packed layout may be unaligned, so its bytes are copied out instead of being
      // read through a typed pointer.
      std::memcpy(&v, field, sizeof v);
      // The default is brought to single precision first; a decimal such as 1.571 is not equal to
      // itself across float and double.
      EXPECT_EQ(v, static_cast<float>(a.default_value)) << a.name;
    } else if (a.size == 1) {
      EXPECT_EQ(*field, static_cast<UInt8>(a.default_value)) << a.name;
    } else if (a.size == 2) {
      SInt16 v = 0;
      std::memcpy(&v, field, sizeof v);
      EXPECT_EQ(v, static_cast<SInt16>(a.default_value)) << a.name;
    } else {
      SInt32 v = 0;
      // Whatever is not a real and not one or two bytes long is compared by four bytes.
      std::memcpy(&v, field, sizeof v);
      EXPECT_EQ(v, static_cast<SInt32>(a.default_value)) << a.name;
    }
  }
}

// The angle animator becomes 7 only when three things hold together: a version below 8, a flat dab
// and the animator "None". Each later read changes one of them. All reads share one definition, so
// a 7 left over from an earlier read would also be caught.
TEST(BrushFileReader, OldFlatBrushesTakeAngleAnimatorSeven) {
  BrushDefinition d;
  TBrushDefinitionParserState state;
  // The fixture is a version-7 flat brush whose angle animator is "None".
  ASSERT_TRUE(Read(RequiredOnly(), d, state));
  EXPECT_EQ(d.angle_animator, 7);

  // Version 8 is the first that keeps "None", so the limit lies between 7 and 8.
  ASSERT_TRUE(Read(WithValue(RequiredOnly(), "version-number", "8"), d, state));
  EXPECT_EQ(d.angle_animator, kAnimatorNone);

  ASSERT_TRUE(Read(WithValue(RequiredOnly(), "dab-type", "Circular"), d, state));
  EXPECT_EQ(d.angle_animator, kAnimatorNone);

  // The water colour flat dab counts as flat too, so the fix-up is not tied to the one dab type of
  // the fixture.
  ASSERT_TRUE(Read(WithValue(RequiredOnly(), "dab-type", "WaterColorFlat"), d, state));
  EXPECT_EQ(d.angle_animator, 7);

  // An animator that the file really names is kept, even in an old flat brush.
  ASSERT_TRUE(Read(WithValue(RequiredOnly(), "angle-animator", "Pressure"), d, state));
  EXPECT_EQ(d.angle_animator, kAnimatorPressure);
}

// One attribute's value changed in the complete file: the file fails with the code, naming the attribute.
TEST(BrushFileReader, BadValueFormsReportTheirCodes) {
  struct Case {
    char const* attribute;
    // A string object and not a literal pointer, since some rows build long values such as 87
    // zeros.
    std::string value;
    // One attribute can fail with several codes, by the kind of mistake. For a hex block 87 digits
    // give 41 and 90 give 42, since exactly 88 are wanted, and lower-case digits also give 41. For
    // a flag list an unknown name and stray text after a name have separate codes.
    SInt16 code;
  };
  // Reals fail in stages. Text that is not a number gives 51, and so does a radius that is zero,
  // negative or too small for 16.16. "1e36" gives 50, while "2.5e35" is still read as a number and
  // then fails the range check with 55. Integers split the same way: "32768" is well formed but
  // too large, 52, and "12a" is not an integer, 53. Plugin names do likewise: for a pen "Plugin-x"
  // has no number, 24, and "Plugin-101" has one beyond the limit of 100, 25.
  const std::vector<Case> cases = {
      // reals
      {"opacity", "1e36", 50},
      {"opacity", "e5", 51},
      {"opacity", "1e", 51},
      {"opacity", "1e-", 51},
      {"opacity", "-e5", 51},
      {"opacity", "5-", 51},
      {"opacity", "1.2.3", 51},
      {"opacity", "1e5.0", 51},
      {"opacity", "1e2e3", 51},
      {"opacity", "+1", 51},
      {"opacity", " 1", 51},
      {"opacity", "1 ", 51},
      {"opacity", "", 51},
      {"opacity", ".", 51},
      {"opacity", "-", 51},
      {"base-angle", "ninety", 51},
      {"radius", "0", 51},
      {"radius", "-3", 51},
      // e^ln(1e-7) x 65536 = 0.0066 and 1e-6 x 65536 = 0.066: both round to a 16.16 radius of 0
      {"radius", "0.0000001", 51},
      {"radius", "1e-6", 51},
      // integers
      {"njitter", "32768", 52},
      {"njitter", "-32769", 52},
      {"njitter", "99999999999999", 52},
      {"njitter", "12a", 53},
      {"njitter", "", 53},
      {"njitter", "-", 53},
      {"njitter", "1.5", 53},
      // booleans
      {"wet", "true", 5},
      {"wet", "TRUE", 5},
      {"wet", "", 5},
      {"clone-sample", "1", 5},
      // colours
      {"foreground-color", "(256,0,0)", 49},
      {"foreground-color", "( 255,0,0)", 49},
      {"foreground-color", "(1,2)", 49},
      {"foreground-color", "(1,2,3", 49},
      {"foreground-color", "(1,2,3) ", 49},
      {"foreground-color", "(,1,2)", 49},
      {"foreground-color", "1,2,3", 49},
      {"foreground-color", "", 49},
      // four-character codes
      {"res-type", "ABC", 43},
      {"res-type", "AB\xE9\xE9", 43},
      {"res-type", "ABCDE", 44},
      // hex blocks
      {"private-data", std::string(87, '0'), 41},
      {"private-data", std::string(90, '0'), 42},
      {"private-data", std::string(86, '0') + "ab", 41},
      {"pf-private-data", "", 41},
      // names
      {"dab-type", "circular", 17},
      {"brush-source", "Colour", 20},
      {"stroke-type", "Plugin-a", 21},
      {"stroke-type", "Plugin-101", 22},
      {"stroke-type", "Bogus", 23},
      {"pen-type", "Plugin-x", 24},
      {"pen-type", "Plugin-", 24},
      {"pen-type", "Plugin-101", 25},
      {"pen-type", "", 26},
      {"pen-type", "opacity", 26},
      {"liquid-ink-type", "Ink", 27},
      {"profile", "Round", 32},
      {"oil-profile", "Round", 32},
      {"z-drawing-type", "None", 33},
      {"color-variability-type", "HSB", 36},
      {"radius-animator", "Speed", 37},
      {"volume-animator", "", 37},
      {"clone-type", "Clone", 38},
      // flag lists: a name not in the table, and text after the list
      {"dab-flags", "Grain", 18},
      {"dab-flags", "NewFormat NewFormat", 19},
      {"behavior-flags", "Grain|Bogus|FullEdge", 28},
      {"behavior-flags", "Grain FullEdge", 29},
      {"behavior-flags", "|Grain", 29},
      {"behavior-flags", "Grain||FullEdge", 29},
      {"pen-control-flags", "Plugin", 30},
      {"pen-control-flags", "SaveColors,", 31},
      {"z-drawing-mask", "DrawAll", 34},
      {"z-drawing-mask", "DrawColor+", 35},
      {"clone-flags", "Tiling", 39},
      {"clone-flags", "Clone4PtTiling ", 40},
      {"brush-control-flags", "Spacing", 45},
      {"brush-control-flags", "SpacingSize;", 46},
      {"brush-control-flags2", "AirbrushFlow", 47},
      {"brush-control-flags2", "Size.", 48},
      // values outside what the brush engine honours
      {"opacity", "2.5e35", 55},
      {"opacity", "-32768", 55},
      {"volume", std::string(40, '9'), 55},  // beyond single precision: infinite
      {"base-angle", "40000", 55},
      {"radius", "16382", 55},
      {"radius", "1e35", 55},
      {"thinness", "0.0001", 55},
      {"thinness", "1.01", 55},
      {"min-x-squeeze", "0", 55},
      {"max-y-squeeze", "1.5", 55},
      {"min-radius-fraction", "-0.1", 55},
      {"min-radius-fraction", "1.5", 55},
      {"speckle-scale", "0.001", 55},
      {"speckle-scale", "-1", 55},
  };
  const std::string complete = Complete();
  for (Case const& c : cases) {
    // A fresh definition and state for each row keep one row's error from being taken for the next
    // one's.
    BrushDefinition d;
    TBrushDefinitionParserState state;
    const std::string xml = WithValue(complete, c.attribute, c.value);
    // If the edit changed nothing, the row would test the valid fixture, so this stops the test at
    // once.
    ASSERT_NE(xml, complete) << c.attribute;
    EXPECT_FALSE(Read(xml, d, state)) << c.attribute << "=\"" << c.value << "\"";
    EXPECT_EQ(state.first_error.code, c.code) << c.attribute << "=\"" << c.value << "\"";
    EXPECT_EQ(state.first_error.attribute, c.attribute) << c.attribute << "=\"" << c.value << "\"";
    // Only a positive line number is asked for, because the exact line depends on the layout of
    // the fixture.
    EXPECT_GT(state.first_error.line, 0) << c.attribute;
  }
}

// Good values of every form read as stated.
TEST(BrushFileReader, ValueFormsReadAsStated) {
  const std::string complete = Complete();
  // The lambda returns the definition, so it has to use EXPECT_TRUE: a fatal ASSERT returns
  // without a value and compiles only in a function returning void. A failed read is therefore
  // reported and the comparison after it still runs.
  auto read = [&](char const* attribute, std::string const& value) {
    BrushDefinition d;
    TBrushDefinitionParserState state;
    EXPECT_TRUE(Read(WithValue(complete, attribute, value), d, state))
        << attribute << "=\"" << value << "\": error " << state.first_error.code;
    return d;
  };
  EXPECT_EQ(read("opacity", "1e2").opacity, 100.0f);
  EXPECT_FLOAT_EQ(read("opacity", "1e-2").opacity, 0.01f);
  EXPECT_FLOAT_EQ(read("opacity", "1E-1").opacity, 0.1f);
  // Digits on one side of the point are enough, but a point or a minus sign alone is refused with
  // 51.
  EXPECT_EQ(read("opacity", "-.5").opacity, -0.5f);
  EXPECT_EQ(read("opacity", ".5").opacity, 0.5f);
  EXPECT_EQ(read("opacity", "5.").opacity, 5.0f);
  EXPECT_EQ(read("opacity", "007").opacity, 7.0f);
  EXPECT_FLOAT_EQ(read("opacity", "2.5e3").opacity, 2500.0f);
  // The widest range runs from -32767 to 32767 with both ends included; -32768 is refused with 55
  // in the test above, although the integer form accepts it.
  EXPECT_EQ(read("opacity", "32767").opacity, 32767.0f);
  EXPECT_EQ(read("opacity", "-32767").opacity, -32767.0f);
  // The ends of the narrower ranges are honoured.
  EXPECT_EQ(read("thinness", "0.001").thinness, 0.001f);
  EXPECT_EQ(read("thinness", "1").thinness, 1.0f);
  EXPECT_EQ(read("min-y-squeeze", "0.001").min_y_squeeze, 0.001f);
  EXPECT_EQ(read("speckle-scale", "0.25").speckle_scale, 0.25f);
  EXPECT_EQ(read("min-radius-fraction", "0").min_radius_fraction, 0.0f);
  EXPECT_FLOAT_EQ(read("opacity", "-1.25e-3").opacity, -0.00125f);
  EXPECT_EQ(read("base-angle", "90").base_angle, 90.0f * 0.017453292f);
  EXPECT_EQ(read("njitter", "-32768").njitter, -32768);
  EXPECT_EQ(read("njitter", "32767").njitter, 32767);
  EXPECT_EQ(read("njitter", "-0").njitter, 0);
  // Red goes to bits 16 to 23, green to 8 to 15 and blue to 0 to 7, so (0,255,7) becomes 0x00,
  // 0xFF, 0x07 under a zero top byte.
  EXPECT_EQ(read("foreground-color", "(0,255,7)").foreground_color, 0x0000FF07u);
  // The first character lands in the highest byte: 'a' 0x61, space 0x20, 'b' 0x62, '~' 0x7E. A
  // space counts as one of the four.
  EXPECT_EQ(read("res-type", "a b~").res_type, 0x6120627Eu);
  // An empty dab type is a valid name with a code of its own, whereas an empty pen type is error
  // 26.
  EXPECT_EQ(read("dab-type", "").dab_type, kDabBlendCamelHair);
  // A pen plugin's code is 100 plus its number, so 0 to 100 give 100 to 200. A stroke plugin adds
  // 10 instead, so 7 gives 17 below.
  EXPECT_EQ(read("pen-type", "Plugin-7").pen_type, 107);
  EXPECT_EQ(read("pen-type", "Plugin-0").pen_type, 100);
  EXPECT_EQ(read("pen-type", "Plugin-100").pen_type, 200);
  // The number may be negative: 100 - 95 gives 5.
  EXPECT_EQ(read("pen-type", "Plugin--95").pen_type, 5);  // the text of the unnamed code 5
  EXPECT_EQ(read("stroke-type", "Plugin-7").stroke_type, 17);
  EXPECT_EQ(read("liquid-ink-type", "InkPlusColor").liquid_ink_type, kInkPlusColor);
  // Grain is 0x1 and FullEdge 0x20, and the names are joined with a bitwise or.
  EXPECT_EQ(read("behavior-flags", "Grain|FullEdge").behavior_flags, 0x21);
  // A separator at the end is accepted, though one at the start or two in a row are error 29.
  EXPECT_EQ(read("behavior-flags", "Grain|").behavior_flags, 0x1);
  EXPECT_EQ(read("behavior-flags", "").behavior_flags, 0);
  EXPECT_EQ(read("clone-flags", "Clone4PtTiling").clone_flags, kClone4PtTiling);
  // 88 hex digits make 44 bytes, so index 43 is the last one and shows that the block was filled
  // to its end.
  EXPECT_EQ(read("private-data", std::string(88, 'F')).private_data[43], 0xFF);

  // A flag name not in the table is reported, and the names after it are still read.
  BrushDefinition d;
  TBrushDefinitionParserState state;
  EXPECT_FALSE(Read(WithValue(complete, "behavior-flags", "Grain|Bogus|FullEdge"), d, state));
  // The definition is changed even though the read failed, so a caller must go by the return value
  // and not by what the fields hold.
  EXPECT_EQ(d.behavior_flags, 0x21);
}

TEST(BrushFileReader, MissingRequiredAttributesFailTheFile) {
  BrushDefinition d;
  TBrushDefinitionParserState state;
  EXPECT_FALSE(Read(Without(Complete(), "advance"), d, state));
  EXPECT_EQ(state.first_error.code, 54);
  EXPECT_EQ(state.first_error.attribute, "advance");
  EXPECT_EQ(state.first_error.element, "stroke-path-parameters");

  // Every required attribute, one at a time.
  const std::string complete = Complete();
  for (int row = 0; row < kBrushAttributeRows; ++row) {
    BrushAttribute const& a = kBrushAttributes[row];
    // Taking the names from the table means that a newly required attribute is tested without a
    // change here, provided the complete fixture contains it.
    if (!a.required) continue;
    EXPECT_FALSE(Read(Without(complete, a.name), d, state)) << a.name;
    EXPECT_EQ(state.first_error.code, 54) << a.name;
    // The same state serves every read, so this also shows that the previous first error is
    // cleared when a new read starts.
    EXPECT_EQ(state.first_error.attribute, a.name);
  }

  // Optional ones may go.
  EXPECT_TRUE(Read(Without(complete, "direction"), d, state));
  EXPECT_EQ(d.direction, 0.0f);
  EXPECT_TRUE(Read(Without(complete, "brush-hash"), d, state));
}

TEST(BrushFileReader, DocumentsWithoutTheRootOrParametersFail) {
  BrushDefinition d;
  TBrushDefinitionParserState state;

  std::string other_root = Complete();
  // Opening and closing tag are both renamed, which keeps the document well formed; what is wrong
  // is only the name of the root. The search needs the opening tag without attributes, exactly as
  // written here.
  for (std::string const tag : {"<tinvolo-brush-definition>", "</tinvolo-brush-definition>"}) {
    const std::string replacement = tag[1] == '/' ? "</brush>" : "<brush>";
    other_root.replace(other_root.find(tag), tag.size(), replacement);
  }
  EXPECT_FALSE(Read(other_root, d, state));
  EXPECT_EQ(state.first_error.code, 4);

  // The right root with nothing inside gives the same code 4 as a wrong root.
  EXPECT_FALSE(Read("<tinvolo-brush-definition/>", d, state));
  EXPECT_EQ(state.first_error.code, 4);

  // An empty text is not XML at all, so it fails in the parser with 0 and never gets as far as
  // code 4.
  EXPECT_FALSE(Read("", d, state));
  EXPECT_EQ(state.first_error.code, 0);

  // The cut leaves the root unclosed. Elements before the cut may already have been read, but the
  // file as a whole must still fail.
  EXPECT_FALSE(Read(Complete().substr(0, 2000), d, state));
  EXPECT_EQ(state.first_error.code, 0);
  EXPECT_FALSE(state.first_error.detail.empty());
  // The parser pointer is cleared on the failure path as well.
  EXPECT_EQ(d.xml_parser, nullptr);
}

// An error anywhere fails the file, even when recognised elements follow it.
TEST(BrushFileReader, AnErrorInAnEarlierElementFailsTheFile) {
  BrushDefinition d;
  TBrushDefinitionParserState state;
  EXPECT_FALSE(Read(WithValue(Complete(), "version-number", "x"), d, state));
  EXPECT_EQ(state.first_error.code, 53);
  EXPECT_EQ(state.first_error.element, "format-control-parameters");
  EXPECT_TRUE(state.status);  // later elements set the status again; the error still counts

  // An attribute in the wrong element.
  const std::string moved = AfterRoot(Complete(), "<well-parameters opacity=\"1\"/>");
  EXPECT_FALSE(Read(moved, d, state));
  EXPECT_EQ(state.first_error.code, 6);
  EXPECT_EQ(state.first_error.attribute, "opacity");
  EXPECT_EQ(state.first_error.element, "well-parameters");
}

// Unknown elements, and elements inside parameter elements, are passed over without losing what follows.
TEST(BrushFileReader, UnknownElementsAreIgnored) {
  BrushDefinition d;
  TBrushDefinitionParserState state;
  // The unknown element has a child of its own, so the end of the child must not be taken for the
  // end of the part to pass over.
  std::string xml = AfterRoot(Complete(), "<notes><note text=\"a\"/></notes><extra/>");
  const std::string stroke = "<stroke-path-parameters";
  xml.insert(xml.find(stroke), "<unknown-parameters flow=\"99\"><child/></unknown-parameters>");
  const std::string cloning_end = "clone-flags=\"CloneObeySourceSelection|Clone4PtTiling\"/>";
  // The cloning element closes itself in the fixture and is opened here to hold a child. The text
  // must match the fixture exactly: if it is not found, replace throws std::out_of_range.
  xml.replace(xml.find(cloning_end), cloning_end.size(),
              "clone-flags=\"CloneObeySourceSelection|Clone4PtTiling\"><color-parameters h-jitter=\"5\"/>"
              "</cloning-parameters>");
  ASSERT_TRUE(Read(xml, d, state)) << state.first_error.code << " " << state.first_error.attribute;
  EXPECT_FLOAT_EQ(d.flow, 0.7f);      // not from the unknown element
  EXPECT_FLOAT_EQ(d.h_jitter, 0.01f);  // not from the nested element
  // These flags come from the end of the document, so their value shows that reading went on after
  // everything that was passed over.
  EXPECT_EQ(d.brush_control_flags2, static_cast<SInt32>((1u << 31) | (1u << 9) | (1u << 24)));  // the last element
}

TEST(BrushFileReader, RepeatedElementsOverwriteEarlierValues) {
  BrushDefinition d;
  TBrushDefinitionParserState state;
  std::string xml = Complete();
  const std::string end = "</tinvolo-brush-definition>";
  // The second well-parameters element carries only bleed. It replaces 0.6 with 0.125, while
  // resat, which it leaves out, keeps the 0.3 of the first element.
  xml.insert(xml.find(end), "<well-parameters bleed=\"0.125\"/>");
  ASSERT_TRUE(Read(xml, d, state));
  EXPECT_EQ(d.bleed, 0.125f);
  EXPECT_FLOAT_EQ(d.resat, 0.3f);
}

// "diffuse-direction-accentuation" is passed over alone: the attributes after it are read.
TEST(BrushFileReader, AccentuationSkipsOnlyItself) {
  BrushDefinition d;
  TBrushDefinitionParserState state;
  const std::string xml = Complete();
  // The test means something only if oil-load stands after the skipped attribute, so that order in
  // the fixture is asserted first.
  ASSERT_LT(xml.find("diffuse-direction-accentuation"), xml.find("oil-load"));
  ASSERT_TRUE(Read(xml, d, state));
  EXPECT_FLOAT_EQ(d.oil_load, 0.4f);
  EXPECT_FLOAT_EQ(d.diffuse_direction_amount, 0.3f);
  EXPECT_EQ(d.oil_dirty_mode, 1);
}

TEST(BrushFileReader, LongTextsAreCut) {
  BrushDefinition d;
  TBrushDefinitionParserState state;
  const std::string long_name(70, 'n');
  ASSERT_TRUE(Read(WithValue(Complete(), "variant-name", long_name), d, state));
  // The name field holds at most 63 bytes after its length byte, so 7 of the 70 characters are
  // dropped and the read still succeeds.
  EXPECT_EQ(Pascal(d.variant_name), std::string(63, 'n'));

  // A character that would straddle the end is left out whole ("\xE9" is Latin-1, two bytes in UTF-8).
  const std::string straddling = std::string(62, 'n') + "\xE9" + "x";
  // 62 bytes plus the two of the accented letter would be 64, one too many. The "x" after it would
  // fit in the free byte but is dropped as well, since the text ends at the cut.
  ASSERT_TRUE(Read(WithValue(Complete(), "variant-name", straddling), d, state));
  EXPECT_EQ(Pascal(d.variant_name), std::string(62, 'n'));

  // The shorter identifier field follows the same rule: after 30 bytes a two-byte character no
  // longer fits, so 30 remain.
  ASSERT_TRUE(Read(WithValue(Complete(), "identifier", std::string(30, 'i') + "\xE9\xE9"), d, state));
  EXPECT_EQ(Pascal(d.identifier), std::string(30, 'i'));
  ASSERT_TRUE(Read(WithValue(Complete(), "pf-identifier", "caf\xE9"), d, state));
  // The Latin-1 byte in the file is stored as two bytes of UTF-8, and the length byte counts
  // bytes, so these four characters have length 5.
  EXPECT_EQ(Pascal(d.pf_identifier), "caf\xC3\xA9");
}

TEST(BrushFileReader, RadiusIsRoundedThroughTheLogarithm) {
  // The values cover a logarithm of zero, positive and negative ones, and a radius of only about
  // 65 steps of 1/65536.
  for (char const* text : {"1", "2", "0.5", "100", "1000", "1e-3"}) {
    BrushDefinition d;
    TBrushDefinitionParserState state;
    ASSERT_TRUE(Read(WithValue(Complete(), "radius", text), d, state)) << text;
    const double r = std::stod(text);
    // ln r in 16.16, plus 0.5, truncated toward zero.
    const Fixed log_r = static_cast<Fixed>(std::log(r) * 65536.0 + 0.5);
    // One unit of slack allows for a logarithm computed slightly differently; the next line uses
    // the reader's own value and can therefore be exact.
    EXPECT_NEAR(pdw_max_radius_log, log_r, 1) << text;
    EXPECT_EQ(d.radius, static_cast<float>(FixExp(pdw_max_radius_log) / 65536.0)) << text;
    // One step of the 16.16 logarithm changes the radius by about 1.5e-5 of its size, which the
    // relative part covers. The fixed 1e-5 covers the rounding of the radius itself and is what
    // counts for 1e-3.
    EXPECT_NEAR(d.radius, r, r * 2e-5 + 1e-5) << text;
  }
  {
    BrushDefinition d;
    TBrushDefinitionParserState state;
    ASSERT_TRUE(Read(WithValue(Complete(), "radius", "0.5"), d, state));
    // Rounding to the nearest value would give -45426, so this number pins the truncation for
    // negative logarithms.
    EXPECT_EQ(pdw_max_radius_log, -45425);  // ln 0.5 x 65536 + 0.5 = -45425.59, truncated toward zero
  }
  // The largest radius a pen holds is read; a larger one is refused (see the error cases), never stored as
  // the largest 16.16 value.
  BrushDefinition d;
  TBrushDefinitionParserState state;
  // 16381 is accepted and 16382 is refused with 55, so the limit lies between the two.
  ASSERT_TRUE(Read(WithValue(Complete(), "radius", "16381"), d, state));
  EXPECT_NEAR(d.radius, 16381.0f, 16381 * 2e-5);
}

TEST(BrushFileReader, RefusesOversizedDocumentsAndExternalEntities) {
  BrushDefinition d;
  TBrushDefinitionParserState state;
  std::string big = Complete();
  // The padding is an XML comment, so the document stays well formed and is refused for its size
  // alone. The spaces by themselves already reach the limit, and the rest of the text takes it
  // over.
  big.insert(big.find("<tinvolo-brush-definition>"), "<!--" + std::string(kMaxBrushDocumentBytes, ' ') + "-->");
  EXPECT_FALSE(Read(big, d, state));
  EXPECT_EQ(state.first_error.code, 0);

  // An external entity is never loaded: the element it would bring in is not read.
  const std::string entity_file = brush_test::DataPath("external_entity.xml");
  std::string xml = Complete();
  const std::string decl = "<!DOCTYPE tinvolo-brush-definition [<!ENTITY ext SYSTEM \"" + entity_file + "\">]>\n";
  xml.insert(xml.find("<tinvolo-brush-definition>"), decl);
  const std::string end = "</tinvolo-brush-definition>";
  // The reference stands last under the root. A loaded element would overwrite the values read
  // before it, as repeated elements do, so the name below would change.
  xml.insert(xml.find(end), "&ext;");
  // The return value is left unchecked, as this test asks only what ended up in the definition.
  Read(xml, d, state);
  // The document's own version shows that its elements were read, so the check on the name is not
  // passed merely by reading nothing.
  EXPECT_EQ(d.version_number, 9);
  EXPECT_NE(Pascal(d.variant_name), "Loaded From Outside");
}

}  // namespace
