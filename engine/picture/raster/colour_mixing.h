// The engine's colour arithmetic on packed pixels (mask byte 24-31, red 16-23, green 8-15,
// blue 0-7): linear mixes with a 16-bit, 16.16 or float weight, the hue/saturation/lightness pair
// with 256 hue steps per turn, and TransMix, which mixes a colour into a pixel that carries a
// transparency byte. Every mix works with a 15-bit weight (0..32767).
#pragma once

#include "engine/foundation/colour/pixel.h"
#include "engine/foundation/types.h"

// first moved towards second by weight / 65536 (65534 and 65535 give second); top byte 0.
UInt32 mix_colors(UInt32 first, UInt32 second, UInt16 weight);
// As mix_colors, with the mask byte mixed like a colour channel.
UInt32 mix_colors_mask(UInt32 first, UInt32 second, UInt16 weight);
// As mix_colors with a weight from 0 to 1; 1 or more gives second, below 0 (or NaN) gives first.
UInt32 mix_colors_float(UInt32 first, UInt32 second, float weight);
// The 16-bit weight mix_colors_float mixes with: mix_colors_float(a, b, w) is
// RIP_mix_colors(a, b, mix_opacity_of_float(w)), for a caller mixing many pairs by one weight.
UInt16 mix_opacity_of_float(float weight);
// mix_colors_float over `count` pixels: row[i] moved towards second[i] (or towards one colour) by one
// weight, each pixel exactly as mix_colors_float mixes it. The weight is converted once per row, and the
// per-pixel mix is plain integer arithmetic the compiler can run several pixels at a time.
void mix_colors_float_row(UInt32* row, const UInt32* second, SInt32 count, float weight);
void mix_colors_float_row(UInt32* row, UInt32 second, SInt32 count, float weight);

namespace colour_mixing_detail {

// c = a + ((w15 × (b − a) + 0x4000) >> 15), clamped to 0..255.
inline UInt32 mix_channel_b(UInt32 a, UInt32 b, SInt32 w15) {
  const SInt32 ai = static_cast<SInt32>(a);
  SInt32 c = ai + ((w15 * (static_cast<SInt32>(b) - ai) + 0x4000) >> 15);
  if (c < 0) c = 0;
  if (c > 255) c = 255;
  return static_cast<UInt32>(c);
}

// The three colour channels mixed by a 15-bit weight; first's mask byte is kept.
inline CPixel mix_b(CPixel first, CPixel second, SInt32 w15) {
  const UInt32 a = first.Get(), b = second.Get();
  CPixel out;
  out.Put((a & 0xFF000000) | mix_channel_b((a >> 16) & 0xFF, (b >> 16) & 0xFF, w15) << 16 |
          mix_channel_b((a >> 8) & 0xFF, (b >> 8) & 0xFF, w15) << 8 | mix_channel_b(a & 0xFF, b & 0xFF, w15));
  return out;
}

}  // namespace colour_mixing_detail

// Rounded mix by a 16.16 amount; 0x10000 or more returns second whole, 0 or less first whole;
// otherwise first's mask byte is kept. Inline: the ribbons mix a colour for every pixel.
inline CPixel mix(CPixel first, CPixel second, SInt32 amount) {
  if (amount >= 0x10000) return second;
  if (amount <= 0) return first;
  return colour_mixing_detail::mix_b(first, second, amount >> 1);
}
// As mix with a float weight from 0 to 1 (NaN counts as 0).
CPixel mix_float(CPixel first, CPixel second, float weight);

// Pixel to hue (blue 0, red 85, green 170), saturation, lightness and the mask byte in bits 0-7.
UInt32 rgb2hsv(UInt32 pixel);
// The inverse: bits 0-7 return to the mask byte.
UInt32 hsv2rgb(UInt32 word);

// Mixes colour (top byte ignored) into pixel by a 16.16 amount from 0 to 0x10000, treating the
// pixel as its colour over white at opacity 255 minus its mask byte. Amounts outside that range
// are taken as its nearest end.
UInt32 TransMix(UInt32 colour, UInt32 pixel, SInt32 amount);
