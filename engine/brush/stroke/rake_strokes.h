// Rake strokes: a stroke painted bristle by bristle.
#pragma once

struct BrushSavePnt;
struct StrokeParams;

// The rake's first point and each further point of a stroke.
void new_brush_first_point(BrushSavePnt* point, StrokeParams& params);
void new_brush_next_point(BrushSavePnt* point, StrokeParams& params);
