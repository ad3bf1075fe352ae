// What the media layers (watercolour, liquid ink) share when they are made: a floating layer over the
// canvas grown by 50 pixels on every side, in whole tiles, visible and named after its kind; linked into
// the canvas's floater list and selected as the floater strokes paint into.
//
// Placement: layer pixel (0, 0) lies 50 pixels above and left of the canvas corner (offset -50, -50,
// border 50).
#pragma once

#include "engine/foundation/types.h"
#include "engine/picture/database/picture_database.h"

class canvas;
class layer;
class picture_database;

inline constexpr SInt16 kMediaLayerMargin = 50;

// Makes `l` (constructed, not linked) a media layer of kind `kind` over canvas c: its image plane filled
// with `fill`, the canvas's rectangle grown by the margin as its rectangle, its size rounded up to whole
// tiles, shown, fully opaque, masked, named with entry 1 of indexed string list `name_list` and the next
// free number. False when the image plane cannot be made: the layer is then disposed and alert 11 raised.
bool make_media_layer(canvas* c, layer* l, SInt16 kind, UInt32 fill, SInt16 name_list);
// Makes plane `db` of the media layer unless it is valid already: the size of the layer's rectangle, with
// the fill word and data type given. False when it cannot be made: the layer is then disposed and alert
// 11 raised.
bool make_media_plane(layer* l, picture_database& db, UInt32 fill, tile_data_type type);
// Links the new layer into the canvas's floater list: at the end; or with `near_current` right after the
// current floater (after its enclosing plain group when both are plain pictures), dropping the selection,
// or at the head when nothing floats.
void link_media_layer(canvas* c, layer* l, bool near_current);
// Selects the new layer (with `!single` as the selection's last argument), makes it the floater strokes
// paint into, marks the canvas changed and records the undo token.
void select_new_media_layer(canvas* c, layer* l, bool single, SInt16 token);
