/*
 * Pushes the current brush definition and the brush globals out to the interface as numbered value
 * updates and enable states. The send and enable helpers go through one table of callbacks, the
 * built-in dispatchers unless set_interface_updates installs another. reset_interface does the
 * full refresh: it raises stop_update, calls update_brush_globals, works out which features the
 * brush uses, then sends values and enables controls group by group. The small value functions
 * turn definition fields into the numbers sent; set_color_variability_type also changes the
 * definition and reselects the store procedures.
 */
#include "engine/brush/interface/interface_refresh.h"

#include "engine/core/engine_globals.h"
#include "engine/brush/catalogue/methods_category.h"
#include "engine/brush/catalogue/variant_catalogue.h"
#include "engine/brush/classes/brush_base.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/store_levels.h"
#include "engine/brush/stroke/wells.h"
#include "engine/foundation/services/update_dispatchers.h"
#include "engine/readers/colour/color_squares.h"

namespace {

InterfaceUpdates const kDispatchers = {update_short_dispatcher, update_fixed_dispatcher, update_bool_dispatcher,
                                       update_void_dispatcher, enable_disable_objects_in_updt_cat};
// Only the address is kept, so an installed table must outlive its use here.
InterfaceUpdates const* g_updates = &kDispatchers;

// Looked up on each call, so a definition swapped in context slot 64 is picked up at once.
BrushDefinition const& cur() { return engine_bdef(); }

void send_short(SInt16 id, SInt16 v) { g_updates->short_update(id, v, false); }
void send_fixed(SInt16 id, Fixed v) { g_updates->fixed_update(id, v, false); }
void send_bool(SInt16 id, bool v) { g_updates->bool_update(id, v, false); }
void send_void(SInt16 id) { g_updates->void_update(id, false); }
void enable(SInt16 id, bool on, bool flag = false) { g_updates->enable(on, id, flag); }
void enable_ids(std::initializer_list<SInt16> ids, bool on) {
  for (SInt16 id : ids) enable(id, on);
}
// The flags are made unsigned before masking, so a set top bit cannot upset the test.
bool flag_bit(UInt32 mask) { return (static_cast<UInt32>(cur().behavior_flags) & mask) != 0; }

constexpr UInt32 kBehaviorVolumeInvert = 1u << 20;

}  // namespace

InterfaceUpdates const& dispatcher_interface_updates() { return kDispatchers; }
InterfaceUpdates const& interface_updates() { return *g_updates; }
// Null restores the built-in dispatchers, so g_updates can be followed without a check.
void set_interface_updates(InterfaceUpdates const* updates) { g_updates = updates != nullptr ? updates : &kDispatchers; }

// Animators are stored counting from 1 and sent counting from 0: the direction animator, 3, goes
// out as 2, and a stored 0 as -1. The value functions below follow the same rule.
SInt16 radius_valueproc() { return static_cast<SInt16>(cur().radius_animator - 1); }
SInt16 jitter_valueproc() { return static_cast<SInt16>(cur().jitter_animator - 1); }
SInt16 conc_valueproc() { return static_cast<SInt16>(cur().opacity_animator - 1); }
SInt16 opacity_valueproc() { return static_cast<SInt16>(cur().grain_animator - 1); }
SInt16 graduation_valueproc() { return static_cast<SInt16>(cur().graduation_animator - 1); }
SInt16 expr_angle_valueproc() { return static_cast<SInt16>(cur().angle_animator - 1); }
SInt16 expr_resat_valueproc() { return static_cast<SInt16>(cur().resat_animator - 1); }
SInt16 expr_bleed_valueproc() { return static_cast<SInt16>(cur().bleed_animator - 1); }
SInt16 feature_size_valueproc() { return static_cast<SInt16>(cur().feature_size_animator - 1); }
SInt16 flow_valueproc() { return static_cast<SInt16>(cur().flow_animator - 1); }
SInt16 expr_depth_valueproc() { return static_cast<SInt16>(cur().depth_animator - 1); }
SInt16 volume_valueproc() { return static_cast<SInt16>(cur().volume_animator - 1); }
SInt16 rank1_valueproc() { return static_cast<SInt16>(cur().rank1_animator - 1); }
SInt16 rank2_valueproc() { return static_cast<SInt16>(cur().rank2_animator - 1); }
SInt16 rank3_valueproc() { return static_cast<SInt16>(cur().rank3_animator - 1); }

// Turns the two low mask bits into a choice: both set gives 2, only the upper one gives 1, and
// only the lower one or neither gives 0.
SInt16 draw_to_valueproc() {
  const SInt16 mask = cur().z_drawing_mask;
  if ((mask & 3) == 3) return 2;
  return static_cast<SInt16>((mask >> 1) & 1);
}

