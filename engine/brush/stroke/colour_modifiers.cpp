/*
 * Changes a dab's colour or position by random draws or by an animator fraction. The colour
 * procedures share one message protocol, and those that can be inactive test that again on apply,
 * so a direct call without the query leaves the colour alone. HsvJitter and RandomColour do the
 * same work for loops from values read once at construction, so they must be built anew after the
 * definition or the installed procedure changes. All draws come from one generator, which makes
 * their number and order part of the result.
 */
#include "engine/brush/stroke/colour_modifiers.h"

#include <algorithm>

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/stroke/stroke_fixed.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/picture/raster/raster_colour.h"

namespace {

bool any_jitter() {
  const BrushDefinition& d = engine_bdef();
  return d.h_jitter > 0.0f || d.s_jitter > 0.0f || d.v_jitter > 0.0f;
}

// The channel (a 16.16 fraction) moved by j * (2r - 1), r a random 16-bit fraction, when j > 0.
Fixed jittered(Fixed channel, float j) {
  // A channel without jitter takes no draw, so which amounts are set decides which random number
  // each later channel gets.
  if (!(j > 0.0f)) return channel;
  const Fixed r = FixRand();
  // With j = 0.5 and r = 49152 the factor is 32768 and the channel moves by 16384, a quarter of
  // its range.
  return channel + fixed_product(brush_fixed(j), 2 * r - kFixedOne);
}

}  // namespace

using hsv_jitter_detail::byte_fraction;
using hsv_jitter_detail::byte_of;
using hsv_jitter_detail::fraction_byte;
using hsv_jitter_detail::jitter_channels;

HsvJitter::HsvJitter() {
  const BrushDefinition& d = engine_bdef();
  const float amounts[3] = {d.h_jitter, d.s_jitter, d.v_jitter};
  for (int i = 0; i < 3; ++i) {
    // The same test as in jittered, so both forms take the same draws from the same generator
    // state.
    draws_[i] = amounts[i] > 0.0f;
    amounts_[i] = draws_[i] ? brush_fixed(amounts[i]) : 0;
  }
}

UInt32 HsvJitter::Word(UInt32 hsv) const {
  const HslChannels c = jitter_channels(draws_, amounts_, {byte_of(hsv, 24), byte_of(hsv, 16), byte_of(hsv, 8)});
  return static_cast<UInt32>(c.hue) << 24 | static_cast<UInt32>(c.sat) << 16 | static_cast<UInt32>(c.light) << 8;
}


bool jitter_hsvcolor(SInt16 message, BrushTrackingState*, UInt32* colour) {
  // Answered before the amounts are looked at: the word format does not depend on whether the
  // jitter is active.
  if (message == kColorModifyWorksInHsv) return true;
  if (message == kColorModifyIsActive) return any_jitter();
  if (message != kColorModifyApply || !any_jitter()) return false;
  const BrushDefinition& d = engine_bdef();
  Fixed h = jittered(byte_fraction(*colour, 24), d.h_jitter);
  const Fixed s = std::clamp(jittered(byte_fraction(*colour, 16), d.s_jitter), 0, kFixedOne);
  const Fixed v = std::clamp(jittered(byte_fraction(*colour, 8), d.v_jitter), 0, kFixedOne);
  // Hue is a circle, so it wraps where the other two clamp: 62000 moved by 10000 is 72000 and
  // becomes 6464.
  if (h < 0) h += kFixedOne;
  if (h > kFixedOne) h -= kFixedOne;
  const UInt32 hb = fraction_byte(h, 256) & 0xFF;  // 256 becomes 0
  *colour = hb << 24 | fraction_byte(s, 255) << 16 | fraction_byte(v, 255) << 8;
  return true;
}

// Reads and converts the amounts on every call; a loop should keep one HsvJitter instead.
UInt32 jitter_pixel_hsv(UInt32 pixel) { return HsvJitter()(pixel); }

RandomColour::RandomColour() {
  const ColorModifyProc* proc = glbTinvolo.standard_colormodifyproc;
  // Only this exact procedure may take the inline path; a null slot or another procedure goes
  // through General.
  hsv_ = proc != nullptr && *proc == &jitter_hsvcolor;
}

UInt32 RandomColour::General(UInt32 colour) { return GetRandomColor(colour).Get(); }

// Keeps a reference to `vary`, which must outlive this object. The channels are converted even
// when General will be used and ignores them.
RandomColour::Repeated::Repeated(const RandomColour& vary, UInt32 colour)
    : vary_(vary),
      colour_(colour),
      channels_(rgb_to_hsl_channels(byte_of(colour, 16), byte_of(colour, 8), byte_of(colour, 0))) {}


