/*
 * Keeps the current pattern and scale as plain globals that the getters return unchanged.
 */
#include "engine/brush/clone/library_pattern.h"

picture* current_library_pattern = nullptr;
Fixed current_library_pattern_scale = 0;

picture* GetCurrentPatternFromLibrary() { return current_library_pattern; }

Fixed GetPatternScale() { return current_library_pattern_scale; }
