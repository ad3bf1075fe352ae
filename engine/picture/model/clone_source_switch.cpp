#include "engine/picture/model/canvas.h"

// The embedded clone source is not kept yet: the clone source stays as it is.
void canvas::SwitchCloneSource(bool) {}
