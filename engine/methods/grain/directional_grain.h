// The host's directional-grain switch.
#pragma once

#include "engine/foundation/types.h"

// Nonzero when paper grain follows the stroke direction; 0 on this platform.
SInt16 GetDirectionalGrain();
