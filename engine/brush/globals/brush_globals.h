// Brush globals: the 16.16 values the dab and stroke code reads in place of the current brush
// definition, derived from it by update_brush_globals whenever the current brush changes. A change of
// the definition without a following update is not seen by the dab code.
//
// fixed(x) = truncate(x * 65536.0 + 0.5) in double precision from the field's float value, toward zero,
// saturated at the 32-bit limits, NaN giving 0. Short fields become value * 65536.
#pragma once

#include "engine/foundation/toolbox/numeric_conversion.h"
#include "engine/foundation/types.h"
#include "engine/brush/host/host_variables.h"

class BrushDefinition;

// The conversion of a definition's real value to 16.16.
inline Fixed brush_fixed(double x) { return toolbox_detail::TruncToInt32(x * 65536.0 + 0.5); }

// Jitter and cubic in-betweens.
extern Fixed global_cja;
extern Fixed global_cjtt;
extern Fixed global_njitter;
extern Fixed global_ncubicintermediates;
extern SInt32 g_brush_inbetweens;  // plain count
// Airbrush controls.
extern Fixed global_spread;
extern Fixed global_flow;
extern Fixed global_min_flow;
extern Fixed global_min_spread;  // never computed
// Mouse stand-ins for stylus values (updated only when "dab-flags" has SaveRestoreMouseParams).
extern Fixed global_mouse_pressure;
extern Fixed global_mouse_tilt;
extern Fixed global_mouse_bearing;
extern Fixed global_mouse_wheel;
extern Fixed global_feature_size;
extern Fixed global_min_feature_size;
extern Fixed global_damping;  // updated only when "dab-flags" has SaveRestoreDamping
// Radius logarithms: mean +- variance spans ln(radius * min-radius-fraction) to ln(radius).
extern Fixed mean_radius_log;
extern Fixed radius_variance;
extern Fixed global_min_radius_fraction;
extern Fixed global_radius_log;
extern Fixed global_base_angle;
extern Fixed global_thinness;
extern Fixed global_delta_angle;
extern Fixed global_min_angle;
extern Fixed global_factor;
extern Fixed global_rand_rad;
extern Fixed global_speckle_scale;
extern Fixed global_scale_size;
extern Fixed global_direction_angle;
extern Fixed global_direction_bleed;
extern Fixed global_direction_color;
extern Fixed global_direction_depth;
extern Fixed global_direction_feature;
extern Fixed global_direction_flow;
extern Fixed global_direction_grain;
extern Fixed global_direction_jitter;
extern Fixed global_direction_opacity;
extern Fixed global_direction_rank;
extern Fixed global_direction_resaturation;
extern Fixed global_direction_size;
extern Fixed global_direction_volume;
extern Fixed global_grain;
extern Fixed global_advance;
extern Fixed global_min_advance;
extern Fixed global_jitter;
extern Fixed global_h_jitter;
extern Fixed global_s_jitter;
extern Fixed global_v_jitter;
extern Fixed global_opacity;
extern Fixed global_contact_angle;
extern Fixed global_bristle_scale;
extern Fixed global_turn;
extern Fixed global_boost;
// Paint well.
extern Fixed global_resat;
extern Fixed global_bleed;
extern Fixed global_resat_taper;
// Liquid ink.
extern Fixed global_smoothness;
extern Fixed global_volume;
extern Fixed global_min_volume;
extern Fixed global_random_volume;
extern Fixed global_random_size;
extern Fixed global_bristle_fraction;
extern Fixed global_bristle_random_volume;
extern Fixed global_bristle_random_size;
// Impasto.
extern Fixed global_impasto_depth;
extern Fixed global_impasto_smoothing;
extern Fixed global_impasto_plow;
// Watercolour.
extern Fixed global_wetness;
extern Fixed global_pickup;
extern Fixed global_dry_rate;
extern Fixed global_evaporation_threshold;
extern Fixed global_diffusion_amount;
extern Fixed global_capillary_factor;
extern Fixed global_grain_soak_in;
extern Fixed global_diffuse_direc;
extern Fixed global_diffuse_direc_amount;
// Digital watercolour (updated only for digital-wet brushes).
extern Fixed global_wet_fringe;
extern Fixed global_post_diffuse;
// Digital oil.
extern Fixed global_oil_load;
extern Fixed global_oil_viscosity;
extern Fixed global_oil_blend;
extern Fixed global_oil_bristling;
extern Fixed global_oil_clumpiness;
extern Fixed global_oil_trailoff;
extern Fixed global_oil_wetness;
// Deformable media.
extern Fixed global_fanness;
extern Fixed global_roundness;
extern Fixed global_profile;
extern Fixed global_length;
extern Fixed global_rigidity;
extern Fixed global_friction;
extern Fixed global_height_min;
// Squeeze and tilt transition. The squeeze globals are named in reverse of their fields:
// "min-y-squeeze" goes to global_vmax_squeeze, "max-y-squeeze" to global_vmin_squeeze, likewise for x.
extern Fixed global_vmax_squeeze;
extern Fixed global_vmin_squeeze;
extern Fixed global_hmax_squeeze;
extern Fixed global_hmin_squeeze;
extern Fixed global_hmsqueeze_step;
extern Fixed global_transition_start;
extern Fixed global_transition_finish;

// Pen transform, 2 x 2 16.16 matrices [a, b, c, d]: forwards rotates by "base-angle" and stretches the
// second axis by 1 / "thinness"; backwards is its inverse.
extern Fixed pdef_forwards[4];
extern Fixed pdef_backwards[4];

// Substitution brush values; subst_max_radius_log and subst_opacity are the data sources
// "brush-substitution-radius" and "brush-substitution-opacity".
extern Fixed subst_grain;

// The segmented-strokes switch: false, nothing sets it.
extern UInt8 segmented_strokes;

// Converts the current definition into the brush globals, installs the pen method and store-level
// procedures and selects the brush-class instance of a computed brush.
void update_brush_globals();

// Whether the pen cache must be built again: false for computed brushes and image-hose strokes;
// otherwise true when a shape field of the current definition differs from built_bdef (NaN differs).
bool pdef_modified();

// Marks built_bdef as no longer matching any definition, so the next pdef_modified answers true and
// the pen cache is built again (after a failed build).
void mark_built_brush_changed();

// The segmented-strokes byte: host function slot 64.
UInt8 get_draw_style_brush_value();

// The definition brush substitution designates; nothing in the engine installs one.
class BrushSubstitution {
 public:
  static BrushSubstitution* instance();
  // The current brush when the current-brush flag is set, else `substitution` (possibly null).
  BrushDefinition* getSubstitution();
  // The current brush when the flag is set or `substitution` is null, else `substitution`.
  BrushDefinition* getCurrentBrush();

  BrushDefinition* substitution = nullptr;
  UInt32 word1 = 0;
  bool current_brush = false;
  UInt32 word2 = 0;
  SInt16 words[6] = {0, 0, 0, 0, 0, 0};

  static BrushSubstitution* sInstance;
};
