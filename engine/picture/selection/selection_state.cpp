#include "engine/picture/selection/selection_state.h"

// No corner information is shown until the selection state is published.
void update_rt_corner_info(bool) {}
void update_layer_corner_info(bool) {}
