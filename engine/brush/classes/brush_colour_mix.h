// The colour rule of NewBrushMix (brush_base.h) on its own, inline for the rasterisers' per-pixel loops
// that have already ruled out painting into a layer and mask modes 2 and 3.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "engine/foundation/types.h"

// Paint laid over bare paper: while an automatic painting lays its coats, a pixel still of the paper colour
// takes the paint whole wherever a stroke touches it at all. A first coat is made of translucent hairs and
// soft line edges; mixed into white paper they leave light, hair-striped planes that read as grey paint
// where the photograph is dark. Over paint the mix is the usual one. Off unless set; the painting thread
// alone sets and reads it.
struct PaperCover {
  bool on = false;
  UInt32 paper = 0;  // the paper colour, 0x00RRGGBB
#if defined(__SSE2__)
  __m128i paper16 = _mm_setzero_si128();  // its channels in 16-bit lanes 0-3 and again in 4-7, mask lanes 0
#endif
};
inline PaperCover g_paper_cover;

// Turns the rule on for a canvas of paper colour `paper` (the mask byte ignored), or off.
inline void set_paper_cover(bool on, UInt32 paper) {
  g_paper_cover.on = on;
  g_paper_cover.paper = paper & 0xFFFFFFu;
#if defined(__SSE2__)
  g_paper_cover.paper16 =
      _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(g_paper_cover.paper)), _mm_setzero_si128());
#endif
}

// The amount by which paint mixes into `destination`: `amount`, or the whole of it (65536) over bare paper
// while the rule is on and the amount is not 0.
inline SInt32 paper_covered_amount(UInt32 destination, SInt32 amount) {
  if (g_paper_cover.on && amount > 0 && ((destination ^ g_paper_cover.paper) & 0xFFFFFFu) == 0) return 0x10000;
  return amount;
}

// Each of R, G, B of the destination moved toward the source by ((s - d) x amount + 32768) >> 16 (amount
// 16.16) and held to 0..255; the mask byte is kept. Over bare paper, while the paper rule is on, by the
// whole amount.
inline UInt32 NewBrushMixColour(UInt32 source, UInt32 destination, SInt32 amount) {
  amount = paper_covered_amount(destination, amount);
  UInt32 out = destination & 0xFF000000u;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const int64_t s = (source >> shift) & 0xFF, d = (destination >> shift) & 0xFF;
    int64_t v = d + (((s - d) * amount + 32768) >> 16);
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    out |= static_cast<UInt32>(v) << shift;
  }
  return out;
}

// NewBrushMixColour for one source colour over many pixels: the three channels are mixed together in SSE2
// 16-bit lanes where the amount is 0..65535 (every partial coverage x 257), by the scalar rule otherwise.
// Bit for bit the same as NewBrushMixColour.
class BrushColourMixer {
 public:
  explicit BrushColourMixer(UInt32 source) : source_(source) {
#if defined(__SSE2__)
    source16_ = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(source)), _mm_setzero_si128());
#endif
  }

#if defined(__SSE2__)
  // The mixer of `source` given also as its four bytes in the low four 16-bit lanes of `channels`.
  BrushColourMixer(__m128i channels, UInt32 source) : source_(source), source16_(channels) {}
#endif

  UInt32 Mix(UInt32 destination, SInt32 amount) const {
#if defined(__SSE2__)
    if (static_cast<UInt32>(amount) <= 0xFFFFu) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i d16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(destination)), zero);
      // The amount in the three colour lanes; 0 in the mask lane keeps the destination's mask byte.
      const __m128i amounts = _mm_shufflelo_epi16(_mm_cvtsi32_si128(static_cast<int>(amount)), 0x40);
      return static_cast<UInt32>(_mm_cvtsi128_si32(_mm_packus_epi16(Mixed(source16_, d16, amounts), zero)));
    }
#endif
    return NewBrushMixColour(source_, destination, amount);
  }

  // Mix on two pixels `step` words apart (step 1: neighbours, read and written as one 64-bit word), the
  // first by `amount0`, the second by `amount1`: both in one set of 16-bit lanes when both amounts are
  // 0..65535.
  void Mix2(UInt32* pixels, std::ptrdiff_t step, SInt32 amount0, SInt32 amount1) const {
#if defined(__SSE2__)
    if ((static_cast<UInt32>(amount0) | static_cast<UInt32>(amount1)) <= 0xFFFFu) {
      const UInt32 packed = static_cast<UInt32>(amount0) | static_cast<UInt32>(amount1) << 16;
      Mix2(pixels, step, _mm_cvtsi32_si128(static_cast<int>(packed)));
      return;
    }
#endif
    pixels[0] = Mix(pixels[0], amount0);
    pixels[step] = Mix(pixels[step], amount1);
  }

