#include "engine/methods/pixel/mask_methods.h"

// Not built yet: each procedure changes nothing.
void flat_mask_overwrite(VectorBrushMessage*, BrushStateRec*) {}
void pen_mask(VectorBrushMessage*, BrushStateRec*) {}
void pen_subtractive_mask(VectorBrushMessage*, BrushStateRec*) {}
void grain_pen_opacity_mask(VectorBrushMessage*, BrushStateRec*) {}
void grain_pen_subtractive_mask(VectorBrushMessage*, BrushStateRec*) {}
void grain_threshold_overwrite_mask(VectorBrushMessage*, BrushStateRec*) {}
void grain_bandpass_opacity_mask(VectorBrushMessage*, BrushStateRec*) {}
void grain_bandpass_subtractive_mask(VectorBrushMessage*, BrushStateRec*) {}
void bandpass_subtractive_mask(VectorBrushMessage*, BrushStateRec*) {}
void grain_threshold_subtractive_mask(VectorBrushMessage*, BrushStateRec*) {}
void mask_eraser(VectorBrushMessage*, BrushStateRec*) {}
void pen_zbuf_mask(VectorBrushMessage*, BrushStateRec*) {}
