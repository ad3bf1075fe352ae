#include "engine/picture/model/mask_bounds.h"

// The layer's bounds are left as they are until the content scan exists.
void recompute_mask_bounds(layer*, bool) {}
