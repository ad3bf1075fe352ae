#include "engine/brushes/bristle/bristle_brush.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <utility>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/blue_noise_points.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/colour_modifiers.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/stroke/wells.h"
#include "engine/brushes/bristle/bristle_step_helpers.h"
#include "engine/foundation/colour/transparency_codec.h"
#include "engine/foundation/toolbox/engine_threads.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/toolbox/rounding.h"
#include "engine/foundation/toolbox/sm_memory.h"
#include "engine/foundation/toolbox/wide_lanes.h"
#include "engine/media/liquid_ink/liquid_ink_layer.h"
#include "engine/picture/model/picture_model.h"

namespace {

constexpr int kMaxBristles = 10000;

#if defined(__SSE2__)
// 16807^n modulo 2^31 - 1 for n = 0 .. 24: n minimal-standard steps taken at once.
constexpr std::array<UInt32, 25> kStepPowers = [] {
  std::array<UInt32, 25> powers{};
  UInt64 power = 1;
  for (UInt32& p : powers) {
    p = static_cast<UInt32>(power);
    power = power * 16807u % 0x7FFFFFFFu;
  }
  return powers;
}();

// The 64-bit lanes of 16807^n0 .. 16807^n3.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i step_powers(int n0, int n1, int n2, int n3) {
  return _mm256_setr_epi64x(kStepPowers[n0], kStepPowers[n1], kStepPowers[n2], kStepPowers[n3]);
}

// A steady minimal-standard state (`state`, in the low half of every 64-bit lane) taken as many steps at once as
// the powers in `powers` say, lane by lane: the product, below 2^62, folded once at bit 31 (2^31 = 1 modulo
// 2^31 - 1), below 2^32.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i steps_folded(__m256i state, __m256i powers) {
  const __m256i product = _mm256_mul_epu32(state, powers);
  return _mm256_add_epi64(_mm256_and_si256(product, _mm256_set1_epi64x(0x7FFFFFFF)), _mm256_srli_epi64(product, 31));
}

// The four lanes of `low` then the four of `high` from steps_folded, in eight 32-bit lanes in order, folded
// again and brought below the modulus: the states SteadyStep gives step by step (a steady state's multiple
// is never a multiple of the prime, so no lane comes to 0 or to the modulus).
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i steps_settled(__m256i low, __m256i high) {
  const __m256i modulus = _mm256_set1_epi32(0x7FFFFFFF);
  const __m256i packed = _mm256_permute4x64_epi64(
      _mm256_castps_si256(_mm256_shuffle_ps(_mm256_castsi256_ps(low), _mm256_castsi256_ps(high), 0x88)), 0xD8);
  const __m256i folded = _mm256_add_epi32(_mm256_and_si256(packed, modulus), _mm256_srli_epi32(packed, 31));
  return _mm256_min_epu32(folded, _mm256_sub_epi32(folded, modulus));
}

// The `count` states a steady minimal-standard generator's state `state` passes through, step by step, into
// states[0 .. count - 1], eight at a time from the state before them by the powers of the multiplier, as
// SteadyStep gives them.
__attribute__((target("avx2"))) void steady_states_wide(SInt32 state, SInt32 count, SInt32* states) {
  const __m256i low_powers = step_powers(1, 2, 3, 4), high_powers = step_powers(5, 6, 7, 8);
  __m256i lanes = _mm256_set1_epi32(state);
  SInt32 i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i eight = steps_settled(steps_folded(lanes, low_powers), steps_folded(lanes, high_powers));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(states + i), eight);
    lanes = _mm256_permutevar8x32_epi32(eight, _mm256_set1_epi32(7));
  }
  state = _mm256_cvtsi256_si32(lanes);
  for (; i < count; ++i) states[i] = state = SteadyStep(state);
}

// Hair k's hue, saturation and value draws, k = 0 .. 7, as HsvJitter::DrawAll draws them from the steady
// jitter generator's state (`state`, in every lane) step by step: its steps 3 k + 1, 3 k + 2 and 3 k + 3, into
// draws[0], [1] and [2]. `state` moves on by the 24 steps.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void hsv_draws_eight(__m256i& state,
                                                                                   __m256i (&draws)[3]) {
  const __m256i powers[3][2] = {{step_powers(1, 4, 7, 10), step_powers(13, 16, 19, 22)},
                                {step_powers(2, 5, 8, 11), step_powers(14, 17, 20, 23)},
                                {step_powers(3, 6, 9, 12), step_powers(15, 18, 21, 24)}};
  __m256i states[3];
  for (int c = 0; c < 3; ++c)
    states[c] = steps_settled(steps_folded(state, powers[c][0]), steps_folded(state, powers[c][1]));
  state = _mm256_permutevar8x32_epi32(states[2], _mm256_set1_epi32(7));
  for (int c = 0; c < 3; ++c) draws[c] = _mm256_srli_epi32(states[c], 15);
}

// Lag and jitter of four hairs' tips (x and y of each, hair by hair, in the eight lanes) with the tips' draws
// in `draws`, as lag_and_jitter_steady_pair moves each: the same single-precision steps lane by lane. The new
// tips are stored in the hairs and in `tips`.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void lag_and_jitter_four(TBristlePoint* b, float* tips,
                                                                                       __m256i draws, __m256 lag,
                                                                                       __m256 reach, __m256 scale) {
  // Each hair's old and new tip lie together: x0, y0, x1, y1.
  const auto ends = [b](int k) __attribute__((target("avx2"))) { return _mm_loadu_ps(&b[k].x0); };
  const __m256 even = _mm256_insertf128_ps(_mm256_castps128_ps256(ends(0)), ends(2), 1);
  const __m256 odd = _mm256_insertf128_ps(_mm256_castps128_ps256(ends(1)), ends(3), 1);
  const __m256 old_tip = _mm256_castpd_ps(_mm256_unpacklo_pd(_mm256_castps_pd(even), _mm256_castps_pd(odd)));
  const __m256 tip = _mm256_castpd_ps(_mm256_unpackhi_pd(_mm256_castps_pd(even), _mm256_castps_pd(odd)));
  const __m256 lagged = _mm256_add_ps(tip, _mm256_mul_ps(_mm256_sub_ps(old_tip, tip), lag));
  const __m256 moved = _mm256_add_ps(
      lagged,
      _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(draws), scale), _mm256_set1_ps(0.5f)), reach));
  _mm256_storeu_ps(tips, moved);
  const __m128 first = _mm256_castps256_ps128(moved), second = _mm256_extractf128_ps(moved, 1);
  _mm_storel_pi(reinterpret_cast<__m64*>(&b[0].x1), first);
  _mm_storeh_pi(reinterpret_cast<__m64*>(&b[1].x1), first);
  _mm_storel_pi(reinterpret_cast<__m64*>(&b[2].x1), second);
  _mm_storeh_pi(reinterpret_cast<__m64*>(&b[3].x1), second);
}

