#include "engine/brush/store/brush_state.h"

BrushStateRec BSR;

void set_brush_state_cur_color(UInt32 color) { BSR.cur_color = color; }
