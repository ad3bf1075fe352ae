// Fills of a picture's pixels through the selection.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class picture;

// Fills r of p with the colour through the current canvas's selection mask. The masked fill is not made
// yet: nothing is filled.
void fill_picture_rect_mask(picture* p, Rect* r, UInt32 colour, bool layer, bool progress);
