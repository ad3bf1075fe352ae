// The mapped stroke's pixel procedures: (u, v) to a profile opacity and a brush-source colour, then a
// write into the pixel, the mask byte or the impasto height.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__)
#include <immintrin.h>
#define TINVOLO_WIDE_SPANS 1
#endif

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/classes/brush_colour_mix.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/store/dab_procs.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brushes/lines/anti_aliased_line.h"
#include "engine/brushes/mapped/mapped_stroke.h"
#include "engine/foundation/colour/double_to_fixed.h"
#include "engine/foundation/toolbox/wide_lanes.h"
#include "engine/picture/raster/colour_mixing.h"

namespace {

// Out of the 32-bit range, or not a number, the lowest integer: what the span procedure's conversion in
// the lanes gives there (a conversion of such a value to an integer is undefined in C++).
SInt32 to_fixed(float f) {
  const double fixed = static_cast<double>(f) * 65536.0 + 0.5;
  if (!(fixed > -2147483649.0 && fixed < 2147483648.0)) return std::numeric_limits<SInt32>::min();
  return static_cast<SInt32>(fixed);
}

// What one stroke pixel paints: the source, the opacity (16.16), the colour and, for the pattern
// sources, the pattern pixel.
struct StrokeSample {
  SInt32 source;
  SInt32 opacity;
  CPixel colour;
  UInt32 pattern;
};

// A float, or the same float in every lane of a vector of floats.
template <typename T>
inline T splat(float f) {
  if constexpr (sizeof(T) == sizeof(float)) return f;
  else return T{} + f;
}

// mapped_profile_weight, inline for the span loop; on a vector of floats lane by lane the same operations.
template <typename T>
inline T profile_weight(SInt32 profile, T p, T w) {
  switch (profile) {
    case kProfileCusp:
      return p * p;
    case kProfileCubic:
      return 3.0f * p * p - 2.0f * p * p * p;
    case kProfileRounded:
      return 1.0f - (1.0f - p) * (1.0f - p);
    case kProfileWaterColor:  // a one-pixel ramp at the edges, hollow inside
      return 1.0f / w > p ? p * w : (1.0f - p) * (1.0f - p);
    case kProfileTrapezoid:  // a one-pixel ramp at the edges, flat inside
      return 1.0f / w > p ? p * w : splat<T>(1.0f);
    default:  // Linear and the rest
      return p;
  }
}

StrokeSample sample(const TMappedStrokeState& s, float u, float v) {
  const BrushDefinition& def = engine_bdef();
  if (!(v >= 0.0f)) v = 0.0f;  // arc fans reach past the edges
  if (v > 1.0f) v = 1.0f;
  const float p = 1.0f - std::fabs(2.0f * v - 1.0f);
  const float w = s.start_half_width + (s.end_half_width - s.start_half_width) * u;
  const float weight = mapped_profile_weight(def.profile, p, w);
  StrokeSample out{def.brush_source, DoubleToFixed(weight * (s.start_opacity + (s.end_opacity - s.start_opacity) * u)),
                   CPixel{}, 0};
  const float t = s.start_distance + (s.end_distance - s.start_distance) * u;
  switch (out.source) {
    case kSourceColor:
      out.colour = mix(s.start_color, s.end_color, to_fixed(u));
      break;
    case kSourceGradient:
      out.colour = GradientLookup(v);
      break;
    case kSourceGradientRepeat:
      out.colour = GradientLookup(t - std::floor(t));
      break;
    case kSourcePattern:
      out.colour = s.use_mip_levels
                       ? PatternLookup(v, t, s.mip_levels[2] + (s.mip_levels[3] - s.mip_levels[2]) * u)
                       : PatternLookup(v, t);
      break;
    case kSourcePatternWithMask: {
      out.colour = PatternLookup(v, t);
      const int64_t cover = 255 - (out.colour.Get() >> 24);
      out.opacity = static_cast<SInt32>((out.opacity * cover) >> 8);
      break;
    }
    case kSourcePatternOpacity:
      out.colour = mix(s.start_color, s.end_color, to_fixed(u));
      out.pattern = (s.use_mip_levels ? PatternLookup(v, t, s.mip_levels[2] + (s.mip_levels[3] - s.mip_levels[2]) * u)
                                      : PatternLookup(v, t))
                        .Get();
      break;
    default:
      break;
  }
  return out;
}

UInt32 canvas_pixel(picture* offset_picture, SInt32 x, SInt32 y) {
  return glbFunc.load_pixel != nullptr
             ? glbFunc.load_pixel(offset_picture, static_cast<SInt16>(x), static_cast<SInt16>(y))
             : 0;
}

// The pattern-opacity source: the pattern pixel becomes a one-pixel dab of the current pixel method (or,
// for depth, of the stroke's depth span method). `colour_target` is the pixel or mask byte written by
// the colour pass, null when the depth pass may not read a canvas pixel.
void pattern_dab(const StrokeSample& k, void* colour_target, UInt32* depth_target, SInt16 x, SInt16 y,
                 SInt16 offset_x, SInt16 offset_y, picture* offset_picture, bool depth, bool read_canvas_for_depth) {
  BrushStateRec* state = pBSR;
  if (state == nullptr) return;
  UInt8 dab = static_cast<UInt8>(((255 - static_cast<int64_t>(k.pattern & 0xFF)) * k.opacity) >> 16);
  UInt8 grain = grain_load_pixel(x, y);
  UInt32 source = k.pattern;
  UInt32 below = 0;
  VectorBrushMessage msg{};
  msg.mode = static_cast<UInt16>((state->mask_mode & kVbmMaskModeBits) | kVbmGrainSupplied | kVbmSrcSupplied);
  msg.count = 1;
  msg.dst = static_cast<UInt32*>(colour_target);
  msg.dab = &dab;
  msg.grain = &grain;
  msg.src = &source;
  msg.x = x;
  msg.y = y;
  state->cur_color = k.colour.Get();
  if (offset_picture != nullptr && state->mask_from_canvas != 0) {
    below = canvas_pixel(offset_picture, x + offset_x, y + offset_y);
    msg.mask = &below;
  }
  if (!depth) {
    if (cbrush_do_color && vectorproc != nullptr) vectorproc(&msg, state);
    return;
  }
  if (!cbrush_do_depth || depth_target == nullptr) return;
  msg.dst = nullptr;
  msg.depth = depth_target;
  if (read_canvas_for_depth && offset_picture != nullptr && state->mask_mode != 1 && state->mask_from_canvas != 1) {
    below = canvas_pixel(offset_picture, x + offset_x, y + offset_y);
    msg.mask = &below;
  }
  CMappedStroke::local_vp_pen(&msg, state);
}

}  // namespace

