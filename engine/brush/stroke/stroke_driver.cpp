/*
 * Turns the input points of a stroke into dabs at even spacing, or into vectors for computed
 * brushes. The first point resets the stroke's globals and paints once; each next point walks the
 * segment from lastpoint, interpolating the pen values, and calls output_point wherever a dab
 * falls due. That function picks the pen, varies position and colour, fills pBSR and stores the
 * dab between the well steps. It also sets the current radius and pen matrix, from which the
 * spacing to the next dab is computed. The draw end releases what the stroke held.
 */
#include "engine/brush/stroke/stroke_driver.h"

#include <algorithm>
#include <cmath>

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/clone/clone_fetch.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/input/point_smoother.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/rake/rake_strokes.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/colour_modifiers.h"
#include "engine/brush/stroke/store_levels.h"
#include "engine/brush/stroke/stroke_fixed.h"
#include "engine/brush/stroke/wells.h"
#include "engine/brush/walk/tile_walk.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/tick_count.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/methods/imagehose/structured_clone.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/raster/colour_mixing.h"
#include "engine/picture/selection/masks.h"

SInt32 stroke_direc = 0;
ColorModifyProc colormodifyproc = nullptr;
LocModifyProc locmodifyproc = nullptr;
UInt32 jitter_color = 0;
UInt32 jitter_fore_rgb_color = 0;
UInt32 jitter_fore_hsv_color = 0;

// During the dab walk this is the position of the latest dab; between calls it is the last input
// point.
BrushSavePnt lastpoint{};
SInt32 last_v = 0;
// Path length still to go before the next dab, carried from one segment to the next. It means
// nothing until phase_init is set.
Fixed phase = 0;
UInt8 phase_init = 0;
Fixed total_dist = 0;
BrushSavePnt g_pLastBrushPoint{};
BrushSavePnt last_bsp{};
// Previous state of a computed brush. Its point must refer to last_bsp, which outlives the call,
// so each struct copy into it is followed by setting the pointer again.
BrushTrackingState last_bts{&last_bsp, 0, 0, 0};
Fixed backwards[4] = {kFixedOne, 0, 0, kFixedOne};
// The value 100 lies outside the 0 to 2 pi range of real directions and stands until the stroke
// first has one.
float stroke_direction = 100.0f;
SInt32 stroke_pressure = 0;
float stroke_resat = 0.0f;
UInt8 cbrush_do_depth = 0;
UInt8 cbrush_do_color = 1;  // colour is painted until a stroke says otherwise
Fixed master_clone_following_amount = 0;
StrokePointHook firstpointproc = nullptr;
StrokePointHook nextpointproc = nullptr;
void (*endproc)() = nullptr;
CDeformableBitmapBrush* pDeformableBitmapBrush = nullptr;

