// The colour and position modifiers a brush applies to each dab: colour jitter in HSV or RGB, a colour
// from the gradient or the colour set, the colour gradation along an animator, and position jitter.
//
// Every colour procedure answers message 1 (works on HSV words?), 2 (active?) and 3 (modify the colour
// in place; true when it did). Jitter amounts are the definition's "h-jitter", "s-jitter" and "v-jitter";
// random draws come from FixRand, in the order the channels are listed.
#pragma once

#include <algorithm>
#include <type_traits>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/brush/stroke/stroke_fixed.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/types.h"
#include "engine/picture/raster/raster_colour.h"

struct BrushTrackingState;

inline constexpr SInt16 kColorModifyWorksInHsv = 1;
inline constexpr SInt16 kColorModifyIsActive = 2;
inline constexpr SInt16 kColorModifyApply = 3;

// HSV word: H in bits 24-31, S in 16-23, V in 8-15; H wraps around, S and V clamp; the low byte becomes 0.
bool jitter_hsvcolor(SInt16 message, BrushTrackingState* state, UInt32* colour);
// The pixel word varied through HSV as GetRandomColor varies it with jitter_hsvcolor installed: converted
// to HSV, jittered, converted back (mask byte 0); unchanged when no jitter amount is set. One call instead
// of the procedure's three messages, for the brushes that vary every hair's pickup.
UInt32 jitter_pixel_hsv(UInt32 pixel);

// The channel arithmetic of the HSV jitter, here so that a caller varying every hair's pickup works it
// inline.
namespace hsv_jitter_detail {

inline SInt32 byte_of(UInt32 word, int shift) { return static_cast<SInt32>((word >> shift) & 0xFF); }

// A byte as a 16.16 fraction of 255: FixRatio(byte, 255), the quotient truncated.
inline Fixed byte_fraction(SInt32 byte) { return static_cast<Fixed>(static_cast<UInt32>(byte) * 65536u / 255u); }
inline Fixed byte_fraction(UInt32 word, int shift) { return byte_fraction(byte_of(word, shift)); }

// A 16.16 fraction back to a byte: (f * scale + 32768) >> 16.
inline UInt32 fraction_byte(Fixed f, SInt32 scale) {
  return static_cast<UInt32>((static_cast<SInt64>(f) * scale + 32768) >> 16);
}

// HsvJitter::Word on the channels (bytes, in and out) with the definition's draw flags and 16.16 amounts,
// inline so that a caller converting from and to a pixel keeps the channels in registers. Each channel
// is moved as jitter_hsvcolor moves it; the generator's state stays in a register across the draws.
[[gnu::always_inline]] inline HslChannels jitter_channels(const bool (&draws)[3], const Fixed (&amounts)[3],
                                                          HslChannels c) {
  Fixed h = byte_fraction(c.hue), s = byte_fraction(c.sat), v = byte_fraction(c.light);
  if (draws[0] || draws[1] || draws[2]) {
    FixRandRun draw;
    // The run's state is tested once: from a steady state no step needs its range test.
    const auto jitter = [&](auto steady) {
      constexpr bool kSteady = decltype(steady)::value;
      if (draws[0]) h += fixed_product(amounts[0], 2 * draw.Draw<kSteady>() - kFixedOne);
      if (draws[1]) s += fixed_product(amounts[1], 2 * draw.Draw<kSteady>() - kFixedOne);
      if (draws[2]) v += fixed_product(amounts[2], 2 * draw.Draw<kSteady>() - kFixedOne);
    };
    if (draw.steady()) [[likely]]
      jitter(std::true_type{});
    else
      jitter(std::false_type{});
  }
  if (h < 0) h += kFixedOne;
  if (h > kFixedOne) h -= kFixedOne;
  s = std::clamp(s, 0, kFixedOne);
  v = std::clamp(v, 0, kFixedOne);
  // A hue of 256 becomes 0.
  return {static_cast<SInt32>(fraction_byte(h, 256) & 0xFF), static_cast<SInt32>(fraction_byte(s, 255)),
          static_cast<SInt32>(fraction_byte(v, 255))};
}

// HsvJitter::operator() of an active jitter from the pixel's channels.
[[gnu::always_inline]] inline UInt32 jitter_to_pixel(const bool (&draws)[3], const Fixed (&amounts)[3], HslChannels c) {
  // RIP_hsv2rgb(Word(RIP_rgb2hsv(pixel))) without packing the channels in between; the mask byte becomes 0.
  c = jitter_channels(draws, amounts, c);
  const RgbChannels out = hsl_to_rgb_channels(c.hue, c.sat, c.light);
  return static_cast<UInt32>(out.r) << 16 | static_cast<UInt32>(out.g) << 8 | static_cast<UInt32>(out.b);
}

#if defined(__SSE2__)
// The lanes' arithmetic of jitter_to_pixel: 32-bit lanes, each holding what the scalar code holds.
inline __m128i select_lanes(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128i min_lanes(__m128i a, __m128i b) { return select_lanes(_mm_cmpgt_epi32(a, b), b, a); }
// min_lanes(a, 255) of lanes holding -32768 .. 32767: the upper half of such a lane only repeats the sign,
// so the 16-bit minimum is the lane's.
inline __m128i cap255_lanes(__m128i a) { return _mm_min_epi16(a, _mm_set1_epi32(255)); }
// a x b of lanes holding 0 .. 32767 each.
inline __m128i product_lanes(__m128i a, __m128i b) { return _mm_madd_epi16(a, b); }
// a / b truncated toward zero: single division is exact while |a| is below 2^24 and b is positive.
inline __m128i quotient_lanes(__m128i a, __m128 b) { return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(a), b)); }
// byte_fraction of lanes holding a byte: 257 x + (x == 255).
inline __m128i byte_fraction_lanes(__m128i x) {
  return _mm_sub_epi32(_mm_add_epi32(_mm_slli_epi32(x, 8), x), _mm_cmpeq_epi32(x, _mm_set1_epi32(255)));
}
inline __m128i clamp_fraction_lanes(__m128i f) {
  const __m128i zero = _mm_setzero_si128();
  f = _mm_andnot_si128(_mm_cmpgt_epi32(zero, f), f);
  return min_lanes(f, _mm_set1_epi32(kFixedOne));
}

