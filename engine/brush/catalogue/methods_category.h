// The methods category of the current brush.
#pragma once

#include "engine/foundation/types.h"

// The methods category of the current brush (1).
SInt16 get_methods_category();