bool jitter_rgbcolor(SInt16 message, BrushTrackingState*, UInt32* colour) {
  if (message == kColorModifyWorksInHsv) return false;
  if (message == kColorModifyIsActive) return any_jitter();
  if (message != kColorModifyApply || !any_jitter()) return false;
  const BrushDefinition& d = engine_bdef();
  // The hue amount moves red, the saturation amount green and the value amount blue. Ends clamp:
  // red 250 is 64250, and a move of 6553 passes 65536 and gives 255.
  const Fixed r = std::clamp(jittered(byte_fraction(*colour, 16), d.h_jitter), 0, kFixedOne);
  const Fixed g = std::clamp(jittered(byte_fraction(*colour, 8), d.s_jitter), 0, kFixedOne);
  const Fixed b = std::clamp(jittered(byte_fraction(*colour, 0), d.v_jitter), 0, kFixedOne);
  *colour = (*colour & 0xFF000000u) | fraction_byte(r, 255) << 16 | fraction_byte(g, 255) << 8 | fraction_byte(b, 255);
  return true;
}

bool jitter_gradient(SInt16 message, BrushTrackingState*, UInt32* colour) {
  if (message == kColorModifyWorksInHsv) return false;
  if (message == kColorModifyIsActive) return true;
  // The draw divided by 65536 is the ramp position, 32768 giving 0.5. The whole word is replaced,
  // mask byte included.
  if (message != kColorModifyApply) return false;
  *colour = GradientLookup(static_cast<float>(FixRand() / 65536.0)).Get();
  return true;
}

namespace {

// The host's colour set: records of seven words, the colour second; null when there is none.
const UInt32* colour_set(SInt16* count) {
  // The slot, the handle and the block it points to can each be null, and each is tested before
  // the next is followed.
  Handle* h = glbTinvolo.color_set;
  if (h == nullptr || *h == nullptr || **h == nullptr || glbTinvolo.color_set_count == nullptr) return nullptr;
  *count = *glbTinvolo.color_set_count;
  // A count of 0 or less is treated as no set, so a caller with a non-null result has at least one
  // record to index.
  return *count > 0 ? reinterpret_cast<const UInt32*>(**h) : nullptr;
}

}  // namespace

bool jitter_color_set(SInt16 message, BrushTrackingState*, UInt32* colour) {
  SInt16 count = 0;
  const UInt32* records = colour_set(&count);
  if (message == kColorModifyWorksInHsv) return false;
  if (message == kColorModifyIsActive) return records != nullptr;
  if (message != kColorModifyApply || records == nullptr) return false;
  // Scales the draw to 0..count - 1: with 10 records a draw of 32768 picks record 5, whose colour
  // is word 36.
  const SInt32 index = static_cast<SInt32>((static_cast<SInt64>(FixRand()) * count) >> 16);
  *colour = records[index * 7 + 1];
  return true;
}

bool gradation_color(SInt16 message, BrushTrackingState* state, UInt32* colour) {
  const BrushDefinition& d = engine_bdef();
  const bool active = d.graduation_animator != kAnimatorNone;
  if (message == kColorModifyWorksInHsv) return false;
  if (message == kColorModifyIsActive) return active;
  if (message != kColorModifyApply || !active) return false;
  // With Velocity or Random as the animator this call also moves the shared slew state or takes a
  // draw.
  const Fixed f = get_animation_fraction(d.graduation_animator, (d.behavior_flags & kBehaviorColorInvert) != 0,
                                         d.direction_color, 0, state, 9);
  // Without a far colour the gradation runs toward black.
  const UInt32 far = glbTinvolo.gradation_far_color != nullptr ? *glbTinvolo.gradation_far_color : 0;
  UInt32 out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const SInt32 other = (far >> shift) & 0xFF;
    const SInt32 current = (*colour >> shift) & 0xFF;
    // A fraction of 65536 keeps the current channel and 0 gives the far one. Far 200, current 100
    // and f = 32768 give a move of -50, so 150.
    const SInt64 moved = (static_cast<SInt64>(current - other) * f + 32768) >> 16;
    out |= static_cast<UInt32>(std::clamp<SInt64>(other + moved, 0, 255)) << shift;
  }
  *colour = (*colour & 0xFF000000u) | out;
  return true;
}

void jitter_location(SInt32* position, BrushTrackingState* state) {
  const BrushDefinition& d = engine_bdef();
  const Fixed angle = fixed_product(FixRand(), brush_fixed(6.25));
  // The length is drawn evenly along the radius, not over the area, so offsets gather near the
  // original position.
  Fixed r = fixed_product(FixRand(), brush_fixed(d.jitter));
  r = fixed_product(r, *glbTinvolo.cur_radius);
  // Evaluated even when the length is already 0, so the animator's side effects happen on every
  // call.
  r = fixed_product(r, get_animation_fraction(d.jitter_animator, (d.behavior_flags & kBehaviorJitterInvert) != 0,
                                              d.direction_jitter, 0, state, 6));
  // FracCos and FracSin return 2.30 fractions; the shift by 14 makes them 16.16, 1.0 becoming
  // 65536.
  position[0] += fixed_product(r, FracCos(angle) >> 14);
  position[1] += fixed_product(r, FracSin(angle) >> 14);
}