// The same arithmetic in eight lanes, for the wide (AVX2) forms: each gives, lane by lane, what its
// four-lane form gives.
__attribute__((target("avx2"))) inline __m256i select_lanes(__m256i mask, __m256i yes, __m256i no) {
  return _mm256_blendv_epi8(no, yes, mask);
}
__attribute__((target("avx2"))) inline __m256i cap255_lanes(__m256i a) {
  return _mm256_min_epi32(a, _mm256_set1_epi32(255));
}
__attribute__((target("avx2"))) inline __m256i product_lanes(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }
__attribute__((target("avx2"))) inline __m256i quotient_lanes(__m256i a, __m256 b) {
  return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), b));
}
__attribute__((target("avx2"))) inline __m256i byte_fraction_lanes(__m256i x) {
  return _mm256_sub_epi32(_mm256_add_epi32(_mm256_slli_epi32(x, 8), x), _mm256_cmpeq_epi32(x, _mm256_set1_epi32(255)));
}
__attribute__((target("avx2"))) inline __m256i clamp_fraction_lanes(__m256i f) {
  return _mm256_min_epi32(_mm256_max_epi32(f, _mm256_setzero_si256()), _mm256_set1_epi32(kFixedOne));
}
#endif

}  // namespace hsv_jitter_detail

