#include "engine/media/impasto/depth_methods.h"

// Not built yet: each procedure changes nothing.
void vp_vector(VectorBrushMessage*, BrushStateRec*) {}
void vp_pen(VectorBrushMessage*, BrushStateRec*) {}
void vp_pen_limit(VectorBrushMessage*, BrushStateRec*) {}
void vp_pen_grain(VectorBrushMessage*, BrushStateRec*) {}
void vp_clone(VectorBrushMessage*, BrushStateRec*) {}
void vp_weaving(VectorBrushMessage*, BrushStateRec*) {}
