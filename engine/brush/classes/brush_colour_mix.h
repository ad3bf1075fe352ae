// The colour rule of NewBrushMix (brush_base.h) on its own, inline for the rasterisers' per-pixel loops
// that have already ruled out painting into a layer and mask modes 2 and 3.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/foundation/types.h"

// Each of R, G, B of the destination moved toward the source by ((s - d) x amount + 32768) >> 16 (amount
// 16.16) and held to 0..255; the mask byte is kept.
inline UInt32 NewBrushMixColour(UInt32 source, UInt32 destination, SInt32 amount) {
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
// lanes where the amount is 0..65535 (every partial coverage x 257), by the scalar rule otherwise. Bit for
// bit the same as NewBrushMixColour.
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
      // (s - d) x amount as (s - d) x (amount - 32768) + (s - d) x 32767 + (s - d): the two products are
      // one signed 16-bit multiply-add, exact in 32 bits.
      const __m128i zero = _mm_setzero_si128();
      const __m128i d16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(destination)), zero);
      const __m128i diff16 = _mm_sub_epi16(source16_, d16);
      const __m128i pairs = _mm_unpacklo_epi16(diff16, diff16);
      const __m128i v = _mm_add_epi32(Offsets(pairs, amount), _mm_unpacklo_epi16(d16, zero));
      const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), zero);
      return (static_cast<UInt32>(_mm_cvtsi128_si32(bytes)) & 0x00FFFFFFu) | (destination & 0xFF000000u);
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
      const __m128i d = step == 1 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels))
                                  : _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(pixels[0])),
                                                       _mm_cvtsi32_si128(static_cast<int>(pixels[step])));
      const __m128i zero = _mm_setzero_si128();
      const __m128i d16 = _mm_unpacklo_epi8(d, zero);
      const __m128i diff = _mm_sub_epi16(_mm_unpacklo_epi64(source16_, source16_), d16);
      // |s - d| x amount = high x 65536 + low, then ((s - d) x amount + 32768) >> 16 is high plus one when
      // low >= 32768 for s >= d, and -(high plus one when low >= 32769) for s < d: the carry out of
      // low + 32768 - [s < d], taken from the unsigned average's top bit.
      const __m128i negative = _mm_cmpgt_epi16(zero, diff);
      const __m128i size = _mm_sub_epi16(_mm_xor_si128(diff, negative), negative);
      // Each pixel's amount in its three colour lanes; 0 in the mask lane keeps the destination's mask byte.
      auto lanes = [](SInt32 amount) {
        return static_cast<long long>(static_cast<std::uint64_t>(amount) * 0x0000000100010001ull);
      };
      const __m128i amounts = _mm_set_epi64x(lanes(amount1), lanes(amount0));
      const __m128i high = _mm_mulhi_epu16(size, amounts), low = _mm_mullo_epi16(size, amounts);
      const __m128i carry =
          _mm_srli_epi16(_mm_avg_epu16(low, _mm_add_epi16(_mm_set1_epi16(32767), negative)), 15);
      const __m128i magnitude = _mm_add_epi16(high, carry);
      // d + offset lies between d and s: no clamp needed.
      const __m128i offset = _mm_sub_epi16(_mm_xor_si128(magnitude, negative), negative);
      const __m128i out = _mm_packus_epi16(_mm_add_epi16(d16, offset), zero);
      if (step == 1) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels), out);
      } else {
        pixels[0] = static_cast<UInt32>(_mm_cvtsi128_si32(out));
        pixels[step] = static_cast<UInt32>(_mm_cvtsi128_si32(_mm_srli_si128(out, 4)));
      }
      return;
    }
#endif
    pixels[0] = Mix(pixels[0], amount0);
    pixels[step] = Mix(pixels[step], amount1);
  }

 private:
#if defined(__SSE2__)
  // The rounded offsets (s - d) x amount / 65536 of four channels, from their differences doubled into
  // 16-bit pairs and an amount 0..65535: the factors (amount - 32768, 32767) in each 32-bit lane.
  static __m128i Offsets(__m128i pairs, SInt32 amount) {
    const __m128i factors =
        _mm_set1_epi32(static_cast<int>((32767u << 16) | ((static_cast<UInt32>(amount) - 32768u) & 0xFFFFu)));
    const __m128i v = _mm_add_epi32(_mm_madd_epi16(pairs, factors), _mm_srai_epi32(pairs, 16));
    return _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(32768)), 16);
  }
#endif

  UInt32 source_;
#if defined(__SSE2__)
  __m128i source16_;
#endif
};