// The HSV jitter with the definition's three amounts read and converted to 16.16 once, for a caller that
// varies many colours while the definition stays put (a step's hair pickups). Draws FixRand as
// jitter_hsvcolor does: once for each positive amount, hue first.
class HsvJitter {
 public:
  HsvJitter();
  // Whether any amount is positive (jitter_hsvcolor is active).
  bool active() const { return draws_[0] || draws_[1] || draws_[2]; }
  // The HSV word jittered as jitter_hsvcolor's message 3 jitters it.
  UInt32 Word(UInt32 hsv) const;
  // jitter_pixel_hsv(pixel). Inline: a step varies every hair's pickup.
  [[gnu::always_inline]] UInt32 operator()(UInt32 pixel) const {
    if (!active()) return pixel;
    using namespace hsv_jitter_detail;
    return jitter_to_pixel(draws_, amounts_,
                           rgb_to_hsl_channels(byte_of(pixel, 16), byte_of(pixel, 8), byte_of(pixel, 0)));
  }
  // operator()(pixel) of an active jitter for the pixel whose channels rgb_to_hsl_channels gives as `c`.
  // Inline: a brush layout varies every hair's colour.
  UInt32 OfChannels(HslChannels c) const { return hsv_jitter_detail::jitter_to_pixel(draws_, amounts_, c); }
  // Whether every amount is positive: each channel draws.
  bool draws_all() const { return draws_[0] && draws_[1] && draws_[2]; }
  // The draws AllChannels makes for hue, saturation and value, from the run in its order: a caller may
  // draw them before it knows the colour, and turn them into moves with MoveLanes.
  template <bool kSteady>
  [[gnu::always_inline]] static void DrawAll(FixRandRun& draw, SInt32& h, SInt32& s, SInt32& v) {
    h = draw.Draw<kSteady>();
    s = draw.Draw<kSteady>();
    v = draw.Draw<kSteady>();
  }
#if defined(__SSE2__)
  // Whether AllLanes answers as AllChannels: every amount is below 64, so no lane leaves 32 bits.
  bool lanes_exact() const { return amounts_[0] < (1 << 22) && amounts_[1] < (1 << 22) && amounts_[2] < (1 << 22); }
  // The moves (16.16) AllChannels adds to channel `channel` (0 hue, 1 saturation, 2 value) for four of its
  // draws: fixed_product(amount, 2 draw - 1) in double lanes, where the product is exact (below 2^47) and
  // the quotient truncates as the integer one. The product and its 2^-16 are exact, so one product by
  // amount x 2^-16 gives the same. Inline: a step moves its hairs' pickups four at a time.
  [[gnu::always_inline]] __m128i MoveLanes(__m128i draws, int channel) const {
    const __m128i factors = _mm_sub_epi32(_mm_add_epi32(draws, draws), _mm_set1_epi32(kFixedOne));
    const __m128d scaled = _mm_set1_pd(static_cast<double>(amounts_[channel]) * (1.0 / 65536.0));
    const auto moves = [&](__m128i two) { return _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(two), scaled)); };
    return _mm_unpacklo_epi64(moves(factors), moves(_mm_unpackhi_epi64(factors, factors)));
  }
  // AllChannels of four pixels, in 32-bit lanes, with the moves MoveLanes gives for each. Inline: a step
  // varies its hairs' pickups four at a time.
  [[gnu::always_inline]] static __m128i AllLanes(__m128i pixels, __m128i h_move, __m128i s_move, __m128i v_move);
  // MoveLanes and AllLanes of eight, for the wide (AVX2) forms.
  [[gnu::always_inline]] __attribute__((target("avx2"))) __m256i MoveLanes(__m256i draws, int channel) const {
    const __m256i factors = _mm256_sub_epi32(_mm256_add_epi32(draws, draws), _mm256_set1_epi32(kFixedOne));
    const __m256d scaled = _mm256_set1_pd(static_cast<double>(amounts_[channel]) * (1.0 / 65536.0));
    const auto moves = [&](__m128i four) __attribute__((target("avx2"))) {
      return _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(four), scaled));
    };
    return _mm256_inserti128_si256(_mm256_castsi128_si256(moves(_mm256_castsi256_si128(factors))),
                                   moves(_mm256_extracti128_si256(factors, 1)), 1);
  }
  [[gnu::always_inline]] __attribute__((target("avx2"))) static __m256i AllLanes(__m256i pixels, __m256i h_move,
                                                                                 __m256i s_move, __m256i v_move);
