#include "engine/brush/pens/pen_picture.h"

SInt16 penpic_nrows = 0;
SInt16 penpic_ncols = 0;
