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
  if (!(j > 0.0f)) return channel;
  const Fixed r = FixRand();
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
    draws_[i] = amounts[i] > 0.0f;
    amounts_[i] = draws_[i] ? brush_fixed(amounts[i]) : 0;
  }
}

#if defined(__SSE2__)
__m128i HsvJitter::AllLanes(__m128i pixels, __m128i h_move, __m128i s_move, __m128i v_move) {
  // The lanes work rgb_to_hsl_channels, jitter_channels and hsl_to_rgb_channels step by step; a branch of
  // the scalar code becomes a selection, and every quotient's dividend stays below 2^24.
  using namespace hsv_jitter_detail;
  const __m128i byte = _mm_set1_epi32(0xFF), zero = _mm_setzero_si128(), one = _mm_set1_epi32(1);
  const auto constant = [](SInt32 v) { return _mm_set1_epi32(v); };
  const __m128i r = _mm_and_si128(_mm_srli_epi32(pixels, 16), byte), g = _mm_and_si128(_mm_srli_epi32(pixels, 8), byte),
                b = _mm_and_si128(pixels, byte);
  // Bytes in 32-bit lanes: the 16-bit maximum and minimum are the lanes'.
  const __m128i mx = _mm_max_epi16(_mm_max_epi16(r, g), b), mn = _mm_min_epi16(_mm_min_epi16(r, g), b);
  const __m128i sum = _mm_add_epi32(mx, mn);
  const __m128i light = _mm_srai_epi32(_mm_add_epi32(sum, one), 1);
  const __m128i divisor = select_lanes(_mm_cmpgt_epi32(light, constant(128)), _mm_sub_epi32(constant(511), sum), sum);
  const __m128i delta = _mm_sub_epi32(mx, mn);
  // A grey (delta 0) divides 0 by at least 1, and its hue and saturation come out 0 as the scalar code's.
  const __m128i sat = min_lanes(
      quotient_lanes(_mm_slli_epi32(delta, 8), _mm_cvtepi32_ps(_mm_max_epi16(divisor, one))), byte);
  const __m128i d6 = _mm_max_epi16(_mm_mullo_epi16(delta, constant(6)), one);
  const __m128i r_max = _mm_cmpeq_epi32(r, mx), g_max = _mm_cmpeq_epi32(g, mx);
  const __m128i hue_of_r = _mm_add_epi32(_mm_slli_epi32(delta, 9), _mm_slli_epi32(_mm_sub_epi32(g, b), 8));
  const __m128i hue_of_g = _mm_add_epi32(_mm_slli_epi32(delta, 10), _mm_slli_epi32(_mm_sub_epi32(b, r), 8));
  const __m128i hue_of_b = _mm_slli_epi32(_mm_sub_epi32(r, g), 8);
  const __m128i numerator = select_lanes(r_max, hue_of_r, select_lanes(g_max, hue_of_g, hue_of_b));
  const __m128i hue = _mm_and_si128(quotient_lanes(numerator, _mm_cvtepi32_ps(d6)), byte);

  // The moves, the hue wrapped once each way, saturation and value held to 0 .. 1, back to bytes.
  const __m128i whole = constant(kFixedOne), half = constant(32768);
  __m128i h = _mm_add_epi32(byte_fraction_lanes(hue), h_move);
  h = _mm_add_epi32(h, _mm_and_si128(_mm_cmpgt_epi32(zero, h), whole));
  h = _mm_sub_epi32(h, _mm_and_si128(_mm_cmpgt_epi32(h, whole), whole));
  const __m128i s = clamp_fraction_lanes(_mm_add_epi32(byte_fraction_lanes(sat), s_move));
  const __m128i v = clamp_fraction_lanes(_mm_add_epi32(byte_fraction_lanes(light), v_move));
  const __m128i H = _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(_mm_slli_epi32(h, 8), half), 16), byte);
  const __m128i S = _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(s, 8), s), half), 16);
  const __m128i L = _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(v, 8), v), half), 16);

  // hsl_to_rgb_channels: every sector's channel is worked out, then the hue's sector chooses.
  const __m128i le128 = _mm_cmpgt_epi32(constant(129), L);
  const __m128i hi_low = _mm_srai_epi32(product_lanes(L, _mm_add_epi32(S, constant(256))), 8);
  const __m128i hi_high = _mm_sub_epi32(_mm_add_epi32(S, L), _mm_srai_epi32(product_lanes(L, S), 8));
  const __m128i hi_raw = select_lanes(le128, hi_low, hi_high);
  const __m128i lo_raw = _mm_sub_epi32(_mm_add_epi32(L, L), hi_raw);
  const __m128i d = _mm_sub_epi32(hi_raw, lo_raw);
  const __m128i d2 = _mm_add_epi32(d, d), d4 = _mm_add_epi32(d2, d2), dd6 = _mm_add_epi32(d4, d2);
  const __m128i hi = min_lanes(hi_raw, byte), lo = min_lanes(lo_raw, byte);
  const __m128i t = quotient_lanes(product_lanes(dd6, H), _mm_set1_ps(255.0f));
  const __m128i m0 = min_lanes(_mm_add_epi32(t, lo), byte);
  const __m128i m1 = min_lanes(_mm_sub_epi32(_mm_add_epi32(lo, d2), t), byte);
  const __m128i m2 = _mm_add_epi32(_mm_srai_epi32(product_lanes(_mm_sub_epi32(H, constant(85)), dd6), 8), lo);
  const __m128i m3 = min_lanes(_mm_sub_epi32(_mm_add_epi32(lo, d4), t), byte);
  const __m128i m4 = min_lanes(_mm_add_epi32(_mm_sub_epi32(lo, d4), t), byte);
  const __m128i m5 = min_lanes(_mm_sub_epi32(_mm_add_epi32(lo, dd6), t), byte);
  const __m128i s0 = _mm_cmpgt_epi32(constant(43), H), s01 = _mm_cmpgt_epi32(constant(85), H),
                s02 = _mm_cmpgt_epi32(constant(128), H), s03 = _mm_cmpgt_epi32(constant(171), H),
                s04 = _mm_cmpgt_epi32(constant(213), H);
  const __m128i red = select_lanes(s0, m0, select_lanes(s02, hi, select_lanes(s03, m3, lo)));
  const __m128i green = select_lanes(s01, lo, select_lanes(s02, m2, select_lanes(s04, hi, m5)));
  const __m128i blue =
      select_lanes(s0, hi, select_lanes(s01, m1, select_lanes(s03, lo, select_lanes(s04, m4, hi))));
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(red, 16), _mm_slli_epi32(green, 8)), blue);
}
#endif