#endif
  // operator()(pixel) of a jitter whose every channel draws, with no draw asked about again. Inline: a step
  // varies every hair's pickup.
  [[gnu::always_inline]] UInt32 AllChannels(UInt32 pixel) const {
    using namespace hsv_jitter_detail;
    static constexpr bool kAll[3] = {true, true, true};
    return jitter_to_pixel(kAll, amounts_,
                           rgb_to_hsl_channels(byte_of(pixel, 16), byte_of(pixel, 8), byte_of(pixel, 0)));
  }

 private:
  bool draws_[3];
  Fixed amounts_[3];
};

#if defined(__SSE2__)
inline __m128i HsvJitter::AllLanes(__m128i pixels, __m128i h_move, __m128i s_move, __m128i v_move) {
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
  const __m128i sat =
      cap255_lanes(quotient_lanes(_mm_slli_epi32(delta, 8), _mm_cvtepi32_ps(_mm_max_epi16(divisor, one))));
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
  // Every channel below lies within -1536 .. 1791 (d is 0 .. 256, t 0 .. 6 d).
  const __m128i hi = cap255_lanes(hi_raw), lo = cap255_lanes(lo_raw);
  const __m128i t = quotient_lanes(product_lanes(dd6, H), _mm_set1_ps(255.0f));
  const __m128i m0 = cap255_lanes(_mm_add_epi32(t, lo));
  const __m128i m1 = cap255_lanes(_mm_sub_epi32(_mm_add_epi32(lo, d2), t));
  const __m128i m2 = _mm_add_epi32(_mm_srai_epi32(product_lanes(_mm_sub_epi32(H, constant(85)), dd6), 8), lo);
  const __m128i m3 = cap255_lanes(_mm_sub_epi32(_mm_add_epi32(lo, d4), t));
  const __m128i m4 = cap255_lanes(_mm_add_epi32(_mm_sub_epi32(lo, d4), t));
  const __m128i m5 = cap255_lanes(_mm_sub_epi32(_mm_add_epi32(lo, dd6), t));
  const __m128i s0 = _mm_cmpgt_epi32(constant(43), H), s01 = _mm_cmpgt_epi32(constant(85), H),
                s02 = _mm_cmpgt_epi32(constant(128), H), s03 = _mm_cmpgt_epi32(constant(171), H),
                s04 = _mm_cmpgt_epi32(constant(213), H);
  const __m128i red = select_lanes(s0, m0, select_lanes(s02, hi, select_lanes(s03, m3, lo)));
  const __m128i green = select_lanes(s01, lo, select_lanes(s02, m2, select_lanes(s04, hi, m5)));
  const __m128i blue = select_lanes(s0, hi, select_lanes(s01, m1, select_lanes(s03, lo, select_lanes(s04, m4, hi))));
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(red, 16), _mm_slli_epi32(green, 8)), blue);
}

