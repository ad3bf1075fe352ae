// The bristle table of rake strokes.
#pragma once

#include "engine/foundation/types.h"

// The block of the bristle array of rake strokes (from NewPtr; engine/brush/rake/bristle_ring.h), or
// null; the clean-up disposes it.
extern Ptr bristles;

// Builds the bristle table; false when it cannot be allocated.
bool init_bristles();