UInt32 HsvJitter::Word(UInt32 hsv) const {
  const HslChannels c = jitter_channels(draws_, amounts_, {byte_of(hsv, 24), byte_of(hsv, 16), byte_of(hsv, 8)});
  return static_cast<UInt32>(c.hue) << 24 | static_cast<UInt32>(c.sat) << 16 | static_cast<UInt32>(c.light) << 8;
}


bool jitter_hsvcolor(SInt16 message, BrushTrackingState*, UInt32* colour) {
  if (message == kColorModifyWorksInHsv) return true;
  if (message == kColorModifyIsActive) return any_jitter();
  if (message != kColorModifyApply || !any_jitter()) return false;
  const BrushDefinition& d = engine_bdef();
  Fixed h = jittered(byte_fraction(*colour, 24), d.h_jitter);
  const Fixed s = std::clamp(jittered(byte_fraction(*colour, 16), d.s_jitter), 0, kFixedOne);
  const Fixed v = std::clamp(jittered(byte_fraction(*colour, 8), d.v_jitter), 0, kFixedOne);
  if (h < 0) h += kFixedOne;
  if (h > kFixedOne) h -= kFixedOne;
  const UInt32 hb = fraction_byte(h, 256) & 0xFF;  // 256 becomes 0
  *colour = hb << 24 | fraction_byte(s, 255) << 16 | fraction_byte(v, 255) << 8;
  return true;
}

UInt32 jitter_pixel_hsv(UInt32 pixel) { return HsvJitter()(pixel); }

