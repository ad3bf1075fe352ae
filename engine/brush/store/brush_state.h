// The brush state record: the per-stroke and per-dab values the brush engine hands to its pixel methods.
// One instance, `BSR`, shared with the brush engine.
#pragma once

#include "engine/foundation/types.h"

struct BrushStateRec {
  UInt32 cur_color = 0;    // current brush colour, pixel word
  UInt32 bkg_color = 0;    // background colour
  UInt32 paper_color = 0;  // the drawing canvas's paper colour
  SInt32 grain = 0;        // 16.16, 0 to 65536
  SInt16 grain_x16447 = 0;
  SInt16 grain_x516 = 0;
  SInt16 grain_x258 = 0;
  UInt16 grain_clamped = 0;
  SInt16 grain_x257 = 0;
  SInt16 opacity_x16447 = 0;
  SInt16 opacity_x516 = 0;
  SInt16 opacity_x258 = 0;
  UInt16 opacity_clamped = 0;
  SInt16 opacity_x257 = 0;
  SInt32 opacity = 0;  // 16.16, 0 to 65536
  SInt32 depth_amount = 0;
  SInt32 depth_smoothing = 0;
  SInt16 depth_amount_8 = 0;
  SInt16 depth_smoothing_8 = 0;
  UInt8 z_drawing_type = 0;
  UInt8 z_drawing_mask = 0;
  const SInt16* absorption_table = nullptr;  // 256 absorption values indexed by a channel value
  const UInt8* density_table = nullptr;      // channel values indexed by a summed absorption
  UInt32* colorize_table = nullptr;  // 256 colours of the colorize methods, built by build_mask_table
  UInt8 mask_mode = 0;
  UInt8 wet_flag_bits = 0;
  // Set while strokes draw into a layer whose transparent pixels stand for the composited pixel below.
  UInt8 sample_canvas = 0;
  UInt8 clone_sample = 0;
  UInt8 random_clone_lookup = 0;
  // Set while strokes draw into a layer whose pixels are transparency-encoded (read through
  // trans_mask_decode).
  UInt8 into_layer = 0;
  UInt8 mask_from_canvas = 0;
  SInt32 dab_position[2] = {0, 0};
  SInt16 mask_step = 0;
  SInt16 mask_byte_index = 0;
};

extern BrushStateRec BSR;
// The engine's pointer to the host's record: context slot 63, set by BEInit. Null before it.
extern BrushStateRec* pBSR;

// Per-dab setters. Grain and opacity are 16.16 fractions (65536 = 1.0); each writes its whole group of
// scaled fields: x16447, x516, x258 and x257 are (v * k + 32768) >> 16 kept in 16 bits, the clamped
// field is v below 65536 and 65535 from there, and the 32-bit field is v. Grain is first mapped from
// the argument g into the current brush's grain range: v = fix(min-grain + g / 65536 * (max-grain -
// min-grain)).
void set_brush_state_grain(SInt32 grain);
void set_brush_state_opacity(SInt32 opacity);
void set_brush_state_cur_color(UInt32 color);
void set_brush_state_bkg_color(UInt32 color);

// Stores the current brush colour (pixel word) in BSR.
void set_brush_state_cur_color(UInt32 color);

// The span message every pixel method receives: one row of one dab inside one tile. Built on the
// stack by the span procedures; a row a procedure does not supply is left unset.
struct VectorBrushMessage {
  // Low 4 bits: the mask mode (1 ignores `mask`, 2 scales the paint by the mask pixel's top byte,
  // 3 by 255 minus it); the flags below say which optional rows are supplied.
  UInt16 mode;
  SInt16 count;    // pixels in the span
  UInt32* dst;     // first destination pixel (mask methods: first byte, stepped by mask_step)
  UInt8* dab;      // dab coverage per pixel, 0 = untouched
  UInt8* grain;    // paper grain per pixel
  UInt32* src;     // source pixels (source buffer, well or warp output)
  UInt32* depth;   // impasto depth samples
  UInt32* wet;     // second raster of the wet and digital-wet methods
  UInt32* mask;    // pixels whose top byte gates the paint under mask modes 2 and 3
  SInt16 x;        // target-picture position of the first pixel
  SInt16 y;
};

constexpr UInt16 kVbmMaskModeBits = 0x000F;
constexpr UInt16 kVbmGrainSupplied = 0x8000;
constexpr UInt16 kVbmSrcSupplied = 0x4000;
constexpr UInt16 kVbmWetSupplied = 0x2000;  // always together with kVbmGrainSupplied
