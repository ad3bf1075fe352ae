// Shapes as selections and as pixel layers.
//
// A shape's outline is a list of curve control points. Its frisket carries those points as curves.
// Curves are not flattened into polygons in this engine, except the straight edges of a rectangle: the
// frisket of a rectangle selects its rectangle when it is scan-converted, that of any other shape has an
// empty polygon and selects nothing.
#pragma once

#include "engine/foundation/types.h"

class canvas;
class frisket;
class layer;
class shape;

// The frisket of the shape's outline, its sub-paths as children; null for `stroke` (outlines of strokes
// are not made) and when the curve handle cannot be had.
frisket* shape_to_frisket(shape* s, bool stroke);

// Makes the shape the canvas's selection (mode 0), subtracts it (mode 2) or adds it (any other mode).
// False when its frisket cannot be made. The last flag is not read.
bool shape_to_selection(canvas* c, shape* s, SInt16 mode, bool record, bool flag);

// Makes a floating layer over the shape's bounds for its fill and one for its stroke, as the shape has
// them. False (both null) for a shape without fill or stroke, with one control point, or when the fill
// layer cannot be made.
bool rasterize_shape_into_floaters(shape* s, layer** fill, layer** stroke);