// The step's narrow loop over every hair whose tip lags and jitters from a steady tip generator (`random`),
// while the pickups' HSV draws come from the steady jitter generator (`jitter_state`), eight hairs at a time:
// each generator's 16 or 24 states of a group are taken at once from the state before it, by the powers of
// the multiplier, then the tips move in lanes. The hairs past the last eight step one by one. Every tip,
// draw and state comes out as the narrow loop leaves it.
__attribute__((target("avx2"))) void step_hairs_wide(TBristlePoint* hairs, SInt32 count, float* tips, SInt32* h_draws,
                                                     SInt32* s_draws, SInt32* v_draws, SInt32& jitter_state,
                                                     CRandom& random, float lag, float reach) {
  const __m256i tip_powers[4] = {step_powers(1, 2, 3, 4), step_powers(5, 6, 7, 8), step_powers(9, 10, 11, 12),
                                 step_powers(13, 14, 15, 16)};
  const __m256 lag8 = _mm256_set1_ps(lag), reach8 = _mm256_set1_ps(reach), scale8 = _mm256_set1_ps(random.fScale);
  const __m256i last = _mm256_set1_epi32(7);
  __m256i tip_state = _mm256_set1_epi32(random.fSeed), hsv_state = _mm256_set1_epi32(jitter_state);
  SInt32 i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i first_draws =
        steps_settled(steps_folded(tip_state, tip_powers[0]), steps_folded(tip_state, tip_powers[1]));
    const __m256i second_draws =
        steps_settled(steps_folded(tip_state, tip_powers[2]), steps_folded(tip_state, tip_powers[3]));
    tip_state = _mm256_permutevar8x32_epi32(second_draws, last);
    __m256i hsv[3];
    hsv_draws_eight(hsv_state, hsv);
    lag_and_jitter_four(hairs + i, tips + 2 * i, first_draws, lag8, reach8, scale8);
    lag_and_jitter_four(hairs + i + 4, tips + 2 * i + 8, second_draws, lag8, reach8, scale8);
    SInt32* const draws[3] = {h_draws, s_draws, v_draws};
    for (int c = 0; c < 3; ++c) _mm256_storeu_si256(reinterpret_cast<__m256i*>(draws[c] + i), hsv[c]);
  }
  SInt32 tip = _mm256_cvtsi256_si32(tip_state), jitter = _mm256_cvtsi256_si32(hsv_state);
  const __m128 lag4 = _mm_set1_ps(lag), reach4 = _mm_set1_ps(reach), scale4 = _mm_set1_ps(random.fScale);
  for (; i < count; ++i) {
    const __m128 moved = bristle_step::lag_and_jitter_steady_pair(hairs[i], lag4, reach4, scale4, tip);
    _mm_storel_pi(reinterpret_cast<__m64*>(tips + 2 * i), moved);
    SInt32* const draws[3] = {h_draws, s_draws, v_draws};
    for (SInt32* d : draws) {
      jitter = SteadyStep(jitter);
      d[i] = static_cast<UInt16>(jitter >> 15);
    }
  }
  random.fSeed = tip;
  jitter_state = jitter;
}

// `count` hairs' colours varied in place by the HSV jitter `jitter`, whose every channel draws, hair after hair
// from the steady jitter generator's state `state` (moved on as the draws move it), as it varies each colour
// (RandomColour, or its Repeated form for one colour); eight hairs at a time in the wide lanes. With kOneColour
// every colour is the first: its lanes, and what the variation works out from the colour alone, stay put from
// group to group.
template <bool kOneColour>
__attribute__((target("avx2"))) void vary_colours_wide(UInt32* colours, SInt32 count, const HsvJitter& varied,
                                                       SInt32& state) {
  // A copy, so that the amounts, which no store to a colour can reach, stay in registers.
  const HsvJitter jitter = varied;
  const __m256i one_colour = _mm256_set1_epi32(static_cast<int>(colours[0]));
  __m256i steps = _mm256_set1_epi32(state);
  SInt32 i = 0;
  for (; i + 8 <= count; i += 8) {
    __m256i draws[3];
    hsv_draws_eight(steps, draws);
    __m256i* const eight = reinterpret_cast<__m256i*>(colours + i);
    const __m256i pixels = kOneColour ? one_colour : _mm256_loadu_si256(eight);
    _mm256_storeu_si256(eight, HsvJitter::AllLanes(pixels, jitter.MoveLanes(draws[0], 0),
                                                   jitter.MoveLanes(draws[1], 1), jitter.MoveLanes(draws[2], 2)));
  }
  state = _mm256_cvtsi256_si32(steps);
  if (i == count) return;
  // The last few hairs' draws one by one, the lanes past them still.
  alignas(32) SInt32 draws[3][8] = {};
  alignas(32) UInt32 last[8] = {};
  for (SInt32 k = 0; i + k < count; ++k) {
    last[k] = colours[i + k];
    for (auto& d : draws) {
      state = SteadyStep(state);
      d[k] = static_cast<UInt16>(state >> 15);
    }
  }
  const auto moves = [&draws, &jitter ](int c) __attribute__((target("avx2"))) {
    return jitter.MoveLanes(_mm256_load_si256(reinterpret_cast<const __m256i*>(draws[c])), c);
  };
  __m256i* const lanes = reinterpret_cast<__m256i*>(last);
  _mm256_store_si256(lanes, HsvJitter::AllLanes(_mm256_load_si256(lanes), moves(0), moves(1), moves(2)));
  std::copy(last, last + (count - i), colours + i);
}

// The well colours of the hairs b[0..n-1] (n of 1 to 4) from their pickups in `picked`, resaturated toward
// the colours the wells carry.
[[gnu::always_inline]] inline void keep_four_pickups(TBristlePoint* b, SInt32 n, __m128i picked,
                                                     const WellResaturation& resaturate) {
  const auto carried = [&](SInt32 k) { return k < n ? static_cast<int>(b[k].well_color.Get()) : 0; };
  const __m128i colours =
      resaturate.KeptLanes(picked, _mm_setr_epi32(carried(0), carried(1), carried(2), carried(3)));
  alignas(16) UInt32 out[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(out), colours);
  for (SInt32 k = 0; k < n; ++k) b[k].well_color = bristle_step::pixel_of(out[k]);
}

[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i load_eight(const SInt32* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// colour_hairs_wide of one group of eight (n of them hairs).
template <bool kWhole>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void colour_eight_hairs(
    TBristlePoint* b, SInt32 n, const SInt32* means, const SInt32* h_draws, const SInt32* s_draws,
    const SInt32* v_draws, const HsvJitter& moves, const WellResaturation& resaturate) {
  const auto carried = [&](SInt32 k) __attribute__((target("avx2"))) {
    return kWhole || k < n ? static_cast<int>(b[k].well_color.Get()) : 0;
  };
  // The carried colours four by four, each inserted into its lane.
  const auto four_carried = [&](SInt32 k) __attribute__((target("avx2"))) {
    __m128i four = _mm_cvtsi32_si128(carried(k));
    four = _mm_insert_epi32(four, carried(k + 1), 1);
    four = _mm_insert_epi32(four, carried(k + 2), 2);
    return _mm_insert_epi32(four, carried(k + 3), 3);
  };
  const __m256i colours = resaturate.KeptLanes(
      HsvJitter::AllLanes(load_eight(means), moves.MoveLanes(load_eight(h_draws), 0),
                          moves.MoveLanes(load_eight(s_draws), 1), moves.MoveLanes(load_eight(v_draws), 2)),
      _mm256_inserti128_si256(_mm256_castsi128_si256(four_carried(0)), four_carried(4), 1));
  alignas(32) UInt32 out[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(out), colours);
  for (SInt32 k = 0; k < (kWhole ? 8 : n); ++k) b[k].well_color = bristle_step::pixel_of(out[k]);
}

// The step's hair colours as its four-lane loop works them out (the pickups' cross means and HSV draws, hair
// by hair, varied, then resaturated toward each hair's well colour, which they replace), eight hairs at a
// time in 256-bit lanes. The arrays hold `count` rounded up to eight; the last group may hold fewer hairs.
__attribute__((target("avx2"))) void colour_hairs_wide(TBristlePoint* hairs, SInt32 count, const SInt32* means,
                                                       const SInt32* h_draws, const SInt32* s_draws,
                                                       const SInt32* v_draws, const HsvJitter& moves,
                                                       const WellResaturation& resaturate) {
  // Copies, so that the amounts and the weight, which no store to a hair can reach, stay in registers.
  const HsvJitter jitter = moves;
  const WellResaturation mix = resaturate;
  SInt32 i = 0;
  for (; i + 8 <= count; i += 8)
    colour_eight_hairs<true>(hairs + i, 8, means + i, h_draws + i, s_draws + i, v_draws + i, jitter, mix);
  if (i < count)
    colour_eight_hairs<false>(hairs + i, count - i, means + i, h_draws + i, s_draws + i, v_draws + i, jitter, mix);
}

// Four values of each of eight hairs, from the field at `field` bytes into each (rows[i] for hair i), turned to
// four lanes of eight.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void hair_lanes(const TBristlePoint* const (&rows)[8],
                                                                              size_t field, __m256 (&lanes)[4]) {
  const auto row = [&](int i) __attribute__((target("avx2"))) {
    const auto at = [&](int k) {
      return reinterpret_cast<const float*>(reinterpret_cast<const char*>(rows[k]) + field);
    };
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(at(i))), _mm_loadu_ps(at(i + 4)), 1);
  };
  const __m256 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  const __m256d t0 = _mm256_castps_pd(_mm256_unpacklo_ps(r0, r1)), t1 = _mm256_castps_pd(_mm256_unpacklo_ps(r2, r3));
  const __m256d t2 = _mm256_castps_pd(_mm256_unpackhi_ps(r0, r1)), t3 = _mm256_castps_pd(_mm256_unpackhi_ps(r2, r3));
  lanes[0] = _mm256_castpd_ps(_mm256_unpacklo_pd(t0, t1)), lanes[1] = _mm256_castpd_ps(_mm256_unpackhi_pd(t0, t1));
  lanes[2] = _mm256_castpd_ps(_mm256_unpacklo_pd(t2, t3)), lanes[3] = _mm256_castpd_ps(_mm256_unpackhi_pd(t2, t3));
}

