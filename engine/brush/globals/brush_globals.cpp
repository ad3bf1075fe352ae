/*
 * Turns the current brush definition into fixed-point globals and then readies the drawing code
 * that goes with it. update_brush_globals runs the helpers in turn: many go through tables pairing
 * a global with a float field, while the pen transform, radius logarithms, resaturation taper and
 * mouse values need arithmetic of their own. Pen and store-level selection, the set-up of a
 * computed brush and the substitution values follow. pdef_modified and mark_built_brush_changed do
 * not use the globals; they work on the definition itself and on the one kept for the built pen.
 */
#include "engine/brush/globals/brush_globals.h"

#include <cmath>

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/store_levels.h"
#include "engine/foundation/databinding/static_sources.h"
#include "engine/foundation/panels/bound_listeners.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/numeric_conversion.h"
#include "engine/methods/dispatch/method_dispatch.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/views/document_window.h"
#include "engine/picture/views/edit_area.h"

using toolbox_detail::TruncToInt32;


namespace {
// A short field as 16.16: a plain shift by 16 (wrapping beyond the 32-bit range, as the shift does).
Fixed short_fixed(SInt16 v) { return static_cast<Fixed>(static_cast<UInt32>(static_cast<SInt32>(v)) << 16); }
}  // namespace

// Starting values, in force until an update replaces them. Bare numbers are raw 16.16 values, so
// 65536 is 1.0 and 1365 is about 0.0208.
Fixed global_cja = 0;
Fixed global_cjtt = 0;
Fixed global_njitter = 10 * kFixedOne;
Fixed global_ncubicintermediates = 0;
SInt32 g_brush_inbetweens = 3;
Fixed global_spread = kFixedOne;
Fixed global_flow = 400 * kFixedOne;
Fixed global_min_flow = 1365;
Fixed global_min_spread = 0;
Fixed global_mouse_pressure = kFixedOne;
Fixed global_mouse_tilt = 0;
Fixed global_mouse_bearing = 0;
Fixed global_mouse_wheel = kFixedOne;
Fixed global_feature_size = kFixedOne;
Fixed global_min_feature_size = 0;
Fixed global_damping = kFixedOne / 2;
Fixed mean_radius_log = 0;
Fixed radius_variance = 0;
Fixed global_min_radius_fraction = 0;
Fixed global_radius_log = 0;
Fixed global_base_angle = 0;
Fixed global_thinness = 0;
Fixed global_delta_angle = 0;
Fixed global_min_angle = 0;
Fixed global_factor = 0;
Fixed global_rand_rad = 0;
Fixed global_speckle_scale = 0;
Fixed global_scale_size = 0;
Fixed global_direction_angle = 0;
Fixed global_direction_bleed = 0;
Fixed global_direction_color = 0;
Fixed global_direction_depth = 0;
Fixed global_direction_feature = 0;
Fixed global_direction_flow = 0;
Fixed global_direction_grain = 0;
Fixed global_direction_jitter = 0;
Fixed global_direction_opacity = 0;
Fixed global_direction_rank = 0;
Fixed global_direction_resaturation = 0;
Fixed global_direction_size = 0;
Fixed global_direction_volume = 0;
Fixed global_grain = 0;
Fixed global_advance = 0;
Fixed global_min_advance = 0;
Fixed global_jitter = 0;
Fixed global_h_jitter = 0;
Fixed global_s_jitter = 0;
Fixed global_v_jitter = 0;
Fixed global_opacity = 0;
Fixed global_contact_angle = 0;
Fixed global_bristle_scale = 0;
Fixed global_turn = 0;
Fixed global_boost = 0;
Fixed global_resat = 0;
Fixed global_bleed = 0;
Fixed global_resat_taper = 0;
Fixed global_smoothness = kFixedOne;
Fixed global_volume = kFixedOne;
Fixed global_min_volume = 0;
Fixed global_random_volume = 0;
Fixed global_random_size = 0;
Fixed global_bristle_fraction = 0;
Fixed global_bristle_random_volume = 0;
Fixed global_bristle_random_size = 0;
Fixed global_impasto_depth = kFixedOne;
Fixed global_impasto_smoothing = kFixedOne;
Fixed global_impasto_plow = kFixedOne;
Fixed global_wetness = 0;
Fixed global_pickup = 0;
Fixed global_dry_rate = 0;
Fixed global_evaporation_threshold = 0;
Fixed global_diffusion_amount = 0;
Fixed global_capillary_factor = 0;
Fixed global_grain_soak_in = 0;
Fixed global_diffuse_direc = 0;
Fixed global_diffuse_direc_amount = 0;
Fixed global_wet_fringe = kFixedOne;
Fixed global_post_diffuse = 0;
// As fractions these are about 0.35 for the load, 0.2 for the viscosity, 0.25 for blend and
// clumpiness, 1.0 for the bristling and 0.5 for trailoff and wetness.
Fixed global_oil_load = 22938;
Fixed global_oil_viscosity = 13107;
Fixed global_oil_blend = 16384;
Fixed global_oil_bristling = 65536;
Fixed global_oil_clumpiness = 16384;
Fixed global_oil_trailoff = 32768;
Fixed global_oil_wetness = 32768;
Fixed global_fanness = 0;
Fixed global_roundness = 0;
Fixed global_profile = 0;
Fixed global_length = 0;
Fixed global_rigidity = 0;
Fixed global_friction = 0;
Fixed global_height_min = 0;
Fixed global_vmax_squeeze = kFixedOne;
Fixed global_vmin_squeeze = kFixedOne;
Fixed global_hmax_squeeze = kFixedOne;
Fixed global_hmin_squeeze = kFixedOne;
Fixed global_hmsqueeze_step = 2 * kFixedOne;
Fixed global_transition_start = 0;
Fixed global_transition_finish = 102957;
Fixed pdef_forwards[4] = {0, 0, 0, 0};
Fixed pdef_backwards[4] = {0, 0, 0, 0};
Fixed subst_grain = 0;
UInt8 segmented_strokes = 0;

