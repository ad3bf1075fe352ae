// Refreshing the lit impasto view after the clone source changed.
#pragma once

#include "engine/foundation/types.h"

// Called after a new clone source; answers its argument. When the active canvas shows impasto and its
// lighting mixes toward the clone colour (clone weight above 0), the whole canvas is invalidated.
SInt32 impasto_new_clone(SInt32 value = 0);