// The lines of eight hairs' segments as a step draws them (n of them hairs, the places past them taking the
// last hair's): from the hair's old tip to its new one, with the opacity `opacity` x its amount x each end's
// fraction, from its colour to its well colour, joined to its previous segment where it has one.
template <bool kWhole>
__attribute__((target("avx2"))) void hair_lines(TBristlePoint* hairs, SInt32 n, float opacity, float opacity_prev,
                                                float opacity_cur, CPlainLines& lines) {
  static_assert(offsetof(TBristlePoint, y0) == offsetof(TBristlePoint, x0) + 4 &&
                offsetof(TBristlePoint, x1) == offsetof(TBristlePoint, x0) + 8 &&
                offsetof(TBristlePoint, y1) == offsetof(TBristlePoint, x0) + 12 &&
                offsetof(TBristlePoint, well_color) == offsetof(TBristlePoint, color) + 4 &&
                offsetof(TBristlePoint, amount) == offsetof(TBristlePoint, color) + 12 && sizeof(CPixel) == 4);
  const TBristlePoint* rows[8];
  for (SInt32 k = 0; k < 8; ++k) {
    TBristlePoint& b = hairs[kWhole ? k : std::min(k, n - 1)];
    rows[k] = &b;
    lines.state[k] = b.line_valid ? &b.line : nullptr;
  }
  __m256 ends[4], colours[4];
  hair_lanes(rows, offsetof(TBristlePoint, x0), ends);
  hair_lanes(rows, offsetof(TBristlePoint, color), colours);
  _mm256_store_ps(lines.x0, ends[0]), _mm256_store_ps(lines.y0, ends[1]);
  _mm256_store_ps(lines.x1, ends[2]), _mm256_store_ps(lines.y1, ends[3]);
  _mm256_store_ps(reinterpret_cast<float*>(lines.c0), colours[0]);
  _mm256_store_ps(reinterpret_cast<float*>(lines.c1), colours[1]);
  const __m256 o = _mm256_mul_ps(_mm256_set1_ps(opacity), colours[3]);
  _mm256_store_ps(lines.o0, _mm256_mul_ps(o, _mm256_set1_ps(opacity_prev)));
  _mm256_store_ps(lines.o1, _mm256_mul_ps(o, _mm256_set1_ps(opacity_cur)));
}

// The `count` hairs once their lines are drawn, as the step's joined loop leaves them: each segment becomes its
// hair's previous one and its new tip its old one, and `area` takes in every line's rectangle in rects[0 ..
// count - 1] that is not empty, two at a time in lanes (left, top, right, bottom).
__attribute__((target("avx2"))) void join_hairs_wide(TBristlePoint* hairs, SInt32 count, const CRect* rects,
                                                     CRect& area) {
  static_assert(offsetof(CRect, top) == 4 && offsetof(CRect, right) == 8 && offsetof(CRect, bottom) == 12 &&
                sizeof(CRect) == 16);
  for (SInt32 i = 0; i < count; ++i) {
    TBristlePoint& b = hairs[i];
    const __m128 ends = _mm_loadu_ps(&b.x0);
    b.line_valid = 1;
    _mm_storeu_ps(&b.line.x0, ends);
    _mm_storel_pi(reinterpret_cast<__m64*>(&b.x0), _mm_movehl_ps(ends, ends));
  }
  // Empty rectangles take the union's start, which leaves it as it is.
  const __m256i start = _mm256_setr_epi32(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN,
                                          INT32_MIN);
  __m256i least = start, most = start;
  const auto take = [&](__m256i r) __attribute__((target("avx2"))) {
    // Right above left and bottom above top, in the low two lanes of each rectangle, then both in all four.
    const __m256i above = _mm256_cmpgt_epi32(_mm256_shuffle_epi32(r, _MM_SHUFFLE(1, 0, 3, 2)), r);
    const __m256i both = _mm256_and_si256(_mm256_shuffle_epi32(above, _MM_SHUFFLE(0, 0, 0, 0)),
                                          _mm256_shuffle_epi32(above, _MM_SHUFFLE(1, 1, 1, 1)));
    const __m256i kept = _mm256_blendv_epi8(start, r, both);
    least = _mm256_min_epi32(least, kept), most = _mm256_max_epi32(most, kept);
  };
  SInt32 i = 0;
  for (; i + 2 <= count; i += 2) take(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(rects + i)));
  if (i < count)
    take(_mm256_inserti128_si256(start, _mm_loadu_si128(reinterpret_cast<const __m128i*>(rects + i)), 0));
  // The two halves' unions, then the lanes: left and top from the least, right and bottom from the most.
  least = _mm256_min_epi32(least, _mm256_permute2x128_si256(least, least, 1));
  most = _mm256_max_epi32(most, _mm256_permute2x128_si256(most, most, 1));
  alignas(16) SInt32 low[4], high[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(low), _mm256_castsi256_si128(least));
  _mm_store_si128(reinterpret_cast<__m128i*>(high), _mm256_castsi256_si128(most));
  area.Add(CRect(low[1], low[0], high[3], high[2]));
}
#endif

}  // namespace

using namespace bristle_step;

CBrush* CBristleBrush::Create(CBrushType type, CBrushGlobals* globals) {
  return MakeInitialised<CBristleBrush>(type, globals);
}

CBristleBrush::CBristleBrush(CBrushType type, CBrushGlobals* globals)
    : CBrush(type, globals), threads_(omp_get_max_threads_t<SInt32>()) {
  set_.Init();
  set_.mean_spacing = 0.0f;
  set_.shape_density = 0.0f;
}