namespace {

using FloatField = float BrushDefinitionPacked::*;

// One table row: the global to write and the float field to read. Only float fields fit the member
// pointer type; short fields go through short_fixed instead.
struct FixedConversion {
  Fixed* global;
  FloatField field;
};

// Each group is converted in one step of the update, in the order given.
const FixedConversion kShapeAndAmountGlobals[] = {
    {&global_min_radius_fraction, &BrushDefinitionPacked::min_radius_fraction},
    {&global_radius_log, &BrushDefinitionPacked::radius_log},
    {&global_base_angle, &BrushDefinitionPacked::base_angle},
    {&global_thinness, &BrushDefinitionPacked::thinness},
    {&global_delta_angle, &BrushDefinitionPacked::delta_angle},
    {&global_min_angle, &BrushDefinitionPacked::min_angle},
    {&global_factor, &BrushDefinitionPacked::factor},
    {&global_rand_rad, &BrushDefinitionPacked::rand_rad},
    {&global_speckle_scale, &BrushDefinitionPacked::speckle_scale},
    {&global_scale_size, &BrushDefinitionPacked::scale_size},
    {&global_direction_angle, &BrushDefinitionPacked::direction_angle},
    {&global_direction_bleed, &BrushDefinitionPacked::direction_bleed},
    {&global_direction_color, &BrushDefinitionPacked::direction_color},
    {&global_direction_depth, &BrushDefinitionPacked::direction_depth},
    {&global_direction_feature, &BrushDefinitionPacked::direction_feature},
    {&global_direction_flow, &BrushDefinitionPacked::direction_flow},
    {&global_direction_grain, &BrushDefinitionPacked::direction_grain},
    {&global_direction_jitter, &BrushDefinitionPacked::direction_jitter},
    {&global_direction_opacity, &BrushDefinitionPacked::direction_opacity},
    {&global_direction_rank, &BrushDefinitionPacked::direction_rank},
    {&global_direction_resaturation, &BrushDefinitionPacked::direction_resaturation},
    {&global_direction_size, &BrushDefinitionPacked::direction_size},
    {&global_direction_volume, &BrushDefinitionPacked::direction_volume},
    {&global_grain, &BrushDefinitionPacked::grain},
    {&global_advance, &BrushDefinitionPacked::advance},
    {&global_min_advance, &BrushDefinitionPacked::min_advance},
    {&global_jitter, &BrushDefinitionPacked::jitter},
    {&global_h_jitter, &BrushDefinitionPacked::h_jitter},
    {&global_s_jitter, &BrushDefinitionPacked::s_jitter},
    {&global_v_jitter, &BrushDefinitionPacked::v_jitter},
    {&global_opacity, &BrushDefinitionPacked::opacity},
    {&global_contact_angle, &BrushDefinitionPacked::contact_angle},
    {&global_bristle_scale, &BrushDefinitionPacked::bristle_scale},
    {&global_turn, &BrushDefinitionPacked::turn},
    {&global_boost, &BrushDefinitionPacked::boost},
};

const FixedConversion kAirbrushGlobals[] = {
    {&global_spread, &BrushDefinitionPacked::spread},
    {&global_flow, &BrushDefinitionPacked::flow},
    {&global_min_flow, &BrushDefinitionPacked::min_flow},
};

const FixedConversion kLiquidInkGlobals[] = {
    {&global_smoothness, &BrushDefinitionPacked::smoothness},
    {&global_volume, &BrushDefinitionPacked::volume},
    {&global_min_volume, &BrushDefinitionPacked::min_volume},
    {&global_random_volume, &BrushDefinitionPacked::random_volume},
    {&global_random_size, &BrushDefinitionPacked::random_size},
    {&global_bristle_fraction, &BrushDefinitionPacked::bristle_fraction},
    {&global_bristle_random_volume, &BrushDefinitionPacked::bristle_random_volume},
    {&global_bristle_random_size, &BrushDefinitionPacked::bristle_random_size},
};

// These fields carry no impasto prefix in the definition. The smoothing field here is a different
// one from smoothness in kLiquidInkGlobals.
const FixedConversion kImpastoGlobals[] = {
    {&global_impasto_depth, &BrushDefinitionPacked::depth},
    {&global_impasto_smoothing, &BrushDefinitionPacked::smoothing},
    {&global_impasto_plow, &BrushDefinitionPacked::plow},
};

const FixedConversion kWaterGlobals[] = {
    {&global_wetness, &BrushDefinitionPacked::wetness},
    {&global_pickup, &BrushDefinitionPacked::pickup},
    {&global_dry_rate, &BrushDefinitionPacked::dry_rate},
    {&global_evaporation_threshold, &BrushDefinitionPacked::evaporation_threshold},
    {&global_diffusion_amount, &BrushDefinitionPacked::diffusion_amount},
    {&global_capillary_factor, &BrushDefinitionPacked::capillary_factor},
    {&global_grain_soak_in, &BrushDefinitionPacked::grain_soak_in},
    {&global_diffuse_direc, &BrushDefinitionPacked::diffuse_direction},
    {&global_diffuse_direc_amount, &BrushDefinitionPacked::diffuse_direction_amount},
};

const FixedConversion kOilGlobals[] = {
    {&global_oil_load, &BrushDefinitionPacked::oil_load},
    {&global_oil_viscosity, &BrushDefinitionPacked::oil_viscosity},
    {&global_oil_blend, &BrushDefinitionPacked::oil_blend},
    {&global_oil_bristling, &BrushDefinitionPacked::oil_bristling},
    {&global_oil_clumpiness, &BrushDefinitionPacked::oil_clumpiness},
    {&global_oil_trailoff, &BrushDefinitionPacked::oil_trailoff},
    {&global_oil_wetness, &BrushDefinitionPacked::oil_wetness},
};

const FixedConversion kDeformableMediaGlobals[] = {
    {&global_fanness, &BrushDefinitionPacked::dm_fanness},
    {&global_roundness, &BrushDefinitionPacked::dm_roundness},
    {&global_profile, &BrushDefinitionPacked::dm_profile},
    {&global_length, &BrushDefinitionPacked::dm_length},
    {&global_rigidity, &BrushDefinitionPacked::dm_rigidity},
    {&global_friction, &BrushDefinitionPacked::dm_friction},
    {&global_height_min, &BrushDefinitionPacked::dm_height_min},
};

// squeeze_log is converted as it stands, like the other rows; no logarithm is taken here.
const FixedConversion kHardMediaGlobals[] = {
    {&global_vmax_squeeze, &BrushDefinitionPacked::min_y_squeeze},
    {&global_vmin_squeeze, &BrushDefinitionPacked::max_y_squeeze},
    {&global_hmax_squeeze, &BrushDefinitionPacked::min_x_squeeze},
    {&global_hmin_squeeze, &BrushDefinitionPacked::max_x_squeeze},
    {&global_hmsqueeze_step, &BrushDefinitionPacked::squeeze_log},
    {&global_transition_start, &BrushDefinitionPacked::transition_start},
    {&global_transition_finish, &BrushDefinitionPacked::transition_finish},
};

// The row count is deduced from the array, so a row added to a table is converted without any
// other change.
template <size_t N>
void convert(const BrushDefinition& d, const FixedConversion (&rows)[N]) {
  for (const FixedConversion& row : rows) *row.global = brush_fixed(d.*row.field);
}

BrushDefinition& current() { return engine_bdef(); }

// Computes both pen matrices from the same sine, cosine and thinness, so they stay inverse to each
// other up to rounding. The angle is in radians. With angle 0 and thinness 0.5, forwards is [1, 0,
// 0, 2] and backwards is [1, 0, 0, 0.5], each entry times 65536. The divisions by thinness need it
// to be nonzero for the two to be inverses; an infinite quotient is saturated by brush_fixed.
void update_transform() {
  const BrushDefinition& d = current();
  const float c = static_cast<float>(std::cos(static_cast<double>(d.base_angle)));
  const float s = static_cast<float>(std::sin(static_cast<double>(d.base_angle)));
  const float t = d.thinness;
  pdef_forwards[0] = brush_fixed(c);
  pdef_forwards[1] = brush_fixed(-s);
  pdef_forwards[2] = brush_fixed(s / t);
  pdef_forwards[3] = brush_fixed(c / t);
  pdef_backwards[0] = brush_fixed(c);
  pdef_backwards[1] = brush_fixed(t * s);
  pdef_backwards[2] = brush_fixed(-s);
  pdef_backwards[3] = brush_fixed(t * c);
}

void update_brush_well_globals() {
  BrushDefinition& d = current();
  global_resat = brush_fixed(d.resat);
  global_bleed = brush_fixed(d.bleed);
  // This writes to the definition itself, not just to a global: a value above 1 is reset to 0 and
  // so counts as no tapering from here on.
  if (d.tapering_resat > 1) d.tapering_resat = 0;
  // Without tapering the global is a fixed 10.0, or 655360. With it, the natural logarithm of the
  // distance is stored: a distance of 20 gives about 2.9957, or 196328, and a distance of 1 gives
  // 0.
  global_resat_taper = d.tapering_resat == 0 ? 10 * kFixedOne : brush_fixed(std::log(static_cast<double>(d.resat_taper_dist)));
}

void update_airbrush_control_globals() { convert(current(), kAirbrushGlobals); }

void update_brushctrl_mouse_globals() {
  const BrushDefinition& d = current();
  // Without the flag the mouse values of the previous brush, or the starting values, stay in
  // force.
  if ((static_cast<UInt32>(d.dab_flags) & kDabFlagSaveRestoreMouseParams) == 0) return;
  global_mouse_pressure = brush_fixed(d.mouse_pressure);
  // Tilt is scaled from a fraction of a quarter turn to radians, and bearing on the next line from
  // a fraction of a full turn. A tilt of 1.0 becomes 1.57079, or 102943 in 16.16.
  global_mouse_tilt = brush_fixed(d.mouse_tilt * 1.57079f);
  global_mouse_bearing = brush_fixed(d.mouse_bearing * 6.28318f);
  global_mouse_wheel = brush_fixed(d.mouse_wheel);
}

// Stores the middle and the half-width of the range of radius logarithms. For a radius of 8 and a
// fraction of 0.25 the smallest radius is 2, so the mean is ln 4 (90852) and the variance ln 2
// (45426); their sum is ln 8 and their difference ln 2.
void update_radius_logs(const BrushDefinition& d) {
  const float r = d.radius;
  const float f = d.min_radius_fraction;
  // The logarithm of a zero smallest radius would be infinite, so this case has its own range.
  // Mean and variance are both half of ln(radius), which spans 0 to ln(radius), that is radii from
  // 1 up to the full one.
  if (f == 0) {
    mean_radius_log = brush_fixed(0.5 * std::log(static_cast<double>(r)));
    radius_variance = mean_radius_log;
  } else {
    const float smallest = r * f;
    mean_radius_log = brush_fixed(0.5 * (std::log(static_cast<double>(r)) + std::log(static_cast<double>(smallest))));
    radius_variance = brush_fixed(-0.5 * std::log(static_cast<double>(f)));
  }
}

// These groups are converted whatever the kind of brush, unlike the digital water values below,
// which are stored only for a digital wet brush.
void update_liquid_ink_globals() { convert(current(), kLiquidInkGlobals); }
void update_impasto_globals() { convert(current(), kImpastoGlobals); }
void update_water_globals() { convert(current(), kWaterGlobals); }

void update_digital_water_globals() {
  const BrushDefinition& d = current();
  const Fixed w = brush_fixed(d.wet_fringe);
  canvas* main = glbTinvolo.main_buffer != nullptr ? *glbTinvolo.main_buffer : nullptr;
  // The comparison must come before the new value is stored below, or no change would ever be
  // noticed. It is made for other brushes too, against the value last stored for a digital wet
  // brush.
  if (w != global_wet_fringe && main != nullptr && main->GetEditArea() != nullptr) {
    // An edit area outside a document window has no window to invalidate (GetDocWindow would throw).
    if (auto* window = dynamic_cast<TnvlDocWindow*>(main->GetEditArea()->GetTnvlWindow())) window->Invalidate();
  }
  // For other brushes both globals keep the values of the last digital wet brush.
  if (d.is_digital_wet_brush()) {
    global_wet_fringe = w;
    global_post_diffuse = short_fixed(d.post_diffuse);
  }
}

void update_oil_globals() { convert(current(), kOilGlobals); }
void update_deformable_media_globals() { convert(current(), kDeformableMediaGlobals); }
void update_hard_media_globals() { convert(current(), kHardMediaGlobals); }

// Picks the brush-class instance for a computed brush, hands it the foreground colour and sets it
// up. For other brushes it returns at once, and current_brush stays as it was.
void rendered_brush_update() {
  const BrushDefinition& d = current();
  if (!d.is_computed_brush()) return;
  CBrushGlobals* globals = glbTinvolo.fBrushGlobals != nullptr ? *glbTinvolo.fBrushGlobals : nullptr;
  CBrush** brushes = glbTinvolo.fBrushes != nullptr ? *glbTinvolo.fBrushes : nullptr;
  // Before the brush classes exist there is no brush to select or set up.
  if (globals == nullptr || brushes == nullptr) return;
  // Table entries count from kDabCamelHair, which is index 0. Only the upper end is tested below,
  // so a computed brush must not have a smaller dab type.
  const SInt32 index = d.dab_type - kDabCamelHair;
  // A dab type past the end of the table keeps the instance already selected; the first brush is
  // taken only when there is none yet.
  if (index < static_cast<SInt32>(std::size(kBrushTypeOfDab))) {
    globals->current_brush = brushes[kBrushTypeOfDab[static_cast<size_t>(index)]];
  } else if (globals->current_brush == nullptr) {
    globals->current_brush = brushes[0];
  }
  // The colour is put in place before SetUp runs, so that set-up starts with the present
  // foreground colour in the globals.
  globals->color.Put(*glbTinvolo.fore_rgb_color);
  if (globals->current_brush != nullptr) globals->current_brush->SetUp();
}

void update_brush_substitution() {
  BrushDefinition* s = BrushSubstitution::instance()->getSubstitution();
  // With no substitution brush the three values keep what they held before.
  if (s == nullptr) return;
  // The radius is stored as its natural logarithm, so a radius of 1 gives 0; grain and opacity are
  // converted directly.
  subst_max_radius_log = brush_fixed(std::log(static_cast<double>(s->radius)));
  subst_grain = brush_fixed(s->grain);
  subst_opacity = brush_fixed(s->opacity);
}

// The two substitution listeners reach the substitution brush through these.
void set_substitution_radius(float radius) {
  // Changes the definition only; the logarithm in subst_max_radius_log is not recomputed here.
  // When the current-brush flag is set, getSubstitution returns the current brush, so the write
  // lands in that brush.
  if (BrushDefinition* s = BrushSubstitution::instance()->getSubstitution()) s->radius = radius;
}
void set_substitution_opacity(float opacity) {
  if (BrushDefinition* s = BrushSubstitution::instance()->getSubstitution()) s->opacity = opacity;
}

// Exists for the side effect of its constructor, which installs the two functions during static
// initialization. gBoundListenerHooks must not have a dynamic initializer of its own, since one
// that ran later would overwrite them.
struct SubstitutionHooks {
  SubstitutionHooks() {
    gBoundListenerHooks.setSubstitutionRadius = set_substitution_radius;
    gBoundListenerHooks.setSubstitutionOpacity = set_substitution_opacity;
  }
} const install_substitution_hooks;

}  // namespace

