// Clone control points entered while painting.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"

// Adds a clone destination control point.
void add_clone_dest_cp(Point point);
