// Colour arithmetic shared by the layer merge procedures: the 15-bit integer mix, the subtractive
// (dye) mix through the host's absorption and density tables, the two hue conversion pairs and the
// float premultiplication of the alpha-keeping merges.
//
// Pixel words: mask byte in bits 24-31 (0 covered, 255 uncovered), red 16-23, green 8-15, blue 0-7.
// Hue words: hue in bits 24-31 (blue 0, red 85, green 170/171), saturation 16-23, brightness or
// lightness 8-15, and the pixel's mask byte carried in bits 0-7.
//
// The functions are inline: they run once per pixel of every merged row.
#pragma once

#include "engine/foundation/types.h"

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Host settings kept by the raster engine.
struct HostInfoStorage {
  // Error reporter handed over at start-up; nothing in the raster engine calls it.
  static void (*pfnAppStopAlertCallback)(SInt16);
  // 256 optical densities indexed by a channel value.
  static const SInt16* absorption_table;
  // Channel values indexed by a summed density, and the number of entries it holds.
  static const UInt8* density_table;
  static size_t density_table_length;
};

// Length of the engine's own density table (the one installed at start-up).
inline constexpr size_t kHostDensityTableLength = 10000;

// The tables the dye and gel-cover merges read: the installed ones, or the engine's own pair when
// none were installed yet. Every density index is clamped to the last entry.
struct RasterMixTables {
  const SInt16* absorption;
  const UInt8* density;
  SInt32 density_last;

  UInt32 density_at(SInt32 index) const {
    if (index < 0) index = 0;
    if (index > density_last) index = density_last;
    return density[index];
  }
};
RasterMixTables raster_mix_tables();
// The engine's own constant pair (the fallback above).
RasterMixTables constant_mix_tables();

namespace raster_colour_detail {
// f(channel of a, channel of b) for red, green and blue, packed back into a word whose mask byte is 0.
template <class F>
inline UInt32 per_channel(UInt32 a, UInt32 b, F f) {
  return f((a >> 16) & 0xFF, (b >> 16) & 0xFF) << 16 | f((a >> 8) & 0xFF, (b >> 8) & 0xFF) << 8 |
         f(a & 0xFF, b & 0xFF);
}
}  // namespace raster_colour_detail

// a moved towards b by opacity / 65536 (15-bit weight opacity >> 1); mask byte of the result 0.
inline UInt32 RIP_mix_colors(UInt32 a, UInt32 b, UInt16 opacity) {
  const SInt32 w = opacity >> 1;
#if defined(__SSE2__)
  // The channels in 32-bit lanes: w x (y - x) + 0x3FFF is one multiply-add of the 16-bit pairs (y - x, 1) and
  // (w, 0x3FFF). Each result lies between its two bytes, so packing cannot clamp.
  const __m128i zero = _mm_setzero_si128();
  const __m128i x = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(a)), zero);
  const __m128i y = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(b)), zero);
  const __m128i pairs = _mm_unpacklo_epi16(_mm_sub_epi16(y, x), _mm_set1_epi16(1));
  const __m128i moved = _mm_srai_epi32(_mm_madd_epi16(pairs, _mm_set1_epi32(w | 0x3FFF << 16)), 15);
  const __m128i mixed = _mm_add_epi32(_mm_unpacklo_epi16(x, zero), moved);
  const __m128i words = _mm_packs_epi32(mixed, mixed);
  return static_cast<UInt32>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))) & 0x00FFFFFFu;
#else
  return raster_colour_detail::per_channel(a, b, [w](UInt32 x, UInt32 y) -> UInt32 {
    const SInt32 xi = static_cast<SInt32>(x);
    return static_cast<UInt32>(xi + ((w * (static_cast<SInt32>(y) - xi) + 0x3FFF) >> 15));
  });
#endif
}

// Subtractive mix with explicit tables: per channel density[absorption[a] + opacity × absorption[b]].
inline UInt32 colormix1_with(const RasterMixTables& t, UInt32 a, UInt32 b, UInt32 opacity) {
  return raster_colour_detail::per_channel(a, b, [&t, opacity](UInt32 x, UInt32 y) -> UInt32 {
    const SInt32 index =
        t.absorption[x] + ((static_cast<SInt32>(opacity) * t.absorption[y]) >> 16);
    return t.density_at(index);
  });
}