RandomColour::RandomColour() {
  const ColorModifyProc* proc = glbTinvolo.standard_colormodifyproc;
  hsv_ = proc != nullptr && *proc == &jitter_hsvcolor;
}

UInt32 RandomColour::General(UInt32 colour) { return GetRandomColor(colour).Get(); }

RandomColour::Repeated::Repeated(const RandomColour& vary, UInt32 colour)
    : vary_(vary),
      colour_(colour),
      channels_(rgb_to_hsl_channels(byte_of(colour, 16), byte_of(colour, 8), byte_of(colour, 0))) {}


bool jitter_rgbcolor(SInt16 message, BrushTrackingState*, UInt32* colour) {
  if (message == kColorModifyWorksInHsv) return false;
  if (message == kColorModifyIsActive) return any_jitter();
  if (message != kColorModifyApply || !any_jitter()) return false;
  const BrushDefinition& d = engine_bdef();
  const Fixed r = std::clamp(jittered(byte_fraction(*colour, 16), d.h_jitter), 0, kFixedOne);
  const Fixed g = std::clamp(jittered(byte_fraction(*colour, 8), d.s_jitter), 0, kFixedOne);
  const Fixed b = std::clamp(jittered(byte_fraction(*colour, 0), d.v_jitter), 0, kFixedOne);
  *colour = (*colour & 0xFF000000u) | fraction_byte(r, 255) << 16 | fraction_byte(g, 255) << 8 | fraction_byte(b, 255);
  return true;
}

bool jitter_gradient(SInt16 message, BrushTrackingState*, UInt32* colour) {
  if (message == kColorModifyWorksInHsv) return false;
  if (message == kColorModifyIsActive) return true;
  if (message != kColorModifyApply) return false;
  *colour = GradientLookup(static_cast<float>(FixRand() / 65536.0)).Get();
  return true;
}

namespace {

// The host's colour set: records of seven words, the colour second; null when there is none.
const UInt32* colour_set(SInt16* count) {
  Handle* h = glbTinvolo.color_set;
  if (h == nullptr || *h == nullptr || **h == nullptr || glbTinvolo.color_set_count == nullptr) return nullptr;
  *count = *glbTinvolo.color_set_count;
  return *count > 0 ? reinterpret_cast<const UInt32*>(**h) : nullptr;
}

}  // namespace

bool jitter_color_set(SInt16 message, BrushTrackingState*, UInt32* colour) {
  SInt16 count = 0;
  const UInt32* records = colour_set(&count);
  if (message == kColorModifyWorksInHsv) return false;
  if (message == kColorModifyIsActive) return records != nullptr;
  if (message != kColorModifyApply || records == nullptr) return false;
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
  const Fixed f = get_animation_fraction(d.graduation_animator, (d.behavior_flags & kBehaviorColorInvert) != 0,
                                         d.direction_color, 0, state, 9);
  const UInt32 far = glbTinvolo.gradation_far_color != nullptr ? *glbTinvolo.gradation_far_color : 0;
  UInt32 out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const SInt32 other = (far >> shift) & 0xFF;
    const SInt32 current = (*colour >> shift) & 0xFF;
    const SInt64 moved = (static_cast<SInt64>(current - other) * f + 32768) >> 16;
    out |= static_cast<UInt32>(std::clamp<SInt64>(other + moved, 0, 255)) << shift;
  }
  *colour = (*colour & 0xFF000000u) | out;
  return true;
}

void jitter_location(SInt32* position, BrushTrackingState* state) {
  const BrushDefinition& d = engine_bdef();
  const Fixed angle = fixed_product(FixRand(), brush_fixed(6.25));
  Fixed r = fixed_product(FixRand(), brush_fixed(d.jitter));
  r = fixed_product(r, *glbTinvolo.cur_radius);
  r = fixed_product(r, get_animation_fraction(d.jitter_animator, (d.behavior_flags & kBehaviorJitterInvert) != 0,
                                              d.direction_jitter, 0, state, 6));
  position[0] += fixed_product(r, FracCos(angle) >> 14);
  position[1] += fixed_product(r, FracSin(angle) >> 14);
}
