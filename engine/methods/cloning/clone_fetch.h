// Reading the clone source for fills and moving the clone control points onto it.
#pragma once

#include "engine/foundation/types.h"

// Fills `row` with `count` pixels of the clone source's own image at canvas position (x, y). Parts of the
// span outside the source get the source's paper colour when it is a canvas, else 0xFFFFFFFF; without a
// clone source the row is left as it is. The clone mapping is the identity until the clone tools exist.
void clone_get(SInt16 y, SInt16 x, SInt16 count, UInt32* row);

// Puts the clone control points on the corners of the clone source; there are no control points to move
// until the clone tools exist.
void set_clone_src_cp_to_corners();
