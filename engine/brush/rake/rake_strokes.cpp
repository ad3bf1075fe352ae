/*
 * Turns each input point of a rake stroke into spaced dabs, one bristle at a time.
 * new_brush_first_point sets up ring, colours and starting positions and must run before
 * new_brush_next_point, which places the bristles and has bristle_first_point and
 * bristle_next_point paint their segments. Both end in output_bristle_point, which picks a pen,
 * sets the brush state and stores the dab. br_last, last_dir and cur_dir link one input point to
 * the next, while a bristle keeps its own leftover spacing and well colour. Grain and opacity
 * reach the dab through two file-level variables.
 */
#include "engine/brush/rake/rake_strokes.h"

#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/colour_modifiers.h"
#include "engine/brush/stroke/store_levels.h"
#include "engine/brush/stroke/stroke_fixed.h"
#include "engine/brush/stroke/wells.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/pixels/pixel_readers.h"
#include "engine/picture/raster/colour_mixing.h"

#include <algorithm>
#include <cmath>

BrushSavePnt br_last;
SInt32 last_dir = 0;
SInt32 cur_dir = 0;

namespace {

// π, 2π and π/2 as 16.16 radians (205888 / 65536 = 3.1416). The three are exact multiples of each
// other, so wrapping an angle adds no rounding error.
constexpr SInt32 kPi = 205888;
constexpr SInt32 kTwoPi = 411776;
constexpr SInt32 kHalfPi = 102944;
constexpr double kTwoTo30 = 1073741824.0;
// The smallest dab step of a bristle: 1/16 pixel, so that a step of 0 cannot stall the dab loop.
constexpr Fixed kMinStep = 0x1000;
// Velocity of a bristle's first dab: 10.0.
constexpr Fixed kFirstDabVelocity = 655360;

// The grain and opacity a bristle hands to output_bristle_point (16.16, 0..65535).
Fixed carried_grain = 0;
// Both are 0 outside the dab loop of bristle_next_point, which sets them for each dab and puts the
// old values back, so the dab of bristle_first_point goes down with grain and opacity 0.
Fixed carried_opacity = 0;

const BrushDefinition& def() { return engine_bdef(); }
picture* drawing_picture() { return *glbTinvolo.main_drawing_picture; }
picture* rake_clone_source() { return *glbTinvolo.clone_source; }

// x × y / 2^30 in 64 bits, truncated toward zero, kept in 32 bits.
SInt32 frac_product(SInt64 x, SInt64 y) { return static_cast<SInt32>((x * y) / (1LL << 30)); }

// A double truncated toward zero; a value that does not fit 32 bits gives the largest of its sign.
SInt32 saturated(double v) {
  // NaN must be caught first: it compares false with both limits, and converting it to an integer
  // is undefined.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 0x7FFFFFFF;
  if (v <= -2147483648.0) return static_cast<SInt32>(0x80000000u);
  return static_cast<SInt32>(v);
}

// Whole turns are added or taken off; −π and π themselves stay as they are. 4.0 radians (262144)
// becomes 262144 − 411776 = −149632, about −2.28.
SInt32 wrap_to_pi(SInt32 a) {
  while (a < -kPi) a += kTwoPi;
  while (a > kPi) a -= kTwoPi;
  return a;
}

// The whole pixel under a 16.16 position (rounded to nearest).
Point whole_pixel(Fixed x, Fixed y) {
  // Point takes the vertical value first, hence y before x. Half a pixel is added before the
  // shift: 2.5 gives 3 and −0.5 gives 0. The 64-bit sum cannot overflow near the 16.16 limit.
  return Point{static_cast<SInt16>((static_cast<SInt64>(y) + 32768) >> 16),
               static_cast<SInt16>((static_cast<SInt64>(x) + 32768) >> 16)};
}

// Moves a drawing-picture point onto the canvas when the drawing picture is a layer.
Point on_canvas(Point p) {
  const picture* d = drawing_picture();
  if (d != nullptr && !d->is_canvas) {
    p.h = static_cast<SInt16>(p.h + d->offset_h);
    p.v = static_cast<SInt16>(p.v + d->offset_v);
  }
  return p;
}

// The clone source's colour at a canvas point.
UInt32 clone_colour_at(Point p) {
  // Callers must have found a non-null clone source. A canvas is read composited when the host
  // offers that; otherwise the image plane is read, and with no host function the colour is 0.
  picture* source = rake_clone_source();
  if (source->is_canvas && glbFunc.load_pixel_composited)
    return glbFunc.load_pixel_composited(static_cast<canvas*>(source), p.h, p.v);
  return glbFunc.load_pixel_layer ? glbFunc.load_pixel_layer(source, kPlaneImage, p.h, p.v) : 0;
}

void printable_check(UInt32* colour) {
  if (glbFunc.printable_color_check) glbFunc.printable_color_check(colour);
}

// The brush colours a bristle's dabs change and put back.
struct SavedColours {
  // The members read the live colours when the object is made. No destructor puts them back, so
  // every path that has changed a colour must call restore().
  UInt32 cur = pBSR->cur_color;
  UInt32 rgb = *glbTinvolo.fore_rgb_color;
  UInt32 hsv = *glbTinvolo.fore_hsv_color;
  void restore() const {
    set_brush_state_cur_color(cur);
    *glbTinvolo.fore_rgb_color = rgb;
    *glbTinvolo.fore_hsv_color = hsv;
  }
};

// The colour sampled from the picture and mixed with the brush colour by "resat".
UInt32 resaturated(UInt32 sampled, UInt32 brush, float resat) {
  return resat != 0.0f ? mix_colors_float(sampled, brush, resat) : sampled;
}

// The dab step of a bristle at its current radius: "advance" times the radius measured across the pen
// in the direction (dx, dy), at least "min-advance" and never below 1/16 pixel.
Fixed bristle_step(Fixed dx, Fixed dy, Fixed radius) {
  const BrushDefinition& d = def();
  // backwards is applied to the direction as a 2×2 matrix, and the length of the result scales the
  // step, so spacing can differ by direction. With advance 0.5, length 1.0 and radius 4.0 the step
  // is 2.0 pixels.
  const Fixed u = fixed_product(backwards[0], dx) + fixed_product(backwards[2], dy);
  const Fixed w = fixed_product(backwards[1], dx) + fixed_product(backwards[3], dy);
  const Fixed v = FixedVectorLength(u, w);
  Fixed step = fixed_product(fixed_product(brush_fixed(d.advance), v), radius);
  const Fixed least = brush_fixed(d.min_advance);
  if (step < least) step = least;
  return std::max(step, kMinStep);
}

}  // namespace

