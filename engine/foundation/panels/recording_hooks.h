// Script recording: the engine announces user actions as tokens; nothing records them on this platform.
#pragma once

#include "engine/foundation/types.h"

// Records a change of a numbered short parameter.
void rec_short_parameter_change(SInt16 parameter, SInt16 value);
