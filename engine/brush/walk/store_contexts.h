// The per-thread span contexts of the tile workers. A worker fills one record on its stack; the family's
// get-data procedure copies it into the calling thread's slot of the family's array, where the row
// procedure updates the row pointers and the span procedure reads them. Every array has one slot per
// thread (g_max_num_threads, which is 1), made by allocate_store_contexts when the brush engine starts.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class ITile;
struct BrushStateRec;
struct DropContext;

// Plain and grain families (regular_tile, grain_tile).
struct RegTileContext {
  ITile* dst_tile;    // slot 0
  ITile* depth_tile;  // slot 2, only under selector 4
  UInt32* dst_row;
  UInt32* depth_row;
  UInt32* mask_row;
  SInt16 mask_mode;
  SInt16 selector;
  Point offset;       // the dab rectangle's top-left relative to the tile
  SInt16 tile_left;
  SInt16 tile_top;
  BrushStateRec* state;
};

// Mask families (regular_mask_tile, grain_mask_tile): the destination is a byte row.
struct RegMaskTileContext {
  ITile* dst_tile;
  UInt8* dst_row;
  UInt32* mask_row;
  SInt16 mask_mode;
  Point offset;
  SInt16 tile_left;
  SInt16 tile_top;
  BrushStateRec* state;
};

// Clone family (regular_clone_tile).
struct RegCloneTileContext {
  ITile* dst_tile;
  UInt32* dst_row;
  UInt32* mask_row;
  UInt32* src_row;
  SInt16 mask_mode;
  SInt16 selector;
  Point offset;
  SInt16 tile_left;
  SInt16 tile_top;
  BrushStateRec* state;
  Rect clone_rect;  // clone_rect relative to the tile
};

// Grain clone family (grain_clone_tile).
struct GrainCloneTileContext {
  ITile* dst_tile;
  ITile* depth_tile;  // slot 2 under selector 4
  UInt32* dst_row;
  UInt32* depth_row;
  UInt32* mask_row;
  UInt32* src_row;
  SInt16 mask_mode;
  SInt16 selector;
  Point offset;
  SInt16 tile_left;
  SInt16 tile_top;
  BrushStateRec* state;
  Rect clone_rect;
};

// Clone depth family (regular_clone_depth_tile).
struct RegCloneDepthTileContext {
  ITile* dst_tile;
  ITile* depth_tile;
  UInt32* dst_row;
  UInt32* depth_row;
  UInt32* mask_row;
  UInt32* depth_src_row;
  SInt16 mask_mode;
  SInt16 selector;
  Point offset;
  SInt16 tile_left;
  SInt16 tile_top;
  BrushStateRec* state;
  Rect clone_rect;
};

// Watercolour and digital watercolour families (grain_wet_tile, grain_digital_wet_tile).
struct GrainWetTileContext {
  ITile* tile1;
  ITile* tile2;  // watercolour only
  ITile* tile3;  // digital watercolour only
  UInt32* row1;
  UInt32* row2;
  UInt32* row3;
  UInt32* mask_row;
  SInt16 mask_mode;
  SInt16 selector;
  Point offset;
  SInt16 tile_left;
  SInt16 tile_top;
  BrushStateRec* state;
};

extern SInt32 g_max_num_threads;
extern DropContext* dropcontext_array;
extern RegTileContext* regtilecontext_array;
extern RegTileContext* graintilecontext_array;
extern RegMaskTileContext* regmasktilecontext_array;
extern RegMaskTileContext* grainmasktilecontext_array;
extern RegCloneTileContext* regclonetilecontext_array;
extern GrainCloneTileContext* grainclonetilecontext_array;
extern RegCloneDepthTileContext* regclonedepthtilecontext_array;
extern GrainWetTileContext* grainwettilecontext_array;
// Per thread one row of 960 pixel words: the mask row read from the canvas under a tile.
extern UInt32** frisket_tile_row;

// Makes every array with one record per thread, and the row buffers; called when the brush engine
// starts. A second call first frees what the first made. When memory cannot be had nothing is left
// allocated, and the workers then use their stack records in place of the thread slots.
void allocate_store_contexts();
// Frees every array that exists, then each thread's row buffer, then the row array.
void dispose_store_contexts();
