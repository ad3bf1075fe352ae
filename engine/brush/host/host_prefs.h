// The host preferences the brush engine reads: two bytes reached through the host context.
#pragma once

#include "engine/foundation/types.h"

struct PrefsRec {
  // Nonzero keeps a layer's transparency while painting into it: strokes then paint the layer's colour
  // only, and the eraser paints toward the paper colour instead of clearing the layer. Off by default:
  // on a new, transparent layer it would paint nothing.
  UInt8 preserve_transparency = 0;
  UInt8 reserved = 0;  // the second preference byte of the host context; the engine never reads it
};

extern PrefsRec prefs;