picture* mapped_stroke_pattern() { return glbTinvolo.clone_source != nullptr ? *glbTinvolo.clone_source : nullptr; }

float mapped_profile_weight(SInt32 profile, float p, float w) { return profile_weight(profile, p, w); }

namespace {

// A colour pixel (or impasto height) or a mask byte: the sample mixed in, or the pattern-opacity dab.
template <typename Pixel>
void write_stroke_pixel(const TMappedStrokeState& s, Pixel* pixel, float u, float v, SInt16 x, SInt16 y,
                        SInt16 offset_x, SInt16 offset_y, picture* offset_picture, bool depth) {
  constexpr bool kWord = sizeof(Pixel) == sizeof(UInt32);
  const StrokeSample k = sample(s, u, v);
  if (k.source == kSourcePatternOpacity) {
    // A mask byte holds no height: its depth step has nothing to write.
    UInt32* height = nullptr;
    if constexpr (kWord) height = pixel;
    pattern_dab(k, pixel, height, x, y, offset_x, offset_y, offset_picture, depth, kWord);
    return;
  }
  SInt32 opacity = k.opacity;
  if constexpr (kWord) {
    // Colour into canvas pixels in mask mode 1 (the common case): no selection scaling and NewBrushMix's plain
    // colour rule, inline.
    const BrushStateRec* state = pBSR;
    if (!depth && state != nullptr && state->into_layer == 0 && state->mask_mode != 2 && state->mask_mode != 3) {
      *pixel = NewBrushMixColour(k.colour.Get(), *pixel, opacity);
      return;
    }
  }
  selection_multiply(offset_picture, x + offset_x, y + offset_y, opacity);
  if constexpr (kWord) *pixel = NewBrushMix(k.colour.Get(), *pixel, opacity, depth);
  else *pixel = NewBrushMaskMix(static_cast<UInt8>(k.colour.Get() & 0xFF), *pixel, opacity);
}

// mix(c0, c1, amount) for the colour channels, in SSE2 lanes where the amount lies inside the segment:
// a + ((w15 (b - a) + 0x4000) >> 15) as one signed 16-bit multiply-add of (b - a, 1) by (w15, 0x4000)
// per channel, then held to 0..255 by the packs. The top byte of a mixed colour is left undefined: the
// colour rule reads only the colour channels.
class SegmentColour {
 public:
  // The plan's channels and steps from its end colours.
  static void Prepare(CMappedStroke::SpanPlan& plan) {
    for (int k = 0; k < 4; ++k) {
      const SInt32 a = static_cast<SInt32>((plan.c0 >> (8 * k)) & 0xFF);
      const SInt32 b = static_cast<SInt32>((plan.c1 >> (8 * k)) & 0xFF);
      plan.channels[k] = a;
      plan.steps[2 * k] = static_cast<SInt16>(b - a);
      plan.steps[2 * k + 1] = 1;
    }
  }

  explicit SegmentColour(const CMappedStroke::SpanPlan& plan) : c0_(plan.c0), c1_(plan.c1) {
#if defined(__SSE2__)
    first_ = _mm_load_si128(reinterpret_cast<const __m128i*>(plan.channels));
    pairs_ = _mm_load_si128(reinterpret_cast<const __m128i*>(plan.steps));
#endif
  }

  UInt32 At(SInt32 amount) const {
    if (amount >= 0x10000) return c1_;
    if (amount <= 0) return c0_;
#if defined(__SSE2__)
    return Packed(Channels(static_cast<SInt32>((0x4000u << 16) | static_cast<UInt32>(amount >> 1))));
#else
    return mix(CPixel{c0_}, CPixel{c1_}, amount).Get();
#endif
  }

#if defined(__SSE2__)
  // The mixed channels in 32-bit lanes for an amount of 1 to 65535 given as its factor
  // (amount >> 1 | 0x4000 << 16); 0 and 32767 for amount >> 1 give the end colours' channels.
  __m128i Channels(SInt32 factor) const {
    return _mm_add_epi32(_mm_srai_epi32(_mm_madd_epi16(pairs_, _mm_set1_epi32(factor)), 15), first_);
  }
  // Channel k of four pixels in 32-bit lanes, from their factors (as Channels takes them) in lanes.
  template <int k>
  __m128i Lanes(__m128i factors) const {
    const __m128i pair = _mm_shuffle_epi32(pairs_, k * 0x55), first = _mm_shuffle_epi32(first_, k * 0x55);
    return _mm_add_epi32(_mm_srai_epi32(_mm_madd_epi16(factors, pair), 15), first);
  }
  // Channels in 32-bit lanes as a pixel.
  static UInt32 Packed(__m128i channels) {
    const __m128i v16 = _mm_packs_epi32(channels, channels);
    return static_cast<UInt32>(_mm_cvtsi128_si32(_mm_packus_epi16(v16, v16)));
  }
#endif

