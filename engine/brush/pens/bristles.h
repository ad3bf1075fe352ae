// The bristle table of rake strokes.
#pragma once

#include "engine/foundation/types.h"

// The table's block (from NewPtr), or null; the clean-up disposes it.
extern Ptr bristles;

// Builds the bristle table; false when it cannot be allocated.
bool init_bristles();