SInt16 depth_method_valueproc() { return static_cast<SInt16>(cur().z_drawing_type - 1); }
SInt16 get_liquid_ink_type_value() { return static_cast<SInt16>(cur().liquid_ink_type - 1); }

// Answers 7 when this control has no profile to show. Deformable and digital oil brushes take
// their choice from oil_profile, where 1 to 7 become 0 to 6 and larger values belong to
// get_oil_profile_value; other brushes use profile.
SInt16 get_profile_value() {
  BrushDefinition const& d = cur();
  const bool deformable = d.is_deformable_brush();
  if (!deformable && (d.dab_type == kDabSinglePixel || d.is_computed_bristle_brush())) return 7;
  if (!deformable && !d.is_digital_oil_brush()) return static_cast<SInt16>(d.profile - 1);
  return d.oil_profile <= 7 ? static_cast<SInt16>(d.oil_profile - 1) : SInt16{7};
}

// The counterpart for the upper oil profiles: 8 becomes 0 and 10 becomes 2. For an oil or
// deformable brush just one of the two functions gives a real choice while the other answers 7.
SInt16 get_oil_profile_value() {
  BrushDefinition const& d = cur();
  if ((d.is_deformable_brush() || d.is_digital_oil_brush()) && d.oil_profile > 7) {
    return static_cast<SInt16>(d.oil_profile - 8);
  }
  return 7;
}

// The new type is stored first because the calls that follow are not handed it and can learn it
// only from shared state.
void set_color_variability_type(SInt16 type) {
  BrushDefinition& d = engine_bdef();
  d.color_variability_type = type;
  send_short(111, type);
  // The three jitter amounts apply only to types 0 and 1, and not to an image hose.
  enable_ids({149, 150, 151}, (type == 0 || type == 1) && d.stroke_type != kStrokeImageHose);
  set_standard_store_level_procs();
  color_squares_update(true, true);
  if (d.is_computed_brush()) {
    // Both the context slot and the variable it points to may be null, as may the current brush,
    // so each is tested before SetUp runs again.
    CBrushGlobals* globals = glbTinvolo.fBrushGlobals != nullptr ? *glbTinvolo.fBrushGlobals : nullptr;
    if (globals != nullptr && globals->current_brush != nullptr) globals->current_brush->SetUp();
  }
}

void wind_direction_update_proc(bool) {}

