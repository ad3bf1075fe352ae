#include "engine/picture/selection/shape_rendering.h"

void screen_render_shape(shape*, const COffsetAffine2D&, UInt32*, SInt16, SInt16, Rect*, bool) {}