 private:
  UInt32 c0_, c1_;
#if defined(__SSE2__)
  __m128i first_, pairs_;
#endif
};

using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = SInt32 __attribute__((vector_size(16)));

// v held to 0..1, not a number to 0. In lanes: the maximum takes its second operand where the first is
// not a number, and gives +0 for -0, from which the profile's p is the same.
[[maybe_unused]] inline float clamped(float v) {
  if (!(v >= 0.0f)) v = 0.0f;
  return v > 1.0f ? 1.0f : v;
}
[[maybe_unused]] inline Floats4 clamped(Floats4 v) {
#if defined(__SSE2__)
  return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
#else
  v = v >= 0.0f ? v : Floats4{};
  return v > 1.0f ? Floats4{} + 1.0f : v;
#endif
}

// |x|, lane by lane for a vector (std::fabs takes none). Builds without SSE2 use the scalar forms alone.
[[maybe_unused]] inline float magnitude(float x) { return std::fabs(x); }
[[maybe_unused]] inline Floats4 magnitude(Floats4 x) {
  return reinterpret_cast<Floats4>(reinterpret_cast<Ints4>(x) & 0x7FFFFFFF);
}

// The opacity of a stroke pixel from its (u, v): sample()'s profile weight times the segment's opacity,
// in float, before its conversion to 16.16.
template <SInt32 kProfile, typename T>
inline T span_opacity(const CMappedStroke::SpanPlan& plan, T u, T v) {
  const T p = 1.0f - magnitude(2.0f * clamped(v) - 1.0f);
  return profile_weight<T>(kProfile, p, plan.w0 + plan.w_step * u) * (plan.o0 + plan.o_step * u);
}

#if defined(__SSE2__)

// The pixels of a run of spans, in drawing order, a batch at a time: first every pixel's (u, v) with the
// spans' float steps, then their opacities and colour mix factors four lanes at a time (they depend on
// (u, v) alone), then the pixels mixed in the order they were drawn (spans may overlap), four at a time
// where no two of them are the same pixel. A span's pixels are added two at a time: the arrays have room
// for one pixel past the batch.
struct SpanPixels {
  static constexpr SInt32 kSize = 64;
  alignas(16) float uv[2 * kSize + 4];  // u and v of each pixel, side by side
  alignas(16) SInt32 amount[kSize];     // the opacity in 16.16
  alignas(16) SInt32 factor[kSize];     // the segment colour's mix factor (see SegmentColour::At)
  alignas(16) UInt32* pixel[kSize + 2];
};

// The opacities (and, with a colour change, the mix factors) of the first n pixels of the batch. An
// opacity below 32768 in size, its 16.16 value inside 32 bits, converts in the lanes by rounding to
// nearest even, as DoubleToFixed does; the rest (also not a number) take DoubleToFixed itself.
// The factor holds to_fixed(u) >> 1 held to 0..32767, which is all the mix takes: to_fixed's sum in
// double and u x 65536 + 0.5 in float truncate to the same number from 1 to 65536 (the float sum is
// exact, or rounded where it enters the next binade, half a unit or more above the last whole number),
// below 1 both give 1 or less (factor 0, the start colour) and above 65534 both give 65534 or more
// (factor 32767, the end colour); out of the 32-bit range both conversions give the lowest integer.
template <SInt32 kProfile, bool kOneColour>
void span_amounts(const CMappedStroke::SpanPlan& plan, SpanPixels& b, SInt32 n) {
  for (SInt32 k = n; k % 4 != 0; ++k) b.uv[2 * k] = b.uv[2 * k + 1] = 0.0f;  // whole lanes
  for (SInt32 k = 0; k < n; k += 4) {
    const __m128 first = _mm_load_ps(b.uv + 2 * k), second = _mm_load_ps(b.uv + 2 * k + 4);
    const Floats4 u = reinterpret_cast<Floats4>(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    const Floats4 v = reinterpret_cast<Floats4>(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    const Floats4 opacity = span_opacity<kProfile>(plan, u, v);
    Ints4 amount = reinterpret_cast<Ints4>(_mm_cvtps_epi32(opacity * 65536.0f));
    if (_mm_movemask_ps(reinterpret_cast<__m128>(magnitude(opacity) < 32768.0f)) != 0xF)
      for (int i = 0; i < 4; ++i) amount[i] = DoubleToFixed(opacity[i]);
    std::memcpy(b.amount + k, &amount, sizeof amount);
    if constexpr (!kOneColour) {
      const __m128i rounded = _mm_cvttps_epi32(u * 65536.0f + 0.5f);
      const __m128i halves = _mm_srai_epi32(rounded, 1);
      const __m128i weights = _mm_max_epi16(_mm_packs_epi32(halves, halves), _mm_setzero_si128());
      _mm_store_si128(reinterpret_cast<__m128i*>(b.factor + k), _mm_unpacklo_epi16(weights, _mm_set1_epi16(0x4000)));
    }
  }
}

#endif

// sample() and the plain colour rule of write_stroke_pixel over spans, from the segment's values in the
// plan. A segment of one colour mixes that colour in whatever u is (mix of a colour with itself is the
// colour): BrushColourMixer then does NewBrushMixColour's arithmetic.
template <SInt32 kProfile, bool kOneColour>
void colour_span(const void* context, const TWarpSpan* spans, SInt32 count) {
  const CMappedStroke::SpanPlan& plan = *static_cast<const CMappedStroke::SpanPlan*>(context);
  const BrushColourMixer one(plan.c0);
  const SegmentColour segment(plan);
#if defined(__SSE2__)
  SpanPixels b;
  const auto mix_one = [&](SInt32 k) {
    UInt32* const pixel = b.pixel[k];
    const SInt32 amount = b.amount[k];
    if constexpr (kOneColour) {
      *pixel = one.Mix(*pixel, amount);
    } else {
      const __m128i colour = segment.Channels(b.factor[k]);
      if (static_cast<UInt32>(amount) <= 0xFFFFu)
        *pixel = BrushColourMixer(_mm_packs_epi32(colour, colour), 0).Mix(*pixel, amount);
      else
        *pixel = NewBrushMixColour(SegmentColour::Packed(colour), *pixel, amount);
    }
  };
  const auto paint = [&](SInt32 n) {
    span_amounts<kProfile, kOneColour>(plan, b, n);
    SInt32 k = 0;
    if constexpr (!kOneColour) {
      // Four pixels at a time where no two are the same (pointers equal in their low 32 bits are taken
      // as the same) and every amount is 0..65535, else one by one: their colours channel by channel in
      // lanes, then taken to each pixel's four 16-bit lanes.
      const __m128i zero = _mm_setzero_si128();
      for (; k + 4 <= n; k += 4) {
        const __m128i amounts = _mm_load_si128(reinterpret_cast<const __m128i*>(b.amount + k));
        const __m128 first = _mm_loadu_ps(reinterpret_cast<const float*>(b.pixel + k));
        const __m128 second = _mm_loadu_ps(reinterpret_cast<const float*>(b.pixel + k + 2));
        const __m128i low = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i same = _mm_or_si128(_mm_cmpeq_epi32(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(0, 3, 2, 1))),
                                          _mm_cmpeq_epi32(low, _mm_shuffle_epi32(low, _MM_SHUFFLE(1, 0, 3, 2))));
        const __m128i fit = _mm_cmpeq_epi32(_mm_srli_epi32(amounts, 16), zero);
        if (_mm_movemask_epi8(_mm_andnot_si128(same, fit)) != 0xFFFF) {
          for (SInt32 i = k; i < k + 4; ++i) mix_one(i);
          continue;
        }
        const __m128i factors = _mm_load_si128(reinterpret_cast<const __m128i*>(b.factor + k));
        const __m128i c0 = segment.Lanes<0>(factors), c1 = segment.Lanes<1>(factors),
                      c2 = segment.Lanes<2>(factors);
        const __m128i c01 = _mm_packs_epi32(c0, c1), c2_ = _mm_packs_epi32(c2, zero);
        const __m128i even = _mm_unpacklo_epi16(c01, c2_), odd = _mm_unpackhi_epi16(c01, c2_);
        const __m128i pairs01 = _mm_unpacklo_epi32(amounts, amounts), pairs23 = _mm_unpackhi_epi32(amounts, amounts);
        BrushColourMixer::MixFour(b.pixel + k, _mm_unpacklo_epi16(even, odd),
                                  _mm_shufflehi_epi16(_mm_shufflelo_epi16(pairs01, 0x40), 0x40),
                                  _mm_unpackhi_epi16(even, odd),
                                  _mm_shufflehi_epi16(_mm_shufflelo_epi16(pairs23, 0x40), 0x40));
      }
    }
    for (; k < n; ++k) mix_one(k);
  };
  SInt32 n = 0;
  for (const TWarpSpan* span = spans; span != spans + count; ++span) {
    UInt32* pixel = span->pixel;
    SInt32 left = span->count;
    static_assert(offsetof(TWarpSpan, dv) == offsetof(TWarpSpan, u) + 3 * sizeof(float));
    const __m128 start = _mm_loadu_ps(&span->u);  // u, v, du, dv
    if (left <= SpanPixels::kSize - n) {
      // Two pixels at a time: (u, v, u, v) plus (-0, -0, du, dv), then the second's (u, v) twice plus
      // (du, dv) twice for the next two; each lane takes the very additions of the one-by-one stepping
      // (adding -0 leaves every float as it is). The pair past an odd span's end is overwritten or unused.
      const __m128 steps = _mm_movehl_ps(start, start);
      const __m128 second_steps = _mm_shuffle_ps(_mm_set1_ps(-0.0f), start, _MM_SHUFFLE(3, 2, 1, 0));
      __m128 at = _mm_movelh_ps(start, start);
      __m128i pointers = _mm_add_epi64(_mm_set1_epi64x(reinterpret_cast<long long>(pixel)), _mm_set_epi64x(4, 0));
      float* uv = b.uv + 2 * n;
      UInt32** slot = b.pixel + n;
      n += left;
      for (;;) {
        const __m128 pair = _mm_add_ps(at, second_steps);
        _mm_storeu_ps(uv, pair);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(slot), pointers);
        if ((left -= 2) <= 0) break;
        at = _mm_add_ps(_mm_movehl_ps(pair, pair), steps);
        pointers = _mm_add_epi64(pointers, _mm_set1_epi64x(8));
        uv += 4;
        slot += 2;
      }
      continue;
    }
    // A span longer than the batch's room fills it and goes on in the next, pixel by pixel.
    float u = span->u, v = span->v;
    const float du = span->du, dv = span->dv;
    for (;;) {
      const SInt32 take = std::min(left, SpanPixels::kSize - n);
      for (SInt32 i = 0; i < take; ++i, u += du, v += dv) {
        b.uv[2 * (n + i)] = u;
        b.uv[2 * (n + i) + 1] = v;
        b.pixel[n + i] = pixel + i;
      }
      n += take;
      pixel += take;
      left -= take;
      if (left == 0) break;
      paint(n);
      n = 0;
    }
  }
  if (n > 0) paint(n);
#else
  for (const TWarpSpan* span = spans; span != spans + count; ++span) {
    UInt32* pixel = span->pixel;
    float u = span->u, v = span->v;
    const float du = span->du, dv = span->dv;
    for (SInt32 i = 0; i < span->count; ++i, u += du, v += dv) {
      const SInt32 opacity = DoubleToFixed(span_opacity<kProfile>(plan, u, v));
      if constexpr (kOneColour)
        pixel[i] = one.Mix(pixel[i], opacity);
      else
        pixel[i] = BrushColourMixer(segment.At(to_fixed(u))).Mix(pixel[i], opacity);
    }
  }
#endif
}

#if defined(TINVOLO_WIDE_SPANS)

// colour_span in 256-bit lanes: the (u, v) of four pixels of a span at a time, then the opacities, factors
// and mixes of eight pixels at a time. Every float lane takes the operations of the SSE2 form in the same
// order, and the mix is the same 16-bit arithmetic, so the pixels are the same.
using Floats8 = float __attribute__((vector_size(32)));
using Ints8 = SInt32 __attribute__((vector_size(32)));

// The batch of colour_span_wide: four times SpanPixels' pixels (a batch's end costs a few branches that
// follow no pattern), with room for seven pixels past the batch (a span's pixels are added four at a
// time, the last group made whole eight at a time) and spare words for the pixels that make the last
// group whole. A group's amounts and factors are kept only for the groups mixed one by one.
struct WideSpanPixels {
  static constexpr std::ptrdiff_t kSize = 4 * SpanPixels::kSize;
  alignas(32) float uv[2 * kSize + 16];
  alignas(32) SInt32 amount[kSize];
  alignas(32) SInt32 factor[kSize];
  alignas(32) UInt32* pixel[kSize + 8];
  alignas(32) UInt32 spare[8];
};

__attribute__((target("avx2"))) inline Floats8 clamped_wide(Floats8 v) {
  return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}

__attribute__((target("avx2"))) inline Floats8 magnitude_wide(Floats8 x) {
  return reinterpret_cast<Floats8>(reinterpret_cast<Ints8>(x) & 0x7FFFFFFF);
}

// profile_weight on eight lanes, the same operations in the same order (a 256-bit vector cannot pass
// through the shared template, which is built for every processor).
template <SInt32 kProfile>
__attribute__((target("avx2"))) inline Floats8 profile_weight_wide(Floats8 p, Floats8 w) {
  const Floats8 whole = Floats8{} + 1.0f;
  switch (kProfile) {
    case kProfileCusp:
      return p * p;
    case kProfileCubic:
      return 3.0f * p * p - 2.0f * p * p * p;
    case kProfileRounded:
      return 1.0f - (1.0f - p) * (1.0f - p);
    case kProfileWaterColor:
      return 1.0f / w > p ? p * w : (1.0f - p) * (1.0f - p);
    case kProfileTrapezoid:
      return 1.0f / w > p ? p * w : whole;
    default:
      return p;
  }
}

// The amounts (and, with a colour change, the factors) of eight pixels from their (u, v) side by side,
// as span_amounts takes four.
template <SInt32 kProfile, bool kOneColour>
__attribute__((target("avx2"))) inline void group_amounts_wide(const CMappedStroke::SpanPlan& plan, const float* uv,
                                                               __m256i& amounts, __m256i& factors) {
  const __m256 first = _mm256_load_ps(uv), second = _mm256_load_ps(uv + 8);
  // The shuffles take pixels 0, 1, 4, 5 | 2, 3, 6, 7; the 64-bit permute puts them in order.
  const Floats8 u = reinterpret_cast<Floats8>(_mm256_castpd_ps(
      _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8)));
  const Floats8 v = reinterpret_cast<Floats8>(_mm256_castpd_ps(
      _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8)));
  const Floats8 p = 1.0f - magnitude_wide(2.0f * clamped_wide(v) - 1.0f);
  const Floats8 opacity = profile_weight_wide<kProfile>(p, plan.w0 + plan.w_step * u) * (plan.o0 + plan.o_step * u);
  Ints8 amount = reinterpret_cast<Ints8>(_mm256_cvtps_epi32(opacity * 65536.0f));
  if (_mm256_movemask_ps(reinterpret_cast<__m256>(magnitude_wide(opacity) < 32768.0f)) != 0xFF)
    for (int i = 0; i < 8; ++i) amount[i] = DoubleToFixed(opacity[i]);
  amounts = reinterpret_cast<__m256i>(amount);
  if constexpr (!kOneColour) {
    const __m256i rounded = _mm256_cvttps_epi32(u * 65536.0f + 0.5f);
    const __m256i halves = _mm256_srai_epi32(rounded, 1);
    const __m256i weights = _mm256_max_epi16(_mm256_packs_epi32(halves, halves), _mm256_setzero_si256());
    factors = _mm256_unpacklo_epi16(weights, _mm256_set1_epi16(0x4000));
  }
}

