#include "engine/brush/host/host_variables.h"

SInt16 penpic_nrows = 0;
SInt16 penpic_ncols = 0;
SInt16 n_rad_steps = 0;
SInt16 n_ang_steps = 0;
SInt16 n_squeeze_steps = 0;
SInt16 nvector = 0;
Handle pen_vector = nullptr;

SInt16 clone_buf_height = 0;
SInt16 clone_buf_width = 0;
Rect wellbuf_rect = {0, 0, 0, 0};
