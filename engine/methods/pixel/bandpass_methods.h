// Bandpass and threshold pixel methods: method codes 7, 8, 9, 10, 14 and 21. The paper grain decides where
// paint lands. With c the dab byte, g the grain byte, Mw the mask weight (m in mode 2, 255 - m in mode 3):
// - threshold (grain_threshold_overwrite, grain_threshold_subtractive): v = (c * grain_clamped) >> 13 in
//   mode 1, (Mw * c * grain_x257) >> 13 where Mw is not 0 in modes 2 and 3; the full effect where v >= g,
//   none elsewhere. The overwrite takes the brush colour (on a transparency-encoded layer: fully visible);
//   the subtractive one adds the brush absorption scaled once per span by opacity_clamped, and on a layer
//   stores the pixel fully visible. Its mode 3 always weighs by the destination's own mask byte, plainly.
// - bandpass: k = (c * grain_clamped) >> 16 in mode 1, (c * Mw * grain_x257) >> 16 in modes 2 and 3;
//   e = k - (g >> 3) (bandpass_subtractive, which reads no grain: e = k); nothing where e <= 0, else
//   v = min(8 * e, 255). The opacity methods blend by w = (v * opacity_x257) >> 1 (coverage w >> 7) toward
//   the brush colour or, for grain_clone_bandpass_opacity, the source pixel under the clone flags; the
//   subtractive ones mix dye at strength f = opacity_x257 * v (16 bits; coverage f >> 8).
#pragma once

#include "engine/brush/store/dab_procs.h"

void grain_threshold_overwrite(VectorBrushMessage* msg, BrushStateRec* state);
void grain_bandpass_opacity(VectorBrushMessage* msg, BrushStateRec* state);
void grain_bandpass_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
void bandpass_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
void grain_clone_bandpass_opacity(VectorBrushMessage* msg, BrushStateRec* state);
void grain_threshold_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
