// Eraser, colorize and density pixel methods: method codes 15, 16, 19, 20 and 34.
#pragma once

#include "engine/methods/dispatch/dab_procs.h"

void pen_eraser(VectorBrushMessage* msg, BrushStateRec* state);
void mask_colorize(VectorBrushMessage* msg, BrushStateRec* state);
void grain_colorize(VectorBrushMessage* msg, BrushStateRec* state);
void pen_remove_density(VectorBrushMessage* msg, BrushStateRec* state);
void pen_increase_density(VectorBrushMessage* msg, BrushStateRec* state);

// Builds the brush state's colorize table from the current colours.
void build_mask_table();
