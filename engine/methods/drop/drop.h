// Drop: the dab smears the pixels under it along the stroke (method codes 17 and 25 to 27; 18 with a clone).
#pragma once

#include "engine/methods/dispatch/dab_procs.h"

void drop_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);
void drop_depth_store(pen_header* pen, Point point, SInt32* position, picture* target, BrushStateRec* state);

void drop_clone_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);
