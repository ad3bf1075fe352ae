// Bandpass and threshold pixel methods: method codes 7, 8, 9, 10, 14 and 21.
#pragma once

#include "engine/methods/dispatch/dab_procs.h"

void grain_threshold_overwrite(VectorBrushMessage* msg, BrushStateRec* state);
void grain_bandpass_opacity(VectorBrushMessage* msg, BrushStateRec* state);
void grain_bandpass_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
void bandpass_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
void grain_clone_bandpass_opacity(VectorBrushMessage* msg, BrushStateRec* state);
void grain_threshold_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