CBristleBrush::~CBristleBrush() {
  SMmfree(reinterpret_cast<char*>(set_.shape));
  SMmfree(reinterpret_cast<char*>(set_.bristles));
  SMmfree(reinterpret_cast<char*>(set_.vectors));
  set_.Init();
  delete_lines(lines_);
  delete_lines(spare_lines_);
  TerminateDeformableMedia();
}

bool CBristleBrush::Init() {
  set_.Init();
  const auto table = speckle_point_set();
  set_.shape_count = static_cast<SInt16>(table.size());
  set_.shape = reinterpret_cast<TShapePoint*>(SMmalloc(static_cast<SInt32>(sizeof(TShapePoint)) * set_.shape_count));
  if (set_.shape == nullptr) return false;
  double sum = 0.0;
  for (SInt16 i = 0; i < set_.shape_count; ++i) {
    set_.shape[i] = {static_cast<float>(table[i].x) / 4294967296.0f, static_cast<float>(table[i].y) / 4294967296.0f};
    sum += std::sqrt(static_cast<double>(table[i].d2) / 4294967296.0);
  }
  set_.mean_spacing = static_cast<float>(sum / set_.shape_count);
  set_.shape_density = std::sqrt(static_cast<float>(set_.shape_count));
  return true;
}

void CBristleBrush::SetUp() {
  DoSetUp();
  if (use_deformable_brush()) {
    const BrushDefinition& d = engine_bdef();
    InitializeDeformableMedia(set_, d.dab_type, d.oil_profile, d.dm_fanness, d.dm_roundness, d.dm_profile, d.dm_length,
                              d.dm_rigidity, d.dm_friction, d.dm_height_min);
  }
}

void CBristleBrush::AllocateHairs(SInt32 hairs) {
  SMmfree(reinterpret_cast<char*>(set_.bristles));
  SMmfree(reinterpret_cast<char*>(set_.vectors));
  set_.bristles = nullptr;
  set_.vectors = nullptr;
  set_.count = hairs;
  const unsigned long long bytes =
      static_cast<unsigned long long>(set_.count) * (sizeof(TBristlePoint) + sizeof(TVectorizationState));
  if (glbFunc.RIP_memory_prep != nullptr) glbFunc.RIP_memory_prep(bytes);
  set_.bristles = reinterpret_cast<TBristlePoint*>(SMmalloc(static_cast<SInt32>(sizeof(TBristlePoint) * set_.count)));
  if (set_.bristles != nullptr)
    set_.vectors =
        reinterpret_cast<TVectorizationState*>(SMmalloc(static_cast<SInt32>(sizeof(TVectorizationState) * set_.count)));
}

void CBristleBrush::DoSetUp() {
  if (set_.shape == nullptr) return;
  const BrushDefinition& d = engine_bdef();
  CRandom* random = globals != nullptr ? globals->random : nullptr;
  const SInt32 saved_seed = seed;
  const bool saved_going = random_going;
  const SInt32 saved_crandom = random != nullptr ? random->GetSeed() : 0;

  double F = d.feature_size;
  if (d.use_feature_map) {
    double t = 0.0;
    if (d.max_feature_rad > d.min_feature_rad)
      t = (static_cast<double>(d.radius) - d.min_feature_rad) / (static_cast<double>(d.max_feature_rad) - d.min_feature_rad);
    F = std::max<double>(d.min_feature_map + t * (static_cast<double>(d.max_feature_map) - d.min_feature_map),
                         d.min_feature_map);
  }
  if (F == 0.0) F = 0.1;
  hair_spacing_ = static_cast<float>(F);
  const double T = F / set_.mean_spacing;
  double r = d.radius / T;
  double r2 = r * r;
  double k = 1.0 / d.radius;
  // The expected count is compared before any conversion: a huge or NaN value shrinks the footprint too.
  const double n = std::floor(r2 * std::numbers::pi * set_.shape_count + 0.5);
  if (!(n <= kMaxBristles)) {
    r2 = kMaxBristles / (set_.shape_count * std::numbers::pi);
    r = std::sqrt(r2);
    k = 1.0 / (r * T);
  }
  const SInt16 m = trueceiling(static_cast<float>(r - 0.5));

  // The pattern points inside the footprint, in copy-row, copy-column, table order. They depend on the
  // footprint only: a brush laid out again at the same size (at the end of every stroke) keeps them.
  if (!(footprint_.shape == set_.shape && footprint_.shape_count == set_.shape_count && footprint_.r2 == r2 &&
        footprint_.m == m)) {
    footprint_.points.clear();
    for (int oy = -m; oy <= m; ++oy)
      for (int ox = -m; ox <= m; ++ox)
        for (SInt16 i = 0; i < set_.shape_count; ++i) {
          const double u = set_.shape[i].x + ox - 0.5, v = set_.shape[i].y + oy - 0.5;
          const double d2 = u * u + v * v;
          if (!(d2 < r2)) continue;
          const double s = std::sqrt(d2 / r2);
          const double f = std::min(1.0, 5.0 * (1.0 - s));
          if (f > 0.0) footprint_.points.push_back({u, v, s, f});
        }
    footprint_.shape = set_.shape;
    footprint_.shape_count = set_.shape_count;
    footprint_.r2 = r2;
    footprint_.m = m;
    footprint_.placed = false;
  }
  const SInt32 count = static_cast<SInt32>(footprint_.points.size());
  const bool spray = IsBristleSpray() && !use_deformable_brush();
  // What a hair of the layout takes before its draws: the hair at (u, v), s from the centre, is set to it.
  const auto set_fixed = [&](TBristlePoint& b, double u, double v, double s) {
    b = TBristlePoint{};
    b.dx = static_cast<float>(u * T);
    b.dy = static_cast<float>(v * T);
    if (spray && std::isfinite(k)) b.dx = static_cast<float>(b.dx * k), b.dy = static_cast<float>(b.dy * k);
    if ((u != 0.0 || v != 0.0) && static_cast<float>(r) > 1e-6f) {
      b.nx = static_cast<float>(u / r);
      b.ny = static_cast<float>(v / r);
    }
    b.distance = static_cast<float>(s);
    b.depth.Put(0x8000);
    b.contact = 1.0f;
  };
  // They depend on the footprint and the layout numbers only: a layout at the same size copies them.
  const Footprint& placed = footprint_;
  if (!(placed.placed && placed.T == T && placed.k == k && placed.r == r && placed.spray == spray)) {
    footprint_.hairs.resize(static_cast<size_t>(count));
    for (SInt32 i = 0; i < count; ++i) {
      const FootprintPoint& q = footprint_.points[static_cast<size_t>(i)];
      set_fixed(footprint_.hairs[static_cast<size_t>(i)], q.u, q.v, q.s);
    }
    footprint_.placed = true;
    footprint_.T = T, footprint_.k = k, footprint_.r = r, footprint_.spray = spray;
  }

  // A layout of as many hairs as the last one (at the end of every stroke) keeps its blocks: every hair is
  // placed again below, and a stroke writes a hair's vector state before reading it.
  const SInt32 hairs = std::max<SInt32>(count, 1);
  const bool kept = set_.bristles != nullptr && set_.vectors != nullptr && set_.count == hairs;
  if (!kept) AllocateHairs(hairs);
  if (set_.bristles != nullptr) {
    const RandomColour vary;
    const UInt32 fore = foreground();
    const RandomColour::Repeated vary_fore(vary, fore);
#if defined(__SSE2__)
    // Nothing else draws from the jitter generator while the hairs are placed: when it is steady and every
    // HSV channel draws, their colours are varied first, eight at a time in the wide lanes.
    const bool colours_first = WideLanes() && vary.all_hsv() && vary.hsv_jitter().lanes_exact() && random_going &&
                               SteadyState(seed) && count > 0;
    if (colours_first) {
      hair_colours_.assign(static_cast<size_t>(count), fore);
      vary_colours_wide<true>(hair_colours_.data(), count, vary.hsv_jitter(), seed);
    }
#else
    const bool colours_first = false;
#endif
    const double volume_spread = d.bristle_random_volume, size_spread = d.bristle_random_size;
    // A hair's draws once its fixed part is set: its amount draws from the brush's generator, its volume and
    // width from the uniform generator.
    auto draw_hair = [&](TBristlePoint& b, double f, const UInt32* colour, auto& brush_draw, auto& uniform_draw) {
      const float draw = random != nullptr ? brush_draw() : 0.5f;
      b.amount = std::max(0.0f, static_cast<float>(f - 0.5 * draw));
      b.color = pixel_of(colour != nullptr ? *colour : vary_fore());
      b.base_color = b.color;
      b.volume = static_cast<float>((1.0 - volume_spread) + volume_spread * uniform_draw());
      double w = (1.0 - size_spread) + size_spread * uniform_draw();
      if (w < static_cast<double>(0.1f)) w = 0.1f;
      b.width = static_cast<float>(w);
    };
    const auto place_all = [&](auto& brush_draw, auto& uniform_draw) {
      for (SInt32 i = 0; i < count; ++i) {
        TBristlePoint& b = set_.bristles[i];
        b = footprint_.hairs[static_cast<size_t>(i)];
        draw_hair(b, footprint_.points[static_cast<size_t>(i)].f,
                  colours_first ? &hair_colours_[static_cast<size_t>(i)] : nullptr, brush_draw, uniform_draw);
      }
    };
    auto brush_draw = [random] { return random->URandom(); };
    auto uniform_draw = [] { return urand(); };
    if (colours_first && random != nullptr && SteadyState(random->fSeed) && eng_random_going && SteadyState(eng_seed)) {
      // Nothing else draws from either generator while the hairs are placed (their colours are drawn already):
      // from steady states every state the hairs take is worked out first, eight at a time in the wide lanes,
      // one for the brush's generator and two for the uniform one for each hair, and the last written back.
      step_lanes_.resize(3 * static_cast<size_t>(count));
      SInt32* const brush_states = step_lanes_.data();
      SInt32* const uniform_states = brush_states + count;
      steady_states_wide(random->fSeed, count, brush_states);
      steady_states_wide(eng_seed, 2 * count, uniform_states);
      const float scale = random->fScale;
      SInt32 brush_drawn = 0, uniform_drawn = 0;
      auto steady_brush_draw = [&brush_drawn, brush_states, scale] {
        return static_cast<float>(brush_states[brush_drawn++]) * scale;
      };
      auto steady_uniform_draw = [&uniform_drawn, uniform_states] {
        return uniform_of(uniform_states[uniform_drawn++]);
      };
      place_all(steady_brush_draw, steady_uniform_draw);
      random->fSeed = brush_states[count - 1];
      eng_seed = uniform_states[2 * count - 1];
    } else {
      place_all(brush_draw, uniform_draw);
    }
    if (count == 0) {
      set_fixed(set_.bristles[0], 0.0, 0.0, 0.0);
      draw_hair(set_.bristles[0], 1.0, nullptr, brush_draw, uniform_draw);
    }
  }
  seed = saved_seed;
  random_going = saved_going;
  if (random != nullptr) random->SetSeed(saved_crandom);
}

