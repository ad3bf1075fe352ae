// The cover and opacity methods: the pixel methods of method codes 1 (FlatOverwrite), 2 (Opacity),
// 4 (GrainFlatOpacity) and 5. Their frame is pixel_method_frame.h; d is the dab byte, g the grain byte,
// m the mask value, G the state's grain amount (16.16), and the weights are (mode 1 / mode 2):
// - flat_overwrite: opacity_clamped >> 1 / (m * opacity_x257) >> 1. A hard-edged dab at constant strength:
//   coverage only decides which pixels change.
// - pen_opacity: (d * opacity_x16447 + 64) >> 7 / (d * m * opacity_x516 + 512) >> 10, rounded by a dither
//   token per blended pixel (5,461 to 27,306) instead of one half: an anti-aliased dab.
// - grain_flat_opacity: (g * opacity_x16447 + 64) >> 7 / (m * g * opacity_x516 + 512) >> 10: the paper
//   alone sets the strength inside the dab; grain 0 leaves the pixel.
// - grain_pen_opacity: with g2 = 255 - (((255 - g) * G) >> 16), (d * g2 * opacity_x516 + 512) >> 10 /
//   (m * d * g2 * opacity_x257) >> 17 (unsigned): coverage times a grain term whose depth follows G.
#pragma once

#include "engine/brush/store/brush_state.h"

void flat_overwrite(VectorBrushMessage* msg, BrushStateRec* state);
void pen_opacity(VectorBrushMessage* msg, BrushStateRec* state);
void grain_flat_opacity(VectorBrushMessage* msg, BrushStateRec* state);
void grain_pen_opacity(VectorBrushMessage* msg, BrushStateRec* state);
