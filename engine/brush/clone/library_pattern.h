// The pattern library's current pattern and its scale (engine/methods/cloning/pattern_library.h keeps the
// library): the state the clone control points read when they place a pattern's corners.
#pragma once

#include "engine/foundation/types.h"

class picture;

// The library's current pattern picture, or null.
picture* GetCurrentPatternFromLibrary();
// The library's pattern scale, 16.16 (65536 is 1.0); 0 while no library is loaded.
Fixed GetPatternScale();

// The library's current pattern (none until a library is loaded) and its scale.
extern picture* current_library_pattern;
extern Fixed current_library_pattern_scale;
