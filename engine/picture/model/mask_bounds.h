// The bounds of a layer's content, found from its planes.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/database/database_handle.h"

class layer;
class picture;

// Sets the bounds of a pixel, water-colour or liquid-ink layer from the content of its planes: the
// non-transparent pixels of its image and the non-constant values of its depth and wet planes. A layer
// without content gets the canvas's bounds clipped to the layer. Canvases and attached pixel layers are
// left alone. The flag does not change the result.
void recompute_mask_bounds(layer* l, bool flag);

// The first and last tile rows and columns (inclusive) that hold content in p's image plane (mask byte
// only), widened by those of its depth and wet planes (whole words); false when none does.
bool find_layer_tile_bounds(picture* p, SInt32& top, SInt32& left, SInt32& bottom, SInt32& right);

// Narrows r to the pixels of db inside it whose value under the mask differs from db's constant under the
// mask; false (r unchanged) when there are none or no buffer can be had.
bool find_database_bounds(const picture_database& db, Rect& r, SInt32 mask);
