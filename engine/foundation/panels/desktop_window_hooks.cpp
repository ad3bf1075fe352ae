/*
 * Does nothing; the group test answers false without reading its item.
 */
#include "engine/foundation/panels/desktop_window_hooks.h"

void make_frame_stack_window() {}

void inval_thumbnails() {}

void update_frames_for_tracing_paper() {}

bool is_group_of_all_shapes(cruiser*) { return false; }
