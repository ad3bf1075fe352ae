/*
 * Holds the attribute table that brush files are read against and finds rows in it by element and
 * name. The macros build each row from a member of BrushDefinitionPacked, so a row carries the
 * place and width of its field and generic code can fill the record without naming members.
 * MakeRanges derives from the table which rows belong to which element, brush_element_attributes
 * hands out that slice, and find_brush_attribute searches just the slice. Rows of one element must
 * therefore stand together, and moving a row changes the attribute numbers after it.
 */
#include "engine/brush/definition/brush_attributes.h"

#include <array>
#include <cstring>

// The position of a name here is its element number, so this list, the Element enum below and
// kBrushParameterElementCount must change together. With fewer names than the count, the array
// would end in null pointers instead of failing to compile.
char const* const kBrushParameterElements[kBrushParameterElementCount] = {
    "format-control-parameters",
    "brush-type-parameters",
    "physical-brush-parameters",
    "dab-application-parameters",
    "stroke-path-parameters",
    "color-parameters",
    "cloning-parameters",
    "well-parameters",
    "realtime-expression-parameters",
    "plugin-parameters",
    "interface-customization-parameters",
    "tinvolo-classic",
};

namespace {

// Same order as kBrushParameterElements: kFormat is 0 for "format-control-parameters" and kClassic
// is 11 for "tinvolo-classic". An enumerator put in the middle without its name at the same index
// would file the rows after it under the wrong elements. The underlying type matches
// BrushAttribute::element, so rows need no cast.
enum Element : SInt16 {
  kFormat,
  kBrushType,
  kPhysical,
  kDabApplication,
  kStrokePath,
  kColor,
  kCloning,
  kWell,
  kExpression,
  kPlugin,
  kInterface,
  kClassic,
};

using F = BrushValueForm;
using D = BrushDefinition;

// These two fill the row's `required` field. In a required row the default is just a filler of
// 0.0, since absence is an error there and no default is stored.
constexpr bool kRequired = true;
constexpr bool kOptional = false;

// Gives two initialisers, the offset and size of the field. For variant_name they are 2 and 64, as
// it follows the two-byte version_number. The offset is taken in BrushDefinitionPacked because
// BrushDefinition adds a data member of its own and is no longer standard-layout, which offsetof
// needs. The casts would cut an offset above 65535 without a warning, so the record has to stay
// below 64 KiB.
#define FIELD(member) static_cast<UInt16>(offsetof(BrushDefinitionPacked, member)), \
                      static_cast<UInt16>(sizeof(BrushDefinitionPacked::member))
// For rows that set nothing. Offset 0 is also the offset of version_number, so it is the size of
// 0, and the form kIgnored or kSkipped, that tells such a row apart; the offset alone does not.
#define NO_FIELD 0, 0

// Fills `least` and `most` together with -32767 and 32767, the span of the engine's 16.16 values.
// Rows of integer, text, name or flag form carry it too, but merely to complete the initialiser,
// as the range applies to the real forms.
#define ANY_REAL -kLargestBrushReal, kLargestBrushReal

// Required attribute / attribute with a default / name or flag attribute; the _IN forms give the range.
#define REQ(name, element, form, member) {name, element, form, FIELD(member), kRequired, 0.0, nullptr, ANY_REAL}
// Both ends belong to the range, in the file's units. The radius row thus lists 0.0 as its least
// value, and it is the kRadius form that asks for more than 0. Its upper end follows from the pen
// side: 2 x 16381 + 4 = 32766 still fits a signed 16-bit integer, while 16382 would give 32768 and
// not fit.
#define REQ_IN(name, element, form, member, least, most) \
  {name, element, form, FIELD(member), kRequired, 0.0, nullptr, least, most}
// `def` is the value as the record holds it, not as a file would write it. An angle default is
// thus in radians, a boolean is 0 or 1, and an integer such as -1 passes through the double field
// unchanged.
#define OPT(name, element, form, member, def) {name, element, form, FIELD(member), kOptional, def, nullptr, ANY_REAL}
// The squeeze rows use this with a default of 1, which is also their upper end. A file that names
// none of the four leaves them all at 1, and uses_squeeze() is then false.
#define OPT_IN(name, element, form, member, def, least, most) \
  {name, element, form, FIELD(member), kOptional, def, nullptr, least, most}
// `conv` is stored as a member pointer, so the row can be converted without a switch on its name.
// Converters deliver an SInt32 whatever the field's width, and the fields differ: dab_type has 4
// bytes, pen_type 2 and radius_animator 1. The size from FIELD is what tells them apart. A new
// converter must have exactly the BrushCodeConverter signature.
#define CODE(name, element, form, member, conv) \
  {name, element, form, FIELD(member), kRequired, 0.0, &D::conv, ANY_REAL}
// The default is the numeric code, not its name, and does not need the converter. "oil-profile"
// uses this with kProfileSoftRound, stored as 8, and shares string_to_profile with the required
// "profile".
#define CODE_OPT(name, element, form, member, conv, def) \
  {name, element, form, FIELD(member), kOptional, def, &D::conv, ANY_REAL}

}  // namespace