UInt32 get_pixel_from_layer(Point point) {
  const BrushDefinition& d = def();
  const bool digital_wet = d.is_digital_wet_brush();
  const PictureLayerType type = d.wet ? kPlaneSecond : (digital_wet ? kPlaneWet : kPlaneImage);
  picture* target = drawing_picture();
  UInt32 colour = glbFunc.load_pixel_layer ? glbFunc.load_pixel_layer(target, type, point.h, point.v) : 0;
  // A digital-wet value of 0 becomes all ones, whose top byte 255 makes the next test replace it
  // with the paper colour on a layer; on a canvas it stays 0xFFFFFFFF.
  if (digital_wet && colour == 0) colour = 0xFFFFFFFF;
  if (target != nullptr && !target->is_canvas && (colour >> 24) == 255) {
    canvas* paper = *glbTinvolo.main_buffer;
    if (paper != nullptr) colour = paper->paper_color;
  }
  return colour;
}

void new_brush_first_point(BrushSavePnt* point, StrokeParams& params) {
  // Without the bristle array (its allocation failed at start-up) a rake paints nothing.
  if (bristle_array() == nullptr) return;
  const BrushDefinition& d = def();
  const bool jitter = jitter_hsvcolor(kColorModifyIsActive, nullptr, nullptr);
  last_dir = cur_dir = 0;
  if (!params.stroking_selections && glbFunc.start_undo_stroke_start) glbFunc.start_undo_stroke_start();

  Fixed spread = brush_fixed(d.bristle_scale * d.radius);
  if (d.pressure_radius) spread = fixed_product(spread, point->pressure);
  // Has to precede the loop below, which takes its count from bristle_count() and fills in each
  // bristle.
  make_bristles();

  Point q = whole_pixel(point->x, point->y);
  // In playback output_bristle_point shifts the dabs by ox and oy, so the colour is sampled at the
  // shifted place too.
  if (params.playback && params.replaying) q = whole_pixel(point->x + params.ox, point->y + params.oy);
  UInt32 colour = pBSR->cur_color;
  UInt32 hsv = *glbTinvolo.fore_hsv_color;
  const bool from_clone = d.clone_sample && rake_clone_source() != nullptr;
  if (!from_clone) {
    // At resat 1.0 the picture is not read, and jitter starts from the foreground's own HSV value.
    if (d.resat != 1.0f) {
      colour = resaturated(get_pixel_from_layer(q), pBSR->cur_color, d.resat);
      if (jitter) hsv = rgb2hsv(colour);
    }
  } else {
    Point mapped = on_canvas(q);
    map_clone_point(&mapped, &mapped);
    // One colour serves the whole ring here, so it is averaged over the spread; later dabs sample
    // the source per bristle.
    colour = glbFunc.load_averaged_pixel ? glbFunc.load_averaged_pixel(rake_clone_source(), mapped.h, mapped.v, spread) : 0;
    if (jitter) hsv = rgb2hsv(colour);
  }

  BrushTrackingState state{point, 0, 0, 0};
  bristle* b = bristle_array();
  for (int i = 0, n = bristle_count(); i < n; ++i) {
    bristle& br = b[i];
    br.down = 0;
    // Fills the input-point part of the bristle. Contact, grain and opacity then start at 0, so a
    // bristle touching at the next point counts as coming down.
    static_cast<BrushSavePnt&>(br.cur) = *point;
    br.cur.radius = spread;
    br.cur.grain = br.cur.opacity = br.cur.velocity = 0;
    br.cur.contact = 0;
    br.spacing_started = 0;
    br.residue = 0;
    br.base_color = colour;
    if (jitter) {
      UInt32 jittered = hsv;
      if (jitter_hsvcolor(kColorModifyApply, &state, &jittered)) br.base_color = hsv2rgb(jittered);
    }
    if (!from_clone) printable_check(&br.base_color);
    br.cur.well_color = br.base_color;
    br.prev = br.cur;
  }
  // bristle_step reads backwards, so each stroke begins with a fresh copy.
  std::copy(pdef_backwards, pdef_backwards + 4, backwards);
  br_last = *point;
}

