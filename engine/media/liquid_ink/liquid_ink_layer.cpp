#include "engine/media/liquid_ink/liquid_ink_layer.h"

void liquid_ink_layer::m2d_draw_R(const Rect*) {}