__attribute__((target("avx2"))) inline __m256i HsvJitter::AllLanes(__m256i pixels, __m256i h_move, __m256i s_move,
                                                                   __m256i v_move) {
  // AllLanes of four, step by step in eight lanes.
  using namespace hsv_jitter_detail;
  const __m256i byte = _mm256_set1_epi32(0xFF), zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
  const __m256i r = _mm256_and_si256(_mm256_srli_epi32(pixels, 16), byte),
                g = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), byte), b = _mm256_and_si256(pixels, byte);
  const __m256i mx = _mm256_max_epi32(_mm256_max_epi32(r, g), b), mn = _mm256_min_epi32(_mm256_min_epi32(r, g), b);
  const __m256i sum = _mm256_add_epi32(mx, mn);
  const __m256i light = _mm256_srai_epi32(_mm256_add_epi32(sum, one), 1);
  const __m256i divisor = select_lanes(_mm256_cmpgt_epi32(light, _mm256_set1_epi32(128)),
                                       _mm256_sub_epi32(_mm256_set1_epi32(511), sum), sum);
  const __m256i delta = _mm256_sub_epi32(mx, mn);
  // A grey (delta 0) divides 0 by at least 1, and its hue and saturation come out 0 as the scalar code's.
  const __m256i sat =
      cap255_lanes(quotient_lanes(_mm256_slli_epi32(delta, 8), _mm256_cvtepi32_ps(_mm256_max_epi32(divisor, one))));
  const __m256i d6 = _mm256_max_epi32(_mm256_mullo_epi16(delta, _mm256_set1_epi32(6)), one);
  const __m256i r_max = _mm256_cmpeq_epi32(r, mx), g_max = _mm256_cmpeq_epi32(g, mx);
  const __m256i hue_of_r = _mm256_add_epi32(_mm256_slli_epi32(delta, 9), _mm256_slli_epi32(_mm256_sub_epi32(g, b), 8));
  const __m256i hue_of_g = _mm256_add_epi32(_mm256_slli_epi32(delta, 10), _mm256_slli_epi32(_mm256_sub_epi32(b, r), 8));
  const __m256i hue_of_b = _mm256_slli_epi32(_mm256_sub_epi32(r, g), 8);
  const __m256i numerator = select_lanes(r_max, hue_of_r, select_lanes(g_max, hue_of_g, hue_of_b));
  const __m256i hue = _mm256_and_si256(quotient_lanes(numerator, _mm256_cvtepi32_ps(d6)), byte);

  // The moves, the hue wrapped once each way, saturation and value held to 0 .. 1, back to bytes.
  const __m256i whole = _mm256_set1_epi32(kFixedOne), half = _mm256_set1_epi32(32768);
  __m256i h = _mm256_add_epi32(byte_fraction_lanes(hue), h_move);
  h = _mm256_add_epi32(h, _mm256_and_si256(_mm256_cmpgt_epi32(zero, h), whole));
  h = _mm256_sub_epi32(h, _mm256_and_si256(_mm256_cmpgt_epi32(h, whole), whole));
  const __m256i s = clamp_fraction_lanes(_mm256_add_epi32(byte_fraction_lanes(sat), s_move));
  const __m256i v = clamp_fraction_lanes(_mm256_add_epi32(byte_fraction_lanes(light), v_move));
  const __m256i H = _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(_mm256_slli_epi32(h, 8), half), 16), byte);
  const __m256i S = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(s, 8), s), half), 16);
  const __m256i L = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(v, 8), v), half), 16);

  // hsl_to_rgb_channels: every sector's channel is worked out, then the hue's sector chooses.
  const __m256i le128 = _mm256_cmpgt_epi32(_mm256_set1_epi32(129), L);
  const __m256i hi_low = _mm256_srai_epi32(product_lanes(L, _mm256_add_epi32(S, _mm256_set1_epi32(256))), 8);
  const __m256i hi_high = _mm256_sub_epi32(_mm256_add_epi32(S, L), _mm256_srai_epi32(product_lanes(L, S), 8));
  const __m256i hi_raw = select_lanes(le128, hi_low, hi_high);
  const __m256i lo_raw = _mm256_sub_epi32(_mm256_add_epi32(L, L), hi_raw);
  const __m256i d = _mm256_sub_epi32(hi_raw, lo_raw);
  const __m256i d2 = _mm256_add_epi32(d, d), d4 = _mm256_add_epi32(d2, d2), dd6 = _mm256_add_epi32(d4, d2);
  // Every channel below lies within -1536 .. 1791 (d is 0 .. 256, t 0 .. 6 d).
  const __m256i hi = cap255_lanes(hi_raw), lo = cap255_lanes(lo_raw);
  const __m256i t = quotient_lanes(product_lanes(dd6, H), _mm256_set1_ps(255.0f));
  const __m256i m0 = cap255_lanes(_mm256_add_epi32(t, lo));
  const __m256i m1 = cap255_lanes(_mm256_sub_epi32(_mm256_add_epi32(lo, d2), t));
  const __m256i m2 =
      _mm256_add_epi32(_mm256_srai_epi32(product_lanes(_mm256_sub_epi32(H, _mm256_set1_epi32(85)), dd6), 8), lo);
  const __m256i m3 = cap255_lanes(_mm256_sub_epi32(_mm256_add_epi32(lo, d4), t));
  const __m256i m4 = cap255_lanes(_mm256_add_epi32(_mm256_sub_epi32(lo, d4), t));
  const __m256i m5 = cap255_lanes(_mm256_sub_epi32(_mm256_add_epi32(lo, dd6), t));
  const __m256i s0 = _mm256_cmpgt_epi32(_mm256_set1_epi32(43), H), s01 = _mm256_cmpgt_epi32(_mm256_set1_epi32(85), H),
                s02 = _mm256_cmpgt_epi32(_mm256_set1_epi32(128), H),
                s03 = _mm256_cmpgt_epi32(_mm256_set1_epi32(171), H),
                s04 = _mm256_cmpgt_epi32(_mm256_set1_epi32(213), H);
  const __m256i red = select_lanes(s0, m0, select_lanes(s02, hi, select_lanes(s03, m3, lo)));
  const __m256i green = select_lanes(s01, lo, select_lanes(s02, m2, select_lanes(s04, hi, m5)));
  const __m256i blue = select_lanes(s0, hi, select_lanes(s01, m1, select_lanes(s03, lo, select_lanes(s04, m4, hi))));
  return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(red, 16), _mm256_slli_epi32(green, 8)), blue);
}
#endif

