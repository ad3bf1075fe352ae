// Subtractive pixel methods: method codes 3 (Subtractive) and 6 (GrainPenSubtractive).
#pragma once

#include "engine/methods/dispatch/dab_procs.h"

void pen_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
void grain_pen_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