// Reads the definition through one reference for the whole refresh. Values are mostly sent even
// when their control ends up disabled, so a disabled control still shows the brush's setting; the
// water group is the exception.
void reset_interface() {
  // The old value is saved and put back rather than cleared, so a caller that had already raised
  // stop_update keeps it raised. An early return added below would have to restore it too.
  const UInt8 saved_stop_update = stop_update;
  stop_update = 1;
  // Runs before the global_ values are sent, so the sends carry what it leaves in them.
  update_brush_globals();
  display_brush_caution_icon();

  BrushDefinition const& d = cur();
  const bool computed = d.is_computed_brush();
  const bool li_bristle = d.is_liquid_ink_bristle_brush();
  const bool computed_bristle = d.is_computed_bristle_brush();
  const bool airbrush = d.uses_airbrush_controls();
  const bool feature = d.uses_feature_size();
  const bool angle_var = d.uses_angle_variance();
  const bool jitter = d.uses_jitter();
  const bool grain = d.uses_grain();
  const SInt16 methods = get_methods_category();
  // Method category 2 rules out resaturation even when the brush otherwise uses it; R governs the
  // amount, its expression and its direction control alike.
  const bool R = d.uses_resat() && methods != 2;
  const bool L = d.is_liquid_ink_brush() || d.is_eraser();
  const bool deformable = d.is_deformable_brush();
  const bool deformable_media = d.use_deformable_media();
  const bool oil = d.is_digital_oil_brush();
  const bool hose = d.stroke_type == kStrokeImageHose;
  const bool draws_depth = (d.z_drawing_mask & kZMaskDrawDepth) != 0;

  // Expression controls: value id, invert id, invert bit, enable rule (absent: no enable call).
  struct Expression {
    SInt16 value_id;
    SInt16 invert_id;
    SInt16 (*value)();
    UInt32 invert_bit;
    bool bool_invert;
    // The bool rules in the table below convert to 0 or 1, which leaves -1 free to mean that there
    // is no rule.
    int rule;  // -1: no enable call, else 0 or 1
  };
  const bool colour_rule = !hose && !computed;
  const bool angle_rule = angle_var || d.uses_head_rotation();
  const bool bleed_rule = !hose && methods != 2 && !oil;
  // Adding an expression takes one row here and, if it can follow direction, an enable call in the
  // block after the loop. Rows marked true send their invert state as a bool, the others as a
  // short of 0 or 1.
  const Expression expressions[] = {
      {176, 177, radius_valueproc, kBehaviorSizeInvert, false, -1},
      {170, 171, jitter_valueproc, kBehaviorJitterInvert, false, jitter},
      {172, 173, conc_valueproc, kBehaviorOpacityInvert, false, -1},
      {168, 169, opacity_valueproc, kBehaviorGrainInvert, false, grain},
      {160, 161, graduation_valueproc, kBehaviorColorInvert, false, colour_rule},
      {156, 157, expr_angle_valueproc, kBehaviorAngleInvert, false, angle_rule},
      {174, 175, expr_resat_valueproc, kBehaviorResaturationInvert, false, R},
      {158, 159, expr_bleed_valueproc, kBehaviorBleedInvert, false, bleed_rule},
      {164, 165, feature_size_valueproc, kBehaviorFeatureSizeInvert, false, feature},
      {166, 167, flow_valueproc, kBehaviorFlowInvert, false, airbrush},
      {162, 163, expr_depth_valueproc, kBehaviorDepthInvert, false, draws_depth},
      {236, 237, rank1_valueproc, kBehaviorRank1Invert, true, hose},
      {238, 239, rank2_valueproc, kBehaviorRank2Invert, true, hose},
      {240, 241, rank3_valueproc, kBehaviorRank3Invert, true, hose},
      {178, 179, volume_valueproc, kBehaviorVolumeInvert, true, L},
  };
  for (Expression const& e : expressions) {
    send_short(e.value_id, e.value());
    if (e.bool_invert) {
      send_bool(e.invert_id, flag_bit(e.invert_bit));
    } else {
      send_short(e.invert_id, flag_bit(e.invert_bit) ? 1 : 0);
    }
    // Size and opacity carry -1, so this refresh leaves the enable state of 176, 177, 172 and 173
    // untouched.
    if (e.rule >= 0) {
      enable(e.value_id, e.rule != 0);
      enable(e.invert_id, e.rule != 0);
    }
  }

  // Direction controls: enabled when their animator is 3 (direction) and their control's rule holds.
  auto dir = [](SInt8 animator) { return animator == 3; };
  // For example, an angle animator of 3 enables 29 only if the brush also varies its angle or
  // rotates its head.
  enable(29, dir(d.angle_animator) && angle_rule);
  enable(30, dir(d.bleed_animator) && !hose && methods != 2);
  enable(31, dir(d.graduation_animator) && colour_rule);
  enable(32, dir(d.depth_animator) && draws_depth);
  enable(33, dir(d.feature_size_animator) && feature);
  enable(34, dir(d.flow_animator) && airbrush);
  enable(35, dir(d.grain_animator) && grain);
  enable(36, dir(d.jitter_animator) && jitter);
  // Opacity here and size at 40 depend on no brush feature, matching their -1 rows above; they are
  // also the only two calls that pass the extra flag as true.
  enable(37, dir(d.opacity_animator), true);
  // The three ranks share one direction control, so any one of them following direction is enough.
  enable(38, hose && (dir(d.rank1_animator) || dir(d.rank2_animator) || dir(d.rank3_animator)));
  enable(39, dir(d.resat_animator) && R);
  enable(40, dir(d.radius_animator), true);
  enable(41, dir(d.volume_animator) && L);

  send_void(23);
  enable(7, d.stroke_type == kStrokeMulti || d.stroke_type == kStrokeRake);
  send_short(155, static_cast<SInt16>(d.dab_type));
  send_short(84, d.brush_source);
  enable(84, d.dab_type == 11 || d.dab_type == 12 || d.dab_type == 13);
  const bool bristle_dab = d.dab_type == kDabStaticBristle;
  enable_ids({5, 6, 8, 9}, bristle_dab);
  enable(19, false);

  send_fixed(80, pdw_max_radius_log);
  send_fixed(81, global_min_radius_fraction);
  enable(81, !d.is_palette_knife());
  send_fixed(82, global_radius_log);
  // Single-pixel, computed and image hose brushes have their size control disabled, though the
  // value is still sent.
  enable(82, !(d.dab_type == kDabSinglePixel || computed || hose));
  send_fixed(10, global_base_angle);
  send_fixed(11, global_delta_angle);
  send_fixed(13, global_min_angle);
  enable_ids({10, 11, 13}, angle_var);
  send_fixed(12, global_thinness);
  // Thinness has a stricter rule than the other angle controls: a brush that uses squeeze disables
  // it.
  enable(12, angle_var && !d.uses_squeeze());
  send_short(87, get_profile_value());
  // Disabled under the same test that makes get_profile_value answer 7 at its first return; keep
  // the two in step.
  enable(87, !(!deformable && (d.dab_type == kDabSinglePixel || computed_bristle)));
  send_short(397, get_oil_profile_value());
  enable(397, deformable || oil);
  send_fixed(154, global_advance);
  send_fixed(153, global_min_advance);
  // Computed brushes have no spacing controls here, except the liquid ink bristle kind.
  enable_ids({154, 153}, !(computed && !li_bristle));
  send_short(306, d.stroke_type);
  send_bool(113, d.continuous_time_deposition != 0);
  enable(113, !oil);
  send_fixed(9, global_factor);
  send_fixed(5, global_rand_rad);
  send_fixed(6, global_speckle_scale);
  send_fixed(8, global_scale_size);
  enable_ids({5, 6, 8, 9}, bristle_dab);

  send_fixed(152, global_jitter);
  enable(152, jitter);
  send_fixed(98, global_cja);
  send_fixed(101, global_cjtt);
  send_bool(50, flag_bit(kBehaviorRandomGrainLookup));
  enable(50, grain);
  send_bool(100, flag_bit(kBehaviorRandomCloneLookup));
  send_fixed(79, global_resat);
  enable(79, R);
  send_fixed(14, global_bleed);
  enable(14, bleed_rule);
  // Shared by the resaturation taper and the two well switches; the multicolour switch also needs
  // use_pixel_well to agree.
  const bool W = !computed && !hose && methods != 2;
  send_fixed(44, global_resat_taper);
  enable(44, W);
  send_short(394, flag_bit(kBehaviorMultiColorBrush) ? 1 : 0);
  send_short(325, flag_bit(kBehaviorTwoDimensionalWell) ? 1 : 0);
  enable(325, W);
  enable(394, W && use_pixel_well());

  const bool water = d.wet != 0 || d.is_water_color_brush();
  // Water values go out only for a wet or watercolour brush. For other brushes the controls keep
  // their last values, but the enable call after this block runs either way and turns them off.
  if (water) {
    send_fixed(90, global_wetness);
    send_fixed(76, global_pickup);
    send_fixed(45, global_dry_rate);
    send_fixed(46, global_evaporation_threshold);
    send_fixed(28, global_diffusion_amount);
    send_fixed(20, global_capillary_factor);
    send_fixed(51, global_grain_soak_in);
    send_fixed(27, global_diffuse_direc_amount);
    send_bool(25, d.diffuse_accurate != 0);
    send_bool(26, d.delayed_diffuse != 0);
    send_void(346);
    wind_direction_update_proc(false);
  }
  enable_ids({90, 76, 45, 46, 28, 20, 51, 346, 347, 27, 25, 26}, water);

  send_fixed(7, global_njitter);
  send_fixed(281, global_contact_angle);
  send_fixed(280, global_bristle_scale);
  send_fixed(284, global_turn);
  send_bool(282, d.pressure_radius != 0);
  send_bool(283, flag_bit(kBehaviorFullEdge));
  // The bristle contact controls need a rake stroke, and a computed brush disables them even then.
  enable_ids({280, 281, 282, 283, 284}, d.stroke_type == kStrokeRake && !computed);

  send_fixed(75, global_opacity);
  send_fixed(49, global_grain);
  enable(49, grain);
  send_short(326, d.clone_sample);
  color_squares_update(true, false);
  send_fixed(149, global_h_jitter);
  send_fixed(150, global_s_jitter);
  send_fixed(151, global_v_jitter);
  // Goes through the setter with the value already stored, so a refresh also reselects the store
  // procedures, updates the colour squares again and, for a computed brush, reruns SetUp on the
  // current brush.
  set_color_variability_type(d.color_variability_type);
  enable(111, !hose);
  // 391 is the opposite of 136 and 4: sampling from the clone source turns it on and disables
  // those two.
  if (d.clone_sample == 0) {
    enable(136, true);
    enable(4, true);
    send_bool(391, false);
  } else {
    enable(136, false);
    enable(4, false);
    send_bool(391, true);
  }

  send_fixed(85, global_spread);
  send_fixed(58, global_min_spread);
  send_fixed(48, global_flow);
  send_fixed(57, global_min_flow);
  enable_ids({85, 58, 48, 57}, airbrush);
  send_fixed(62, global_mouse_pressure);
  send_fixed(63, global_mouse_tilt);
  send_fixed(61, global_mouse_bearing);
  send_fixed(64, global_mouse_wheel);
  send_fixed(47, global_feature_size);
  enable(47, feature);
  send_fixed(24, global_damping);
  send_fixed(230, global_ncubicintermediates);
  enable_ids({24, 230}, !oil);
  // The direction angles are sent for every brush; whether each can be edited was settled in the
  // direction block above.
  send_fixed(29, global_direction_angle);
  send_fixed(30, global_direction_bleed);
  send_fixed(31, global_direction_color);
  send_fixed(32, global_direction_depth);
  send_fixed(33, global_direction_feature);
  send_fixed(35, global_direction_grain);
  send_fixed(36, global_direction_jitter);
  send_fixed(37, global_direction_opacity);
  send_fixed(38, global_direction_rank);
  send_fixed(39, global_direction_resaturation);
  send_fixed(40, global_direction_size);
  send_fixed(34, global_direction_flow);
  send_fixed(41, global_direction_volume);

  send_short(216, draw_to_valueproc());
  send_short(215, depth_method_valueproc());
  send_bool(217, (d.z_drawing_mask & kZMaskInvert) != 0);
  send_bool(218, (d.z_drawing_mask & kZMaskSubtract) != 0);
  send_fixed(214, global_impasto_depth);
  send_fixed(219, global_impasto_smoothing);
  send_fixed(220, global_impasto_plow);
  // 162 and 163 already received this rule from the expression table, so a change to it belongs in
  // both places.
  enable_ids({162, 163, 218, 214}, draws_depth);
  // A digital oil brush that draws depth keeps the depth amount and subtract controls but loses
  // method, invert, smoothing and plow.
  enable_ids({215, 217, 219, 220}, draws_depth && !oil);

  send_fixed(83, global_smoothness);
  send_fixed(89, global_volume);
  send_fixed(59, global_min_volume);
  send_short(52, get_liquid_ink_type_value());
  send_fixed(56, global_min_feature_size);
  send_fixed(78, global_random_volume);
  send_fixed(77, global_random_size);
  send_fixed(16, global_bristle_fraction);
  send_fixed(18, global_bristle_random_volume);
  send_fixed(17, global_bristle_random_size);
  // L covers erasers as well as liquid ink brushes, so an eraser has this whole group enabled.
  enable_ids({83, 89, 59, 52, 56, 78, 77, 16, 18, 17}, L);
  send_fixed(344, global_post_diffuse);
  send_fixed(345, global_wet_fringe);
  enable_ids({344, 345}, d.is_digital_wet_brush());
  send_fixed(66, global_oil_load);
  send_fixed(67, global_oil_viscosity);
  send_fixed(68, global_oil_blend);
  send_fixed(69, global_oil_bristling);
  send_fixed(70, global_oil_clumpiness);
  send_fixed(71, global_oil_trailoff);
  send_fixed(72, global_oil_wetness);
  send_bool(74, d.oil_dirty_mode != 0);
  send_bool(73, d.oil_subtractive != 0);
  enable_ids({66, 67, 68, 69, 70, 71, 72, 74, 73}, oil);

  // Restored before the last groups, so the boost, deformable and hard media updates below run
  // under the caller's setting, not the raised one.
  stop_update = saved_stop_update;

  send_fixed(15, global_boost);
  enable(15, computed);
  send_short(432, deformable ? 1 : 0);
  send_fixed(433, global_fanness);
  send_fixed(434, global_roundness);
  send_fixed(435, global_profile);
  send_fixed(436, global_length);
  send_fixed(437, global_rigidity);
  send_fixed(438, global_friction);
  send_fixed(439, global_height_min);
  // Two different tests meet here: 432 shows whether the brush is deformable, while the group is
  // enabled by whether it can use deformable media.
  enable_ids({432, 433, 434, 435, 436, 437, 438, 439}, deformable_media);
  send_fixed(481, global_vmin_squeeze);
  send_fixed(482, global_vmax_squeeze);
  send_fixed(483, global_hmin_squeeze);
  send_fixed(484, global_hmax_squeeze);
  send_fixed(485, global_hmsqueeze_step);
  send_fixed(486, global_transition_start);
  send_fixed(487, global_transition_finish);
  // Squeeze limits and the tilt transition pair are enabled together, for hard media only.
  enable_ids({481, 482, 483, 484, 485, 486, 487}, d.uses_hard_media());
}
