// The two forms of a pixel's top byte: the canvas's mask byte (0 visible, 255 transparent) and the opacity
// byte (255 opaque) that the blend brush and the digital oil tool work in.
#pragma once

#include "engine/foundation/types.h"

// Converts a pixel between the two forms: the top byte is inverted, red, green and blue stay.
inline constexpr UInt32 ToggleAlpha(UInt32 p) { return (~p & 0xFF000000u) | (p & 0x00FFFFFFu); }