namespace {

// The smallest spacing between dabs: 1/16 pixel, so that a spacing of 0 cannot stall the dab loop.
constexpr Fixed kMinSpacing = 0x1000;
constexpr float kTwoPi = 6.2831855f;

picture* drawing_picture() { return *glbTinvolo.main_drawing_picture; }
canvas* drawing_buffer() { return *glbTinvolo.main_drawing_buffer; }

bool painted_mask_kind(const mask_entry* m) { return m != nullptr && m->type >= 2 && m->type <= 4; }

CBrush* current_brush() {
  CBrushGlobals* g = *glbTinvolo.fBrushGlobals;
  return g != nullptr ? g->current_brush : nullptr;
}

Fixed fraction(SInt8 animator, UInt32 invert_bit, float reference, SInt32 treatment, BrushTrackingState* state,
               SInt32 controller) {
  return get_animation_fraction(animator, (engine_bdef().behavior_flags & invert_bit) != 0, reference, treatment,
                                state, controller);
}

// The length across the pen in the direction (dx, dy), times "advance".
Fixed spacing_factor(Fixed dx, Fixed dy) {
  // The pen's matrix is applied to the direction before measuring. With the identity matrix, a
  // unit direction and an advance of 0.25, the factor is 0.25, so a radius of 10 gives a spacing
  // of 2.5 pixels.
  const Fixed u = fixed_product(backwards[0], dx) + fixed_product(backwards[2], dy);
  const Fixed v = fixed_product(backwards[1], dx) + fixed_product(backwards[3], dy);
  return fixed_product(brush_fixed(engine_bdef().advance), FixedVectorLength(u, v));
}

Fixed spacing_for(Fixed factor) {
  Fixed spacing = fixed_product(factor, *glbTinvolo.cur_radius);
  spacing = std::max(spacing, brush_fixed(engine_bdef().min_advance));
  return std::max(spacing, kMinSpacing);
}

// The depth amount of a dab into the brush state.
void set_depth_amount(BrushTrackingState* state) {
  const BrushDefinition& d = engine_bdef();
  const Fixed f = fraction(d.depth_animator, kBehaviorDepthInvert, d.direction_depth, 0, state, 12);
  pBSR->depth_amount = fixed_product(f, brush_fixed(d.depth));
  // Drops eight fraction bits, from 16.16 to 8.8: a depth of 0.5 is 32768 above and 128 here.
  pBSR->depth_amount_8 = static_cast<SInt16>(pBSR->depth_amount >> 8);
}

// The stroke-wide fields of the brush state.
void set_stroke_state() {
  const BrushDefinition& d = engine_bdef();
  canvas* buffer = drawing_buffer();
  const mask_entry* mask = *glbTinvolo.main_drawing_mask;
  const bool masked = buffer != nullptr && buffer->selection_active != 0;
  const bool inverted = buffer != nullptr && buffer->inverted != 0;
  // 1 means no selection is active, 2 a selection and 3 an inverted one.
  pBSR->mask_mode = !masked ? 1 : inverted ? 3 : 2;
  const bool plain_canvas = drawing_picture() == static_cast<picture*>(buffer) && !painted_mask_kind(mask);
  pBSR->mask_from_canvas = pBSR->mask_mode == 1 || plain_canvas ? 0 : 1;
  pBSR->z_drawing_type = static_cast<UInt8>(d.z_drawing_type & 0xFF);
  // A painted mask overrides the brush's own drawing mask with 1.
  pBSR->z_drawing_mask = painted_mask_kind(mask) ? 1 : static_cast<UInt8>(d.z_drawing_mask & 0xFF);
  pBSR->paper_color = buffer != nullptr ? buffer->paper_color : 0;
  pBSR->clone_sample = d.clone_sample;
  pBSR->random_clone_lookup = (d.behavior_flags & kBehaviorRandomCloneLookup) != 0 ? 1 : 0;
  pBSR->depth_smoothing = brush_fixed(d.smoothing);
  pBSR->depth_smoothing_8 = static_cast<SInt16>(pBSR->depth_smoothing >> 8);
}

// The turn value in lastpoint brought within half a turn of the point's, and the increment per unit of
// path length.
Fixed turn_increment(Fixed& last, Fixed next, Fixed dist) {
  // A full turn is 65536. Going from 60000 to 2000 differs by -58000, so last becomes -5536 and
  // the turn runs 7536 forward across zero instead of almost all the way back. Since last is
  // changed in place, the walk starts from the shifted value.
  const SInt32 diff = next - last;
  if (diff > 32768) last += 65536;
  else if (diff < -32768) last -= 65536;
  return fixed_quotient(next - last, dist);
}

}  // namespace

