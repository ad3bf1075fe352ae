// Making vector shapes: a template of defaults, a per-canvas name counter and the initial outline.
#pragma once

#include <string>

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/model/picture_model.h"

// The template every new shape copies; made by init_shape_defaults.
extern shape* shape_defaults;

// Makes shape_defaults (once): kind 2, level 1, filled, type 100, byte setting 17, widths 3.0 and 7.0,
// short setting 1, both opacities 0xFFFF.
void init_shape_defaults();

// A new, default-constructed shape; null when memory is short.
shape* allocate_shape(SInt16 type);
// A new shape of the type over `rect` (null: an empty outline) with `count` outline points, named from
// the canvas's counter. `flags` of -1 keeps the defaults' flags; any other value replaces them, the
// defaults' bits 0x2, 0x4 and 0x8 being added in either case. Null when the shape or its points cannot
// be made (nothing is left behind).
shape* make_shape(canvas* c, const Rect* rect, SInt16 type, UInt32 count, SInt32 flags);
// Advances the canvas's shape counter and names the shape from the type's name text with the counter.
void make_shape_name(canvas* c, shape* s, SInt16 type);
// Allocates the outline and, for a rectangle, traces it; 0 or the error of allocate_shape_points.
SInt16 initialize_shape_data(shape* s, const Rect* rect, UInt32 count, SInt16 type);
// A point handle of count + 1 records (replacing the shape's own): 0, or -1 with the count 0 when it
// cannot be had.
SInt16 allocate_shape_points(shape* s, UInt32 count);
// The closed straight-edged rectangle (left, top, right, bottom in 16.16) in the first five records.
void bounds_to_rect_shape(Fixed left, Fixed top, Fixed right, Fixed bottom, shape* s);
// Ovals are not traced in this engine: the records stay as allocated.
void bounds_to_oval_shape(Fixed left, Fixed top, Fixed right, Fixed bottom, shape* s);

// The text of a shape name: `text` with its first "%d" replaced by the decimal counter, at most 255
// characters. The text is never read as a format.
std::wstring format_shape_name(const std::wstring& text, SInt32 counter);
