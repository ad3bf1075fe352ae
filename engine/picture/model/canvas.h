// The canvas: the document whose picture is painted and shown. This holds its size and view geometry
// and the coordinate conversions between picture, window and raster pixels.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/model/canvas_transforms.h"

class canvas {
 public:
  // The CanvasTransforms operations of the same names, on this canvas's transforms.
  void _picture_rect_to_window_rect4(const Rect* in, SInt32* out) const;
  void _picture_point_to_window_point(const Point* in, Point* out) const;
  void _picture_point_to_window_fixed(const Point* in, SInt32* out) const;
  void _picture_fixed_to_window_fixed(const SInt32* in, SInt32* out) const;

  // A 16.16 picture point to raster pixels, through the view's linear map about the raster's centre,
  // at 1/256-pixel precision and rounded to the nearest pixel.
  void _picture_fixed_to_raster_long(const SInt32* in, long_point* out) const;
  // The four corners of a picture rectangle in raster pixels, (x, y) pairs.
  void _picture_rect_to_raster_longrect4(const Rect* in, SInt32* out) const;
  // Raster bounds of a picture rectangle; null is the whole picture.
  void _raster_bounding_longrect(const Rect* in, long_rect* out) const;
  // Window bounds of a picture rectangle (null: the whole picture), within the window rectangle; empty
  // (all zero) when they do not meet.
  void _screen_bounding_rect(const Rect* in, Rect* out) const;

  // Picture size in pixels.
  SInt16 height = 0;
  SInt16 width = 0;

  // View geometry, 16.16 where not said otherwise.
  Fixed zoom = 0x10000;
  long_rect raster_rect{};          // the view's bitmap in raster pixels
  Rect window_rect{};               // the view's screen area
  SInt32 window_centre[2] = {};     // x, y
  SInt32 picture_centre[2] = {};    // x, y
  SInt32 rotation = 0;
  SInt32 view_matrix[4] = {0x10000, 0, 0, 0x10000};
  CanvasTransforms transforms;
};
