// The stroke's wells: the paint well that carries colour along a stroke, and the pixel and depth wells
// that pick up canvas colour and impasto depth under the dabs.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

struct BrushSavePnt;

// Starts the paint well at the stroke's first point and answers the colour of the first dab. Until the
// wells exist the first dab takes `colour` unchanged.
UInt32 well_init(BrushSavePnt* first, UInt32 colour, bool clone_colour, bool map_clone);

// Whether the current brush picks up canvas colour (pixel well) or depth (depth well); neither well exists
// yet, so neither is used.
bool use_pixel_well();
bool use_pixel_well_depth();
// Start the two wells at a canvas pixel.
void pixel_well_init(Point p);
void pixel_well_depth_init(Point p);
