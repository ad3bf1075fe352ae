// The animator fraction every per-dab amount rests on: one source of the dab's tracking state (pressure,
// velocity, direction, tilt, bearing, rotation, wheel, clone luminance, random) mapped to a 16.16
// fraction 0..65536.
#pragma once

#include "engine/foundation/types.h"

struct BrushTrackingState;

// The slew-limited Velocity fraction (16.16); animation_start sets it to 1.0 at each stroke start.
extern Fixed last_velocity;

// The controllers that ask (they change only the Bearing and Rotation sources for the size).
inline constexpr SInt16 kControllerSize = 2;

// The fraction of `source` (a BrushAnimators code) for the dab's state. `reference` is the direction
// reference in radians (Angle source, treatment 0); `treatment` selects the Angle source's form (0 the
// squared cosine to the reference, 1 the direction modulo half a turn, 2 and 3 modulo a full turn) and
// the Bearing and Rotation view corrections. The result is clamped to 0..65536 and, with `invert`,
// replaced by 65536 minus it. The Velocity source moves at most 1024 from one evaluation to the next; a
// speed scale of 0 or below gives 1.0 there.
Fixed get_animation_fraction(SInt32 source, bool invert, float reference, SInt32 treatment,
                             BrushTrackingState* state, SInt32 controller);
