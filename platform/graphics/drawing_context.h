// A 2-D drawing context: the few calls the engine draws overlays with (the brush ghost), over a bitmap of
// pixels.
//
// Coordinates are those of a bitmap context: the origin is the bottom-left corner of the surface and y
// grows upwards; one unit is one pixel. The current transform (CTM) starts as that frame and is changed
// by `RotateCTM` and `TranslateCTM`, which apply to the user space as it is (the new transform is the
// rotation or translation followed by the old one). Stroke and fill colours are kept apart; each is four
// components (red, green, blue, alpha) from 0 to 1. Lines are stroked with butt ends, anti-aliased.
#pragma once

#include <cstddef>

namespace platform {

struct DrawPoint {
  float x = 0.0f;
  float y = 0.0f;
};

struct DrawRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

class DrawingContext {
 public:
  virtual ~DrawingContext() = default;

  // The colour of later strokes (four components, read at the call).
  virtual void SetStrokeColor(const float* rgba) = 0;
  // The colour of later fills (four components, read at the call).
  virtual void SetFillColor(const float* rgba) = 0;
  // The width of later strokes in user units.
  virtual void SetLineWidth(float width) = 0;
  // Strokes count / 2 separate segments: points 0-1, 2-3 and so on; an odd last point is ignored.
  virtual void StrokeLineSegments(const DrawPoint* points, size_t count) = 0;
  // Fills the ellipse inscribed in the rectangle.
  virtual void FillEllipseInRect(DrawRect rect) = 0;
  // Turns the user space by angle radians (counter-clockwise in the upward-y frame).
  virtual void RotateCTM(float angle) = 0;
  // Moves the user space's origin by (tx, ty) user units.
  virtual void TranslateCTM(float tx, float ty) = 0;
};

}  // namespace platform
