#include "engine/methods/pixel/eraser_colorize_methods.h"

// Not built yet: each procedure changes nothing.
void pen_eraser(VectorBrushMessage*, BrushStateRec*) {}
void mask_colorize(VectorBrushMessage*, BrushStateRec*) {}
void grain_colorize(VectorBrushMessage*, BrushStateRec*) {}
void pen_remove_density(VectorBrushMessage*, BrushStateRec*) {}
void pen_increase_density(VectorBrushMessage*, BrushStateRec*) {}
void build_mask_table() {}