void BrushEngine_brush_first_point(BrushSavePnt* point, StrokeParams& params, StructuredCloneParams& clone,
                                   bool modifier) {
  const BrushDefinition& d = engine_bdef();
  if (UseDeformableBitmapBrush()) InitializeDeformableBitmapBrush(point);
  if (params.direction != nullptr) *params.direction = 100 << 16;
  stroke_direction = 100.0f;
  stroke_pressure = point->pressure;
  set_stroke_state();
  if (d.is_digital_wet_brush()) prepare_digital_wet(drawing_picture());

  // Rake strokes leave here, before the undo step and the animation start, so they get neither
  // from this function.
  if (d.stroke_type == kStrokeRake) {
    new_brush_first_point(point, params);
    lastpoint = *point;
    return;
  }
  if (d.stroke_type != kStrokeMulti && !params.stroking_selections) glbFunc.start_undo_stroke_start();
  stroke_resat = d.resat;
  // The taper is the one reader of total_dist, so other brushes need no reset.
  if (d.tapering_resat) total_dist = 0;
  animation_start();
  last_v = 0;
  BrushTrackingState state{point, 0, 0, 0};

  if (d.is_computed_brush()) {
    picture* p = drawing_picture();
    // Follows the rule of normal_store: depth needs a depth layer and the mask bit, and colour is
    // painted whenever depth is not.
    cbrush_do_depth = p != nullptr && p->depth_db.valid() && (d.z_drawing_mask & kZMaskDrawDepth) != 0;
    cbrush_do_color = !cbrush_do_depth || (d.z_drawing_mask & kZMaskDrawColor) != 0;
    set_depth_amount(&state);
    if (CBrush* brush = current_brush()) {
      brush->SetUpStroke(p, drawing_buffer(), *glbTinvolo.main_drawing_mask);
      last_bsp = *point;
      // The playback offset goes into the copy, leaving the caller's point as it was.
      if (params.playback) {
        last_bsp.x += params.ox;
        last_bsp.y += params.oy;
      }
      last_bts = state;
      last_bts.point = &last_bsp;
      // There is no previous state yet, hence the null; SetUpStroke has to come before this first
      // vector.
      brush->PaintVector(nullptr, &last_bts, true, false, modifier);
    }
  } else {
    output_point(&state, params, clone);
  }

  lastpoint = *point;
  // The spacing depends on direction, which a single point lacks, so the phase is left for the
  // next point to set.
  phase_init = 0;
  phase = 0;
  // The first dab may have copied its own pen's matrix; the stroke's first spacing starts from the
  // default one again.
  std::copy(pdef_backwards, pdef_backwards + 4, backwards);
  g_pLastBrushPoint = *point;
}

