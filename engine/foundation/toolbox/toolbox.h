// The engine's toolbox layer in one include: rectangles, fixed point, memory, ticks, the shared
// utilities, random numbers and affine transforms.
#pragma once

#include "engine/foundation/toolbox/affine.h"
#include "engine/foundation/toolbox/color_rgb.h"
#include "engine/foundation/toolbox/command_params.h"
#include "engine/foundation/toolbox/engine_rect.h"
#include "engine/foundation/toolbox/engine_threads.h"
#include "engine/foundation/toolbox/fast_roots.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/pixel_bucket.h"
#include "engine/foundation/toolbox/queue.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/toolbox/rounding.h"
#include "engine/foundation/toolbox/sm_memory.h"
#include "engine/foundation/toolbox/tick_count.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/toolbox/word_fill.h"
