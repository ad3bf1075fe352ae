#include "engine/media/impasto/depth_wells.h"

// The depth-well media come with the impasto media; until then the well keeps the depth it picked up.
void process_depth_well_resat(UInt32*, int, int, int) {}
void process_depth_well_smoothing(UInt32*, int, int, int, int) {}