// Each amount (0..65535) of a pixel in its three colour lanes, 0 in its mask lane: pixels 0, 1 | 4, 5 of
// the eight from the low halves, 2, 3 | 6, 7 from the high halves.
template <bool kHigh>
__attribute__((target("avx2"))) inline __m256i pair_amounts_wide(__m256i amounts) {
  const __m256i pairs = kHigh ? _mm256_unpackhi_epi32(amounts, amounts) : _mm256_unpacklo_epi32(amounts, amounts);
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(pairs, 0x40), 0x40);
}

template <SInt32 kProfile, bool kOneColour>
__attribute__((target("avx2"))) void colour_span_wide(const void* context, const TWarpSpan* spans, SInt32 count) {
  const CMappedStroke::SpanPlan& plan = *static_cast<const CMappedStroke::SpanPlan*>(context);
  const BrushColourMixer one(plan.c0);
  const SegmentColour segment(plan);
  WideSpanPixels b;
  _mm256_store_si256(reinterpret_cast<__m256i*>(b.spare), _mm256_setzero_si256());
  // The segment's channel k as SegmentColour::Lanes takes it, in eight lanes; for one colour, its
  // channels in each pixel's 16-bit lanes.
  struct {
    __m256i pair[3], first[3], one16;
  } colours;
  for (int k = 0; k < 3; ++k) {
    SInt32 pair_word;
    std::memcpy(&pair_word, plan.steps + 2 * k, sizeof pair_word);
    colours.pair[k] = _mm256_set1_epi32(pair_word);
    colours.first[k] = _mm256_set1_epi32(plan.channels[k]);
  }
  colours.one16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(plan.c0)));
  const auto mix_one = [&](SInt32 k) {
    UInt32* const pixel = b.pixel[k];
    const SInt32 amount = b.amount[k];
    if constexpr (kOneColour) {
      *pixel = one.Mix(*pixel, amount);
    } else {
      const __m128i colour = segment.Channels(b.factor[k]);
      if (static_cast<UInt32>(amount) <= 0xFFFFu)
        *pixel = BrushColourMixer(_mm_packs_epi32(colour, colour), 0).Mix(*pixel, amount);
      else
        *pixel = NewBrushMixColour(SegmentColour::Packed(colour), *pixel, amount);
    }
  };
  // Pixels rotated by one to three places, and by four (the halves swapped): a pixel equal to none of
  // them is equal to none of the other seven.
  const __m256i rotate1 = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0);
  const __m256i rotate2 = _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 0, 1);
  const __m256i rotate3 = _mm256_setr_epi32(3, 4, 5, 6, 7, 0, 1, 2);
  const auto paint = [&b, &plan, &mix_one, colours, rotate1, rotate2, rotate3](SInt32 n)
                         __attribute__((target("avx2"))) {
    // The last group made whole by pixels at (0, 0) in the spare words: eight of them written past the
    // batch's pixels at once.
    const SInt32 whole = (n + 7) & ~7;
    if (n != whole) {
      _mm256_storeu_ps(b.uv + 2 * n, _mm256_setzero_ps());
      _mm256_storeu_ps(b.uv + 2 * n + 8, _mm256_setzero_ps());
      const __m256i spare = _mm256_set1_epi64x(reinterpret_cast<long long>(b.spare));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(b.pixel + n),
                          _mm256_add_epi64(spare, _mm256_setr_epi64x(0, 4, 8, 12)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(b.pixel + n + 4),
                          _mm256_add_epi64(spare, _mm256_setr_epi64x(16, 20, 24, 28)));
    }
    const __m256i zero = _mm256_setzero_si256();
    for (SInt32 k = 0; k < whole; k += 8) {
      // Eight pixels at a time where no two are the same (pointers equal in their low 32 bits are taken
      // as the same) and every amount is 0..65535, else one by one.
      __m256i amounts, factors = zero;
      group_amounts_wide<kProfile, kOneColour>(plan, b.uv + 2 * k, amounts, factors);
      const __m256 first = _mm256_load_ps(reinterpret_cast<const float*>(b.pixel + k));
      const __m256 second = _mm256_load_ps(reinterpret_cast<const float*>(b.pixel + k + 4));
      const __m256i low = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
      const __m256i same = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi32(low, _mm256_permutevar8x32_epi32(low, rotate1)),
                          _mm256_cmpeq_epi32(low, _mm256_permutevar8x32_epi32(low, rotate2))),
          _mm256_or_si256(_mm256_cmpeq_epi32(low, _mm256_permutevar8x32_epi32(low, rotate3)),
                          _mm256_cmpeq_epi32(low, _mm256_permute4x64_epi64(low, 0x4E))));
      const __m256i fit = _mm256_cmpeq_epi32(_mm256_srli_epi32(amounts, 16), zero);
      if (_mm256_movemask_epi8(_mm256_andnot_si256(same, fit)) != -1) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(b.amount + k), amounts);
        _mm256_store_si256(reinterpret_cast<__m256i*>(b.factor + k), factors);
        for (SInt32 i = k; i < std::min(k + 8, n); ++i) mix_one(i);
        continue;
      }
      __m256i source01, source23;
      if constexpr (kOneColour) {
        source01 = source23 = colours.one16;
      } else {
        const __m256i c0 =
            _mm256_add_epi32(_mm256_srai_epi32(_mm256_madd_epi16(factors, colours.pair[0]), 15), colours.first[0]);
        const __m256i c1 =
            _mm256_add_epi32(_mm256_srai_epi32(_mm256_madd_epi16(factors, colours.pair[1]), 15), colours.first[1]);
        const __m256i c2 =
            _mm256_add_epi32(_mm256_srai_epi32(_mm256_madd_epi16(factors, colours.pair[2]), 15), colours.first[2]);
        const __m256i c01 = _mm256_packs_epi32(c0, c1), c2_ = _mm256_packs_epi32(c2, zero);
        const __m256i even = _mm256_unpacklo_epi16(c01, c2_), odd = _mm256_unpackhi_epi16(c01, c2_);
        source01 = _mm256_unpacklo_epi16(even, odd);
        source23 = _mm256_unpackhi_epi16(even, odd);
      }
      UInt32* const* const at = b.pixel + k;
      const __m128i d0 = _mm_insert_epi32(
          _mm_insert_epi32(_mm_insert_epi32(_mm_cvtsi32_si128(static_cast<int>(*at[0])), static_cast<int>(*at[1]), 1),
                           static_cast<int>(*at[2]), 2),
          static_cast<int>(*at[3]), 3);
      const __m128i d1 = _mm_insert_epi32(
          _mm_insert_epi32(_mm_insert_epi32(_mm_cvtsi32_si128(static_cast<int>(*at[4])), static_cast<int>(*at[5]), 1),
                           static_cast<int>(*at[6]), 2),
          static_cast<int>(*at[7]), 3);
      const __m256i d = _mm256_inserti128_si256(_mm256_castsi128_si256(d0), d1, 1);
      const __m256i out = _mm256_packus_epi16(
          BrushColourMixer::WideMixed(source01, _mm256_unpacklo_epi8(d, zero), pair_amounts_wide<false>(amounts)),
          BrushColourMixer::WideMixed(source23, _mm256_unpackhi_epi8(d, zero), pair_amounts_wide<true>(amounts)));
      const __m128i out0 = _mm256_castsi256_si128(out), out1 = _mm256_extracti128_si256(out, 1);
      *at[0] = static_cast<UInt32>(_mm_cvtsi128_si32(out0));
      *at[1] = static_cast<UInt32>(_mm_extract_epi32(out0, 1));
      *at[2] = static_cast<UInt32>(_mm_extract_epi32(out0, 2));
      *at[3] = static_cast<UInt32>(_mm_extract_epi32(out0, 3));
      *at[4] = static_cast<UInt32>(_mm_cvtsi128_si32(out1));
      *at[5] = static_cast<UInt32>(_mm_extract_epi32(out1, 1));
      *at[6] = static_cast<UInt32>(_mm_extract_epi32(out1, 2));
      *at[7] = static_cast<UInt32>(_mm_extract_epi32(out1, 3));
    }
  };
  // Every span's canvas pixels are read when its group is mixed: all fetched first, so that even the
  // last spans' lines have the whole batch's filling to arrive.
  for (const TWarpSpan* span = spans; span != spans + count; ++span)
    _mm_prefetch(reinterpret_cast<const char*>(span->pixel), _MM_HINT_T0);
  const __m256 keep = _mm256_set1_ps(-0.0f);
  std::ptrdiff_t n = 0;  // the pixels in the batch (a 64-bit index: both arrays' slots are 8 bytes)
  for (const TWarpSpan* span = spans; span != spans + count; ++span) {
    std::ptrdiff_t left = span->count;
    if (n + left <= WideSpanPixels::kSize) {
      // Four pixels at a time: (u, v) four times plus (-0, -0, du, dv, du, dv, du, dv), then the same less
      // the second pixel's step, then less the third's, give each pixel the very additions of the
      // one-by-one stepping (adding -0 leaves every float as it is); the fourth pixel's (u, v) four times
      // plus (du, dv) starts the next four. Pixels past the span's end are overwritten or unused.
      static_assert(offsetof(TWarpSpan, v) == offsetof(TWarpSpan, u) + sizeof(float) &&
                    offsetof(TWarpSpan, dv) == offsetof(TWarpSpan, du) + sizeof(float));
      double pair[2];  // (u, v) and (du, dv) as the bits of a double each
      std::memcpy(pair, &span->u, sizeof pair);
      const __m256 steps = _mm256_castpd_ps(_mm256_set1_pd(pair[1]));
      const __m256 steps1 = _mm256_blend_ps(steps, keep, 0x03), steps2 = _mm256_blend_ps(steps, keep, 0x0F),
                   steps3 = _mm256_blend_ps(steps, keep, 0x3F);
      __m256 at = _mm256_castpd_ps(_mm256_set1_pd(pair[0]));
      __m256i pointers = _mm256_add_epi64(_mm256_set1_epi64x(reinterpret_cast<long long>(span->pixel)),
                                          _mm256_setr_epi64x(0, 4, 8, 12));
      std::ptrdiff_t k = n;
      n += left;
      for (;;) {
        const __m256 four = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(at, steps1), steps2), steps3);
        _mm256_storeu_ps(b.uv + 2 * k, four);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(b.pixel + k), pointers);
        if ((left -= 4) <= 0) break;
        at = _mm256_add_ps(_mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(four), 0xFF)), steps);
        pointers = _mm256_add_epi64(pointers, _mm256_set1_epi64x(16));
        k += 4;
      }
      continue;
    }
    // A span longer than the batch's room fills it and goes on in the next, pixel by pixel.
    UInt32* pixel = span->pixel;
    float u = span->u, v = span->v;
    const float du = span->du, dv = span->dv;
    for (;;) {
      const std::ptrdiff_t take = std::min(left, WideSpanPixels::kSize - n);
      for (std::ptrdiff_t i = 0; i < take; ++i, u += du, v += dv) {
        b.uv[2 * (n + i)] = u;
        b.uv[2 * (n + i) + 1] = v;
        b.pixel[n + i] = pixel + i;
      }
      n += take;
      pixel += take;
      left -= take;
      if (left == 0) break;
      paint(WideSpanPixels::kSize);
      n = 0;
    }
  }
  if (n > 0) paint(static_cast<SInt32>(n));
}

