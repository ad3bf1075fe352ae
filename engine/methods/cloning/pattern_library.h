// The pattern library: the pattern picture that can stand in as the clone source, and its scale. Nothing
// loads a library in this program, so it stays empty unless a caller sets the current pattern.
#pragma once

#include "engine/brush/clone/library_pattern.h"
#include "engine/foundation/types.h"

class picture;

// Makes pattern p the clone source: the tracing view goes off, the control points go to its corners, and
// p tiles (the span fetch wraps around it). A null pattern changes nothing, so the clone source in use
// is kept.
void set_clone_to_pattern(picture* p);
