// The TIFF reader's mask word: the mask byte every pixel it builds starts from.
#pragma once

#include "engine/foundation/types.h"

// 0 or 0xFF000000, set for each file by the TIFF reader.
extern UInt32 f_mask;
