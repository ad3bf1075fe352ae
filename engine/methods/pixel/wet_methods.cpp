#include "engine/methods/pixel/wet_methods.h"

// Not built yet: each procedure changes nothing.
void grain_wet_subtractive(VectorBrushMessage*, BrushStateRec*) {}
void wet_remove_density(VectorBrushMessage*, BrushStateRec*) {}
void wet_subtractive(VectorBrushMessage*, BrushStateRec*) {}
void grain_digital_wet_subtractive(VectorBrushMessage*, BrushStateRec*) {}
void digital_wet_remove_density(VectorBrushMessage*, BrushStateRec*) {}
void digital_wet_diffuse_subtractive(VectorBrushMessage*, BrushStateRec*) {}
void grain_marker_opacity(VectorBrushMessage*, BrushStateRec*) {}
