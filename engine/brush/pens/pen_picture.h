// The captured pen picture of the current variant: an 8-bit raster of penpic_nrows rows of
// penpic_ncols bytes, reached through a handle.
#pragma once

#include "engine/foundation/types.h"

extern SInt16 penpic_nrows;
extern SInt16 penpic_ncols;