// Subtractive (dye) mix through the host tables; mask byte of the result 0.
inline UInt32 RIP_colormix1(UInt32 a, UInt32 b, UInt16 opacity) {
  return colormix1_with(raster_mix_tables(), a, b, opacity);
}

namespace raster_colour_detail {
// Largest and smallest channel, tested in the order the conversions rely on.
inline void max_min(SInt32 r, SInt32 g, SInt32 b, SInt32& mx, SInt32& mn) {
  if (r > g) {
    mx = r;
    mn = g;
  } else {
    mx = g;
    mn = r;
  }
  if (b < mn)
    mn = b;
  else if (b > mx)
    mx = b;
}
inline SInt32 cap255(SInt32 v) { return v > 255 ? 255 : v; }
}  // namespace raster_colour_detail

// Pixel to hue, saturation, brightness (the largest channel).
inline UInt32 RIP_rgb2hsb(UInt32 pixel) {
  const SInt32 r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  SInt32 mx, mn;
  raster_colour_detail::max_min(r, g, b, mx, mn);
  const SInt32 delta = mx - mn;
  const SInt32 sat = delta == 0 ? 0 : delta * 255 / mx;
  SInt32 hue = 0;
  if (sat != 0) {
    const SInt32 d6 = 6 * delta;
    if (r == mx)
      hue = (g - b) * 256 / d6 + 85;
    else if (g == mx)
      hue = (b - r) * 256 / d6 + 171;
    else
      hue = (r - g) * 256 / d6;
  }
  return (static_cast<UInt32>(hue) & 0xFF) << 24 | static_cast<UInt32>(sat) << 16 |
         static_cast<UInt32>(mx) << 8 | pixel >> 24;
}

// Hue, saturation, brightness back to a pixel; bits 0-7 of the word become the mask byte.
inline UInt32 RIP_hsb2rgb(UInt32 word) {
  const SInt32 h = word >> 24, s = (word >> 16) & 0xFF, v = (word >> 8) & 0xFF;
  const SInt32 c = s * v / 255, low = v - c, c6 = 6 * c;
  SInt32 r, g, b;
  if (h <= 42) {
    r = ((h * c6) >> 8) + low, g = low, b = v;
  } else if (h <= 84) {
    r = v, g = low, b = (((85 - h) * c6) >> 8) + low;
  } else if (h <= 127) {
    r = v, g = (((h - 85) * c6) >> 8) + low, b = low;
  } else if (h <= 170) {
    r = (((170 - h) * c6) >> 8) + low, g = v, b = low;
  } else if (h <= 212) {
    r = low, g = v, b = (((h - 171) * c6) >> 8) + low;
  } else {
    r = low, g = (((255 - h) * c6) >> 8) + low, b = v;
  }
  return (word & 0xFF) << 24 | static_cast<UInt32>(r) << 16 | static_cast<UInt32>(g) << 8 |
         static_cast<UInt32>(b);
}

// The two conversions below channel by channel, for a caller that works on the channels in between.
struct HslChannels {
  SInt32 hue, sat, light;  // each 0..255
};
struct RgbChannels {
  SInt32 r, g, b;
};

// Red, green and blue (bytes) to hue, saturation, lightness ((max + min + 1) / 2).
inline HslChannels rgb_to_hsl_channels(SInt32 r, SInt32 g, SInt32 b) {
  SInt32 mx, mn;
  raster_colour_detail::max_min(r, g, b, mx, mn);
  const SInt32 sum = mx + mn;
  const SInt32 light = (sum + 1) >> 1;
  const SInt32 divisor = light > 128 ? 511 - sum : sum;
  const SInt32 delta = mx - mn;
  SInt32 sat = 0, hue = 0;
  if (delta != 0) {
    sat = raster_colour_detail::cap255(delta * 256 / divisor);
    const SInt32 d6 = 6 * delta;
    if (r == mx)
      hue = (delta * 512 + (g - b) * 256) / d6;
    else if (g == mx)
      hue = (delta * 1024 + (b - r) * 256) / d6;
    else
      hue = (r - g) * 256 / d6;
  }
  return {hue & 0xFF, sat, light};
}

