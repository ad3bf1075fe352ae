// The plain oil brush of the digital oil tests: Flat profile, no bristle noise, load 0.5, blend 0.5,
// wetness 0.5, viscosity 0.02, no grain, no depth, full opacity, no animators.
#pragma once

#include "engine/brush/tests/stroke_test_support.h"

namespace oil_test {

inline BrushDefinition OilBrush(float radius) {
  BrushDefinition d = stroke_test::StrokeBrush(radius);
  d.dab_type = kDabDigitalOilTool;
  d.oil_profile = kProfileFlat;
  d.oil_load = 0.5f;
  d.oil_viscosity = 0.02f;
  d.oil_blend = 0.5f;
  d.oil_bristling = 0.0f;
  d.oil_clumpiness = 0.25f;
  d.oil_wetness = 0.5f;
  d.oil_trailoff = 1.0f;
  d.grain = 0.0f;  // no grain: the grain applies only while 1 - "grain" is below 1
  d.depth = 0.0f;
  d.opacity = 1.0f;
  d.min_radius_fraction = 1.0f;
  return d;
}

}  // namespace oil_test