void CBristleBrush::SetUpStroke(picture* p, canvas* c, mask_entry* m) {
  pic = p;
  buffer = c;
  mask = m;
  const CRect clip(0, 0, p != nullptr ? p->height : 0, p != nullptr ? p->width : 0);
  // The last stroke's line drawers are used again, each from a fresh state, rather than made anew.
  if (lines_ == nullptr) std::swap(lines_, spare_lines_);
  if (lines_ == nullptr) {
    lines_ = new CAntiAliasedLine*[threads_];
    for (SInt32 i = 0; i < threads_; ++i) lines_[i] = new CAntiAliasedLine();
  } else {
    for (SInt32 i = 0; i < threads_; ++i) *lines_[i] = CAntiAliasedLine();
  }
  for (SInt32 i = 0; i < threads_; ++i) lines_[i]->SetContext(p, c, m, clip);
  reserved = 0;
  if (IsLiquidInkBristleBrush() && p != nullptr && p->kind == kKindLiquidInk) reserved = 1;
  if ((set_.bristles == nullptr || set_.vectors == nullptr) && glbFunc.stop_alert != nullptr) glbFunc.stop_alert(11);
  set_brush_state_opacity(static_cast<SInt32>(engine_bdef().opacity * 65536.0 + 0.5));
}

CAntiAliasedLine* CBristleBrush::GetLine() {
  return lines_ != nullptr ? lines_[omp_get_thread_num_t<SInt32>()] : nullptr;
}

void CBristleBrush::PaintVector(BrushTrackingState* prev, BrushTrackingState* cur, bool first, bool flag,
                                bool modifier) {
  if (set_.bristles == nullptr || set_.vectors == nullptr || lines_ == nullptr) return;
  CRect dirty;
  dirty.Nullify();
  ComputeBristles(prev, cur, modifier);
  const bool deformable = use_deformable_brush();
  if (first) {
    if (deformable) DeformableMediaFirstPoint(set_, cur);
    else PaintFirstPoint(prev, cur);
  } else {
    if (deformable) DeformableMediaNextPoint(set_, prev, cur, flag, dirty);
    else PaintNextPoint(prev, cur, flag, dirty);
  }
  Update(dirty, false);
}

void CBristleBrush::ComputeBristles(BrushTrackingState* prev, BrushTrackingState* cur, bool) {
  if (cur == nullptr || cur->point == nullptr) return;
  const BrushDefinition& d = engine_bdef();
  CStrokeData before, now;
  ConvertTrackingState(prev, &before);
  ConvertTrackingState(cur, &now);
  const float x = now.x, y = now.y;
  const bool rotate = d.angle_animator != kAnimatorNone;
  float c = 0.0f, s = 0.0f;
  if (rotate) {
    const float a = static_cast<float>(std::numbers::pi +
                                       2.0 * std::numbers::pi * fraction(d.angle_animator, 0x800, d.direction_angle, cur, 3));
    c = std::cos(a);
    s = -std::sin(a);
  }
  const float S = size_factor(cur);
  const float across = IsFlat() ? d.min_radius_fraction : S;
  for (SInt32 i = 0; i < set_.count; ++i) {
    TBristlePoint& b = set_.bristles[i];
    const float X = b.dx * across, Y = b.dy * S;
    const float ox = rotate ? X * c + Y * s : -X;
    const float oy = rotate ? X * s - Y * c : Y;
    b.x1 = x + ox;
    b.y1 = y + oy;
  }
}

