// Tile workers: each paints the part of one dab that falls inside one tile. A worker clips the dab to the
// tile, to the picture's right and bottom edges and (clone workers) to clone_rect, fills its family's span
// context and hands it to for_all_pen_spans with the family's three procedures: the get-data procedure
// copies the context into the calling thread's slot, the row procedure sets the row pointers of each dab
// row, the span procedure fills one VectorBrushMessage and calls the pixel method.
//
// The families differ in the rows they supply (message flags: grain 0x8000, source 0x4000, wet 0x2000):
//   regular_tile              destination, mask; depth under selector 4. Selector 0 calls vectorproc,
//                             selector 4 impastovectorproc, any other nothing.
//   grain_tile                as regular_tile, plus grain.
//   regular_mask_tile         destination bytes stepped by the state's mask_step from mask_byte_index;
//   grain_mask_tile           mask (the canvas row when mask_from_canvas is set); vectorproc.
//   regular_clone_tile        destination, mask, source (clone_buf_org); warpproc when set, then vectorproc.
//   grain_clone_tile          as regular_clone_tile plus grain; under selector 4 depth, impastovectorproc.
//   regular_clone_depth_tile  destination, depth, mask, depth source (clone_buf_depth_org); impastovectorproc.
//   grain_wet_tile            destination from slot 2, wet from slot 1, mask, grain; vectorproc.
//   grain_digital_wet_tile    destination from slot 3, wet from slot 0, mask, grain; vectorproc.
//   eraser_tile               runs the others in turn (see eraser_tile).
// The mask row is the canvas under the tile (read into the thread's frisket row) when the state's
// mask_from_canvas is set, else the destination row (the first row for the watercolour families).
#pragma once

#include "engine/brush/store/dab_procs.h"

// The tile-worker families, one row each: X(tile procedure, prefix of its row and span procedures, prefix
// of its get-data procedure). The declarations below and the family table are generated from this list.
#define TINVOLO_TILE_FAMILIES(X)                                    \
  X(regular_tile, regtile, regtile)                                 \
  X(grain_tile, graintile, graintile)                               \
  X(regular_mask_tile, regmasktile, regmasktile)                    \
  X(grain_mask_tile, grainmasktile, grainmasktile)                  \
  X(regular_clone_tile, regclonetile, regclonetile)                 \
  X(grain_clone_tile, grainclonetile, grainclonetile)               \
  X(regular_clone_depth_tile, regclonedepthtile, regclonedepthtile) \
  X(grain_wet_tile, grainwettile, grainwettile)                     \
  X(grain_digital_wet_tile, graindigitalwettile, grainwettile)

#define TINVOLO_TILE_FAMILY_DECLARATIONS(tile, spans, data)                                               \
  void tile(pen_header* pen, Point offset, tileinfo* tile_record, picture* target, BrushStateRec* state); \
  void* data##_getdataproc(void* data_record);                                                            \
  void spans##_rowproc(SInt16 pen_row, void* data_record);                                                \
  void spans##_spanproc(UInt8* dab, SInt16 count, SInt16 pen_column, SInt16 pen_row, void* data_record);
TINVOLO_TILE_FAMILIES(TINVOLO_TILE_FAMILY_DECLARATIONS)
#undef TINVOLO_TILE_FAMILY_DECLARATIONS

// A family's procedures, by name, for callers that walk pen spans themselves and for the tests.
struct TileFamily {
  const char* name;
  TileProc tile;
  void* (*get_data)(void* data);
  void (*row)(SInt16 pen_row, void* data);
  void (*span)(UInt8* dab, SInt16 count, SInt16 pen_column, SInt16 pen_row, void* data);
};
#define TINVOLO_TILE_FAMILY_ROW(tile, spans, data) \
  TileFamily{#tile, tile, data##_getdataproc, spans##_rowproc, spans##_spanproc},
inline constexpr TileFamily kTileFamilies[] = {TINVOLO_TILE_FAMILIES(TINVOLO_TILE_FAMILY_ROW)};
#undef TINVOLO_TILE_FAMILY_ROW

// On a watercolour layer: wet_remove_density through grain_wet_tile only. Elsewhere: the colour pass
// (pen_eraser through regular_tile into the canvas or while the eraser-on-mask preference is set, else
// mask_eraser through regular_mask_tile on the mask bytes of the pixels), then the depth pass when the
// depth tile is present (vp_pen_limit at the dab's opacity), then the digital-watercolour pass
// (digital_wet_remove_density) when the picture has wet paint and the brush is not a marker. vectorproc
// is restored and impastovectorproc cleared afterwards; the tile record's selector is changed in place.
void eraser_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state);

// The pixel methods of the eraser's passes: pen_eraser, mask_eraser, vp_pen_limit,
// digital_wet_remove_density and wet_remove_density. A test may put recorders in their place.
struct EraserPasses {
  VectorProc colour;
  VectorProc mask;
  VectorProc depth;
  VectorProc wet_paint;
  VectorProc watercolour;
};
extern EraserPasses eraser_passes;
// The drop methods' depth pass. drop_getdataproc gives the calling thread's drop context (no copy).
// drop_depth_spanproc fills the context's row buffer for a span of n pixels at pen column c: the depth
// row as it is, then each covered pixel (dab byte d) replaced by the depth at its displaced position.
// The weight w is, by pen type, for 25 and 27 with grain g: d * g (mask mode 1), (g * d * k) >> 8 (mode 2,
// k the mask byte; skipped at k = 0), (d * g * (255 - k)) >> 8 (mode 3; skipped at k = 255); for 17 and
// 26: d << 8, d * k, d * (255 - k) with the same skips. The position moves back by w times the context's
// displacement factors; 17 and 25 read it interpolated, 26 and 27 at the nearest pixel.
void* drop_getdataproc(void* data);
void drop_depth_spanproc(UInt8* dab, SInt16 count, SInt16 pen_column, SInt16 pen_row, void* data);
