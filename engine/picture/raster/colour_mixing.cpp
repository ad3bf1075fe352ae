/*
 * Converts weights and hands the packed-pixel mixes and hue conversions to the RIP_ routines,
 * while CPixel mixing goes through mix_b. Float weights pass through one conversion, so the
 * single-pixel and row versions agree exactly. TransMix does its own arithmetic: it composites
 * over white, mixes there, then encodes back to colour plus transparency.
 */
#include "engine/picture/raster/colour_mixing.h"

#include "engine/foundation/colour/transparency_codec.h"
#include "engine/foundation/toolbox/pixel_loops.h"
#include "engine/picture/raster/raster_colour.h"

namespace {

using colour_mixing_detail::mix_b;

// Float weight to the 15-bit weight: rounded to 1/65536, halved, at most 32767.
inline SInt32 w15_of_float(float weight) {
  if (weight >= 1.0f) return 32767;
  // The negated test also catches NaN, which must not reach the integer cast.
  if (!(weight > 0.0f)) return 0;
  const SInt32 w = static_cast<SInt32>(static_cast<double>(weight) * 65536.0 + 0.5) >> 1;
  // A weight just under 1 can round to 65536, which halves to 32768, so the cap is needed; 0.5
  // gives 16384.
  return w > 32767 ? 32767 : w;
}

}  // namespace

UInt32 mix_colors(UInt32 first, UInt32 second, UInt16 weight) { return RIP_mix_colors(first, second, weight); }

UInt32 mix_colors_mask(UInt32 first, UInt32 second, UInt16 weight) {
  // The mask bytes mixed in the blue position, where the other channels are 0.
  return RIP_mix_colors(first >> 24, second >> 24, weight) << 24 | RIP_mix_colors(first, second, weight);
}

// Doubling gives an even weight of at most 65534, which fits UInt16.
UInt16 mix_opacity_of_float(float weight) { return static_cast<UInt16>(w15_of_float(weight) << 1); }

UInt32 mix_colors_float(UInt32 first, UInt32 second, float weight) {
  return RIP_mix_colors(first, second, mix_opacity_of_float(weight));
}

TINVOLO_PIXEL_LOOP void mix_colors_float_row(UInt32* row, const UInt32* second, SInt32 count, float weight) {
  const UInt16 opacity = static_cast<UInt16>(w15_of_float(weight) << 1);
  for (SInt32 i = 0; i < count; ++i) row[i] = RIP_mix_colors(row[i], second[i], opacity);
}

TINVOLO_PIXEL_LOOP void mix_colors_float_row(UInt32* row, UInt32 second, SInt32 count, float weight) {
  const UInt16 opacity = static_cast<UInt16>(w15_of_float(weight) << 1);
  for (SInt32 i = 0; i < count; ++i) row[i] = RIP_mix_colors(row[i], second, opacity);
}

CPixel mix_float(CPixel first, CPixel second, float weight) {
  // The ends return a whole pixel, mask byte included; between them mix_b keeps first's mask byte.
  if (weight >= 1.0f) return second;
  if (!(weight > 0.0f)) return first;
  return mix_b(first, second, w15_of_float(weight));
}

UInt32 rgb2hsv(UInt32 pixel) { return RIP_rgb2hsv(pixel); }

UInt32 hsv2rgb(UInt32 word) { return RIP_hsv2rgb(word); }

UInt32 TransMix(UInt32 colour, UInt32 pixel, SInt32 amount) {
  const SInt32 k = amount < 0 ? 0 : (amount > 0x10000 ? 0x10000 : amount);
  // Scales 0..0x10000 to 0..255: 0x10000 gives 255, 0x8000 gives 127.
  const SInt32 m8 = (k - (k >> 8)) >> 8;
  const SInt32 mask_in = static_cast<SInt32>(pixel >> 24);
  // A fully transparent pixel contributes no colour, so only the amount sets the opacity.
  if (mask_in == 255) return static_cast<UInt32>(255 - m8) << 24 | (colour & 0x00FFFFFF);

  const SInt32 opa = 255 - mask_in;
  SInt32 mask = 0;
  // Multiplying by 257 and shifting by 16 approximates division by 255. With m8 127 and opa 128,
  // opacity is 127 + 64 = 191, so mask is 64.
  if (opa != 255) mask = 255 - (m8 + (((255 - m8) * opa * 257 + 0x8000) >> 16));

  // The pixel's colour over white, moved towards the colour.
  SInt16 m, over_white[3];
  trans_mask_decode(pixel, m, over_white[0], over_white[1], over_white[2]);
  SInt32 ch[3];
  for (int i = 0; i < 3; ++i) {
    const SInt32 target = static_cast<SInt32>((colour >> (16 - 8 * i)) & 0xFF);
    ch[i] = over_white[i] + ((k * (target - over_white[i]) + 0x8000) >> 16);
  }

  // Taken back off white; the transparency cannot exceed the darkest channel.
  const UInt32 mixed = trans_mask_encode(mask, ch[0], ch[1], ch[2]);
  // Equal colours keep their exact bytes, avoiding rounding drift from the trip over white; only
  // the transparency changes.
  if ((colour & 0x00FFFFFF) == (pixel & 0x00FFFFFF)) return (mixed & 0xFF000000) | (pixel & 0x00FFFFFF);
  return mixed;
}
