// The host preferences the brush engine reads.
#pragma once

#include "engine/foundation/types.h"

struct PrefsRec {
  // Nonzero keeps a layer's transparency while painting into it: strokes then paint the layer's colour
  // only, and the eraser paints toward the paper colour instead of clearing the layer.
  UInt8 preserve_transparency = 0;
};

extern PrefsRec prefs;
