// The magic-wand tool: its truncation tables, filled at start-up, and its data kept with a canvas.
#pragma once

#include "engine/foundation/types.h"

class canvas;

extern UInt8 hue_trunc_table[256];
extern UInt8 sat_trunc_table[256];
extern UInt8 val_trunc_table[256];

// Entry i of the hue and saturation tables is i >> 2, of the value table i >> 3.
void wand_init();

// Frees the canvas's magic-wand block when present and nulls the pointer; a null canvas does nothing.
void destroy_wand_info(canvas* c);
