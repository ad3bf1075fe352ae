// Drawing shapes into pixel blocks.
#pragma once

#include "engine/foundation/toolbox/affine.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class layer;
class shape;

// Draws a shape's fill or outline into a window buffer of `row_length` words covering `window`, through the
// picture-to-window map. Curves are not flattened in this engine, so nothing is drawn.
void screen_render_shape(shape* s, const COffsetAffine2D& picture_to_window, UInt32* buffer, SInt16 row_length,
                         SInt16 rows, Rect* window, bool outline);

// Rasterises a filled shape's fill and a stroked shape's outline into two new floating layers; each output
// is null when its layer is not made. False when nothing was made.
bool rasterize_shape_into_floaters(shape* s, layer** fill, layer** stroke);
