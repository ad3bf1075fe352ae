#include "engine/picture/selection/shape_rendering.h"

void screen_render_shape(shape*, const COffsetAffine2D&, UInt32*, SInt16, SInt16, Rect*, bool) {}

// Shapes are not rasterised into layers yet: nothing is made.
bool rasterize_shape_into_floaters(shape*, layer** fill, layer** stroke) {
  if (fill) *fill = nullptr;
  if (stroke) *stroke = nullptr;
  return false;
}
