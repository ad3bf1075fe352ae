// Sampling of the captured pen picture: an 8-bit raster of penpic_nrows rows of penpic_ncols bytes,
// reached through a handle.
#pragma once

#include "engine/foundation/types.h"

// The picture's value at a 16.16 position in pixels (pixel centres at half-integer positions), bilinearly
// interpolated.
UInt8 penpic_get_tmap(Handle picture, SInt32 x, SInt32 y);