void CBristleBrush::PaintFirstPoint(BrushTrackingState*, BrushTrackingState* cur) {
  const BrushDefinition& d = engine_bdef();
  const bool liquid = IsLiquidInkBristleBrush();
  const float R = liquid ? d.radius * size_factor(cur) : 0.0f;
  const RandomColour vary;
  const CloneStartColour clone_start(*this);
  // Every hair's clone colour into hair_colours_, the first points of a batch of hairs read together. The reads
  // draw nothing and change nothing a hair's start reads.
  const auto read_clone_starts = [&] {
    hair_colours_.resize(static_cast<size_t>(set_.count));
    constexpr SInt32 kBatch = CompositedPixelReader::kMaxBatch;
    for (SInt32 i = 0; i < set_.count; i += kBatch) {
      const SInt32 n = std::min(set_.count - i, kBatch);
      Fixed firsts[kBatch][2];
      for (SInt32 k = 0; k < n; ++k) {
        firsts[k][0] = to_fixed(set_.bristles[i + k].x1);
        firsts[k][1] = to_fixed(set_.bristles[i + k].y1);
      }
      clone_start(firsts, n, hair_colours_.data() + i);
    }
  };
#if defined(__SSE2__)
  // Nothing but the clone colours' variation draws from the jitter generator while the hairs start, and the
  // reads draw nothing: when it is steady and every HSV channel draws, every hair's clone colour is read first,
  // then all are varied eight at a time in the wide lanes.
  if (!liquid && d.clone_sample && set_.count > 0 && WideLanes() && vary.all_hsv() && vary.hsv_jitter().lanes_exact() &&
      random_going && SteadyState(seed)) {
    const auto start_of = [&cur](const TBristlePoint& b) {
      BrushSavePnt local = *cur->point;
      local.x = to_fixed(b.x1);
      local.y = to_fixed(b.y1);
      return local;
    };
    read_clone_starts();
    vary_colours_wide<false>(hair_colours_.data(), set_.count, vary.hsv_jitter(), seed);
    for (SInt32 i = 0; i < set_.count; ++i) {
      TBristlePoint& b = set_.bristles[i];
      b.well_color = pixel_of(hair_colours_[static_cast<size_t>(i)]);
      b.base_color = b.well_color;
      b.color = b.well_color;
      if (cbrush_do_depth) {
        const BrushSavePnt local = start_of(b);
        b.depth.Put(glbFunc.pb_get_tmap_dd != nullptr ? glbFunc.pb_get_tmap_dd(pic, local.x, local.y) : 0x8000);
      }
      b.line_valid = 0;
      b.x0 = b.x1;
      b.y0 = b.y1;
    }
    return;
  }
#endif
  const bool clones = !liquid && d.clone_sample;
  if (clones) read_clone_starts();
  for (SInt32 i = 0; i < set_.count; ++i) {
    TBristlePoint& b = set_.bristles[i];
    BrushSavePnt local = *cur->point;
    local.x = to_fixed(b.x1);
    local.y = to_fixed(b.y1);
    if (liquid) {
      set_.vectors[i] = TVectorizationState{b.x1,
                                            b.y1,
                                            static_cast<float>(local.pressure / 65536.0),
                                            static_cast<float>(local.tilt / 65536.0),
                                            static_cast<float>(local.bearing / 65536.0),
                                            static_cast<float>(local.wheel / 65536.0),
                                            b.width * R * d.advance};
    } else {
      const CPixel w =
          pixel_of(clones ? hair_colours_[static_cast<size_t>(i)]
                          : WellStrokeInitialize(&local, b.base_color.Get(), false, false));
      if (d.clone_sample) {
        b.well_color = pixel_of(vary(w.Get()));
        b.base_color = b.well_color;
      } else {
        b.well_color = w;
      }
      b.color = b.well_color;
      if (cbrush_do_depth) {
        // A reader that cannot say leaves the surface flat.
        b.depth.Put(glbFunc.pb_get_tmap_dd != nullptr ? glbFunc.pb_get_tmap_dd(pic, local.x, local.y) : 0x8000);
      }
      b.line_valid = 0;
    }
    b.x0 = b.x1;
    b.y0 = b.y1;
  }
}

void CBristleBrush::PaintNextPoint(BrushTrackingState* prev, BrushTrackingState* cur, bool flag, CRect& dirty) {
  CAntiAliasedLine* line = GetLine();
  if (line == nullptr) return;
  line->PreloadTiles(set_, cbrush_do_depth != 0);
  if (reserved != 0) static_cast<liquid_ink_layer*>(pic)->PretouchTiles(set_, engine_bdef().radius);
  PaintNextPoint_Parallel(prev, cur, flag, dirty, globals);
  line->UnlockTiles();
}

