// Which well a dab uses.
#pragma once

// True when the dab picks up canvas colour into the pixel (smear) well: the methods category is 5 or the
// brush has TwoDimensionalWell, and its resaturation is not exactly 1.0.
bool use_pixel_well();
// True when the drawing picture has a valid impasto depth database and the brush picks up depth.
bool use_pixel_well_depth();
