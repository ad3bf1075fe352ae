// Set-up shared by the stroke benchmarks: a canvas made the drawing target of a started brush engine, a
// definition without animators, and stroke points in 16.16.
#pragma once

#include <vector>

#include "engine/autopaint/startup/brush_host.h"
#include "engine/brush/classes/brush_base.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/walk/store_contexts.h"
#include "engine/brushes/brush_factory.h"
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

// The brush-class benchmarks' path: a 1024 x 768 zigzag of 28 rows from x 50 to 974 (and back) 24 pixels
// apart, `steps` + 1 points a row.
inline std::vector<BrushSavePnt> ZigzagPoints(int steps = 64) {
  std::vector<BrushSavePnt> points;
  int row = 0;
  for (double y = 50; y < 718; y += 24, ++row) {
    const double x0 = (row & 1) ? 974 : 50, x1 = (row & 1) ? 50 : 974;
    for (int i = 0; i <= steps; ++i) points.push_back(Point16(x0 + (x1 - x0) * i / static_cast<double>(steps), y));
  }
  return points;
}

// Makes `d` the current computed brush (colour only) and answers its object, null when it is not a Brush.
template <typename Brush>
Brush* UseComputedBrush(const BrushDefinition& d) {
  bdef = d;
  fore_rgb_color = d.foreground_color;
  update_brush_globals();
  cbrush_do_color = 1;
  cbrush_do_depth = 0;
  return dynamic_cast<Brush*>((*glbTinvolo.fBrushGlobals)->current_brush);
}

// One stroke of the points straight through the brush object, as the stroke driver calls it; answers the
// steps after the first point.
inline SInt64 PlayOnBrush(CBrush* brush, canvas* c, std::vector<BrushSavePnt>& points) {
  brush->SetUpStroke(c, c, nullptr);
  BrushTrackingState prev{&points[0], 0, 0, 0};
  brush->PaintVector(nullptr, &prev, true, false, false);
  for (size_t i = 1; i < points.size(); ++i) {
    BrushTrackingState cur{&points[i], 0, 0, 0};
    brush->PaintVector(&prev, &cur, false, false, false);
    prev = cur;
  }
  CRect damage;
  brush->EndStroke(damage);
  return static_cast<SInt64>(points.size()) - 1;
}

// Undoes DrawInto and the brush objects of CBrushInit.
inline void ReleaseBrushEngine() {
  CBrushFree();
  bdef = built_bdef = BrushDefinition{};
  dispose_store_contexts();
  canvas::main_buffer = nullptr;
  main_drawing_picture = nullptr;
  main_drawing_buffer = nullptr;
}

}  // namespace bench
