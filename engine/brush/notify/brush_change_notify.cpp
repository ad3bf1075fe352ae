#include "engine/brush/notify/brush_change_notify.h"

// The brush controller is told here once it exists; until then there is no one to tell.
void build_brush_notify_change() {}