// In each element, the order in which the reader compares the names.
BrushAttribute const kBrushAttributes[kBrushAttributeRows] = {
    REQ("version-number", kFormat, F::kInteger, version_number),
    REQ("variant-name", kFormat, F::kText, variant_name),
    OPT("substitution-table", kFormat, F::kInteger, substitution_table, -1),
    OPT("substitution-index", kFormat, F::kInteger, substitution_index, -1),

    CODE("dab-type", kBrushType, F::kName, dab_type, string_to_dab_type),
    CODE("dab-flags", kBrushType, F::kFlagList, dab_flags, string_to_dab_flags),
    CODE("brush-source", kBrushType, F::kName, brush_source, string_to_brush_source),
    CODE("stroke-type", kBrushType, F::kName, stroke_type, string_to_stroke_type),
    CODE("pen-type", kBrushType, F::kName, pen_type, string_to_pen_type),
    CODE("liquid-ink-type", kBrushType, F::kName, liquid_ink_type, string_to_liquid_ink_type),
    CODE("behavior-flags", kBrushType, F::kFlagList, behavior_flags, string_to_behavior_flags),
    CODE("pen-control-flags", kBrushType, F::kFlagList, pen_control_flags, string_to_pen_control_flags),

    REQ_IN("radius", kPhysical, F::kRadius, radius, 0.0, kLargestBrushRadius),
    REQ_IN("min-radius-fraction", kPhysical, F::kReal, min_radius_fraction, 0.0, 1.0),
    REQ("radius-log", kPhysical, F::kReal, radius_log),
    REQ("base-angle", kPhysical, F::kRealDegrees, base_angle),
    REQ("delta-angle", kPhysical, F::kRealDegrees, delta_angle),
    REQ("min-angle", kPhysical, F::kRealDegrees, min_angle),
    REQ_IN("thinness", kPhysical, F::kReal, thinness, kThinnestBrushShape, 1.0),
    OPT_IN("min-x-squeeze", kPhysical, F::kReal, min_x_squeeze, 1, kThinnestBrushShape, 1.0),
    OPT_IN("min-y-squeeze", kPhysical, F::kReal, min_y_squeeze, 1, kThinnestBrushShape, 1.0),
    OPT_IN("max-x-squeeze", kPhysical, F::kReal, max_x_squeeze, 1, kThinnestBrushShape, 1.0),
    OPT_IN("max-y-squeeze", kPhysical, F::kReal, max_y_squeeze, 1, kThinnestBrushShape, 1.0),
    OPT("squeeze-log", kPhysical, F::kReal, squeeze_log, 2),
    REQ("spread", kPhysical, F::kReal, spread),
    REQ("feature-size", kPhysical, F::kReal, feature_size),
    REQ("min-feature-size", kPhysical, F::kReal, min_feature_size),
    OPT("use-feature-map", kPhysical, F::kBoolean, use_feature_map, 0),
    OPT("min-feature-map", kPhysical, F::kReal, min_feature_map, 0),
    OPT("max-feature-map", kPhysical, F::kReal, max_feature_map, 20),
    OPT("min-feature-rad", kPhysical, F::kReal, min_feature_rad, 1),
    OPT("max-feature-rad", kPhysical, F::kReal, max_feature_rad, 100),
    CODE("profile", kPhysical, F::kName, profile, string_to_profile),
    CODE_OPT("oil-profile", kPhysical, F::kName, oil_profile, string_to_profile, kProfileSoftRound),
    REQ("wet-fringe", kPhysical, F::kReal, wet_fringe),
    REQ("factor", kPhysical, F::kReal, factor),
    REQ("rand-rad", kPhysical, F::kReal, rand_rad),
    REQ_IN("speckle-scale", kPhysical, F::kReal, speckle_scale, kClosestBristles, kLargestBrushReal),
    REQ("scale-size", kPhysical, F::kReal, scale_size),
    REQ("random-size", kPhysical, F::kReal, random_size),
    REQ("bristle-fraction", kPhysical, F::kReal, bristle_fraction),
    REQ("bristle-random-size", kPhysical, F::kReal, bristle_random_size),
    OPT("dm-fanness", kPhysical, F::kReal, dm_fanness, 0.1),
    OPT("dm-roundness", kPhysical, F::kReal, dm_roundness, 1),
    OPT("dm-profile", kPhysical, F::kReal, dm_profile, 1),
    OPT("dm-length", kPhysical, F::kReal, dm_length, 3),
    OPT("dm-rigidity", kPhysical, F::kReal, dm_rigidity, 0.5),
    OPT("dm-friction", kPhysical, F::kReal, dm_friction, 0.5),
    OPT("dm-height_min", kPhysical, F::kReal, dm_height_min, 0.5),

    REQ("opacity", kDabApplication, F::kReal, opacity),
    OPT("fixed-opacity", kDabApplication, F::kBoolean, fixed_opacity, 0),
    REQ("grain", kDabApplication, F::kReal, grain),
    OPT("min-grain", kDabApplication, F::kReal, min_grain, 0),
    OPT("max-grain", kDabApplication, F::kReal, max_grain, 1),
    CODE("z-drawing-type", kDabApplication, F::kName, z_drawing_type, string_to_z_drawing_type),
    CODE("z-drawing-mask", kDabApplication, F::kFlagList, z_drawing_mask, string_to_z_drawing_mask),
    REQ("depth", kDabApplication, F::kReal, depth),
    REQ("smoothing", kDabApplication, F::kReal, smoothing),
    REQ("plow", kDabApplication, F::kReal, plow),
    REQ("wet", kDabApplication, F::kBoolean, wet),
    REQ("post-diffuse", kDabApplication, F::kInteger, post_diffuse),
    REQ("smoothness", kDabApplication, F::kReal, smoothness),
    REQ("volume", kDabApplication, F::kReal, volume),
    REQ("min-volume", kDabApplication, F::kReal, min_volume),
    REQ("random-volume", kDabApplication, F::kReal, random_volume),
    REQ("bristle-random-volume", kDabApplication, F::kReal, bristle_random_volume),
    OPT("wetness", kDabApplication, F::kReal, wetness, 38),
    OPT("pickup", kDabApplication, F::kReal, pickup, 0),
    OPT("dry-rate", kDabApplication, F::kReal, dry_rate, 0.03),
    OPT("evaporation-threshold", kDabApplication, F::kReal, evaporation_threshold, 0.53),
    OPT("diffusion-amount", kDabApplication, F::kReal, diffusion_amount, 0.87),
    OPT("capillary-factor", kDabApplication, F::kReal, capillary_factor, 0.005),
    OPT("grain-soak-in", kDabApplication, F::kReal, grain_soak_in, 0),
    // The default is already in radians.
    OPT("diffuse-direction", kDabApplication, F::kRealDegrees, diffuse_direction, 4.712389),
    {"diffuse-direction-accentuation", kDabApplication, F::kSkipped, NO_FIELD, kOptional, 0.0, nullptr, ANY_REAL},
    OPT("diffuse-direction-amount", kDabApplication, F::kReal, diffuse_direction_amount, 0),
    OPT("diffuse-accurate", kDabApplication, F::kBoolean, diffuse_accurate, 1),
    OPT("delayed-diffuse", kDabApplication, F::kBoolean, delayed_diffuse, 1),
    OPT("boost", kDabApplication, F::kReal, boost, 0),
    OPT("transition-start", kDabApplication, F::kReal, transition_start, 0),
    OPT("transition-finish", kDabApplication, F::kReal, transition_finish, 1.571),
    OPT("oil-load", kDabApplication, F::kReal, oil_load, 0.35),
    OPT("oil-viscosity", kDabApplication, F::kReal, oil_viscosity, 0.2),
    OPT("oil-blend", kDabApplication, F::kReal, oil_blend, 0.25),
    OPT("oil-bristling", kDabApplication, F::kReal, oil_bristling, 1),
    OPT("oil-clumpiness", kDabApplication, F::kReal, oil_clumpiness, 0.25),
    OPT("oil-trailoff", kDabApplication, F::kReal, oil_trailoff, 0.5),
    OPT("oil-wetness", kDabApplication, F::kReal, oil_wetness, 0.5),
    OPT("oil-subtractive", kDabApplication, F::kBoolean, oil_subtractive, 0),
    OPT("oil-dirty-mode", kDabApplication, F::kBoolean, oil_dirty_mode, 0),

    REQ("advance", kStrokePath, F::kReal, advance),
    REQ("min-advance", kStrokePath, F::kReal, min_advance),
    OPT("direction", kStrokePath, F::kReal, direction, 0),
    REQ("continuous-time-deposition", kStrokePath, F::kBoolean, continuous_time_deposition),
    REQ("flow", kStrokePath, F::kReal, flow),
    REQ("min-flow", kStrokePath, F::kReal, min_flow),
    REQ("jitter", kStrokePath, F::kReal, jitter),
    REQ("damping", kStrokePath, F::kReal, damping),
    REQ("ncubicintermediates", kStrokePath, F::kInteger, ncubicintermediates),
    REQ("jitter-strokes", kStrokePath, F::kBoolean, jitter_strokes),
    REQ("njitter", kStrokePath, F::kInteger, njitter),
    REQ("pressure-radius", kStrokePath, F::kBoolean, pressure_radius),
    REQ("contact-angle", kStrokePath, F::kReal, contact_angle),
    REQ("bristle-scale", kStrokePath, F::kReal, bristle_scale),
    REQ("turn", kStrokePath, F::kReal, turn),

    CODE("color-variability-type", kColor, F::kName, color_variability_type, string_to_color_variability_type),
    REQ("h-jitter", kColor, F::kReal, h_jitter),
    REQ("s-jitter", kColor, F::kReal, s_jitter),
    REQ("v-jitter", kColor, F::kReal, v_jitter),
    REQ("foreground-color", kColor, F::kColor, foreground_color),
    REQ("background-color", kColor, F::kColor, background_color),

    REQ("clone-sample", kCloning, F::kBoolean, clone_sample),
    REQ("clone-jitter-amount", kCloning, F::kInteger, clone_jitter_amount),
    REQ("clone-jitter-time-threshold", kCloning, F::kInteger, clone_jitter_time_threshold),
    CODE("clone-type", kCloning, F::kName, clone_type, string_to_clone_type),
    CODE("clone-flags", kCloning, F::kFlagList, clone_flags, string_to_clone_flags),

    REQ("resat", kWell, F::kReal, resat),
    REQ("bleed", kWell, F::kReal, bleed),
    REQ("resat-taper-dist", kWell, F::kReal, resat_taper_dist),
    REQ("tapering-resat", kWell, F::kBoolean, tapering_resat),

    CODE("radius-animator", kExpression, F::kName, radius_animator, string_to_animator),
    CODE("angle-animator", kExpression, F::kName, angle_animator, string_to_animator),
    CODE("feature-size-animator", kExpression, F::kName, feature_size_animator, string_to_animator),
    CODE("flow-animator", kExpression, F::kName, flow_animator, string_to_animator),
    CODE("jitter-animator", kExpression, F::kName, jitter_animator, string_to_animator),
    CODE("opacity-animator", kExpression, F::kName, opacity_animator, string_to_animator),
    CODE("grain-animator", kExpression, F::kName, grain_animator, string_to_animator),
    CODE("graduation-animator", kExpression, F::kName, graduation_animator, string_to_animator),
    CODE("bleed-animator", kExpression, F::kName, bleed_animator, string_to_animator),
    CODE("resat-animator", kExpression, F::kName, resat_animator, string_to_animator),
    CODE("depth-animator", kExpression, F::kName, depth_animator, string_to_animator),
    CODE("rank1-animator", kExpression, F::kName, rank1_animator, string_to_animator),
    CODE("rank2-animator", kExpression, F::kName, rank2_animator, string_to_animator),
    CODE("rank3-animator", kExpression, F::kName, rank3_animator, string_to_animator),
    CODE("volume-animator", kExpression, F::kName, volume_animator, string_to_animator),
    OPT("use-brush-tracking", kExpression, F::kBoolean, use_brush_tracking, 0),
    OPT("brush-tracking-vscale", kExpression, F::kReal, brush_tracking_vscale, 4),
    OPT("brush-tracking-vpower", kExpression, F::kReal, brush_tracking_vpower, 1.38873291015625),
    OPT("brush-tracking-pscale", kExpression, F::kReal, brush_tracking_pscale, 0.28),
    OPT("brush-tracking-ppower", kExpression, F::kReal, brush_tracking_ppower, 2.23),
    OPT("direction-angle", kExpression, F::kReal, direction_angle, 0),
    OPT("direction-bleed", kExpression, F::kReal, direction_bleed, 0),
    OPT("direction-color", kExpression, F::kReal, direction_color, 0),
    OPT("direction-depth", kExpression, F::kReal, direction_depth, 0),
    OPT("direction-feature", kExpression, F::kReal, direction_feature, 0),
    OPT("direction-flow", kExpression, F::kReal, direction_flow, 0),
    OPT("direction-grain", kExpression, F::kReal, direction_grain, 0),
    OPT("direction-jitter", kExpression, F::kReal, direction_jitter, 0),
    OPT("direction-opacity", kExpression, F::kReal, direction_opacity, 0),
    OPT("direction-rank", kExpression, F::kReal, direction_rank, 0),
    OPT("direction-resaturation", kExpression, F::kReal, direction_resaturation, 0),
    OPT("direction-size", kExpression, F::kReal, direction_size, 0),
    OPT("direction-volume", kExpression, F::kReal, direction_volume, 0),
    REQ("mouse-pressure", kExpression, F::kReal, mouse_pressure),
    REQ("mouse-tilt", kExpression, F::kReal, mouse_tilt),
    REQ("mouse-bearing", kExpression, F::kReal, mouse_bearing),
    REQ("mouse-wheel", kExpression, F::kReal, mouse_wheel),
    OPT("velocity-bias", kExpression, F::kReal, velocity_bias, 1),

    REQ("pf-identifier", kPlugin, F::kText, pf_identifier),
    REQ("pf-res-type", kPlugin, F::kResType, pf_res_type),
    REQ("pf-private-data", kPlugin, F::kHexBlock, pf_private_data),
    REQ("identifier", kPlugin, F::kText, identifier),
    REQ("res-type", kPlugin, F::kResType, res_type),
    REQ("private-data", kPlugin, F::kHexBlock, private_data),

    CODE("brush-control-flags", kInterface, F::kFlagList, brush_control_flags, string_to_brush_control_flags),
    CODE("brush-control-flags2", kInterface, F::kFlagList, brush_control_flags2, string_to_brush_control_flags2),

    {"brush-hash", kClassic, F::kIgnored, NO_FIELD, kOptional, 0.0, nullptr, ANY_REAL},
};

