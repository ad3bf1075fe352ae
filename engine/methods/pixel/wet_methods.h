// Wet, digital-wet and marker pixel methods: method codes 22 to 24 and 35 to 39.
//
// The digital-wet and marker methods (35 to 39) write packed colour words into the drawing picture's wet
// plane, or its marker plane for codes 38 and 39; the span message's destination row holds those words,
// its second data row (`wet`) the drawing picture's pixels, and in mask modes 2 and 3 the mask value M is
// the top byte of the mask row's word. Digital-wet word: red, green, blue and a code byte on top whose bit
// 1 (value 2) carries the brush state's diffuse mark (`wet_flag_bits`); the word 0 is empty. Marker word:
// red, green, blue under their brightness (the truncated mean), a top byte of 0 being empty.
#pragma once

#include "engine/brush/store/dab_procs.h"

void grain_wet_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
void wet_remove_density(VectorBrushMessage* msg, BrushStateRec* state);
void wet_subtractive(VectorBrushMessage* msg, BrushStateRec* state);

// Codes 35 and 38: the stored colour's absorption moves toward the brush colour's by the opacity and is
// scaled by a grain strength (1.0 at grain 128, up to 1.5 on the ridges).
void grain_digital_wet_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
// Code 36: every channel's absorption of a non-empty word shrinks by the dab's strength (toward white);
// the code byte stays but for its diffuse mark.
void digital_wet_remove_density(VectorBrushMessage* msg, BrushStateRec* state);
// Code 37: the brush colour's absorption is added to the stored colour's.
void digital_wet_diffuse_subtractive(VectorBrushMessage* msg, BrushStateRec* state);
// Code 39: the marker's own colour at the dab's strength, stored only where it darkens (or fills an empty
// word): a marker never lightens what it has laid.
void grain_marker_opacity(VectorBrushMessage* msg, BrushStateRec* state);

// The grain byte g under a 16.16 grain amount: 255 - ((((255 - g) * amount) >> 16) & 0xFF); amount 1.0
// gives g, 0 gives 255 (no grain); amounts above 1.0 wrap through the byte mask.
UInt8 grain_effect(UInt8 g, SInt32 amount);
// Each channel of the pixel (blue bits 0-7, green 8-15, red 16-23) with its absorption kept by the 16-bit
// factor k: D[(k * A[channel] + 0x8000) >> 16].
void dwrd_mix(SInt16& red, SInt16& green, SInt16& blue, UInt32 pixel, UInt16 keep, const SInt16* absorption,
              const UInt8* density);
