// Tile walks: a dab rectangle cut into the 240-row tiles of the rasters a selector names, with a tile
// procedure called once per tile; pen spans: a pen cut into one span per row inside a clip rectangle;
// wrap-around aliases: the eight neighbouring copies of a picture that tiles seamlessly.
//
// A walk context (`contextinfo`, engine/picture/database/tile_walk_context.h) carries, for these walks:
//   target   the picture whose rasters are walked (walk_picture)
//   selector which rasters take part (walk_selector, table in tile_walk.cpp)
//   rect     the area to cover, picture pixels, bottom and right exclusive (walk_rect)
//   state    the store's BrushStateRec or null (walk_state); the walk sets its mask_step and
//            mask_byte_index
//   data     handed through untouched; the store procedures put the pen here (walk_client)
//
// Locks: a walked tile is locked while its procedure runs and given back with one unlock, so a lock
// another holder took (an iterator, a preloaded walk) stays in force. The walks load tiles for reading
// and dirty nothing: a tile procedure that writes into a tile marks it with ITileControl::DirtyTile first.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"
#include "engine/picture/database/tile_walk_context.h"

class IPictureDatabase;
class ITile;
class picture;
struct pen_header;

// One tile of a walk. All fields are zero before the first tile.
struct tileinfo {
  IPictureDatabase* walk_databases[4] = {};  // the rasters of slots 0-3; null where the selector uses none
  ITile* walk_tiles[4] = {};                 // the current cell's tile of each raster; null where none
  SInt16 tile_selector = 0;                  // copy of the walk's selector
  SInt16 tile_left = 0;                      // tile column x tile width (bytes for 8-bit mask rasters)
  SInt16 tile_top = 0;                       // tile row x 240
  SInt16 tile_width = 0;                     // 240, or 960 for an 8-bit mask raster
  SInt16 tile_height = 0;                    // 240
  SInt16 tile_column = 0;
  SInt16 tile_row = 0;
};

using WalkTileProc = void (*)(contextinfo* context, tileinfo* tile);

// The main walk: for each tile under the rectangle, row by row from the top, each column from the left,
// the tiles of every slot are made present (resident, or loaded for reading) and locked, the procedure
// runs, and each lock is given back. Nothing is walked when the selector refuses the picture or the mask
// state, when a raster it needs is missing or invalid, or when the rectangle lies outside the grid. A tile
// that cannot be loaded is null in the record.
void for_all_tiles_touching_rect(contextinfo* context, WalkTileProc proc);
// The same selection and range over the tiles already present: nothing is loaded or locked; absent tiles
// are null.
void for_all_preloaded_tiles_touching_rect(contextinfo* context, WalkTileProc proc);
// The same selection and range: every present tile gives back one lock. Leaves the brush state alone.
void unlock_tiles_touching_rect(contextinfo* context);

// Procedures of for_all_pen_spans. The setup procedure gets the clipped rectangle (picture
// coordinates), the same in pen coordinates, the pen's top-left in the picture, col_org, row_org.
using PenSpanSetupProc = void (*)(Rect* clipped, Rect* pen_rect, Point placement, SInt16 col_org, SInt16 row_org,
                                  void* context);
using PenSpanRowProc = void (*)(SInt16 pen_row, void* context);
// (first dab byte of the span, count, pen column of the first byte, pen row, context).
using PenSpanProc = void (*)(UInt8* dab, SInt16 count, SInt16 pen_column, SInt16 pen_row, void* context);
using PenSpanContextProc = void* (*)(void* data);

// Places the pen's origin at `point` (its top-left at point - origin), clips it to `clip` and, for each
// pen row inside, calls row then span with the clipped column range. The procedures' context is
// context_proc(data) when given, else data. Any procedure may be null. Answers 0.
SInt16 for_all_pen_spans(pen_header* pen, Point point, Rect clip, void* data, PenSpanSetupProc setup,
                         PenSpanRowProc row, PenSpanProc span, PenSpanContextProc context_proc);

// The pen's rectangle at `point`: top = v - row_org, left = h - col_org, bottom = top + nrows, right =
// left + ncols. Answers 0.
SInt16 get_pen_rect(pen_header* pen, Point point, Rect* out);

// Wrap-around aliases. A picture whose wrap flag is set and whose wrap type is 1 (grid), 2 (rows shifted)
// or 3 (columns shifted) has eight aliases at the picture's width and height (plus its shift); any
// other picture has none.
void traverse_wrap_around_aliases(SInt16* counter);
// Moves the point, and the 16.16 position (x then y) by the same amount, to the next alias; false once
// the eight are done (the point is then not to be used) or when the picture does not wrap.
bool next_wrap_around_alias(SInt16* counter, Point* point, SInt32* position, picture* p);
bool next_wrap_around_alias_2(SInt16* counter, SInt32* position, picture* p);

using SymmetryProc = void (*)(picture* p, Point point, SInt32* position, void* data);
using SymmetryFixedProc = void (*)(picture* p, SInt32* position, void* data);
// Calls the procedure at the point and at each alias: once on a picture that does not wrap, nine times
// on one that does. The drawing picture takes its canvas's wrap settings and size when it is a layer.
void enumerate_pattern_symmetries(picture* p, Point point, SInt32* position, void* data, SymmetryProc proc);
void enumerate_pattern_symmetries_fixed(picture* p, SInt32* position, void* data, SymmetryFixedProc proc);

// The clone source, the clone offset and whether a source exists and tiles seamlessly. Answers 0.
SInt16 get_clone_info(picture** source, SInt16* dh, SInt16* dv, bool* wraps);
// The brush buffers of thread `index`: clone_buffers[index] (height x width pixels) and
// clone_composite_buffers[index], with the row stride (the width). Answers 0.
SInt16 get_brush_buffers(UInt32** buffer, SInt16* height, SInt16* width, UInt32** composite, SInt16* stride,
                         SInt16 index);
// The current brush radius (16.16) and the stroke direction (16.16 radians).
SInt32 get_brush_radius();
SInt32 get_stroke_direction();
// At a stroke's first point: the Velocity animator's memory back to 1.0. Answers 0.
SInt16 animation_start();
