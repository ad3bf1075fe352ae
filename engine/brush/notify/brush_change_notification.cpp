#include "engine/brush/notify/brush_change_notification.h"

// Placeholder until the brush controller exists: nobody listens yet.
void build_brush_notify_change() {}
