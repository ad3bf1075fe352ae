// Warp procedures: fill the source row of a span from the clone source under the clone mapping.
// The affine one serves clone types 2 to 6; the bilinear and perspective ones (clone_fetch.h) types 7
// and 8.
#pragma once

#include "engine/brush/clone/clone_fetch.h"
#include "engine/brush/store/dab_procs.h"

// Copies the span's destination pixels into its source row, then fills the source row with the affine
// clone span from the span's first pixel.
void affine_warpproc(VectorBrushMessage* msg, BrushStateRec* state);