void new_brush_next_point(BrushSavePnt* point, StrokeParams& params) {
  if (bristle_array() == nullptr) return;
  const BrushDefinition& d = def();
  const SInt32 dir = *params.direction;
  const Fixed dist = FixedVectorLength(br_last.x - point->x, br_last.y - point->y);

  if (d.turn != 0.0f) {
    // The new direction is moved within half a turn of the old one, so crossing ±π does not look
    // like a full turn. From 3.0 to −3.0 radians, −3.0 becomes 3.283 and the change is 0.283, not
    // −6.0.
    SInt32 unwrapped = dir;
    if (unwrapped < last_dir - kPi)
      unwrapped += kTwoPi;
    else if (unwrapped > last_dir + kPi)
      unwrapped -= kTwoPi;
    cur_dir += fixed_product(brush_fixed(d.turn), unwrapped - last_dir);
    last_dir = dir;
    if (cur_dir > kPi)
      cur_dir -= kTwoPi;
    else if (cur_dir < -kPi)
      cur_dir += kTwoPi;
  }

  Fixed spread = brush_fixed(d.bristle_scale * d.radius);
  // Pressure acts on just one of the two: on the spread when pressure_radius is set, else on the
  // contact angle, so pressing harder brings more bristles down.
  Fixed contact = brush_fixed(d.contact_angle);
  if (!d.pressure_radius)
    contact = fixed_product(contact, point->pressure);
  else
    spread = fixed_product(spread, point->pressure);
  // The factor that maps the contact angle onto a quarter turn (2.30); it saturates when the contact
  // angle is 0.
  const SInt32 k = contact == 0 ? 0x7FFFFFFF : saturated(static_cast<double>(kHalfPi) / contact * kTwoTo30);
  const Fixed cap_grain = brush_fixed(d.grain), cap_opacity = brush_fixed(d.opacity);
  const bool full_edge = (d.behavior_flags & kBehaviorFullEdge) != 0;
  const Fract sin_dir = FracSin(dir), cos_dir = FracCos(dir);

  bristle* b = bristle_array();
  for (int i = 0, n = bristle_count(); i < n; ++i) {
    bristle& br = b[i];
    // Subtracting cur_dir turns the ring. The difference can pass ±π, and the contact test below
    // needs the shorter way round.
    const SInt32 a = wrap_to_pi(static_cast<SInt32>(br.ring_angle - static_cast<float>(cur_dir)));
    SInt32 s = frac_product(a, k);
    br.cur.contact = s >= -kHalfPi && s <= kHalfPi;
    br.cur.radius = 65536;
    if (br.cur.contact) {
      // With the flag set, grain and opacity fall off as the cosine of s: full at the ring's
      // front, about 0.71 of the cap at π/4 and 0 at the edge of contact. FracCos is 2.30, so the
      // product stays 16.16.
      br.cur.grain = full_edge ? frac_product(FracCos(s), cap_grain) : cap_grain;
      br.cur.opacity = full_edge ? frac_product(FracCos(s), cap_opacity) : cap_opacity;
    } else {
      br.cur.grain = br.cur.opacity = 0;
    }
    // A bristle that comes down fades in from nothing.
    if (!br.prev.contact) br.prev.grain = br.prev.opacity = 0;
    // Undoes the scaling by k, which gives the ring angle back: pressure then decides which
    // bristles touch, but does not move them sideways.
    if (!d.pressure_radius) s = saturated(static_cast<double>(s) / k * kTwoTo30);

    const Fixed offset = fixed_product(spread, s);
    // The offset runs along (−sin, cos), at right angles to the stroke: at direction 0 only y
    // changes.
    br.cur.x = point->x - frac_product(sin_dir, offset);
    br.cur.y = point->y + frac_product(cos_dir, offset);
    // A bristle that jumps further than twice the input point's movement is lifted for this segment.
    if (FixedVectorLength(br.cur.x - br.prev.x, br.cur.y - br.prev.y) > 2 * static_cast<SInt64>(dist)) {
      br.cur.contact = 0;
      br.cur.grain = br.cur.opacity = 0;
    }
    br.cur.carried = point->carried;
    br.cur.pressure = point->pressure;
    br.cur.tilt = point->tilt;
    br.cur.bearing = point->bearing;
    br.cur.wheel = point->wheel;
    br.cur.rotation = point->rotation;

    // One touching end is enough to paint, so a bristle that lifts still fades out over this
    // segment. It stays down until neither end touches, and returning before that needs no new
    // first dab.
    if (!br.cur.contact && !br.prev.contact) {
      br.down = 0;
    } else {
      if (!br.down) {
        // The first dab goes down where the bristle was; what it writes into the position is dropped.
        const bristle_point saved = br.cur;
        br.cur = br.prev;
        // The spacing reset made in here belongs to the bristle, not to cur, so it survives the
        // restore of cur.
        bristle_first_point(&br, params);
        br.cur = saved;
      }
      bristle_next_point(&br, params);
      br.down = 1;
    }
    // The walk leaves prev at the last dab. The next segment starts from the true end point
    // instead, and residue holds the distance still to go.
    br.prev = br.cur;
  }
  br_last = *point;
}

