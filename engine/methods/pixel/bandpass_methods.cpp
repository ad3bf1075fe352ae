#include "engine/methods/pixel/bandpass_methods.h"

// Not built yet: each procedure changes nothing.
void grain_threshold_overwrite(VectorBrushMessage*, BrushStateRec*) {}
void grain_bandpass_opacity(VectorBrushMessage*, BrushStateRec*) {}
void grain_bandpass_subtractive(VectorBrushMessage*, BrushStateRec*) {}
void bandpass_subtractive(VectorBrushMessage*, BrushStateRec*) {}
void grain_clone_bandpass_opacity(VectorBrushMessage*, BrushStateRec*) {}
void grain_threshold_subtractive(VectorBrushMessage*, BrushStateRec*) {}
