// The media code's conversion of a real value to 16.16.
#pragma once

#include "engine/foundation/types.h"

// value x 65536 rounded to nearest, ties to even, as the low 32 bits of the double value + 1.5 x 2^36:
// 1.0 gives 0x10000, -1.0 gives 0xFFFF0000, 0.5/65536 gives 0 while 1.5/65536 and 2.5/65536 give 2.
// Values of 32768 or more in size wrap as 16.16 does (the low 32 bits of the product); a float argument
// is converted to double first. NaN and infinities give 0.
Fixed DoubleToFixed(double value);
