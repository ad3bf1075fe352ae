// The host preferences the painting reads; the brush engine reaches the first two bytes through its
// host context (slots 44 and 45).
#pragma once

#include "engine/foundation/types.h"

struct PrefsRec {
  // Nonzero keeps a layer's transparency while painting into it: strokes then paint the layer's colour
  // only, and the eraser paints toward the paper colour instead of clearing the layer. Off by default:
  // on a new, transparent layer it would paint nothing.
  UInt8 preserve_transparency = 0;
  // Nonzero lets the wells of strokes drawn into a layer also pick colour from the canvas below.
  UInt8 layer_pickup = 0;
  // Nonzero shows the clone-source marker while cloning.
  UInt8 clone_screen_update = 0;
};

extern PrefsRec prefs;
