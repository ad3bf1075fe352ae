// Host globals of the brush engine that the stroke driver writes and the dab methods read.
#pragma once

#include "engine/foundation/types.h"

// The current stroke direction, 16.16 radians.
extern SInt32 stroke_direc;
// The clone source follows the stroke, trailing the dab by clone_following_amount (16.16 pixels).
extern UInt8 clone_following;
extern Fixed clone_following_amount;
// The radius of the current dab, 16.16 pixels.
extern Fixed cur_radius;
// The foreground colour, pixel word.
extern UInt32 fore_rgb_color;
