// Fills of consecutive 32-bit words.
#pragma once

#include "engine/foundation/types.h"

// Nothing for count <= 0.
void longfilllong(void* p, SInt32 count, SInt32 value);
void filllong(void* p, UInt32 count, SInt32 value);
