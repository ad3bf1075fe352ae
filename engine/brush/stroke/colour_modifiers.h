// The colour and position modifiers a brush applies to each dab: colour jitter in HSV or RGB, a colour
// from the gradient or the colour set, the colour gradation along an animator, and position jitter.
//
// Every colour procedure answers message 1 (works on HSV words?), 2 (active?) and 3 (modify the colour
// in place; true when it did). Jitter amounts are the definition's "h-jitter", "s-jitter" and "v-jitter";
// random draws come from FixRand, in the order the channels are listed.
#pragma once

#include "engine/foundation/types.h"

struct BrushTrackingState;

inline constexpr SInt16 kColorModifyWorksInHsv = 1;
inline constexpr SInt16 kColorModifyIsActive = 2;
inline constexpr SInt16 kColorModifyApply = 3;

// HSV word: H in bits 24-31, S in 16-23, V in 8-15; H wraps around, S and V clamp; the low byte becomes 0.
bool jitter_hsvcolor(SInt16 message, BrushTrackingState* state, UInt32* colour);
// The pixel word varied through HSV as GetRandomColor varies it with jitter_hsvcolor installed: converted
// to HSV, jittered, converted back (mask byte 0); unchanged when no jitter amount is set. One call instead
// of the procedure's three messages, for the brushes that vary every hair's pickup.
UInt32 jitter_pixel_hsv(UInt32 pixel);
// Pixel word: R, G and B jittered by the three amounts in turn and clamped; the mask byte is kept.
bool jitter_rgbcolor(SInt16 message, BrushTrackingState* state, UInt32* colour);
// A random colour of the gradient ramp.
bool jitter_gradient(SInt16 message, BrushTrackingState* state, UInt32* colour);
// A random colour of the host's colour set; inactive (and no change) when the host has none.
bool jitter_color_set(SInt16 message, BrushTrackingState* state, UInt32* colour);
// The colour moved toward the far gradation colour by the "graduation-animator" fraction: each channel
// = far + (current - far) * f, rounded half up. Active when that animator is not None.
bool gradation_color(SInt16 message, BrushTrackingState* state, UInt32* colour);

// Moves the 16.16 position by a random offset: angle FixRand * 6.25 radians, length FixRand * "jitter" *
// cur_radius * the "jitter-animator" fraction.
void jitter_location(SInt32* position, BrushTrackingState* state);
