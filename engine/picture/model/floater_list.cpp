#include "engine/picture/model/floater_list.h"

// The floater settings are published by the floater list; nothing is shown until it exists.
void flo_reset(bool) {}

void draw_floating_selection(palette_obj*, cruiser*, int, int) {}
