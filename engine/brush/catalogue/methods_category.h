// The methods category of the current brush.
#pragma once

#include "engine/foundation/types.h"

SInt16 get_methods_category();
