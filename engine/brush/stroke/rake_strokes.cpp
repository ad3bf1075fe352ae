#include "engine/brush/stroke/rake_strokes.h"

// The rake's bristles come with the rake strokes; until then a rake stroke places no dab.
void new_brush_first_point(BrushSavePnt*, StrokeParams&) {}
void new_brush_next_point(BrushSavePnt*, StrokeParams&) {}
