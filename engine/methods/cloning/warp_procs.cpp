#include "engine/methods/cloning/warp_procs.h"

// Not built yet: each procedure changes nothing.
void affine_warpproc(VectorBrushMessage*, BrushStateRec*) {}
void bilinear_warpproc(VectorBrushMessage*, BrushStateRec*) {}
void perspective_warpproc(VectorBrushMessage*, BrushStateRec*) {}
