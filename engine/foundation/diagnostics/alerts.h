// Numbered alerts of the engine.
#pragma once

#include "engine/foundation/types.h"

// Fatal numbered alert (list, index, optional Pascal-string parameter). It returns 0 to its caller, which
// abandons its operation.
SInt16 stop_alert(SInt16 list, SInt16 index, UInt8* parameter);

// The same for list 1, the engine's general message list.
SInt16 stop_alert(SInt16 index);