void BrushEngine_brush_next_point(BrushSavePnt* point, StrokeParams& params, StructuredCloneParams& clone,
                                  bool modifier) {
  const BrushDefinition& d = engine_bdef();
  if (UseDeformableBitmapBrush()) UpdateDeformableBitmapBrush(point);
  const Fixed ddx = point->x - lastpoint.x;
  const Fixed ddy = point->y - lastpoint.y;
  const Fixed dist = FixedVectorLength(ddx, ddy);

  // lastpoint stays untouched here, so the next move is still measured from where the pen came to
  // rest.
  if (dist == 0 && !d.continuous_time_deposition) {
    // The pen rests: let the screen catch up once in a while.
    if (TickCount() > *glbTinvolo.draw_extents_timestamp + 5) glbFunc.finish_batch_draw();
    return;
  }

  const Fixed direction = FixATan2(ddx, ddy);
  if (params.direction != nullptr) *params.direction = direction;
  stroke_direction = static_cast<float>(direction) / 65536.0f;
  // Negative angles are folded into 0 to 2 pi for stroke_direction, while params.direction keeps
  // the signed value.
  if (stroke_direction < 0.0f) stroke_direction += kTwoPi;
  stroke_pressure = point->pressure;
  if (*glbTinvolo.clone_following) clone_following_amount = fixed_product(point->pressure, master_clone_following_amount);

  if (d.stroke_type == kStrokeRake) {
    // By the time the hook runs, lastpoint already equals the new point, so the hook cannot take
    // the segment from it.
    lastpoint = *point;
    new_brush_next_point(point, params);
    return;
  }

  if (d.tapering_resat) {
    total_dist += dist;
    // With a resat of 0.8 and a taper distance of 100, 25 pixels of path leave 0.8 * 75 / 100 =
    // 0.6. A taper distance of 0 fails the test, so nothing is divided by it.
    if (total_dist < brush_fixed(d.resat_taper_dist))
      stroke_resat = d.resat * (d.resat_taper_dist - static_cast<float>(total_dist) / 65536.0f) / d.resat_taper_dist;
    else
      stroke_resat = 0.0f;
  }

  // Increments per unit of path length (every one 0 when the pen rests).
  const Fixed d_pressure = fixed_quotient(point->pressure - lastpoint.pressure, dist);
  const Fixed d_tilt = fixed_quotient(point->tilt - lastpoint.tilt, dist);
  const Fixed d_wheel = fixed_quotient(point->wheel - lastpoint.wheel, dist);
  const Fixed d_bearing = turn_increment(lastpoint.bearing, point->bearing, dist);
  const Fixed d_rotation = turn_increment(lastpoint.rotation, point->rotation, dist);
  const Fixed d_velocity = fixed_quotient(dist - last_v, dist);
  const Fixed dx = fixed_quotient(ddx, dist);
  const Fixed dy = fixed_quotient(ddy, dist);

  if (d.is_computed_brush()) {
    BrushSavePnt moved = *point;
    if (params.playback) {
      moved.x += params.ox;
      moved.y += params.oy;
    }
    BrushTrackingState current{&moved, dist, dx, dy};
    const double travelled =
        FixedVectorLength(point->x - g_pLastBrushPoint.x, point->y - g_pLastBrushPoint.y) / 65536.0;
    // Small moves are held back until the pen is far enough from the last painted point: more than
    // 5 pixels for a radius of 20 and a boost of 1. Both points are taken without the playback
    // offset, so it does not enter the distance.
    if (travelled > static_cast<double>(d.radius) * 0.25 * d.boost || d.continuous_time_deposition) {
      if (CBrush* brush = current_brush()) brush->PaintVector(&last_bts, &current, false, false, modifier);
      g_pLastBrushPoint = *point;
    }
    // This must follow PaintVector, because last_bts.point refers to last_bsp and would otherwise
    // show the new position as the previous one.
    last_bsp = moved;
    last_bts = current;
    last_bts.point = &last_bsp;
    return;
  }

  const Fixed factor = spacing_factor(dx, dy);
  Fixed spacing = spacing_for(factor);
  // The first point has already placed a dab, so the next one is due a full spacing further on.
  if (!phase_init) {
    phase = spacing;
    phase_init = 1;
  }

  // Reached only with continuous deposition: a resting pen adds one dab per call at lastpoint, and
  // the distance to the next dab starts afresh.
  if (dist == 0) {
    BrushTrackingState rest{&lastpoint, last_v, dx, dy};
    output_point(&rest, params, clone);
    phase = spacing;
    return;
  }
  Fixed remaining = dist;
  Fixed current_factor = factor;
  // For a segment of 10 with phase 3 and spacing 4, dabs fall at 3 and 7 and 3 units remain. The
  // phase then becomes 4 - 3 = 1, so the next dab comes 1 unit into the following segment, again 4
  // from the last. The minimum spacing keeps the loop moving.
  while (remaining >= phase) {
    lastpoint.x += fixed_product(dx, phase);
    lastpoint.y += fixed_product(dy, phase);
    lastpoint.pressure += fixed_product(d_pressure, phase);
    lastpoint.tilt += fixed_product(d_tilt, phase);
    lastpoint.bearing += fixed_product(d_bearing, phase);
    lastpoint.rotation += fixed_product(d_rotation, phase);
    lastpoint.wheel += fixed_product(d_wheel, phase);
    last_v += d_velocity;
    BrushTrackingState dab{&lastpoint, last_v, dx, dy};
    output_point(&dab, params, clone);
    // output_point may have changed the pen's matrix and radius. With several angles the factor
    // itself must be recomputed; with several radii alone it still holds and just the radius is
    // applied again; a single pen keeps its spacing.
    if (*glbTinvolo.n_ang_steps > 1) {
      current_factor = spacing_factor(dx, dy);
      spacing = spacing_for(current_factor);
    } else if (*glbTinvolo.n_rad_steps > 1) {
      spacing = spacing_for(current_factor);
    }
    remaining -= phase;
    phase = spacing;
  }
  phase -= remaining;
  // Taking the input point itself discards the rounding errors of the steps and any whole turn
  // added to bearing or rotation.
  lastpoint = *point;
  last_v = dist;
}

void BrushEngine_brush_draw_end() {
  CRect damage;
  damage.Nullify();
  TerminateDeformableBitmapBrush();
  thePointSmoother.Clear();
  if (engine_bdef().is_computed_brush()) {
    if (CBrush* brush = current_brush()) {
      // EndStroke comes first because it is handed the damage rectangle that Update then receives.
      brush->EndStroke(damage);
      brush->Update(damage, true);
    }
  } else {
    EndStroke();
  }
}

void EndStroke() {
  picture* p = drawing_picture();
  if (p != nullptr && p->digital_wet != nullptr && engine_bdef().is_marker_brush()) p->digital_wet->DryMarker(p);
}

