#include "engine/picture/selection/floating_selection.h"

#include "engine/picture/model/floater_list.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/selection_state.h"

void inval_floating_selection(canvas*, cruiser*) {}

bool is_floating(canvas* c) {
  return c != nullptr && c->kind == kKindPixelLayer && c->is_canvas == 1 && c->current_floater != nullptr;
}

void select_floater(canvas*, cruiser*, bool, bool, bool) {}

void deselect_floater(canvas* c, bool) {
  if (!is_floating(c) || c->GetEditArea() == nullptr) return;
  // The window area of the floaters needs no invalidation: the display is redrawn explicitly. Recording
  // the deselection has no effect on this platform.
  flo_deselect(c);
  set_floating_picture(c, nullptr);
  update_layer_corner_info(false);
  flo_reset(true);
}
bool drop_floater_on_layer(canvas*, picture*, bool) { return false; }
