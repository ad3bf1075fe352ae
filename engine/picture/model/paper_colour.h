// The paper colour of a new picture.
#pragma once

#include "engine/foundation/types.h"

// The value (0x00RRGGBB) of the data source "current-paper-color" when it is registered and holds an
// unsigned 32-bit value; white (0xFFFFFF) otherwise.
UInt32 new_picture_paper_color();
