#include "engine/brush/globals/brush_globals.h"

SInt32 stroke_direc = 0;
UInt8 clone_following = 0;
Fixed clone_following_amount = 0;
Fixed cur_radius = 0;
UInt32 fore_rgb_color = 0;
