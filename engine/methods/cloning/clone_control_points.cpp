#include "engine/methods/cloning/clone_control_points.h"

// Control points are kept by the clone mapping; until it exists a point is not recorded.
void add_clone_dest_cp(Point) {}