#if defined(__SSE2__)
  // Mix2 with the amounts (0..65535) in the low two 16-bit lanes of `both`, the first pixel's first, and 0
  // in the next two.
  void Mix2(UInt32* pixels, std::ptrdiff_t step, __m128i both) const {
    Mix2(pixels, step, _mm_unpacklo_epi64(source16_, source16_), both);
  }
  // Mix2 with a source of each pixel's own: the first pixel's four channels in the low four 16-bit lanes
  // of `sources`, the second's in the next four.
  static void Mix2(UInt32* pixels, std::ptrdiff_t step, __m128i sources, __m128i both) {
    MixPair(pixels, step, sources, PairAmounts(both));
  }

  // The two 16-bit values in the low lanes of `both` (0 in the next two), each spread to its pixel's three
  // colour lanes with 0 in the mask lanes: the first in lanes 0-2, the second in lanes 4-6.
  static __m128i PairAmounts(__m128i both) {
    const __m128i pair = _mm_unpacklo_epi64(both, both);  // amount0, amount1, ... in each half
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pair, 0x80), 0x95);
  }

  // Two pixels `step` words apart moved toward the colours in `source` (the first pixel's four channels
  // 0..255 in 16-bit lanes 0-3, the second's in 4-7) by the amounts in `amounts` (0..65535, the first
  // pixel's in lanes 0-3, the second's in 4-7; 0 in a mask lane keeps that pixel's mask byte).
  static void MixPair(UInt32* pixels, std::ptrdiff_t step, __m128i source, __m128i amounts) {
    const __m128i d = step == 1 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels))
                                : _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(pixels[0])),
                                                     _mm_cvtsi32_si128(static_cast<int>(pixels[step])));
    const __m128i zero = _mm_setzero_si128();
    const __m128i out = _mm_packus_epi16(Mixed(source, _mm_unpacklo_epi8(d, zero), amounts), zero);
    if (step == 1) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels), out);
    } else {
      pixels[0] = static_cast<UInt32>(_mm_cvtsi128_si32(out));
      pixels[step] = static_cast<UInt32>(_mm_cvtsi128_si32(_mm_srli_si128(out, 4)));
    }
  }

  // MixPair for processors with AVX2: two pixels apart (step not 1) are read by one insert and written by
  // one extract rather than through an unpack and a shift.
  __attribute__((target("avx2"))) static void WideMixPair(UInt32* pixels, std::ptrdiff_t step, __m128i source,
                                                          __m128i amounts) {
    if (step == 1) {
      MixPair(pixels, step, source, amounts);
      return;
    }
    const __m128i d =
        _mm_insert_epi32(_mm_cvtsi32_si128(static_cast<int>(pixels[0])), static_cast<int>(pixels[step]), 1);
    const __m128i out = _mm_packus_epi16(Mixed(source, _mm_cvtepu8_epi16(d), amounts), _mm_setzero_si128());
    pixels[0] = static_cast<UInt32>(_mm_cvtsi128_si32(out));
    pixels[step] = static_cast<UInt32>(_mm_extract_epi32(out, 1));
  }

  // MixPair on four pixels anywhere, no two the same: pixels 0 and 1 by `source01` and `amounts01`, 2 and 3
  // by `source23` and `amounts23`, each pair's lanes as MixPair takes them.
  static void MixFour(UInt32* const* pixels, __m128i source01, __m128i amounts01, __m128i source23,
                      __m128i amounts23) {
    UInt32* const p0 = pixels[0];
    UInt32* const p1 = pixels[1];
    UInt32* const p2 = pixels[2];
    UInt32* const p3 = pixels[3];
    const __m128i d = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(*p0)),
                                                            _mm_cvtsi32_si128(static_cast<int>(*p1))),
                                         _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(*p2)),
                                                            _mm_cvtsi32_si128(static_cast<int>(*p3))));
    const __m128i zero = _mm_setzero_si128();
    const __m128i out = _mm_packus_epi16(Mixed(source01, _mm_unpacklo_epi8(d, zero), amounts01),
                                         Mixed(source23, _mm_unpackhi_epi8(d, zero), amounts23));
    *p0 = static_cast<UInt32>(_mm_cvtsi128_si32(out));
    *p1 = static_cast<UInt32>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 1)));
    *p2 = static_cast<UInt32>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 2)));
    *p3 = static_cast<UInt32>(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, 3)));
  }

  // Mixed for processors with AVX2: four pixels, each in four 16-bit lanes as MixPair takes two, with the
  // paper rule when it is on. Bit for bit the same as Mixed on each half.
  __attribute__((target("avx2"))) static __m256i WideMixed(__m256i s16, __m256i d16, __m256i amounts) {
    if (g_paper_cover.on) [[unlikely]] {
      // A pixel is paper when its four lanes (the mask lane taken as true) all compare true.
      const __m256i mask_lanes = _mm256_set1_epi64x(static_cast<long long>(0xFFFF000000000000ull));
      const __m256i same = _mm256_or_si256(
          _mm256_cmpeq_epi16(d16, _mm256_broadcastsi128_si256(g_paper_cover.paper16)), mask_lanes);
      const __m256i paper = _mm256_cmpeq_epi64(same, _mm256_set1_epi32(-1));
      amounts = _mm256_or_si256(amounts,
                                _mm256_andnot_si256(_mm256_cmpeq_epi16(amounts, _mm256_setzero_si256()), paper));
    }
    const __m256i diff = _mm256_sub_epi16(s16, d16);
    const __m256i shortfall = _mm256_and_si256(diff, _mm256_srai_epi16(amounts, 15));
    const __m256i high = _mm256_add_epi16(_mm256_mulhi_epi16(diff, amounts), shortfall);
    const __m256i half_up = _mm256_srli_epi16(_mm256_mullo_epi16(diff, amounts), 15);
    return _mm256_add_epi16(d16, _mm256_add_epi16(high, half_up));
  }

  // MixPair's first pixel alone, by lanes 0-3.
  static void MixOne(UInt32* pixel, __m128i source, __m128i amounts) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i d16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(*pixel)), zero);
    *pixel = static_cast<UInt32>(_mm_cvtsi128_si32(_mm_packus_epi16(Mixed(source, d16, amounts), zero)));
  }
