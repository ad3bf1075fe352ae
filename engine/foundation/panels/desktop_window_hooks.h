// Hooks of desktop windows and tools that this platform lacks: they change nothing.
#pragma once

class cruiser;

void make_frame_stack_window();
void inval_thumbnails();
void update_frames_for_tracing_paper();
// Whether the item is a group made of every shape: false.
bool is_group_of_all_shapes(cruiser* item);