void CBristleBrush::PaintNextPoint_Parallel(BrushTrackingState* prev, BrushTrackingState* cur, bool flag,
                                            CRect& dirty, CBrushGlobals* g) {
  const BrushDefinition& d = engine_bdef();
  CAntiAliasedLine* L = GetLine();
  if (L == nullptr) return;
  CRandom* random = g != nullptr ? g->random : nullptr;
  const StepFactors step = step_factors(prev, cur);
  const bool deformable = use_deformable_brush();
  const bool liquid = IsLiquidInkBristleBrush();
  BrushStateRec& state = *pBSR;
  // The canvas colour under a bristle only feeds the well's bleed: without bleed it is not sampled.
  const bool samples_canvas = d.bleed != 0.0f;
  const bool source = glbTinvolo.clone_source != nullptr && *glbTinvolo.clone_source != nullptr;
  const bool clones = d.clone_sample && source;
  const ClonePickup pickup_reader;
  WellResaturation resaturate(d.resat, cur);
  // The hairs' rectangles are gathered here, in registers, and added to `dirty` once.
  CRect touched;
  touched.Nullify();
  // The usual hair (no liquid ink, no deformable media, no bleed, colour without depth) has a loop of its
  // own, where what the step settles for every hair is known: the loop tests none of it.
  const bool usual = !liquid && !deformable && !samples_canvas && cbrush_do_color && !cbrush_do_depth;
  // A usual hair with a loop of its own again when its tip lags and jitters and it picks the clone source up
  // by the usual cross with every HSV channel varied.
  const float spacing = hair_spacing_;
  const bool tips_lag_and_jitter = step.lags && step.jitters && random != nullptr;
  const bool usual_pickup = usual && clones && tips_lag_and_jitter && pickup_reader.usual(spacing);
  const auto paint_hairs = [&](auto usual_hair, auto usual_pickup_hair) {
    constexpr bool kUsual = decltype(usual_hair)::value, kPickup = decltype(usual_pickup_hair)::value;
    const bool liquid_ink = !kUsual && liquid, contact = !kUsual && deformable, bleeds = !kUsual && samples_canvas;
    const bool colour = kUsual || cbrush_do_color, depth = !kUsual && cbrush_do_depth;
    for (SInt32 i = 0; i < set_.count; ++i) {
      TBristlePoint& b = set_.bristles[i];
      lag_and_jitter<kPickup>(b, step, random);
      const float o = d.opacity * b.amount;
      float o0 = o * step.opacity_prev, o1 = o * step.opacity_cur;
      if (contact) o0 *= b.contact, o1 *= b.contact;
      CRect R;
      R.Nullify();
      if (liquid_ink) {
        if (reserved != 0) {
          BrushSavePnt tip = *cur->point;
          tip.x = to_fixed(b.x1);
          tip.y = to_fixed(b.y1);
          BrushTrackingState at = *cur;
          at.point = &tip;
          const float F = d.feature_size == 0.0f ? 0.1f : d.feature_size;
          Rect r{};
          static_cast<liquid_ink_layer*>(pic)->RenderLiquidInkVector(&set_.vectors[i], &at, &b, o0, o1, F,
                                                                      b.base_color.Get(), &r);
          R = CRect(r.top, r.left, r.bottom, r.right);
        }
      } else {
        const CPixel c0 = b.color;
        CPixel P = c0;
        L->SetLineState(nullptr);
        L->SetColor(&P.word);
        if (bleeds && !L->PictureLineTo(b.x0, b.y0, o0, pixel_of(kPixelBlack), b.x1, b.y1, o1,
                                        pixel_of(kPixelBlack), R, true, false, true)) {
          const SInt32 tx = to_fixed(b.x1), ty = to_fixed(b.y1);
          P.Put(glbFunc.pb_get_cubic_tmap_alpha != nullptr ? glbFunc.pb_get_cubic_tmap_alpha(pic, tx, ty) : 0);
          if (state.sample_canvas) {
            if ((P.Get() >> 24) != 0 && glbFunc.pb_get_tmap_composited_below_floater != nullptr) {
              UInt32 B = glbFunc.pb_get_tmap_composited_below_floater(buffer, pic, tx + pic->offset_h * 65536,
                                                                     ty + pic->offset_v * 65536);
              UInt32 p = P.Get();
              if (glbFunc.pixel_combine != nullptr) glbFunc.pixel_combine(dynamic_cast<layer*>(pic), &B, &p);
              P.Put(B);
            }
          } else if (state.into_layer) {
            SInt16 m, r, gr, bl;
            trans_mask_decode(P.Get(), m, r, gr, bl);
            P.Put(static_cast<UInt32>(r) << 16 | static_cast<UInt32>(gr) << 8 | static_cast<UInt32>(bl));
          }
        }
        // Over bare paper the well keeps its own paint (asked only with bleed: without, the well takes the
        // hair's colour whatever lies below).
        const bool over_paper = bleeds && bare_paper(pic, P.Get());
        UInt32 D = 0x8000;
        if (depth) {
          // The depth amount is set as for the depth line below.
          L->SetColor(&D);
          L->PictureLineTo(b.x0, b.y0, o0, pixel_of(kPixelBlack), b.x1, b.y1, o1, pixel_of(kPixelBlack), R, true,
                           true, true);
        }
        CPixel pickup = b.base_color;
        if (kPickup)
          pickup = pixel_of(pickup_reader.Usual(b.x1, b.y1, spacing));
        else if (clones)
          pickup = pixel_of(pickup_reader(b.x1, b.y1, spacing));
        b.color = pixel_of(resaturate(pickup.Get(), b.well_color.Get()));
        draw_bristle_segment(L, b, o0, o1, c0, D, R, flag, cur, colour, depth);
        // Without bleed WellPostprocess returns the hair's colour as it is.
        b.well_color =
            bleeds ? pixel_of(WellPostprocess(b.color.Get(), over_paper ? b.color.Get() : P.Get(), cur)) : b.color;
        if (depth) b.depth.Put(D);
      }
      add_rect(touched, R);
      b.x0 = b.x1;
      b.y0 = b.y1;
    }
  };
  // For a usual hair that picks the clone source up, by the usual cross or not, its tip jittered or not: steps
  // every hair, then draws every hair's segment. Valid when what the lines paint is never read back within the
  // step (the pickups read a source apart from the picture, and the lines draw no random numbers and change
  // nothing a hair's step reads), so each hair steps as it would between the lines. The colour a hair
  // picks up waits in its well colour until its segment is drawn.
  const auto step_then_draw = [&] {
#if defined(__SSE2__)
    const HsvJitter& jitter = pickup_reader.vary().hsv_jitter();
    if (pickup_reader.usual(spacing) && jitter.lanes_exact() && resaturate.Keep()) {
      // Nothing but the pickups' HSV jitter draws from the jitter generator while the hairs step: its state
      // stays in a register. Each hair's cross mean and draws are kept, and the colours are then worked out
      // four hairs at a time.
      // Padded to a whole group of eight for the wide form, four for the narrow one.
      const bool wide = WideLanes();
      const SInt32 count = set_.count, padded = wide ? (count + 7) & ~7 : (count + 3) & ~3;
      step_lanes_.resize(4 * static_cast<size_t>(padded));
      SInt32* means = step_lanes_.data();
      SInt32 *h_draws = means + padded, *s_draws = h_draws + padded, *v_draws = s_draws + padded;
      tip_lanes_.resize(2 * static_cast<size_t>(padded));
      float* const tips = tip_lanes_.data();  // each tip's x and y
      for (SInt32 i = count; i < padded; ++i) {
        means[i] = h_draws[i] = s_draws[i] = v_draws[i] = 0;
        tips[2 * i] = tips[2 * i + 1] = 0.0f;
      }
      if (wide && tips_lag_and_jitter && random_going && SteadyState(seed) && SteadyState(random->fSeed)) {
        step_hairs_wide(set_.bristles, count, tips, h_draws, s_draws, v_draws, seed, *random, step.lag, step.jitter);
      } else {
        // Nor does anything but the tips' jitter draw from the brush's generator: from steady states both
        // stay in registers and step without their range tests.
        FixRandRun draw;
        TBristlePoint* const hairs = set_.bristles;
        const auto step_hairs = [&](auto steady, auto lags_and_jitters) {
          constexpr bool kSteady = decltype(steady)::value, kBoth = decltype(lags_and_jitters)::value;
          SInt32 tip_state = kBoth ? random->fSeed : 0;
          const __m128 tip_scale = _mm_set1_ps(kBoth ? random->fScale : 0.0f), lag = _mm_set1_ps(step.lag),
                       reach = _mm_set1_ps(step.jitter);
          for (SInt32 i = 0; i < count; ++i) {
            TBristlePoint& b = hairs[i];
            if constexpr (kBoth) {
              const __m128 tip = lag_and_jitter_steady_pair(b, lag, reach, tip_scale, tip_state);
              _mm_storel_epi64(reinterpret_cast<__m128i*>(tips + 2 * i), _mm_castps_si128(tip));
            } else {
              lag_and_jitter(b, step, random);
              tips[2 * i] = b.x1;
              tips[2 * i + 1] = b.y1;
            }
            HsvJitter::DrawAll<kSteady>(draw, h_draws[i], s_draws[i], v_draws[i]);
          }
          if constexpr (kBoth) random->fSeed = tip_state;
        };
        if (!draw.steady()) [[unlikely]]
          step_hairs(std::false_type{}, std::false_type{});
        else if (tips_lag_and_jitter && SteadyState(random->fSeed)) [[likely]]
          step_hairs(std::true_type{}, std::true_type{});
        else
          step_hairs(std::true_type{}, std::false_type{});
      }
      // The cross means read nothing the tips' steps change: with every tip known they are read four at a
      // time.
      pickup_reader.UsualMeans(tips, spacing, count, means);
      // The next step's reads asked for while this one's lines are drawn.
      pickup_reader.Prefetch(tips, count, spacing, tips[0] - set_.bristles[0].x0, tips[1] - set_.bristles[0].y0);
      // Four hairs at a time; the last group may hold fewer. The jitter is copied so that its amounts, which
      // no store to a hair can reach, are converted once for every group (the wide form copies it itself).
      const HsvJitter moves = jitter;
      const auto colour_group = [&](SInt32 i, auto whole) {
        constexpr bool kWhole = decltype(whole)::value;
        const SInt32 n = kWhole ? 4 : count - i;
        const auto load = [](const SInt32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        keep_four_pickups(set_.bristles + i, n,
                          HsvJitter::AllLanes(load(means + i), moves.MoveLanes(load(h_draws + i), 0),
                                              moves.MoveLanes(load(s_draws + i), 1),
                                              moves.MoveLanes(load(v_draws + i), 2)),
                          resaturate);
      };
      if (wide) {
        colour_hairs_wide(set_.bristles, count, means, h_draws, s_draws, v_draws, jitter, resaturate);
      } else {
        SInt32 i = 0;
        for (; i + 4 <= count; i += 4) colour_group(i, std::true_type{});
        if (i < count) colour_group(i, std::false_type{});
      }
    } else if (pickup_reader.unvaried(spacing) && resaturate.Keep()) {
      // The pickups draw nothing and are the cross means as they are: every tip steps first, then the means are
      // read together and mixed into the well colours.
      const SInt32 count = set_.count, padded = (count + 7) & ~7;
      step_lanes_.resize(static_cast<size_t>(padded));
      tip_lanes_.resize(2 * static_cast<size_t>(padded));
      SInt32* const means = step_lanes_.data();
      float* const tips = tip_lanes_.data();
      TBristlePoint* const hairs = set_.bristles;
      for (SInt32 i = 0; i < count; ++i) {
        lag_and_jitter(hairs[i], step, random);
        tips[2 * i] = hairs[i].x1;
        tips[2 * i + 1] = hairs[i].y1;
      }
      std::fill(tips + 2 * count, tips + 2 * padded, 0.0f);
      pickup_reader.UsualMeans(tips, spacing, count, means);
      // Four hairs at a time; the last group may hold fewer.
      for (SInt32 i = 0; i < count; i += 4)
        keep_four_pickups(hairs + i, std::min<SInt32>(4, count - i),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(means + i)), resaturate);
    } else
#endif
    {
      const auto step_hairs = [&](auto usual_cross) {
        for (SInt32 i = 0; i < set_.count; ++i) {
          TBristlePoint& b = set_.bristles[i];
          lag_and_jitter(b, step, random);
          const UInt32 pickup = decltype(usual_cross)::value ? pickup_reader.Usual(b.x1, b.y1, spacing)
                                                             : pickup_reader(b.x1, b.y1, spacing);
          b.well_color = pixel_of(resaturate(pickup, b.well_color.Get()));
        }
      };
      if (pickup_reader.usual(spacing))
        step_hairs(std::true_type{});
      else
        step_hairs(std::false_type{});
    }
    // What the lines read of the step is copied here, where the calls cannot change it.
    CAntiAliasedLine* const line = L;
    const bool sample_flag = flag;
    TBristlePoint* const hairs = set_.bristles;
    const SInt32 count = set_.count;
    const float opacity = d.opacity, opacity_prev = step.opacity_prev, opacity_cur = step.opacity_cur;
    CRect area;
    area.Nullify();
    SInt32 i = 0;
    // The groups' rectangles: every line drawn writes its own, so they are set to zero once for the step
    // rather than for every group.
    CRect R[8];
    // The group's hairs once their lines are drawn: each segment becomes its hair's previous one.
    const auto joined = [&](SInt32 n) {
      for (SInt32 k = 0; k < n; ++k) {
        TBristlePoint& b = hairs[i + k];
        joined_to_segment(b);
        add_rect(area, R[k]);
        b.x0 = b.x1;
        b.y0 = b.y1;
      }
    };
#if defined(__SSE2__)
    if (WideLanes()) {
      // Every group's lines handed over side by side at once, for the whole step to be set up first; the hairs
      // are then joined to their segments.
      const SInt32 groups = (count + 7) / 8;
      line_sets_.resize(static_cast<size_t>(groups));
      line_rects_.resize(8 * static_cast<size_t>(groups));
      for (SInt32 g = 0; g < groups; ++g) {
        const SInt32 at = 8 * g, n = std::min<SInt32>(8, count - at);
        if (n == 8)
          hair_lines<true>(hairs + at, 8, opacity, opacity_prev, opacity_cur, line_sets_[g]);
        else
          hair_lines<false>(hairs + at, n, opacity, opacity_prev, opacity_cur, line_sets_[g]);
        for (SInt32 k = 0; k < n; ++k) hairs[at + k].color = hairs[at + k].well_color;
      }
      line->PictureLineSets(line_sets_.data(), count, line_rects_.data(), sample_flag, true);
      join_hairs_wide(hairs, count, line_rects_.data(), area);
      touched.Add(area);
      return;
    }
#endif
    // Eight hairs at a time, the last group holding fewer: their lines' set-up is worked out together, then
    // they are drawn in order, each joined to its own previous segment, as draw_bristle_segment draws them.
    // A short group's set-up takes copies of its last line in the places past it, which are not drawn.
    const auto draw_group = [&](auto whole, SInt32 n) {
      constexpr bool kWhole = decltype(whole)::value;
      if constexpr (kWhole) n = 8;
      CPlainLine group[8];
      for (SInt32 k = 0; k < n; ++k) {
        TBristlePoint& b = hairs[i + k];
        const float o = opacity * b.amount;
        CLineState* const joined = b.line_valid ? &b.line : nullptr;
        group[k] = CPlainLine{b.x0, b.y0, b.x1, b.y1, o * opacity_prev, o * opacity_cur, b.color, b.well_color, joined};
        b.color = b.well_color;
      }
      if constexpr (kWhole) {
        line->PictureLinesTo(group, R, sample_flag, true);
      } else {
        for (SInt32 k = n; k < 8; ++k) group[k] = group[n - 1];
        line->PictureLinesTo(group, n, R, sample_flag, true);
      }
      joined(n);
    };
    for (; i + 8 <= count; i += 8) draw_group(std::true_type{}, 8);
    if (i < count) draw_group(std::false_type{}, count - i);
    touched.Add(area);
  };
  if (usual && clones && split_steps_ && pickup_reader.reads_apart_from(pic))
    step_then_draw();
  else if (usual_pickup)
    paint_hairs(std::true_type{}, std::true_type{});
  else if (usual)
    paint_hairs(std::true_type{}, std::false_type{});
  else
    paint_hairs(std::false_type{}, std::false_type{});
  dirty.Add(touched);
}