// The value conversions come first, so set_pen_type, the store-level selection and the SetUp of a
// computed brush all run with globals that already match this definition. Keep a new conversion
// above those calls if they depend on it.
void update_brush_globals() {
  BrushDefinition& d = current();
  update_transform();
  update_brush_well_globals();
  // Short fields are whole numbers moved into the upper 16 bits: 3 becomes 196608 and -2 becomes
  // -131072.
  global_cja = short_fixed(d.clone_jitter_amount);
  global_cjtt = short_fixed(d.clone_jitter_time_threshold);
  global_njitter = short_fixed(d.njitter);
  global_ncubicintermediates = short_fixed(d.ncubicintermediates);
  // The same field is kept in two forms: for a count of 3, global_ncubicintermediates holds 196608
  // and this one holds 3.
  g_brush_inbetweens = d.ncubicintermediates;
  update_airbrush_control_globals();
  update_brushctrl_mouse_globals();
  global_feature_size = brush_fixed(d.feature_size);
  global_min_feature_size = brush_fixed(d.min_feature_size);
  // A brush without the flag leaves the damping at its earlier value.
  if ((static_cast<UInt32>(d.dab_flags) & kDabFlagSaveRestoreDamping) != 0) global_damping = brush_fixed(d.damping);
  update_radius_logs(d);
  convert(d, kShapeAndAmountGlobals);
  update_liquid_ink_globals();
  update_impasto_globals();
  update_water_globals();
  update_digital_water_globals();
  update_oil_globals();
  update_deformable_media_globals();
  update_hard_media_globals();
  set_pen_type();
  set_standard_store_level_procs();
  rendered_brush_update();
  update_brush_substitution();
}

