// Wet, digital-wet and marker pixel methods: method codes 22 to 24 and 35 to 39.
#pragma once

#include "engine/methods/dispatch/dab_procs.h"

void grain_wet_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
void wet_remove_density(VectorBrushMessage* msg, BrushStateRec* state);
void wet_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
void grain_digital_wet_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
void digital_wet_remove_density(VectorBrushMessage* msg, BrushStateRec* state);
void digital_wet_diffuse_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
void grain_marker_opacity(VectorBrushMessage* msg, BrushStateRec* state);
