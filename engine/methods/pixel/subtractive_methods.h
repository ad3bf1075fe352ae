// Subtractive pixel methods: method codes 3 (Subtractive) and 6 (GrainPenSubtractive). They paint like
// transparent dye: the brush colour's absorption, scaled by a 16-bit strength s, is added to each channel's
// absorption, so repeated dabs darken toward black. Per channel c with the brush channel's absorption K:
// c' = D[A[c] + ((K * s) >> 16)], A the absorption table (0 to 1024) and D the density table of the brush
// state. With d the dab byte, m the mask value, g2 = 255 - (((255 - g) * grain) >> 16) from the grain byte g,
// the strengths are (mode 1 / mode 2, unsigned, low 16 bits kept):
// - pen_subtractive: (d * opacity_clamped * 257) >> 16 / (d * m * opacity_x258) >> 8;
// - grain_pen_subtractive: (d * g2 * opacity_x258) >> 8 / (d * g2 * m * opacity_x257) >> 16.
// A strength of 0 still passes the pixel through D[A[c]], which is one step off for 26 channel values.
// On a transparency-encoded layer the coverage is s >> 8.
#pragma once

#include "engine/brush/store/dab_procs.h"

void pen_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
void grain_pen_subtractive(VectorBrushMessage* msg, BrushStateRec* state);

// The absorption and density tables the subtractive methods mix through: the brush state's, or the
// engine's constant pair while the state has none (before start-up stored them).
struct SubtractiveTables {
  const SInt16* absorption;  // 256 entries, 0 to 1024
  const UInt8* density;      // 10,000 entries
};
SubtractiveTables subtractive_tables(const BrushStateRec* state);