// Chooses a pen by radius, angle and squeeze, and copies its matrix for the spacing when angles
// vary. Null has two meanings: for an image hose it is the normal answer, after the current radius
// is set, while for other strokes it makes output_point place no dab.
aa_pen* evaluate_pen(BrushTrackingState* state) {
  const BrushDefinition& d = engine_bdef();
  if (d.stroke_type == kStrokeImageHose) {
    const double f = fraction(d.radius_animator, kBehaviorSizeInvert, d.direction_size, 0, state, kControllerSize) / 65536.0;
    *glbTinvolo.cur_radius =
        brush_fixed(static_cast<double>(d.radius) * (d.min_radius_fraction + (1.0 - d.min_radius_fraction) * f));
    std::copy(pdef_backwards, pdef_backwards + 4, backwards);
    return nullptr;
  }
  aa_pen** pens = reinterpret_cast<aa_pen**>(*glbTinvolo.pen_vector);
  const SInt32 n_rad = *glbTinvolo.n_rad_steps;
  const SInt32 n_ang = *glbTinvolo.n_ang_steps;
  const SInt32 n_squeeze = *glbTinvolo.n_squeeze_steps;
  if (pens == nullptr || n_rad < 1 || n_ang < 1 || n_squeeze < 1) return nullptr;

  auto index_of = [](SInt32 steps, Fixed f) {
    // Rounds to the nearest step: with 5 steps, f = 0.6 gives 2.4 and so index 2, and f = 1 gives
    // index 4. The product is taken in 64 bits so that it cannot overflow.
    return std::clamp<SInt32>(static_cast<SInt32>((SInt64{steps - 1} * f + 32768) >> 16), 0, steps - 1);
  };
  SInt32 radius = 0;
  if (n_rad > 1)
    radius = index_of(n_rad, fraction(d.radius_animator, kBehaviorSizeInvert, d.direction_size, 0, state, kControllerSize));
  SInt32 angle = 0;
  if (n_ang > 1) {
    // A state without movement has no direction to give this animator. A stroke's first point is
    // such a state, so with several angles it places no dab.
    if (d.angle_animator == kAnimatorAngle && state->dx == 0 && state->dy == 0) return nullptr;
    angle = index_of(n_ang, fraction(d.angle_animator, kBehaviorAngleInvert, d.direction_angle, 3, state, 3));
  }
  SInt32 squeeze = 0;
  if (n_squeeze > 1) {
    const double t = glbFunc.GetMappedTiltHelper(thePointSmoother.GetSmoothPointParam(state->point->tilt / 65536.0));
    const double scaled = (n_squeeze - 1) * t;
    // Squeeze is cut down rather than rounded: with 4 steps, t = 0.5 gives 1.5 and index 1, and
    // the last index needs t = 1.
    squeeze = scaled > 0.0 ? std::min<SInt32>(static_cast<SInt32>(scaled), n_squeeze - 1) : 0;
  }
  // Radius varies fastest, then angle, then squeeze. With 3 radii and 4 angles, squeeze 1, angle 2
  // and radius 1 lead to (1 * 4 + 2) * 3 + 1 = 19.
  aa_pen* pen = pens[((squeeze * n_ang) + angle) * n_rad + radius];
  if (pen != nullptr && n_ang > 1) std::copy(pen->backwards, pen->backwards + 4, backwards);
  return pen;
}

namespace {

Fixed turns(float radians) { return brush_fixed(static_cast<double>(radians) / (2.0 * M_PI)); }

}  // namespace

