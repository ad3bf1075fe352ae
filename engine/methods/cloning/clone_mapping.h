// The clone mapping: canvas coordinates to clone-source coordinates.
#pragma once

#include "engine/foundation/types.h"

// Maps canvas pixel (x, y) to a clone-source pixel. The map is the identity until the clone control points
// exist.
void map_clone_short_short(SInt16 x, SInt16 y, SInt16* ox, SInt16* oy);
