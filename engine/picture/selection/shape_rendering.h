// Drawing shapes: into the tiles of a layer made for them, and into pixel blocks.
#pragma once

#include "engine/foundation/toolbox/affine.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class layer;
class shape;

// The 8,192-byte line buffer of shape drawing, taken once from the application's allocator.
extern void* sr_linebuf;

// Takes the line buffer when it is not yet set; whether it exists.
bool init_render_shape();

// Fills the tiles of l under l's bounds with the shape's fill colour (stroke colour for `stroke`) with mask
// byte 255, and gives l the shape's name and opacity, a cleared selection state and, as selection bounds,
// its bounds in its own coordinates. Stops at the first tile that cannot be loaded.
void tile_render_shape(shape* s, layer* l, bool stroke);

// Draw a shape into a pixel block. Curves are not flattened in this engine, so nothing is drawn.
void render_shape(shape* s, Rect* area, SInt16 mode, UInt32* pixels, SInt16 pitch, SInt16 rows, Rect* clip,
                  bool stroke, bool outline, bool flag);
void screen_render_shape(shape* s, const COffsetAffine2D& picture_to_window, UInt32* buffer, SInt16 row_length,
                         SInt16 rows, Rect* window, bool outline);

// Marks the shape's cached picture dirty and invalidates its wing bounds, grown by 4 pixels, in the current
// edit area's window. Nothing without a shape or a current edit area.
void inval_shape_with_wings(shape* s);
