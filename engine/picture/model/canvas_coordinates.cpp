/*
 * Takes picture points and rectangles to window or raster coordinates. The window forms hand over
 * to the canvas's transforms, offsets included, while the raster forms use only the linear part
 * and shift the picture's centre to the raster's centre themselves. The bounding forms map four
 * corners, then take their extent; a null rectangle means the whole picture.
 */
#include "engine/picture/model/canvas.h"

#include "engine/foundation/toolbox/numeric_conversion.h"

using toolbox_detail::WrapAdd;
using toolbox_detail::WrapSub;

void canvas::_picture_rect_to_window_rect4(const Rect* in, SInt32* out) const {
  transforms.picture_rect_to_window_rect4(in, out);
}

void canvas::_picture_point_to_window_point(const Point* in, Point* out) const {
  transforms.picture_point_to_window_point(in, out);
}

void canvas::_picture_point_to_window_fixed(const Point* in, SInt32* out) const {
  transforms.picture_point_to_window_fixed(in, out);
}

void canvas::_picture_fixed_to_window_fixed(const SInt32* in, SInt32* out) const {
  transforms.picture_fixed_to_window_fixed(in, out);
}

void canvas::_picture_fixed_to_raster_long(const SInt32* in, long_point* out) const {
  // 24.8 fixed point throughout.
  const SInt32 cx = (raster_rect.right / 2) * 256;
  const SInt32 cy = (raster_rect.bottom / 2) * 256;
  // The point is taken relative to the picture's centre before the linear map. Dropping 8 of the
  // 16 fraction bits leaves room for results beyond the 32,767 whole pixels that 16.16 can hold.
  const SInt32 v[2] = {WrapSub(in[0] >> 8, (width / 2) * 256), WrapSub(in[1] >> 8, (height / 2) * 256)};
  SInt32 r[2];
  transforms.picture_fixed_to_window_fixed_vector(v, r);
  // Adding 128, half a pixel in 24.8, rounds to the nearest: 384 (1.5) becomes 512 and gives 2.
  out->h = WrapAdd(WrapAdd(r[0], cx), 128) >> 8;
  out->v = WrapAdd(WrapAdd(r[1], cy), 128) >> 8;
}

void canvas::_picture_rect_to_raster_longrect4(const Rect* in, SInt32* out) const {
  const SInt32 xs[4] = {in->left, in->right, in->left, in->right};
  const SInt32 ys[4] = {in->top, in->top, in->bottom, in->bottom};
  for (int i = 0; i < 4; ++i) {
    const SInt32 point[2] = {xs[i] * 65536, ys[i] * 65536};
    long_point raster;
    _picture_fixed_to_raster_long(point, &raster);
    out[2 * i] = raster.h;
    out[2 * i + 1] = raster.v;
  }
}

void canvas::_raster_bounding_longrect(const Rect* in, long_rect* out) const {
  const Rect whole_picture{0, 0, height, width};
  SInt32 corners[8];
  _picture_rect_to_raster_longrect4(in ? in : &whole_picture, corners);
  longrect4Bounds(corners, out);
}

void canvas::_screen_bounding_rect(const Rect* in, Rect* out) const {
  const Rect whole_picture{0, 0, height, width};
  SInt32 corners[8];
  _picture_rect_to_window_rect4(in ? in : &whole_picture, corners);
  Rect bounds;
  Rect4Bounds(corners, &bounds);
  SectRect(&bounds, &window_rect, out);
}