void bristle_first_point(bristle* b, StrokeParams& params) {
  const BrushDefinition& d = def();
  const SavedColours saved;
  set_brush_state_cur_color(b->base_color);
  const Point at = whole_pixel(b->cur.x, b->cur.y);
  bool place = true;
  if (!d.clone_sample) {
    if (d.resat != 1.0f) {
      const UInt32 colour = resaturated(get_pixel_from_layer(at), pBSR->cur_color, d.resat);
      b->cur.well_color = colour;
      set_brush_state_cur_color(colour);
    } else {
      b->cur.well_color = pBSR->cur_color;
    }
  } else if (rake_clone_source() == nullptr) {
    // No dab without a clone source, but colours and spacing are still reset below.
    place = false;
  } else {
    const UInt32 colour = clone_colour_at(on_canvas(at));
    b->cur.well_color = colour;
    set_brush_state_cur_color(colour);
  }
  if (place) output_bristle_point(&b->cur, params, kFirstDabVelocity, 0, 0);
  saved.restore();
  // Makes bristle_next_point lay its first spaced dab one full step further on.
  b->spacing_started = 0;
  b->residue = 0;
}

void bristle_next_point(bristle* b, StrokeParams& params) {
  const BrushDefinition& d = def();
  const SavedColours saved;
  const Fixed saved_grain = carried_grain, saved_opacity = carried_opacity;
  bristle_point& cur = b->cur;
  bristle_point& prev = b->prev;

  Fixed len = FixedVectorLength(cur.x - prev.x, cur.y - prev.y);
  // The length is a divisor below. This return and the next one come before any colour is changed,
  // so neither needs restore().
  if (len == 0) return;
  if (d.clone_sample) {
    if (rake_clone_source() == nullptr) return;
    const UInt32 colour = clone_colour_at(on_canvas(whole_pixel(cur.x, cur.y)));
    cur.well_color = colour;
    set_brush_state_cur_color(colour);
  }

  // Increments per unit of length; bearing and rotation go the shorter way round.
  const auto toward = [](Fixed& from, Fixed to) {
    // A full turn is 65536. From 0.9 to 0.1 turns, from becomes −0.1, so the angle advances by 0.2
    // through zero instead of going back by 0.8.
    if (to - from > 32768)
      from += 65536;
    else if (from - to > 32768)
      from -= 65536;
  };
  toward(prev.bearing, cur.bearing);
  toward(prev.rotation, cur.rotation);
  const Fixed d_pressure = fixed_quotient(cur.pressure - prev.pressure, len);
  const Fixed d_tilt = fixed_quotient(cur.tilt - prev.tilt, len);
  const Fixed d_wheel = fixed_quotient(cur.wheel - prev.wheel, len);
  const Fixed d_bearing = fixed_quotient(cur.bearing - prev.bearing, len);
  const Fixed d_rotation = fixed_quotient(cur.rotation - prev.rotation, len);
  const Fixed d_grain = fixed_quotient(cur.grain - prev.grain, len);
  const Fixed d_opacity = fixed_quotient(cur.opacity - prev.opacity, len);
  const Fixed d_radius = fixed_quotient(cur.radius - prev.radius, len);
  const Fixed dx = fixed_quotient(cur.x - prev.x, len);
  const Fixed dy = fixed_quotient(cur.y - prev.y, len);
  // When carried has not changed the division gives infinity, which saturated() turns into the
  // largest 32-bit value.
  cur.velocity = saturated(static_cast<double>(len) / (static_cast<double>(cur.carried) - prev.carried));
  const Fixed d_velocity = saturated((static_cast<double>(cur.velocity) - prev.velocity) / len * 65536.0);

  Fixed step = bristle_step(dx, dy, prev.radius);
  if (!b->spacing_started) {
    b->residue = static_cast<float>(step);
    b->spacing_started = 1;
  }
  const bool steps_vary = *glbTinvolo.n_ang_steps >= 2 || *glbTinvolo.n_rad_steps >= 2;
  // residue is the distance to the next dab. With a length of 5.0 and steps of 2.0, dabs fall at
  // 2.0 and 4.0 and 1.0 is left over; residue ends as 2.0 − 1.0, so the next segment's first dab
  // comes after 1.0.
  while (static_cast<float>(len) >= b->residue) {
    const double r = b->residue;
    const auto advance = [r](Fixed& v, Fixed increment) { v += static_cast<Fixed>(increment * r / 65536.0); };
    advance(prev.x, dx);
    advance(prev.y, dy);
    advance(prev.pressure, d_pressure);
    advance(prev.tilt, d_tilt);
    advance(prev.bearing, d_bearing);
    advance(prev.rotation, d_rotation);
    advance(prev.wheel, d_wheel);
    advance(prev.grain, d_grain);
    advance(prev.opacity, d_opacity);
    advance(prev.radius, d_radius);
    prev.velocity += d_velocity;
    // The previous dab may have replaced the current colour through gradation_color, so each dab
    // starts again from the bristle's own colour.
    if (!d.clone_sample) set_brush_state_cur_color(b->base_color);
    carried_grain = std::clamp<Fixed>(prev.grain, 0, 65535);
    carried_opacity = std::clamp<Fixed>(prev.opacity, 0, 65535);
    output_bristle_point(&prev, params, prev.velocity, dx, dy);
    if (steps_vary) step = bristle_step(dx, dy, prev.radius);
    len = static_cast<Fixed>(static_cast<float>(len) - b->residue);
    b->residue = static_cast<float>(step);
  }
  b->residue -= static_cast<float>(len);
  saved.restore();
  carried_grain = saved_grain;
  carried_opacity = saved_opacity;
  // The caller overwrites prev with cur, so the paint picked up by the dabs must be moved across
  // to reach the next segment.
  cur.well_color = prev.well_color;
}

