// The stroke's wells: the paint well that carries colour along a stroke, and the pixel and depth wells
// that pick up canvas colour and impasto depth under the dabs.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

struct BrushSavePnt;

// Starts the paint well at the stroke's first point and answers the colour of the first dab. Until the
// wells exist the first dab takes `colour` unchanged.
UInt32 well_init(BrushSavePnt* first, UInt32 colour, bool clone_colour, bool map_clone);

// True when the dab picks up canvas colour into the pixel (smear) well: the methods category is 5 or the
// brush has TwoDimensionalWell, and its resaturation is not exactly 1.0.
bool use_pixel_well();
// True when the drawing picture has a valid impasto depth database and the brush picks up depth.
bool use_pixel_well_depth();
// Start the two wells at a canvas pixel.
void pixel_well_init(Point p);
void pixel_well_depth_init(Point p);

class picture;

// The Velocity animator's memory (16.16): the slew-limited velocity fraction, 1.0 at each stroke start.
extern Fixed last_velocity;

// Reads count pixels of row `row` of the picture's image from `column` into buffer, clipped to the
// picture: nothing for a row outside it; pixels left or right of the picture stay as they were.
void clipped_pic_get(picture* p, SInt16 row, SInt16 column, SInt16 count, UInt32* buffer);
