// The media code's conversion of a real value to 16.16.
#pragma once

#include "engine/foundation/types.h"

// value x 65536, rounded half away from zero, saturated at the 32-bit limits; NaN gives 0.
Fixed DoubleToFixed(double value);
