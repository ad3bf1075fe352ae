// Set-up shared by the stroke benchmarks: a canvas made the drawing target of a started brush engine, a
// definition without animators, and stroke points in 16.16.
#pragma once

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/walk/store_contexts.h"
#include "engine/core/engine_globals.h"
#include "engine/picture/model/picture_model.h"

namespace bench {

// Strokes paint into `c` itself, with no mask, through a freshly started brush engine.
inline void DrawInto(canvas* c) {
  canvas::main_buffer = c;
  main_drawing_picture = c;
  main_drawing_buffer = c;
  main_drawing_mask = nullptr;
  InitBrushEngine();
  allocate_store_contexts();
}

// Every animator of the definition off, so each dab is the brush as defined.
inline void NoAnimators(BrushDefinition& d) {
  for (SInt8* a : {&d.radius_animator, &d.angle_animator, &d.opacity_animator, &d.grain_animator,
                   &d.graduation_animator, &d.resat_animator, &d.bleed_animator, &d.depth_animator, &d.jitter_animator})
    *a = kAnimatorNone;
}

// A stroke point at (x, y) pixels with full pressure.
inline BrushSavePnt Point16(double x, double y) {
  return BrushSavePnt{static_cast<Fixed>(x * 65536), static_cast<Fixed>(y * 65536), 0, 0x10000, 0, 0, 0, 0};
}

}  // namespace bench
