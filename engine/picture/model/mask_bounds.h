// The bounds of a layer's content.
#pragma once

class layer;

// Sets the layer's bounds from the content of its databases.
void recompute_mask_bounds(layer* l, bool flag);
