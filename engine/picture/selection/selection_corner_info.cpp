#include "engine/picture/selection/selection_corner_info.h"

// The rectangle would go to the selection-rectangle display, which shows nothing on this platform.
void update_rt_corner_info(bool) {}
