// The maps between a canvas's window (view) coordinates and its picture (pixel) coordinates, built
// once from the view geometry, with the engine's rounding rules for points, rectangles and vectors.
#pragma once

#include "engine/foundation/toolbox/affine.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

// 32-bit point (v, h) and rectangle (top, left, bottom, right).
struct long_point {
  SInt32 v;
  SInt32 h;
};

struct long_rect {
  SInt32 top;
  SInt32 left;
  SInt32 bottom;
  SInt32 right;
};

// Fixed points are two 16.16 values (x, y); four corners are eight values, (x, y) pairs in the order
// (left, top), (right, top), (left, bottom), (right, bottom).
class CanvasTransforms {
 public:
  // From the picture centre P and window centre W (16.16 x, y), the zoom Z (16.16) and the view matrix
  // m (16.16 a, b, c, d; the identity for an unrotated view).
  void Init(const SInt32* P, const SInt32* W, SInt32 Z, const SInt32* m);

  // Window to picture.
  void window_point_to_picture_fixed(const Point* in, SInt32* out) const;
  void window_rect_to_picture_rect4(const Rect* in, SInt32* out) const;
  void window_rect_to_picture_rect(const Rect* in, Rect* out) const;

  // Picture to window. The rounded point form adds 15 / 65536 before dropping the fraction.
  void picture_point_to_window_point(const Point* in, Point* out) const;
  void picture_point_to_window_fixed(const Point* in, SInt32* out) const;
  void picture_rect_to_window_rect4(const Rect* in, SInt32* out) const;
  void picture_rect_to_window_rect(const Rect* in, Rect* out) const;
  void picture_fixed_to_window_fixed(const SInt32* in, SInt32* out) const;
  // The linear part alone (no offsets), for vectors.
  void picture_fixed_to_window_fixed_vector(const SInt32* in, SInt32* out) const;

  COffsetAffine2D window_to_picture;
  COffsetAffine2D picture_to_window;
};

// Bounds of four 16.16 corners in whole pixels: each edge is (value + 15) >> 16, the bottom and right
// one larger.
void Rect4Bounds(const SInt32* corners, Rect* out);
// Bounds of four 32-bit corners, unchanged.
void longrect4Bounds(const SInt32* corners, long_rect* out);
