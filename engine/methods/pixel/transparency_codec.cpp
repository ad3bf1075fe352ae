#include "engine/methods/pixel/transparency_codec.h"

#include "engine/brush/pens/pen_picture.h"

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

UInt32 trans_mask_encode(SInt32 m, SInt32 r, SInt32 g, SInt32 b) {
  if (m == 0 || m == 255)
    return static_cast<UInt32>(m) << 24 | static_cast<UInt32>(r) << 16 | static_cast<UInt32>(g) << 8 |
           static_cast<UInt32>(b);
  const SInt32 darkest = r < g ? (r < b ? r : b) : (g < b ? g : b);
  if (darkest < m) m = darkest;
  const SInt32 f = 0x7F8000 / (255 - m);
  const auto channel = [&](SInt32 c) { return static_cast<UInt32>((f * (c - m) + 0x4000) >> 15) & 0xFF; };
  return static_cast<UInt32>(m) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

UInt32 trans_mask_store(UInt32* out, SInt32 m, SInt32 r, SInt32 g, SInt32 b) {
  const UInt32 pixel = trans_mask_encode(m, r, g, b);
  *out = pixel;
  return pixel;
}

namespace {

// One axis of the sampler: the whole sample index and its 0.15 fraction. The position moves from pixel
// centres to pixel corners and is kept between the first and the last centre, so the neighbour at
// index + 1 exists; a single pixel has no neighbour and samples its only value.
void sample_axis(SInt32 position, SInt16 size, SInt32& index, SInt32& fraction, SInt32& step) {
  SInt32 p = position - 0x8000;
  const SInt32 last = size > 1 ? ((static_cast<SInt32>(size) - 1) << 16) - 1 : 0;
  if (p < 0) p = 0;
  if (p > last) p = last;
  index = p >> 16;
  fraction = (p & 0xFFFF) >> 1;
  step = size > 1 ? 1 : 0;
}

}  // namespace

UInt8 penpic_get_tmap(UInt8** picture, SInt32 x, SInt32 y) {
  if (picture == nullptr || *picture == nullptr || penpic_ncols < 1 || penpic_nrows < 1) return 0;
  SInt32 ix, fx, dx, iy, fy, dy;
  sample_axis(x, penpic_ncols, ix, fx, dx);
  sample_axis(y, penpic_nrows, iy, fy, dy);
  const UInt8* p = *picture + iy * penpic_ncols + ix;
  const UInt8* q = p + dy * penpic_ncols;
  const SInt32 left = p[0] + (((q[0] - p[0]) * fy * 2) >> 16);
  const SInt32 right = p[dx] + (((q[dx] - p[dx]) * fy * 2) >> 16);
  return static_cast<UInt8>(left + (((right - left) * fx * 2) >> 16));
}
