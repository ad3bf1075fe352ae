#include "engine/brush/globals/brush_globals.h"

Fixed pdef_forwards[4] = {0, 0, 0, 0};
Fixed pdef_backwards[4] = {0, 0, 0, 0};
