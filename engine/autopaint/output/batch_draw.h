// The per-stroke and per-dab accounting of what a painting changed.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

// The per-stroke hub: refreshes what the stroke changed.
void finish_batch_draw();
// Unions a dab's rectangle into the dirty and extents rectangles.
void output_point_update(Rect* rect, SInt16 mode, bool flag);
// Starts undo for painting at the start of a stroke.
void start_undo_stroke_start();
