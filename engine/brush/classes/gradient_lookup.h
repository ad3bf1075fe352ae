// The colour of the current gradient ramp at a position along it.
#pragma once

#include "engine/foundation/types.h"

// The ramp's pixel word at `position` (0 to 1): asks the host whether the ramp changed, then reads entry
// round(position * 65536), clamped to 0..65536, shifted right by 4, of the 4,097-entry ramp
// (`sample_ramp`). 0 without a ramp.
UInt32 GradientLookup(double position);
