// The methods category of the current brush.
#pragma once

#include "engine/foundation/types.h"

extern SInt16 methods_category;

// The methods category of the current brush: methods_category, always 1.
SInt16 get_methods_category();
