// Globals of the brush engine that the host reads and writes.
#pragma once

#include "engine/foundation/types.h"

// Radius of the current dab, 16.16 pixels; colour sampling averages over it.
extern Fixed cur_radius;
