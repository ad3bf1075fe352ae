#include "engine/methods/pixel/subtractive_methods.h"

// Not built yet: each procedure changes nothing.
void pen_subtractive(VectorBrushMessage*, BrushStateRec*) {}
void grain_pen_subtractive(VectorBrushMessage*, BrushStateRec*) {}