void CBristleBrush::EndStroke(CRect& dirty) {
  if (use_deformable_brush()) {
    DeformableMediaEndStroke(set_, dirty);
    UpdateDeformableMedia(set_, nullptr, false);
  }
  FinishStroke(dirty);
}

void CBristleBrush::FinishStroke(CRect& dirty) {
  SetUp();
  dirty.Nullify();
  // No stroke is set up any more: its line drawers are kept for the next.
  if (lines_ != nullptr) {
    delete_lines(spare_lines_);
    std::swap(lines_, spare_lines_);
  }
}

void CBristleBrush::delete_lines(CAntiAliasedLine**& lines) const {
  if (lines == nullptr) return;
  for (SInt32 i = 0; i < threads_; ++i) delete lines[i];
  delete[] lines;
  lines = nullptr;
}

CPixel CBristleBrush::GetColor() {
  double sum[3] = {0, 0, 0}, weight = 0;
  for (SInt32 i = 0; set_.bristles != nullptr && i < set_.count; ++i) {
    const TBristlePoint& b = set_.bristles[i];
    const UInt32 c = b.color.Get();
    sum[0] += ((c >> 16) & 0xFF) * static_cast<double>(b.amount);
    sum[1] += ((c >> 8) & 0xFF) * static_cast<double>(b.amount);
    sum[2] += (c & 0xFF) * static_cast<double>(b.amount);
    weight += b.amount;
  }
  if (weight == 0) return pixel_of(kPixelBlack);
  UInt32 out = 0;
  for (int i = 0; i < 3; ++i)
    out |= static_cast<UInt32>(std::clamp<int>(trueround(sum[i] / weight), 0, 255)) << (16 - 8 * i);
  return pixel_of(out);
}

void CBristleBrush::SetColor(CPixel) {
  const UInt32 fore = foreground();
  for (SInt32 i = 0; set_.bristles != nullptr && i < set_.count; ++i) {
    set_.bristles[i].color = GetRandomColor(fore);
    set_.bristles[i].base_color = set_.bristles[i].color;
  }
}