#endif

// The colour span loop for a profile, with or without a colour change along the segment.
using ColourSpan = decltype(CMappedStroke::SpanPlan::run);
ColourSpan colour_span_for(SInt32 profile, bool one_colour) {
#if defined(TINVOLO_WIDE_SPANS)
  const bool wide = WideLanes();
#define TINVOLO_SPAN_FORM(profile, one)                                    \
  (wide ? colour_span_wide<profile, one> : colour_span<profile, one>)
#else
#define TINVOLO_SPAN_FORM(profile, one) colour_span<profile, one>
#endif
  switch (profile) {
#define TINVOLO_COLOUR_SPAN(profile) \
  case profile:                     \
    return one_colour ? TINVOLO_SPAN_FORM(profile, true) : TINVOLO_SPAN_FORM(profile, false);
    TINVOLO_COLOUR_SPAN(kProfileCusp)
    TINVOLO_COLOUR_SPAN(kProfileCubic)
    TINVOLO_COLOUR_SPAN(kProfileRounded)
    TINVOLO_COLOUR_SPAN(kProfileWaterColor)
    TINVOLO_COLOUR_SPAN(kProfileTrapezoid)
#undef TINVOLO_COLOUR_SPAN
    default:  // Linear and the rest
      return one_colour ? TINVOLO_SPAN_FORM(kProfileLinear, true) : TINVOLO_SPAN_FORM(kProfileLinear, false);
#undef TINVOLO_SPAN_FORM
  }
}

}  // namespace

