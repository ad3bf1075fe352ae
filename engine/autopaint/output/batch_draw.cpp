#include "engine/autopaint/output/batch_draw.h"

// The output hub accounts and refreshes here once it exists.
void finish_batch_draw() {}
void output_point_update(Rect*, SInt16, bool) {}
void start_undo_stroke_start() {}
