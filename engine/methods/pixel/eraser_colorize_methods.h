// Eraser, colorize and density pixel methods: method codes 15, 16, 19, 20 and 34. None lays the brush
// colour down as such. With c the dab byte and Mw the mask weight (m in mode 2, 255 - m in mode 3):
// - pen_eraser blends toward the paper colour by w = (c * opacity_x16447 + 64) >> 7 in mode 1,
//   (Mw * c * opacity_x516 + 512) >> 10 in modes 2 and 3 (at most 32766: a channel 255 away from the
//   paper reaches it in one full dab). It never changes a mask byte, on a layer neither.
// - mask_colorize and grain_colorize blend by the same weights toward an entry of the colorize table:
//   the one of the pixel's own mask byte (mask_colorize, which also weighs modes 2 and 3 by the pixel's
//   own mask byte and never takes the transparency path), or of the grain byte (grain_colorize, on the
//   transparency path where `into_layer` asks for it). Without a table they change nothing.
// - pen_remove_density lightens and pen_increase_density darkens the paint already there: with the
//   strength x = c * 257 * opacity_clamped (mode 1) or Mw * c * opacity_clamped, each channel d becomes
//   D[(A[d] * (0xFFFF - (x >> 16))) >> 16] (remove; a mask weight of 0 leaves the pixel) or
//   D[(A[d] * (0x8000 | ((x >> 17) & 0x7FFF))) >> 15] (increase; a weight of 0 still passes the pixel
//   through the tables). Both keep mask bytes.
#pragma once

#include "engine/brush/store/dab_procs.h"

void pen_eraser(VectorBrushMessage* msg, BrushStateRec* state);
void mask_colorize(VectorBrushMessage* msg, BrushStateRec* state);
void grain_colorize(VectorBrushMessage* msg, BrushStateRec* state);
void pen_remove_density(VectorBrushMessage* msg, BrushStateRec* state);
void pen_increase_density(VectorBrushMessage* msg, BrushStateRec* state);

// Builds BSR's colorize table from its colours: entry i is the background colour moved toward the current
// colour by i / 255 (mix_colors with FixRatio(i, 255)); entry 0 is the background colour, entry 255 the
// current colour, bits 24-31 are 0. The 256-word table is allocated on first use and kept for the rest of
// the process; when it cannot be allocated the pointer stays empty and nothing is built.
void build_mask_table();
