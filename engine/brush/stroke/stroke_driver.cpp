#include "engine/brush/stroke/stroke_driver.h"

SInt32 stroke_direc = 0;
SInt32 stroke_pressure = 0;
ColorModifyProc colormodifyproc = nullptr;
UInt32 jitter_color = 0;
UInt32 jitter_fore_rgb_color = 0;
UInt32 jitter_fore_hsv_color = 0;

void BrushEngine_brush_first_point(BrushSavePnt*, StrokeParams&, StructuredCloneParams&, bool) {}

void BrushEngine_brush_next_point(BrushSavePnt*, StrokeParams&, StructuredCloneParams&, bool) {}

void BrushEngine_brush_draw_end() {}