// Compares the fields that shape the pen one by one with the definition it was built from. A field
// not listed, such as opacity or grain, can change without causing a rebuild, so a new field that
// alters the pen's shape has to be added to the list.
bool pdef_modified() {
  const BrushDefinition& d = current();
  if (d.is_computed_brush() || d.stroke_type == kStrokeImageHose) return false;
  // The definition reached through glbTinvolo takes precedence, with the global built_bdef as
  // fallback. mark_built_brush_changed must choose in the same way, or its mark would go to a
  // definition that is not compared here.
  const BrushDefinition& built = glbTinvolo.built_bdef != nullptr ? *glbTinvolo.built_bdef : built_bdef;
  // Float inequality: a NaN on either side counts as a difference.
  const auto differs = [&](FloatField field) { return !(d.*field == built.*field); };
  return differs(&BrushDefinitionPacked::min_radius_fraction) || differs(&BrushDefinitionPacked::radius) ||
         differs(&BrushDefinitionPacked::radius_log) || differs(&BrushDefinitionPacked::base_angle) ||
         differs(&BrushDefinitionPacked::delta_angle) || differs(&BrushDefinitionPacked::min_angle) ||
         differs(&BrushDefinitionPacked::thinness) || d.profile != built.profile || d.dab_type != built.dab_type ||
         differs(&BrushDefinitionPacked::factor) || differs(&BrushDefinitionPacked::rand_rad) ||
         differs(&BrushDefinitionPacked::speckle_scale) || differs(&BrushDefinitionPacked::scale_size) ||
         differs(&BrushDefinitionPacked::min_x_squeeze) || differs(&BrushDefinitionPacked::min_y_squeeze) ||
         differs(&BrushDefinitionPacked::max_x_squeeze) || differs(&BrushDefinitionPacked::max_y_squeeze) ||
         differs(&BrushDefinitionPacked::squeeze_log);
}

