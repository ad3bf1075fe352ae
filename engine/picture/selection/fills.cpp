#include "engine/picture/selection/fills.h"

void fill_picture_rect_mask(picture*, Rect*, UInt32, bool, bool) {}