// GetRandomColor with the installed procedure looked up once, and the HSV jitter's amounts converted once
// when that procedure is jitter_hsvcolor: for a loop that varies many colours while neither changes.
class RandomColour {
 public:
  RandomColour();
  // GetRandomColor(colour).Get(). Inline: a step varies every hair's pickup.
  [[gnu::always_inline]] UInt32 operator()(UInt32 colour) const { return hsv_ ? jitter_(colour) : General(colour); }
  // Whether the colour is varied by the HSV jitter with every channel drawing: then AllHsv varies it.
  bool all_hsv() const { return hsv_ && jitter_.draws_all(); }
  // Whether the colour is varied by the HSV jitter with no channel drawing: operator() then returns it as it is.
  bool unvaried() const { return hsv_ && !jitter_.active(); }
  // operator()(colour) when all_hsv(). Inline: a step varies every hair's pickup.
  [[gnu::always_inline]] UInt32 AllHsv(UInt32 colour) const { return jitter_.AllChannels(colour); }
  // The HSV jitter, for a caller that draws AllHsv's moves apart from its arithmetic.
  const HsvJitter& hsv_jitter() const { return jitter_; }

  // operator()(colour) of one colour varied again and again (every hair of a layout): the colour's HSV
  // channels are found once.
  class Repeated {
   public:
    Repeated(const RandomColour& vary, UInt32 colour);
    // Inline: a brush layout varies every hair's colour.
    UInt32 operator()() const {
      if (!vary_.hsv_) return General(colour_);
      return vary_.jitter_.active() ? vary_.jitter_.OfChannels(channels_) : colour_;
    }

   private:
    const RandomColour& vary_;
    UInt32 colour_;
    HslChannels channels_;
  };

 private:
  // GetRandomColor(colour).Get() through the installed procedure.
  static UInt32 General(UInt32 colour);

  bool hsv_ = false;
  HsvJitter jitter_;
};
// Pixel word: R, G and B jittered by the three amounts in turn and clamped; the mask byte is kept.
bool jitter_rgbcolor(SInt16 message, BrushTrackingState* state, UInt32* colour);
// A random colour of the gradient ramp.
bool jitter_gradient(SInt16 message, BrushTrackingState* state, UInt32* colour);
// A random colour of the host's colour set; inactive (and no change) when the host has none.
bool jitter_color_set(SInt16 message, BrushTrackingState* state, UInt32* colour);
// The colour moved toward the far gradation colour by the "graduation-animator" fraction: each channel
// = far + (current - far) * f, rounded half up. Active when that animator is not None.
bool gradation_color(SInt16 message, BrushTrackingState* state, UInt32* colour);

// Moves the 16.16 position by a random offset: angle FixRand * 6.25 radians, length FixRand * "jitter" *
// cur_radius * the "jitter-animator" fraction.
void jitter_location(SInt32* position, BrushTrackingState* state);
