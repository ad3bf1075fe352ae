#include "engine/methods/pixel/clone_methods.h"

// Not built yet: each procedure changes nothing.
void clone_flat_overwrite(VectorBrushMessage*, BrushStateRec*) {}
void clone_pen_opacity(VectorBrushMessage*, BrushStateRec*) {}
void grain_clone_opacity(VectorBrushMessage*, BrushStateRec*) {}
