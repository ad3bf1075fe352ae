/*
 * Integer blending with white: decoding mixes each stored byte toward 255 by the mask, and
 * encoding solves the same mix for the stored byte.
 */
#include "engine/foundation/colour/transparency_codec.h"

namespace {

SInt16 over_white(UInt32 stored, UInt32 m) {
  // Times 257, shifted by 16, is a rounded division by 255: stored 0 with m 128 gives 32385, then
  // 127, so 128; no result falls below m.
  return static_cast<SInt16>(255 - (((255 - stored) * (255 - m) * 257 + 0x8000) >> 16));
}

}  // namespace

bool trans_mask_decode(UInt32 pixel, SInt16& m, SInt16& r, SInt16& g, SInt16& b) {
  const UInt32 mask = pixel >> 24;
  const UInt32 red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
  m = static_cast<SInt16>(mask);
  if (mask == 0) {
    r = static_cast<SInt16>(red);
    g = static_cast<SInt16>(green);
    b = static_cast<SInt16>(blue);
    return false;
  }
  r = over_white(red, mask);
  g = over_white(green, mask);
  b = over_white(blue, mask);
  return true;
}

UInt32 trans_mask_encode(SInt32 m, SInt32 r, SInt32 g, SInt32 b) {
  // Mask 255 has to leave here, because the scale below divides by 255 - m.
  if (m == 0 || m == 255)
    return static_cast<UInt32>(m) << 24 | static_cast<UInt32>(r) << 16 | static_cast<UInt32>(g) << 8 |
           static_cast<UInt32>(b);
  const SInt32 darkest = r < g ? (r < b ? r : b) : (g < b ? g : b);
  if (darkest < m) m = darkest;
  // Scale with 15 fraction bits: m 128 gives 65794, so channel 192 is stored as 129, which decodes
  // to 192 again.
  const SInt32 f = 0x7F8000 / (255 - m);
  const auto channel = [&](SInt32 c) { return static_cast<UInt32>((f * (c - m) + 0x4000) >> 15) & 0xFF; };
  return static_cast<UInt32>(m) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

UInt32 trans_mask_store(UInt32* out, SInt32 m, SInt32 r, SInt32 g, SInt32 b) {
  const UInt32 pixel = trans_mask_encode(m, r, g, b);
  *out = pixel;
  return pixel;
}