#endif

 private:
#if defined(__SSE2__)
  // d + ((s - d) x amount + 32768) >> 16 in each 16-bit lane, from the source and destination channels
  // (0..255) and the amounts (0..65535). The product P = (s - d) x amount, at most 255 x 65535 in size, is
  // high x 65536 + low with low 0..65535: the sum is d + high + (low >= 32768). The signed high product
  // takes an amount of 32768 or more as amount - 65536, which leaves it s - d short; the low 16 bits are the
  // same either way. The sum lies between d and s.
  static __m128i Mixed(__m128i s16, __m128i d16, __m128i amounts) {
    if (g_paper_cover.on) [[unlikely]] amounts = PaperCovered(d16, amounts);
    const __m128i diff = _mm_sub_epi16(s16, d16);
    const __m128i shortfall = _mm_and_si128(diff, _mm_srai_epi16(amounts, 15));
    const __m128i high = _mm_add_epi16(_mm_mulhi_epi16(diff, amounts), shortfall);
    const __m128i half_up = _mm_srli_epi16(_mm_mullo_epi16(diff, amounts), 15);
    return _mm_add_epi16(d16, _mm_add_epi16(high, half_up));
  }

  // The amounts with every pixel (four lanes) that holds the paper colour in all three colour lanes raised
  // to 65535 in the lanes whose amount is not 0 (the mask lanes' 0 kept). A pixel is paper only when its
  // four lanes all compare true (the mask lane is taken as true): the two 32-bit halves of each pixel are
  // compared whole, then each half is joined with the other.
  static __m128i PaperCovered(__m128i d16, __m128i amounts) {
    const __m128i mask_lanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i same = _mm_or_si128(_mm_cmpeq_epi16(d16, g_paper_cover.paper16), mask_lanes);
    const __m128i halves = _mm_cmpeq_epi32(same, _mm_set1_epi32(-1));
    const __m128i paper = _mm_and_si128(halves, _mm_shuffle_epi32(halves, 0xB1));
    const __m128i painted = _mm_andnot_si128(_mm_cmpeq_epi16(amounts, _mm_setzero_si128()), paper);
    return _mm_or_si128(amounts, painted);
  }
#endif

  UInt32 source_;
#if defined(__SSE2__)
  __m128i source16_;
#endif
};
