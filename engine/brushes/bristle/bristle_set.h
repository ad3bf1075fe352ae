// The bristle set of a bristle brush: the layout pattern it is cut from, one record per bristle and one
// liquid-ink vector state per bristle. Read by the bristle line, the liquid-ink layer and the deformable
// media.
#pragma once

#include "engine/brushes/lines/anti_aliased_line.h"
#include "engine/foundation/colour/pixel.h"
#include "engine/foundation/types.h"

// One point of the layout pattern, in the unit square.
struct TShapePoint {
  float x;
  float y;
};

// One bristle.
struct TBristlePoint {
  float x0, y0;  // tip at the end of the previous step (canvas pixels)
  float x1, y1;  // tip for the current step
  float dx, dy;  // offset from the brush centre in pixels (a bristle spray: fractions of the radius)
  float nx, ny;  // offset over the footprint radius, -1..1
  float distance;  // distance from the centre over the footprint radius, 0..1
  CPixel base_color;
  CPixel color;
  CPixel well_color;
  CPixel depth;  // last sampled impasto depth, 0x8000 flat
  float amount;  // paint amount 0..1
  UInt32 line_valid;
  CLineState line;
  float volume;
  float width;
  float load;
  float blend_bias;
  float contact;
};

// A liquid-ink bristle's vector: tip x, y, pressure, tilt, bearing, wheel (16.16 inputs as floats), width.
struct TVectorizationState {
  float x, y, pressure, tilt, bearing, wheel, width;
};

struct TSpeckleDef {
  TShapePoint* shape;
  TBristlePoint* bristles;
  TVectorizationState* vectors;
  SInt16 shape_count;
  SInt32 count;
  float mean_spacing;   // mean nearest-neighbour distance of the pattern, pattern units
  float shape_density;  // sqrt(shape_count)

  // Clears the first five fields.
  void Init() {
    shape = nullptr;
    bristles = nullptr;
    vectors = nullptr;
    shape_count = 0;
    count = 0;
  }
};
