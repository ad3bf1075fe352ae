// The printable-colour check of a pixel, also the brush engine's printable-colour hook.
#pragma once

#include "engine/foundation/types.h"

// While printable colours are on (printable_colors), replaces the pixel by the nearest colour the
// separation can print: converted to inks and back (mask byte 0). Otherwise leaves it unchanged.
void printable_color_check(UInt32* pixel);
