// Friskets built from pixel coordinates for the frisket and scan-conversion tests and the benchmark.
#pragma once

#include <cstring>
#include <initializer_list>
#include <utility>

#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/selection/friskets.h"

namespace frisket_shapes {

inline Fixed Fx(double v) { return static_cast<Fixed>(v * 65536.0); }

// A polygon through the given (x, y) pixel points, closed by a repeat of the first, with its bounds.
inline frisket* Polygon(std::initializer_list<std::pair<double, double>> points, UInt16 flags = kFrisketActive) {
  frisket* f = new frisket;
  f->flags = flags;
  f->point_count = static_cast<SInt16>(points.size());
  f->points = NewHandle(static_cast<SInt32>(sizeof(frisket_point) * (points.size() + 1)));
  frisket_point* p = f->point_array();
  int i = 0;
  for (const auto& [x, y] : points) p[i++] = {Fx(x), Fx(y)};
  p[i] = p[0];
  frisket_bounds(f);
  return f;
}

// An axis-aligned rectangle traced right, down, left, up.
inline frisket* Box(double left, double top, double right, double bottom, UInt16 flags = kFrisketActive) {
  return Polygon({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, flags);
}

inline void AddChild(frisket* parent, frisket* child) {
  insqueue(parent->children.prev, &child->link);
  frisket_bounds(parent);
}

inline void Append(queue* list, frisket* f) { insqueue(list->prev, &f->link); }

}  // namespace frisket_shapes