void output_bristle_point(bristle_point* q, StrokeParams& params, Fixed velocity, Fixed dx, Fixed dy) {
  const BrushDefinition& d = def();
  BrushTrackingState state{q, velocity, dx, dy};
  aa_pen* pen = evaluate_pen(&state);
  if (pen == nullptr) return;
  // Written back into the caller's point, where bristle_next_point reads it for the next step.
  q->radius = pen->radius;
  SInt32 position[2] = {q->x, q->y};
  bool colour_step = true;
  // A replay without playback keeps the current colour and position; with playback the position is
  // shifted and the colour step still runs.
  if (params.replaying) {
    if (!params.playback) {
      colour_step = false;
    } else {
      position[0] += params.ox;
      position[1] += params.oy;
    }
  }
  if (colour_step) {
    UInt32 colour = pBSR->cur_color;
    if (gradation_color(kColorModifyApply, &state, &colour)) set_brush_state_cur_color(colour);
    printable_check(&pBSR->cur_color);
  }
  const Fixed g0 = carried_grain, o0 = carried_opacity;
  const SInt32 flags = d.behavior_flags;
  Fixed f = get_animation_fraction(d.grain_animator, flags & kBehaviorGrainInvert, d.direction_grain, 0, &state, 8);
  // The animator's fraction scales the carried value, limited to 1.0: 0.5 of a carried 0.8 gives
  // 0.4. Opacity works the same way, while depth starts from the brush definition.
  set_brush_state_grain(std::min<Fixed>(fixed_product(f, g0), 65536));
  f = get_animation_fraction(d.opacity_animator, flags & kBehaviorOpacityInvert, d.direction_opacity, 0, &state, 7);
  set_brush_state_opacity(std::min<Fixed>(fixed_product(f, o0), 65536));
  f = get_animation_fraction(d.depth_animator, flags & kBehaviorDepthInvert, d.direction_depth, 0, &state, 12);
  pBSR->depth_amount = fixed_product(f, brush_fixed(d.depth));
  // The same depth with 8 fraction bits: 1.0 is 65536 above and 256 here.
  pBSR->depth_amount_8 = static_cast<SInt16>(pBSR->depth_amount >> 8);

  Point at{};
  Handle* pens = nullptr;
  aa_brush_coerce(position, pen, &at, &pens);
  pen_header* phase_pen = pens ? pen_of(*pens) : nullptr;
  const bool pixel_well = use_pixel_well();
  const bool depth_well = use_pixel_well_depth();
  // The well step before the store and the one after it must be of the same kind. The plain well
  // returns the colour the bristle carries to its next dab; the pixel well leaves well_color
  // alone.
  if (pixel_well)
    pixel_well_preproc(at, phase_pen);
  else
    well_preproc(at, q->radius, q->well_color, d.resat, &state);
  if (depth_well) pixel_well_depth_preproc(at, phase_pen);
  store_with_wrap(pens, position, at, d.njitter);
  if (pixel_well)
    pixel_well_postproc(at, phase_pen);
  else
    q->well_color = well_postproc(&state);
  if (depth_well) pixel_well_depth_postproc(at, phase_pen);
  carried_opacity = o0;
  carried_grain = g0;
}
