// The bilinear sampler with transparency outside an area, read by the picture rotation for every pixel of a
// turned image-hose item.
#include <algorithm>

#include "engine/picture/model/picture_model.h"
#include "engine/picture/pixels/pixel_readers.h"

namespace {

constexpr UInt32 kTransparent = 0xFF000000u;

// Pixel (x, y) of the plane; outside the bounds the colour of the nearest pixel inside, fully transparent.
UInt32 bounded_pixel(IPictureDatabase* db, const Rect& bounds, SInt32 x, SInt32 y) {
  const SInt32 cx = std::clamp<SInt32>(x, bounds.left, bounds.right - 1);
  const SInt32 cy = std::clamp<SInt32>(y, bounds.top, bounds.bottom - 1);
  const UInt32 v = db->GetPixel(static_cast<SInt16>(cy), static_cast<SInt16>(cx));
  return (cx == x && cy == y) ? v : (v | kTransparent);
}

}  // namespace

UInt32 pb_get_tmap_alpha_in(picture* p, const Rect& bounds, SInt32 x, SInt32 y) {
  if (p == nullptr || !p->image.valid() || bounds.bottom <= bounds.top || bounds.right <= bounds.left)
    return kTransparent;
  const SInt32 x0 = x >> 16, y0 = y >> 16;  // floor: the pixel centre at or before the position
  // A block wholly outside gives the nearest edge colour, transparent, whatever its fractions.
  if (x0 + 1 < bounds.left || x0 >= bounds.right || y0 + 1 < bounds.top || y0 >= bounds.bottom)
    return bounded_pixel(p->image, bounds, x0, y0) | kTransparent;
  IPictureDatabase* db = p->image;
  const UInt32 upper[2] = {bounded_pixel(db, bounds, x0, y0), bounded_pixel(db, bounds, x0 + 1, y0)};
  const UInt32 lower[2] = {bounded_pixel(db, bounds, x0, y0 + 1), bounded_pixel(db, bounds, x0 + 1, y0 + 1)};
  // 15-bit fractions of the position inside the block.
  return interpolate_neighborhood(upper, lower, static_cast<UInt16>((x & 0xFFFF) >> 1),
                                  static_cast<UInt16>((y & 0xFFFF) >> 1));
}

UInt32 pb_get_tmap_alpha(picture* p, SInt32 x, SInt32 y) {
  if (p == nullptr) return kTransparent;
  return pb_get_tmap_alpha_in(p, Rect{0, 0, p->height, p->width}, x, y);
}
