// The pattern library and the clone source it provides when no picture is the clone source.
#pragma once

class picture;

// The library's current pattern picture, or null.
picture* GetCurrentPatternFromLibrary();
// Makes p the clone source, tiling as a pattern.
void set_clone_to_pattern(picture* p);

// The library's current pattern (none until the library is loaded).
extern picture* current_library_pattern;
