#include "engine/brush/globals/brush_globals.h"

Fixed cur_radius = 0;