void CMappedStroke::WritePixel(void* stroke, UInt32* pixel, float u, float v, SInt16 x, SInt16 y, SInt16 offset_x,
                               SInt16 offset_y, picture* offset_picture, bool depth) {
  write_stroke_pixel(static_cast<CMappedStroke*>(stroke)->state_, pixel, u, v, x, y, offset_x, offset_y,
                     offset_picture, depth);
}

CMappedStroke::SpanPlan CMappedStroke::MakeSpanPlan(bool depth) const {
  SpanPlan plan;
  const BrushDefinition& def = engine_bdef();
  const BrushStateRec* state = pBSR;
  // The plain colour source into canvas pixels only; the rest goes pixel by pixel.
  if (def.brush_source != kSourceColor || depth || state == nullptr || state->into_layer != 0 ||
      state->mask_mode == 2 || state->mask_mode == 3)
    return plan;
  const TMappedStrokeState& s = state_;
  plan.w0 = s.start_half_width;
  plan.w_step = s.end_half_width - s.start_half_width;
  plan.o0 = s.start_opacity;
  plan.o_step = s.end_opacity - s.start_opacity;
  plan.c0 = s.start_color.Get();
  plan.c1 = s.end_color.Get();
  SegmentColour::Prepare(plan);
  plan.run = colour_span_for(def.profile, plan.c0 == plan.c1);
  return plan;
}

