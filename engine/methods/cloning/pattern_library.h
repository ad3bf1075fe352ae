// The pattern library: the pattern picture that can stand in as the clone source, and its scale. Nothing
// loads a library in this program, so it stays empty unless a caller sets the current pattern.
#pragma once

#include "engine/foundation/types.h"

class picture;

// The library's current pattern picture, or null.
picture* GetCurrentPatternFromLibrary();
// The library's pattern scale, 16.16 (65536 is 1.0); 0 while no library is loaded.
Fixed GetPatternScale();
// Makes pattern p the clone source: the tracing view goes off, the control points go to its corners, and
// p tiles (the span fetch wraps around it). A null pattern changes nothing, so the clone source in use
// is kept.
void set_clone_to_pattern(picture* p);

// The library's current pattern (none until a library is loaded) and its scale.
extern picture* current_library_pattern;
extern Fixed current_library_pattern_scale;
