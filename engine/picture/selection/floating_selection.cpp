#include "engine/picture/selection/floating_selection.h"

void inval_floating_selection(canvas*, cruiser*) {}
