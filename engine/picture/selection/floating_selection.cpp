#include "engine/picture/selection/floating_selection.h"

void inval_floating_selection(canvas*, cruiser*) {}

bool drop_floater_on_layer(canvas*, picture*, bool) { return false; }
