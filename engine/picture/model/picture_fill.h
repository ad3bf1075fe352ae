// Filling a rectangle of a picture with one colour in every plane its kind keeps, and the restore step of
// the masked fill.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class picture;

// Fills r (p's own coordinates, clipped to its image plane) with the colour: whole pixels with
// `whole_pixel`, otherwise only their colour bytes (each pixel keeps its mask byte). The other planes get
// their blank values by p's kind: a water-colour layer 0 in depth, wet and second planes; a liquid-ink
// layer -0.5 (0xBF000000) in depth and 0xFF000000 in its second plane; any other picture its depth
// plane's constant and 0 in its wet plane. With `progress` the fill reports its progress.
void fill_picture_rect(picture* p, Rect* r, UInt32 colour, bool whole_pixel, bool progress);

// The restore step of the masked fill for row y of p from column x; it leaves `row` as it is.
void restore_frisket_mask(picture* p, SInt16 y, SInt16 x, SInt16 count, UInt32* row, UInt32* saved, bool alpha);
