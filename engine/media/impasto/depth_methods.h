// Depth span methods of the impasto pass: each rewrites one span of depth samples.
#pragma once

#include "engine/methods/dispatch/dab_procs.h"

void vp_vector(VectorBrushMessage* msg, BrushStateRec* state);
void vp_pen(VectorBrushMessage* msg, BrushStateRec* state);
void vp_pen_limit(VectorBrushMessage* msg, BrushStateRec* state);
void vp_pen_grain(VectorBrushMessage* msg, BrushStateRec* state);
void vp_clone(VectorBrushMessage* msg, BrushStateRec* state);
void vp_weaving(VectorBrushMessage* msg, BrushStateRec* state);
