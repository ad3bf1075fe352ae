// Mask pixel methods: single-byte counterparts of the colour methods, for painting into masks.
#pragma once

#include "engine/methods/dispatch/dab_procs.h"

void flat_mask_overwrite(VectorBrushMessage* msg, BrushStateRec* state);
void pen_mask(VectorBrushMessage* msg, BrushStateRec* state);
void pen_subtractive_mask(VectorBrushMessage* msg, BrushStateRec* state);
void grain_pen_opacity_mask(VectorBrushMessage* msg, BrushStateRec* state);
void grain_pen_subtractive_mask(VectorBrushMessage* msg, BrushStateRec* state);
void grain_threshold_overwrite_mask(VectorBrushMessage* msg, BrushStateRec* state);
void grain_bandpass_opacity_mask(VectorBrushMessage* msg, BrushStateRec* state);
void grain_bandpass_subtractive_mask(VectorBrushMessage* msg, BrushStateRec* state);
void bandpass_subtractive_mask(VectorBrushMessage* msg, BrushStateRec* state);
void grain_threshold_subtractive_mask(VectorBrushMessage* msg, BrushStateRec* state);
void mask_eraser(VectorBrushMessage* msg, BrushStateRec* state);
void pen_zbuf_mask(VectorBrushMessage* msg, BrushStateRec* state);
