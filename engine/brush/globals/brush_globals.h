// Brush globals: the 16.16 values the dab and stroke code reads in place of the current brush
// definition.
#pragma once

#include "engine/foundation/types.h"

// Pen transform, 2 x 2 16.16 matrices [a, b, c, d]: forwards rotates by "base-angle" and stretches the
// second axis by 1 / "thinness"; backwards is its inverse.
extern Fixed pdef_forwards[4];
extern Fixed pdef_backwards[4];