void CMappedStroke::WriteSpan(void* stroke, UInt32* pixel, SInt32 count, float u, float v, float du, float dv,
                              SInt16 x, SInt16 y, SInt16 offset_x, SInt16 offset_y, picture* offset_picture,
                              bool depth) {
  const CMappedStroke& self = *static_cast<CMappedStroke*>(stroke);
  // Inside a quad or fan the plan made for it.
  if (self.span_plan_.run != nullptr) {
    const TWarpSpan span{pixel, count, u, v, du, dv};
    return self.span_plan_.run(&self.span_plan_, &span, 1);
  }
  self.WriteSpanUnplanned(pixel, count, u, v, du, dv, x, y, offset_x, offset_y, offset_picture, depth);
}

void CMappedStroke::WriteSpanUnplanned(UInt32* pixel, SInt32 count, float u, float v, float du, float dv, SInt16 x,
                                       SInt16 y, SInt16 offset_x, SInt16 offset_y, picture* offset_picture,
                                       bool depth) const {
  const SpanPlan plan = MakeSpanPlan(depth);
  if (plan.run != nullptr) {
    const TWarpSpan span{pixel, count, u, v, du, dv};
    return plan.run(&plan, &span, 1);
  }
  for (SInt32 i = 0; i < count; ++i, u += du, v += dv)
    write_stroke_pixel(state_, pixel + i, u, v, static_cast<SInt16>(x + i), y, offset_x, offset_y, offset_picture,
                       depth);
}

