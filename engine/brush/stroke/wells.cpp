#include "engine/brush/stroke/wells.h"

UInt32 well_init(BrushSavePnt*, UInt32 colour, bool, bool) { return colour; }

bool use_pixel_well() { return false; }

bool use_pixel_well_depth() { return false; }

void pixel_well_init(Point) {}

void pixel_well_depth_init(Point) {}
