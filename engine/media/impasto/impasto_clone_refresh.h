// Refreshing the lit impasto view after the clone source changed.
#pragma once

#include "engine/foundation/types.h"

// Called after a new clone source; answers its argument. The lit view is redrawn by the display on this
// platform, so nothing needs invalidating here.
SInt32 impasto_new_clone(SInt32 value = 0);