void CMappedStroke::WritePixel8(void* stroke, UInt8* pixel, float u, float v, SInt16 x, SInt16 y, SInt16 offset_x,
                                SInt16 offset_y, picture* offset_picture, bool depth) {
  write_stroke_pixel(static_cast<CMappedStroke*>(stroke)->state_, pixel, u, v, x, y, offset_x, offset_y,
                     offset_picture, depth);
}

void CMappedStroke::local_vp_pen(VectorBrushMessage* message, BrushStateRec* state) {
  const int64_t A = static_cast<UInt16>(state->depth_amount_8);
  const bool subtract = (state->z_drawing_mask & kZMaskSubtract) != 0;
  const UInt16 mode = message->mode & kVbmMaskModeBits;
  for (SInt16 i = 0; i < message->count; ++i) {
    const int64_t m = message->dab[i];
    if (m == 0) continue;
    int64_t delta;
    if (mode == 1) {
      delta = (m * 257 * A) >> 15;
    } else if (mode == 2 || mode == 3) {
      const int64_t top = message->src[i] >> 24;
      const int64_t s = mode == 2 ? top : 255 - top;
      const int64_t e = (m * 257 * s + 128) >> 8;
      delta = (A * e) >> 15;
    } else {
      continue;
    }
    UInt32& word = message->depth[i];
    const int64_t h = std::clamp<int64_t>((word & 0xFFFF) + (subtract ? -delta : delta), 0, 65535);
    word = (word & 0xFFFF0000u) | static_cast<UInt32>(h);
  }
}
