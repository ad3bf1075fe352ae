#include "engine/methods/pixel/transparency_codec.h"

namespace {

SInt16 over_white(UInt32 stored, UInt32 m) {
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
