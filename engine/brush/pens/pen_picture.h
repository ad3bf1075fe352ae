// The captured pen picture of the current variant: an 8-bit raster of penpic_nrows rows of
// penpic_ncols bytes, reached through a handle.
#pragma once

#include "engine/foundation/types.h"

extern SInt16 penpic_nrows;
extern SInt16 penpic_ncols;

// The bilinear sample of the current pen picture (penpic_ncols bytes per row, penpic_nrows rows) at
// the 16.16 position (x, y); pixel centres lie at half-integer positions, so (0x8000, 0x8000) gives the
// first byte exactly. Positions outside the centres sample the nearest edge column or row. A picture of
// one column or one row is sampled along its single column or row; an empty one (or a null handle)
// gives 0.
UInt8 penpic_get_tmap(UInt8** picture, SInt32 x, SInt32 y);
