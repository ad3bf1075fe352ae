// Clone pixel methods: blends toward the source row (method codes 11, 12, 13, and 1 and 5 with a pixel well).
#pragma once

#include "engine/methods/dispatch/dab_procs.h"

void clone_flat_overwrite(VectorBrushMessage* msg, BrushStateRec* state);
void clone_pen_opacity(VectorBrushMessage* msg, BrushStateRec* state);
void grain_clone_opacity(VectorBrushMessage* msg, BrushStateRec* state);
