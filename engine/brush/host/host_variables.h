// Host globals that the brush engine reaches through its context table and that no other module of
// the engine defines yet. Each is named as the host knows it.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

// Captured pen picture size and the pen cache's step counts, pen count and pens.
extern SInt16 penpic_nrows;
extern SInt16 penpic_ncols;
extern SInt16 n_rad_steps;
extern SInt16 n_ang_steps;
extern SInt16 n_squeeze_steps;
extern SInt16 nvector;
extern Handle pen_vector;

// Sizes of the per-dab work buffers and of the paint-well buffers.
extern SInt16 clone_buf_height;
extern SInt16 clone_buf_width;
extern Rect wellbuf_rect;
