// Samples narrower than a byte, packed from the high bits of each byte down (1, 2, 4 or 8 bits; other
// widths up to 8 are read the same way, the bits left over at a byte's end unused).
#pragma once

#include "engine/foundation/types.h"

// Sample `index` of `row` with `bits` bits per sample; with `scale`, stretched to 0..255
// (value * 255 / (2^bits - 1), rounded to nearest). 0 for a width outside 1..8.
UInt8 getColor(const UInt8* row, SInt32 index, UInt8 bits, bool scale);
