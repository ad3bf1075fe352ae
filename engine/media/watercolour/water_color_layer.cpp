#include "engine/media/watercolour/water_color_layer.h"

void water_color_layer::draw_R(const Rect*, bool) {}

bool water_color_layer::suspension_loop(Rect* changed) {
  *changed = Rect{0, 0, 0, 0};
  return false;
}

void do_new_water_color_layer(bool, bool) {}
