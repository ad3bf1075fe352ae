// Warp procedures: fill the source row of a span from the clone source under the clone mapping.
#pragma once

#include "engine/methods/dispatch/dab_procs.h"

void affine_warpproc(VectorBrushMessage* msg, BrushStateRec* state);
void bilinear_warpproc(VectorBrushMessage* msg, BrushStateRec* state);
void perspective_warpproc(VectorBrushMessage* msg, BrushStateRec* state);
