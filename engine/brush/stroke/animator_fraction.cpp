/*
 * Picks one input of the current dab and turns it into a 16.16 fraction: get_animation_fraction
 * switches on the source, a helper does the mapping where one is needed, and the clamp and
 * inversion come last for every source alike. The velocity path also writes last_velocity and the
 * random source draws from the generator, so an extra or reordered call for either of them changes
 * later results.
 */
#include "engine/brush/stroke/animator_fraction.h"

#include <algorithm>
#include <cmath>

#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/stroke/stroke_fixed.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/picture/model/picture_model.h"

Fixed last_velocity = kFixedOne;

namespace {

// 1/64 of the full range, so a swing from 1.0 to 0 takes 64 evaluations.
constexpr Fixed kVelocitySlew = 1024;

// The view rotation of the drawing buffer in turns (65536 a turn); 0 without a buffer.
SInt32 view_rotation_turns() {
  canvas* buffer = *glbTinvolo.main_drawing_buffer;
  if (buffer == nullptr || buffer->rotation == 0) return 0;
  // A rotation equal to kFixedTwoPi gives 65536; the product needs 64 bits.
  return static_cast<SInt32>(static_cast<SInt64>(buffer->rotation) * 65536 / kFixedTwoPi);
}

Fixed velocity_fraction(const BrushTrackingState& state) {
  const BrushDefinition& d = engine_bdef();
  const Fixed s = d.use_brush_tracking ? brush_fixed(d.brush_tracking_vscale) : *glbTinvolo.vscale;
  const Fixed q = d.use_brush_tracking ? brush_fixed(d.brush_tracking_vpower) : *glbTinvolo.vpower;
  const Fixed k = fixed_product(s, brush_fixed(d.velocity_bias));
  Fixed v = kFixedOne;
  // A scale of 0 or below skips the division and aims at 1.0, still approached through the slew
  // limit below.
  if (k > 0) {
    const Fixed ratio = std::min(fixed_quotient(state.velocity, k), kFixedOne);
    v = kFixedOne - FixedPower(ratio, q);
  }
  // The limit counts calls, not dabs: two amounts driven by velocity in one dab move it twice.
  // From 65536 with a target of 0, one call gives 64512.
  v = std::clamp(v, last_velocity - kVelocitySlew, last_velocity + kVelocitySlew);
  last_velocity = v;
  return v;
}

Fixed angle_fraction(const BrushTrackingState& state, float reference, SInt32 treatment) {
  if (treatment == 0) {
    const Fixed c = brush_fixed(std::cos(static_cast<double>(reference)));
    const Fixed s = brush_fixed(std::sin(static_cast<double>(reference)));
    // Dot product of the direction with the reference; squaring it makes opposite directions
    // equal.
    const Fixed t = fixed_product(state.dx, c) + fixed_product(state.dy, s);
    return fixed_product(t, t);
  }
  if (treatment > 3) return kFixedOne;
  const SInt64 period = treatment == 1 ? kFixedPi : kFixedTwoPi;
  // With treatment 1, directions of +90 and -90 degrees give t = 32768 and -32768, so v = 32768
  // and 98304, which the loops below bring to the same 32768.
  const Fixed t = static_cast<Fixed>(SInt64{FixATan2(state.dx, state.dy)} * 65536 / period);
  Fixed v = kFixedOne - t;
  while (v < 0) v += kFixedOne;
  while (v > kFixedOne) v -= kFixedOne;
  return v;
}

// Bearing or rotation in turns, corrected for the view and reduced to one turn.
Fixed turn_fraction(Fixed turns, SInt32 treatment, SInt32 controller) {
  SInt64 v = turns;
  if (treatment == 3) v -= view_rotation_turns();
  if (treatment == 1) v *= 2;
  // The remainder keeps the sign of v, so one turn is added and reduced again: -16384 becomes
  // 49152.
  v = ((v % 65536) + 65536) % 65536;
  // For the size the turn becomes 1 - sin(pi * v): 0 gives 65536, a quarter turn 19195 and half a
  // turn 0.
  if (controller == kControllerSize)
    v = static_cast<SInt64>(std::floor((1.0 + std::sin(-M_PI * static_cast<double>(v) / 65536.0)) * 65536.0 + 0.5));
  return static_cast<Fixed>(v);
}

Fixed clone_fraction(const BrushTrackingState& state) {
  picture* source = *glbTinvolo.clone_source;
  if (source == nullptr) return kFixedOne;
  Point p{static_cast<SInt16>(state.point->y >> 16), static_cast<SInt16>(state.point->x >> 16)};
  picture* drawing = *glbTinvolo.main_drawing_picture;
  if (drawing != static_cast<picture*>(*glbTinvolo.main_drawing_buffer)) {
    p.h = static_cast<SInt16>(p.h + glbFunc.GetOrgX(nullptr));
    p.v = static_cast<SInt16>(p.v + glbFunc.GetOrgY(nullptr));
  }
  map_clone_point(&p, &p);
  const Fixed radius = *glbTinvolo.cur_radius;
  const UInt32 c = source->is_canvas
                       ? glbFunc.load_averaged_pixel_composited(static_cast<canvas*>(source), p.h, p.v, radius)
                       : glbFunc.load_averaged_pixel(source, p.h, p.v, radius);
  const SInt32 r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  // The weights sum to 100 and 50 rounds the quotient; 257 spreads 0..255 over 0..65535, so white
  // is one short of kFixedOne.
  return (30 * r + 59 * g + 11 * b + 50) / 100 * 257;
}

}  // namespace

Fixed get_animation_fraction(SInt32 source, bool invert, float reference, SInt32 treatment,
                             BrushTrackingState* state, SInt32 controller) {
  Fixed v = kFixedOne;
  switch (source) {
    case kAnimatorVelocity: v = velocity_fraction(*state); break;
    case kAnimatorAngle: v = angle_fraction(*state, reference, treatment); break;
    case kAnimatorPressure: v = state->point->pressure; break;
    case kAnimatorWheel: v = state->point->wheel; break;
    case kAnimatorTilt: v = state->point->tilt; break;
    case kAnimatorBearing: v = turn_fraction(state->point->bearing, treatment, controller); break;
    case kAnimatorRotation: v = turn_fraction(state->point->rotation, treatment, controller); break;
    case kAnimatorClone: v = clone_fraction(*state); break;
    case kAnimatorRandom: v = FixRand(); break;
    default: break;
  }
  // Clamping before the inversion keeps both forms in range; an unknown source counts as 1.0, or
  // as 0 when inverted.
  v = std::clamp(v, 0, kFixedOne);
  return invert ? kFixedOne - v : v;
}
