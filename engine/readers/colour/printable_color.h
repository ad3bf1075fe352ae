// The printable-colour check of a pixel.
#pragma once

#include "engine/foundation/types.h"

void printable_color_check(UInt32* pixel);