void mark_built_brush_changed() {
  BrushDefinition& built = glbTinvolo.built_bdef != nullptr ? *glbTinvolo.built_bdef : built_bdef;
  // NaN equals nothing, not even another NaN, so the radius test in pdef_modified reports a
  // difference whatever the current radius is. One field is enough because the tests are joined by
  // "or". Computed brushes and image-hose strokes still answer false, as they return before any
  // comparison.
  built.radius = std::nanf("");
}

UInt8 get_draw_style_brush_value() { return segmented_strokes; }

BrushSubstitution* BrushSubstitution::sInstance = nullptr;

// Creates the single instance on the first call and returns the same one afterwards. The test
// takes no lock, so the first call must not run on two threads at once.
BrushSubstitution* BrushSubstitution::instance() {
  if (sInstance == nullptr) sInstance = new BrushSubstitution();
  return sInstance;
}

// In the starting state, with the flag clear and no substitution, this returns null, and
// update_brush_substitution and both setters above then do nothing.
BrushDefinition* BrushSubstitution::getSubstitution() { return current_brush ? &current() : substitution; }

BrushDefinition* BrushSubstitution::getCurrentBrush() {
  // The "or" binds tighter than the conditional, so either condition selects the current brush and
  // the result is never null.
  return current_brush || substitution == nullptr ? &current() : substitution;
}
