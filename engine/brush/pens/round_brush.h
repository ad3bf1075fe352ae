// The plain round brush: a "Circular" dab with the linear profile and one radius, angle and squeeze step,
// and bristle fields that draw visible bristles when its dab type is changed to "StaticBristle". The pen
// writer, the pen tests and the pen benchmarks start from it and change the fields they look at.
#pragma once

#include "engine/brush/definition/brush_definition.h"

inline BrushDefinition plain_round_brush(float radius) {
  BrushDefinition d{};
  d.dab_type = kDabCircular;
  d.radius = radius;
  d.min_radius_fraction = 1.0f;
  d.radius_log = 2.0f;
  d.thinness = 1.0f;
  d.min_x_squeeze = d.min_y_squeeze = d.max_x_squeeze = d.max_y_squeeze = 1.0f;
  d.squeeze_log = 2.0f;
  d.profile = kProfileLinear;
  d.factor = 0.5f;
  d.rand_rad = 0.5f;
  d.speckle_scale = 6.0f;
  d.scale_size = 1.0f;
  return d;
}
