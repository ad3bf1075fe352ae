#include "engine/brush/pens/pen_picture.h"

SInt16 penpic_nrows = 0;
SInt16 penpic_ncols = 0;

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