#undef FIELD
#undef NO_FIELD
#undef ANY_REAL
#undef REQ
#undef REQ_IN
#undef OPT
#undef OPT_IN
#undef CODE
#undef CODE_OPT

namespace {

using Ranges = std::array<BrushAttributeRange, kBrushParameterElementCount>;

// Finds the slice of each element in one backward pass, so no row numbers are kept by hand. The
// four kFormat rows give {0, 4} and the eight kBrushType rows after them {4, 12}. A row placed
// among those of another element would stretch its own element's slice across the rows between.
Ranges MakeRanges() {
  Ranges ranges{};
  // Equal ends mean an empty slice, which is what an element without rows would keep.
  for (auto& r : ranges) r = {0, 0};
  // Starts at the declared count, so kBrushAttributeRows must equal the number of rows written. An
  // unfilled row at the end would have element 0 and a null name, and the kFormat slice would
  // reach up to it.
  for (int row = kBrushAttributeRows - 1; row >= 0; --row) {
    BrushAttributeRange& r = ranges[static_cast<size_t>(kBrushAttributes[row].element)];
    // Met first from the back, the element's last row fixes the exclusive end. Zero can serve as
    // "not set yet" because row + 1 is at least 1.
    if (r.last == 0) r.last = row + 1;
    // Overwritten at each earlier row of the element, so its lowest row remains when the loop
    // ends.
    r.first = row;
  }
  return ranges;
}

}  // namespace

BrushAttributeRange brush_element_attributes(int element) {
  // Built at the first call and kept; C++ makes this initialisation run once even when threads
  // call together.
  static const Ranges ranges = MakeRanges();
  // The reader's state starts with current_element at -1. That gives an empty slice here rather
  // than an index outside the array.
  if (element < 0 || element >= kBrushParameterElementCount) return {0, 0};
  return ranges[static_cast<size_t>(element)];
}

// Returns the row in the whole table, not the position within the element: "dab-flags" in element
// 1 gives 5, though it is second there. The same name asked for in element 0 gives -1. `name` must
// not be null.
int find_brush_attribute(int element, char const* name) {
  const BrushAttributeRange r = brush_element_attributes(element);
  for (int row = r.first; row < r.last; ++row) {
    // The whole name must match, case included, so "wet" does not stop at "wetness". Should an
    // element hold a name twice, the earlier row wins and the later one is never found.
    if (std::strcmp(kBrushAttributes[row].name, name) == 0) return row;
  }
  return -1;
}