// Gives the angle as a fraction of a turn, 0 to 65535, adding the animated part, the base angle
// and the canvas rotation in that order.
SInt32 compute_animation_angle(BrushTrackingState* state) {
  const BrushDefinition& d = engine_bdef();
  SInt64 a = 0;
  if (!(d.angle_animator == kAnimatorNone && d.base_angle == 0.0f)) {
    const Fixed f = fraction(d.angle_animator, kBehaviorAngleInvert, d.direction_angle, 2, state, 3);
    a = fixed_product(f, turns(d.delta_angle));
    if (d.min_angle * 2.0 * M_PI > 0.001) {
      a = ((a % 65536) + 65536) % 65536;
      const float step = static_cast<float>(d.min_angle / (2.0 * M_PI));
      // Snaps to the nearest multiple of the step before the base angle is added, so the base
      // shifts the whole grid. With a step of 1/8 turn, 0.3 turn is 2.4 steps and becomes 0.25.
      a = brush_fixed(std::floor(static_cast<double>(a) / 65536.0 / step + 0.5) * step);
    }
    a += turns(d.base_angle);
  }
  canvas* buffer = drawing_buffer();
  // The canvas rotation is in 16.16 radians and is converted to turns before it is subtracted.
  if (buffer != nullptr && buffer->rotation != 0) a -= SInt64{buffer->rotation} * 65536 / kFixedTwoPi;
  // The remainder keeps the sign of a negative value, so a turn is added and the remainder taken
  // again: -16384 becomes 49152.
  return static_cast<SInt32>(((a % 65536) + 65536) % 65536);
}

// Fills the ranks, angle and scale of an image-hose dab. On false, output_point stores nothing for
// it.
bool compute_image_hose_animators(BrushTrackingState* state, ih_data* ih) {
  const BrushDefinition& d = engine_bdef();
  const SInt8 animators[3] = {d.rank1_animator, d.rank2_animator, d.rank3_animator};
  if (state->velocity == 655360 && std::find(animators, animators + 3, kAnimatorAngle) != animators + 3) return false;
  const UInt32 inverts[3] = {kBehaviorRank1Invert, kBehaviorRank2Invert, kBehaviorRank3Invert};
  SInt32* ranks[3] = {&ih->rank1, &ih->rank2, &ih->rank3};
  for (int k = 0; k < 3; ++k) {
    // A sequential rank gets the lowest 32-bit value in place of a fraction, and its animator is
    // not evaluated. For the others a fraction of exactly 1 is lowered to 65535, just below a
    // whole unit.
    if (animators[k] == kAnimatorSequential) {
      *ranks[k] = static_cast<SInt32>(0x80000000u);
      continue;
    }
    const Fixed f = fraction(animators[k], inverts[k], d.direction_rank, 2, state, 13 + k);
    *ranks[k] = f == kFixedOne ? 65535 : f;
  }
  ih->angle = compute_animation_angle(state);
  const double f = fraction(d.radius_animator, kBehaviorSizeInvert, d.direction_size, 0, state, kControllerSize) / 65536.0;
  const double m = (ih->clone->item_width + ih->clone->item_height) / 2.0;
  // The scale brings the item's mean side to the dab's diameter: a 50 by 30 item has a mean of 40,
  // so a full radius of 20 gives 1. Items with a mean below 1 keep scale 1, which avoids dividing
  // by zero.
  ih->scale = m < 1.0 ? kFixedOne
                      : brush_fixed(2.0 * d.radius * (d.min_radius_fraction + (1.0 - d.min_radius_fraction) * f) / m);
  return true;
}

