/*
 * Builds the window-to-picture and picture-to-window maps and applies them to 16.16 points,
 * corners and vectors. Init must run before any mapping, since the other methods only read the two
 * maps it fills. Rectangles go through corner by corner, because a rotated one is no longer
 * upright, and the bounds functions then reduce the four corners to an upright rectangle.
 */
#include "engine/picture/model/canvas_transforms.h"

#include <algorithm>

#include "engine/foundation/toolbox/numeric_conversion.h"

namespace {

using toolbox_detail::TruncToInt32;

// Coefficients keep only what a single-precision float holds of their integer part.
Fixed through_float(double v) { return TruncToInt32(static_cast<double>(static_cast<float>(TruncToInt32(v)))); }

// Every SInt16 fits: the least, -32768, gives exactly the least SInt32.
constexpr SInt32 whole(SInt16 v) { return static_cast<SInt32>(v) * 65536; }

// (v + 15) >> 16 in 64 bits, kept to 16 bits.
SInt16 round_down15(SInt32 v) { return static_cast<SInt16>((static_cast<SInt64>(v) + 15) >> 16); }

void corners_of(const Rect* in, SInt32* out) {
  const SInt32 xs[4] = {whole(in->left), whole(in->right), whole(in->left), whole(in->right)};
  const SInt32 ys[4] = {whole(in->top), whole(in->top), whole(in->bottom), whole(in->bottom)};
  for (int i = 0; i < 4; ++i) {
    out[2 * i] = xs[i];
    out[2 * i + 1] = ys[i];
  }
}

// Maps the 16.16 point (x, y) and stores it as out[0], out[1].
void map_point(const COffsetAffine2D& map, SInt32 x, SInt32 y, SInt32* out) {
  CFixedPoint2 p{x, y};
  map.Transform(p);
  out[0] = p.x;
  out[1] = p.y;
}

void map_corners(const COffsetAffine2D& map, const Rect* in, SInt32* out) {
  corners_of(in, out);
  // Mapping in place works because each pair is passed by value before its slots are overwritten.
  for (int i = 0; i < 4; ++i) map_point(map, out[2 * i], out[2 * i + 1], out + 2 * i);
}

void map_rect_bounds(const COffsetAffine2D& map, const Rect* in, Rect* out) {
  SInt32 corners[8];
  map_corners(map, in, corners);
  Rect4Bounds(corners, out);
}

// The least and greatest x and y of four corners.
struct CornerBounds {
  SInt32 min_x, max_x, min_y, max_y;
};

CornerBounds bounds_of(const SInt32* corners) {
  CornerBounds b{corners[0], corners[0], corners[1], corners[1]};
  for (int i = 1; i < 4; ++i) {
    b.min_x = std::min(b.min_x, corners[2 * i]);
    b.max_x = std::max(b.max_x, corners[2 * i]);
    b.min_y = std::min(b.min_y, corners[2 * i + 1]);
    b.max_y = std::max(b.max_y, corners[2 * i + 1]);
  }
  return b;
}

}  // namespace

// Zoom scales one map and divides the other, so Z must not be zero. With Z = 0x20000 (2.0) and
// m[0] = 0x10000, c gives 131072 (2.0) and d gives 32768 (0.5).
void CanvasTransforms::Init(const SInt32* P, const SInt32* W, SInt32 Z, const SInt32* m) {
  const double z = Z;
  auto c = [z](SInt32 mi) { return through_float(static_cast<double>(mi) * z * (1.0 / 65536.0)); };
  auto d = [z](SInt32 mi) { return through_float(static_cast<double>(mi) / z * 65536.0); };
  // m[1] and m[2] change places between the two maps. That transposes the matrix, which for a pure
  // rotation is its inverse, so the maps undo each other apart from rounding; the centres change
  // places too.
  picture_to_window.Init(c(m[0]), c(m[2]), c(m[1]), c(m[3]), W[0], W[1], P[0], P[1]);
  window_to_picture.Init(d(m[0]), d(m[1]), d(m[2]), d(m[3]), P[0], P[1], W[0], W[1]);
}

void CanvasTransforms::window_point_to_picture_fixed(const Point* in, SInt32* out) const {
  map_point(window_to_picture, whole(in->h), whole(in->v), out);
}

void CanvasTransforms::window_rect_to_picture_rect4(const Rect* in, SInt32* out) const {
  map_corners(window_to_picture, in, out);
}

void CanvasTransforms::window_rect_to_picture_rect(const Rect* in, Rect* out) const {
  map_rect_bounds(window_to_picture, in, out);
}

void CanvasTransforms::picture_point_to_window_point(const Point* in, Point* out) const {
  SInt32 fixed[2];
  picture_point_to_window_fixed(in, fixed);
  // A value up to 15 / 65536 below a whole pixel counts as that pixel: 393205 gives 6, while
  // 393200 gives 5.
  out->h = round_down15(fixed[0]);
  out->v = round_down15(fixed[1]);
}

void CanvasTransforms::picture_point_to_window_fixed(const Point* in, SInt32* out) const {
  map_point(picture_to_window, whole(in->h), whole(in->v), out);
}

void CanvasTransforms::picture_rect_to_window_rect4(const Rect* in, SInt32* out) const {
  map_corners(picture_to_window, in, out);
}

void CanvasTransforms::picture_rect_to_window_rect(const Rect* in, Rect* out) const {
  map_rect_bounds(picture_to_window, in, out);
}

void CanvasTransforms::picture_fixed_to_window_fixed(const SInt32* in, SInt32* out) const {
  map_point(picture_to_window, in[0], in[1], out);
}

void CanvasTransforms::picture_fixed_to_window_fixed_vector(const SInt32* in, SInt32* out) const {
  CFixedVector2 v{in[0], in[1]};
  picture_to_window.VecTransform(v);
  out[0] = v.x;
  out[1] = v.y;
}

void Rect4Bounds(const SInt32* corners, Rect* out) {
  const CornerBounds b = bounds_of(corners);
  out->top = round_down15(b.min_y);
  out->left = round_down15(b.min_x);
  // The extra one makes the exclusive edge cover a partly touched last pixel: a greatest y of 10.5
  // gives 11. An edge at exactly 10.0 also gives 11, so the bounds can be a pixel larger than the
  // mapped area.
  out->bottom = static_cast<SInt16>(round_down15(b.max_y) + 1);
  out->right = static_cast<SInt16>(round_down15(b.max_x) + 1);
}

void longrect4Bounds(const SInt32* corners, long_rect* out) {
  const CornerBounds b = bounds_of(corners);
  *out = long_rect{b.min_y, b.min_x, b.max_y, b.max_x};
}
