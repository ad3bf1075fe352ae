#include "engine/media/watercolour/water_color_layer.h"

void water_color_layer::draw_R(const Rect*, bool) {}