// Hue, saturation, lightness (bytes) back to red, green and blue.
inline RgbChannels hsl_to_rgb_channels(SInt32 h, SInt32 s, SInt32 l) {
  using raster_colour_detail::cap255;
  SInt32 hi = l <= 128 ? (l * (s + 256)) >> 8 : s + l - ((l * s) >> 8);
  SInt32 lo = 2 * l - hi;
  const SInt32 d = hi - lo, d2 = 2 * d, d4 = 4 * d, d6 = 6 * d;
  hi = cap255(hi);
  lo = cap255(lo);
  SInt32 r, g, b;
  if (h <= 42) {
    r = cap255(d6 * h / 255 + lo), g = lo, b = hi;
  } else if (h <= 84) {
    r = hi, g = lo, b = cap255(lo + d2 - d6 * h / 255);
  } else if (h <= 127) {
    r = hi, g = (((h - 85) * d6) >> 8) + lo, b = lo;
  } else if (h <= 170) {
    r = cap255(lo + d4 - d6 * h / 255), g = hi, b = lo;
  } else if (h <= 212) {
    r = lo, g = hi, b = cap255(lo - d4 + d6 * h / 255);
  } else {
    r = lo, g = cap255(lo + d6 - d6 * h / 255), b = hi;
  }
  return {r, g, b};
}

// Pixel to hue, saturation, lightness ((max + min + 1) / 2).
inline UInt32 RIP_rgb2hsv(UInt32 pixel) {
  const HslChannels c = rgb_to_hsl_channels((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
  return static_cast<UInt32>(c.hue) << 24 | static_cast<UInt32>(c.sat) << 16 | static_cast<UInt32>(c.light) << 8 |
         pixel >> 24;
}

// Hue, saturation, lightness back to a pixel; bits 0-7 of the word become the mask byte.
inline UInt32 RIP_hsv2rgb(UInt32 word) {
  const RgbChannels c = hsl_to_rgb_channels(word >> 24, (word >> 16) & 0xFF, (word >> 8) & 0xFF);
  return (word & 0xFF) << 24 | static_cast<UInt32>(c.r) << 16 | static_cast<UInt32>(c.g) << 8 |
         static_cast<UInt32>(c.b);
}

// Float premultiplication for the alpha-keeping merges. Alpha is 1 − mask / 255; the channels are
// scaled to 0..1 and multiplied by it. Every step is one single-precision operation.

namespace raster_colour_detail {
inline constexpr float kOneOver255 = std::bit_cast<float>(0x3B808081u);
inline constexpr float kMinusOneOver255 = std::bit_cast<float>(0xBB808081u);

// Truncation toward zero into a byte, clamped to 0..255; NaN gives 0.
inline UInt32 truncate_to_byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<UInt32>(v);
}
}  // namespace raster_colour_detail

// v clamped to [0, 1].
inline float ClampChannel(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

inline void RIP_premultiply_alpha(UInt32 pixel, float& alpha, float& red, float& green, float& blue) {
  using raster_colour_detail::kMinusOneOver255;
  using raster_colour_detail::kOneOver255;
  alpha = static_cast<float>(pixel >> 24) * kMinusOneOver255 + 1.0f;
  red = (static_cast<float>((pixel >> 16) & 0xFF) * kOneOver255) * alpha;
  green = (static_cast<float>((pixel >> 8) & 0xFF) * kOneOver255) * alpha;
  blue = (static_cast<float>(pixel & 0xFF) * kOneOver255) * alpha;
}

// Back to a pixel word: channels clamped to [0, 1], divided by alpha and truncated. A transparent result
// (alpha 0 or less) is 0xFF000000, and no byte can spill into its neighbour.
inline UInt32 RIP_unpremultiply_alpha(float alpha, float red, float green, float blue) {
  using raster_colour_detail::truncate_to_byte;
  if (!(alpha > 0.0f)) return 0xFF000000u;
  red = ClampChannel(red);
  green = ClampChannel(green);
  blue = ClampChannel(blue);
  const float k = 255.0f / alpha;
  const UInt32 mask = truncate_to_byte(alpha * -255.0f + 255.0f);
  return mask << 24 | truncate_to_byte(red * k) << 16 | truncate_to_byte(green * k) << 8 |
         truncate_to_byte(blue * k);
}

// All four premultiplied values times the opacity.
inline void RIP_ApplyOpacity(float opacity, float& alpha, float& red, float& green, float& blue) {
  alpha *= opacity;
  red *= opacity;
  green *= opacity;
  blue *= opacity;
}

// C entry of IRIP::SetAbsorbtionDensityTables.
void RIP_SetAbsorbtionDensityTables(const SInt16* absorption, const UInt8* density,
                                    size_t density_length = kHostDensityTableLength);
