// The copies of a dab on a picture that tiles as a pattern: the dab itself and its wrap-around aliases.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class picture;

using SymmetryProc = bool (*)(void* target, Point at, SInt32* position, void* data);
using SymmetryFixedProc = void (*)(void* target, SInt32* position, void* data);

// Calls `proc` at the point and 16.16 position (x, y) and then at each wrap-around alias of a pattern
// picture.
void enumerate_pattern_symmetries(picture* target, Point at, SInt32* position, void* data, SymmetryProc proc);
// The same on positions alone.
void enumerate_pattern_symmetries_fixed(picture* target, SInt32* position, void* data, SymmetryFixedProc proc);
