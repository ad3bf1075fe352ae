// Accessors the store procedures and the stroke driver read through.
#pragma once

#include "engine/foundation/types.h"

// Sets the Velocity animator's memory (last_velocity) to 1.0 at the first point of a stroke.
SInt32 animation_start();