void output_point(BrushTrackingState* state, StrokeParams& params, StructuredCloneParams& clone) {
  const BrushDefinition& d = engine_bdef();
  BrushSavePnt* point = state->point;
  const bool shifted = params.replaying && params.playback;
  if (shifted) {
    point->x += params.ox;
    point->y += params.oy;
  }
  // The modifiers below write to these shared colours. They are saved so that one dab's variation
  // does not carry over into the next.
  const UInt32 saved_colour = pBSR->cur_color;
  const UInt32 saved_hsv = *glbTinvolo.fore_hsv_color;
  const UInt32 saved_rgb = *glbTinvolo.fore_rgb_color;

  // The body is a lambda so that its early returns still reach the restoring code after it.
  [&] {
    aa_pen* pen = evaluate_pen(state);
    if (d.stroke_type != kStrokeImageHose) {
      if (pen == nullptr) return;
      *glbTinvolo.cur_radius = pen->radius;
    }
    // Jitter moves this copy and not the point, so the path that later dabs follow stays
    // unjittered.
    SInt32 position[2] = {point->x, point->y};

    // A fresh dab works out its own colour and jitter here. The other branch replays the values in
    // params, where px and py are in units of the radius: 0.5 at radius 10 moves the dab by 5
    // pixels.
    if (!params.replaying || (params.playback && d.stroke_type != kStrokeMulti)) {
      const bool from_clone = d.clone_sample != 0;
      if (from_clone) {
        if (*glbTinvolo.clone_source == nullptr) return;
        clone_sample_color(position);
        if (colormodifyproc != nullptr && colormodifyproc(kColorModifyIsActive, nullptr, nullptr) &&
            colormodifyproc(kColorModifyWorksInHsv, nullptr, nullptr))
          *glbTinvolo.fore_hsv_color = rgb2hsv(*glbTinvolo.fore_rgb_color);
      }
      if (locmodifyproc != nullptr) locmodifyproc(position, state);
      if (colormodifyproc != nullptr) {
        if (colormodifyproc(kColorModifyWorksInHsv, nullptr, nullptr)) {
          // The modifier says whether it set a colour. If it did in HSV, RGB is derived first,
          // because the brush state is set from the RGB value.
          if (colormodifyproc(kColorModifyApply, state, glbTinvolo.fore_hsv_color)) {
            *glbTinvolo.fore_rgb_color = hsv2rgb(*glbTinvolo.fore_hsv_color);
            set_brush_state_cur_color(*glbTinvolo.fore_rgb_color);
          }
        } else if (colormodifyproc(kColorModifyApply, state, glbTinvolo.fore_rgb_color)) {
          set_brush_state_cur_color(*glbTinvolo.fore_rgb_color);
        }
      }
      if (!from_clone) glbFunc.printable_color_check(&pBSR->cur_color);
    } else {
      position[0] += fixed_product(params.px, *glbTinvolo.cur_radius);
      position[1] += fixed_product(params.py, *glbTinvolo.cur_radius);
      if ((colormodifyproc != nullptr && colormodifyproc(kColorModifyIsActive, nullptr, nullptr)) || d.clone_sample)
        set_brush_state_cur_color(params.color);
    }

    // Grain, opacity and depth must be in the brush state before the store, since normal_store
    // passes pBSR to the store procedures.
    set_brush_state_grain(fixed_product(fraction(d.grain_animator, kBehaviorGrainInvert, d.direction_grain, 0, state, 8),
                                        brush_fixed(d.grain)));
    set_brush_state_opacity(fixed_product(
        fraction(d.opacity_animator, kBehaviorOpacityInvert, d.direction_opacity, 0, state, 7), brush_fixed(d.opacity)));
    set_depth_amount(state);

    if (d.stroke_type == kStrokeImageHose) {
      ih_data ih{};
      ih.clone = &clone;
      // Image-hose dabs are finished here: they have no pen, so they skip the phase choice and the
      // wells.
      if (compute_image_hose_animators(state, &ih))
        enumerate_pattern_symmetries_fixed(drawing_picture(), position, &ih, ihs_proc);
      return;
    }
    Point at{};
    Handle* pens = nullptr;
    aa_brush_coerce(position, pen, &at, &pens);
    pen_header* phase_pen = pen_of(*pens);
    const bool pixel_well = use_pixel_well();
    const bool depth_well = use_pixel_well_depth();
    // The well steps bracket the store, and the pre and post steps must be of the same kind.
    // Without a pixel well, the colour returned by the post step becomes last_dab_color, which the
    // next dab's pre step takes in.
    if (pixel_well)
      pixel_well_preproc(at, phase_pen);
    else
      well_preproc(at, *glbTinvolo.cur_radius, *glbTinvolo.last_dab_color, stroke_resat, state);
    if (depth_well) pixel_well_depth_preproc(at, phase_pen);
    store_with_wrap(pens, position, at, 1);
    if (pixel_well)
      pixel_well_postproc(at, phase_pen);
    else
      *glbTinvolo.last_dab_color = well_postproc(state);
    if (depth_well) pixel_well_depth_postproc(at, phase_pen);
  }();

  set_brush_state_cur_color(saved_colour);
  *glbTinvolo.fore_hsv_color = saved_hsv;
  *glbTinvolo.fore_rgb_color = saved_rgb;
  // In the dab walk the point is lastpoint itself, so leaving the offset in would shift the rest
  // of the path and add up from dab to dab.
  if (shifted) {
    point->x -= params.ox;
    point->y -= params.oy;
  }
}
