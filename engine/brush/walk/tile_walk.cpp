/*
 * Turns a dab into work on raster tiles and pen rows. For a walk, select_rasters maps the selector
 * to up to four raster slots, the rectangle becomes a tile range on slot 0, and walk visits each
 * cell, handing the procedure the tiles of all slots at the same column and row. The choice
 * depends on the global brush definition and drawing mask, so these must not change between walks
 * that belong together. Separately, for_all_pen_spans clips a pen into row spans, the alias
 * functions step a point around a seamless picture, and the last accessors read stroke values from
 * the host or from the engine.
 */
#include "engine/brush/walk/tile_walk.h"

#include "engine/brush/clone/clone_control_points.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/lifecycle/brush_engine_lifecycle.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/walk/tile_walk_steps.h"
#include "engine/core/engine_globals.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/masks.h"

#include <algorithm>

namespace {

// Mask rasters hold one byte per pixel, so a tile row of 240 four-byte words covers 960 mask
// pixels.
constexpr int kMaskTileWidth = 960;

// The rasters of one walk and the grid they share.
struct Selection {
  // A slot number has a fixed place in the tile record, so unused slots stay null rather than
  // being closed up.
  IPictureDatabase* slots[4] = {};
  int tile_width = kTileSize;
  // Selectors 3 and 6 leave this false, and the brush state then keeps its earlier mask step and
  // byte index.
  bool set_state = false;  // mask_step and mask_byte_index are written
  SInt16 mask_step = 0;
  SInt16 mask_byte_index = 0;
};

// Folds an invalid database into null, so that the selectors need only a pointer test.
IPictureDatabase* valid_or_null(const picture_database& db) { return db.valid() ? static_cast<IPictureDatabase*>(db) : nullptr; }

// A mask entry of type 0 counts as no mask.
mask_entry* active_mask() {
  mask_entry* m = main_drawing_mask;
  return m != nullptr && m->type != 0 ? m : nullptr;
}

// The step is 1 on byte rows and 4 on rasters of four-byte pixels; the index says which byte of
// the pixel is meant.
void state_values(Selection& s, SInt16 step, SInt16 index) {
  s.set_state = true;
  s.mask_step = step;
  s.mask_byte_index = index;
}

// Which rasters a selector walks; false when the walk does nothing.
bool select_rasters(const contextinfo* context, Selection& s) {
  auto* p = static_cast<picture*>(context->target);
  const bool masked = active_mask() != nullptr;
  switch (context->selector) {
    case 0: {  // pen, digital-wet and clone stores
      if (p == nullptr) return false;
      const bool digital_wet = bdef.is_digital_wet_brush();
      // Only digital-wet brushes go on under an active mask here; the others are refused.
      if (!digital_wet && masked) return false;
      s.slots[0] = valid_or_null(p->image);
      if (s.slots[0] == nullptr) return false;
      // The extra plane is optional: without the record or a valid plane, slot 3 stays null and
      // the walk still covers the image.
      if (digital_wet && p->digital_wet != nullptr) {
        const bool marker = bdef.is_marker_brush();
        s.slots[3] = valid_or_null(marker ? p->marker_db : p->wet_db);
        // The digital-wet record learns which raster is painted: 1 the wet raster, 0 the marker raster.
        p->digital_wet->effects_pending = marker ? 0 : 1;
      }
      state_values(s, 4, 0);
      return true;
    }
    case 1: {  // wet store, eraser on a watercolour layer
      if (p == nullptr || masked) return false;
      s.slots[0] = valid_or_null(p->image);
      s.slots[1] = valid_or_null(bdef.pen_type == kPenWetRemoveDensity ? p->depth_db : p->second_db);
      s.slots[2] = valid_or_null(bdef.is_liquid_ink_brush() ? p->second_db : p->wet_db);
      // All three rasters are required, whichever planes the brush type chose for slots 1 and 2.
      if (!s.slots[0] || !s.slots[1] || !s.slots[2]) return false;
      state_values(s, 4, 0);
      return true;
    }
    case 2: {  // pen mask store
      // The context's target plays no part here: the raster comes from the current drawing mask or
      // the drawing picture.
      mask_entry* m = main_drawing_mask;
      const SInt16 kind = m != nullptr ? m->type : 0;
      // Types 2 to 4 paint the mask's own byte plane. Types 0 and 1, or no entry at all, paint
      // byte 3 of each image pixel. A type above 4 fills no slot, so the final test answers false.
      if (kind >= 2 && kind <= 4) {
        if (m->mask == nullptr) return false;
        s.slots[0] = valid_or_null(m->mask->plane);
        s.tile_width = kMaskTileWidth;
        state_values(s, 1, 0);
      } else if (kind <= 1) {
        if (main_drawing_picture == nullptr) return false;
        s.slots[0] = valid_or_null(main_drawing_picture->image);
        state_values(s, 4, 3);
      }
      return s.slots[0] != nullptr;
    }
    case 3:  // watercolour steps
      if (p == nullptr || !p->image.valid() || static_cast<IPictureDatabase*>(p->wet_db) == nullptr) return false;
      s.slots[0] = p->wet_db;
      return true;
    case 4:  // depth stores, liquid ink, watercolour
      if (p == nullptr || masked) return false;
      s.slots[0] = valid_or_null(p->image);
      // Depth goes in slot 2 and slot 1 stays empty, which is where the tile contexts expect depth
      // under selector 4.
      s.slots[2] = valid_or_null(p->depth_db);
      if (!s.slots[0] || !s.slots[2]) return false;
      state_values(s, 4, 0);
      return true;
    case 6:  // eraser
      if (p == nullptr) return false;
      s.slots[0] = valid_or_null(p->image);
      if (s.slots[0] == nullptr) return false;
      // Only the image is required; a missing plane simply gives null tiles in its slot, and the
      // procedure has to allow for that.
      s.slots[1] = valid_or_null(p->second_db);
      s.slots[2] = valid_or_null(p->depth_db);
      s.slots[3] = valid_or_null(p->wet_db);
      return true;
    default:
      return false;
  }
}

// The first kind locks and unlocks around each procedure call, the second does neither, and the
// third only gives back locks taken earlier.
enum class WalkKind { load_and_lock, preloaded, unlock };

// The three walks share selection, range and order; they differ in what happens to each tile.
void walk(contextinfo* context, WalkTileProc proc, WalkKind kind) {
  if (context == nullptr || context->rect == nullptr) return;
  Selection s;
  if (!select_rasters(context, s)) return;
  auto* state = static_cast<BrushStateRec*>(context->state);
  // Written before the first procedure runs, because the procedures read the state. It is also
  // written when the rectangle then proves to lie outside the grid.
  if (kind != WalkKind::unlock && state != nullptr && s.set_state) {
    state->mask_step = s.mask_step;
    state->mask_byte_index = s.mask_byte_index;
  }
  TileRange r;
  // Slot 0 alone sets the range for every slot, so a selector that succeeds must have filled it.
  if (!walk_tile_range(*context->rect, s.tile_width, *s.slots[0], r)) return;

  tileinfo info;
  for (int i = 0; i < 4; ++i) info.walk_databases[i] = s.slots[i];
  info.tile_selector = context->selector;
  info.tile_width = static_cast<SInt16>(s.tile_width);
  info.tile_height = kTileSize;
  for (int row = r.first_row; row <= r.last_row; ++row) {
    for (int column = r.first_column; column <= r.last_column; ++column) {
      for (int i = 0; i < 4; ++i) {
        IPictureDatabase* db = s.slots[i];
        ITile* tile = nullptr;
        if (db != nullptr) {
          // Only the loading walk takes a lock here, which is why only that walk unlocks after the
          // procedure.
          tile = kind == WalkKind::load_and_lock ? walk_present_tile(*db, column, row)
                                                 : walk_resident_tile(*db, column, row);
        }
        info.walk_tiles[i] = tile;
      }
      // This kind has a null procedure, so it must leave the cell before the call below.
      if (kind == WalkKind::unlock) {
        for (ITile* tile : info.walk_tiles)
          if (tile != nullptr) tile->Unlock();
        continue;
      }
      // Measured in the raster's own units: column 2 starts at 480 on an image but at 1920 on a
      // byte mask.
      info.tile_left = static_cast<SInt16>(column * s.tile_width);
      info.tile_top = static_cast<SInt16>(row * kTileSize);
      info.tile_column = static_cast<SInt16>(column);
      info.tile_row = static_cast<SInt16>(row);
      // Called even when some or all tiles of the cell are null, so the procedure must test each
      // tile it uses.
      proc(context, &info);
      if (kind == WalkKind::load_and_lock) {
        // One unlock per lock taken above: a lock held by someone else survives the walk.
        for (ITile* tile : info.walk_tiles)
          if (tile != nullptr) tile->Unlock();
      }
    }
  }
}

// The alias offsets (horizontal, vertical) of wrap types 1 to 3, from the starting point.
struct Offset {
  int h, v;
};

// Each entry is measured from the starting point, not from the previous alias. In type 2 the row
// below moves by +S and the row above by -S: with W 100, H 50 and S 10, counter 1 gives (110, 50)
// and counter 3 gives (-90, 50). Type 3 does the same to columns. The counter must be 0 to 7.
Offset alias_offset(int type, int counter, int W, int H, int S) {
  const Offset grid[8] = {{W, 0}, {W, H}, {0, H}, {-W, H}, {-W, 0}, {-W, -H}, {0, -H}, {W, -H}};
  const Offset rows[8] = {{W, 0}, {W + S, H}, {S, H}, {S - W, H}, {-W, 0}, {-W - S, -H}, {-S, -H}, {W - S, -H}};
  const Offset cols[8] = {{0, H}, {W, H + S}, {W, S}, {W, S - H}, {0, -H}, {-W, -H - S}, {-W, -S}, {-W, H - S}};
  return type == 1 ? grid[counter] : type == 2 ? rows[counter] : cols[counter];
}

// Step from the previous alias to the next one of the picture `geometry`; false when there is none.
bool next_alias_step(SInt16* counter, const picture* geometry, Offset& step) {
  if (geometry == nullptr || !geometry->wraps) return false;
  const int type = geometry->wrap_type;
  if (type < 1 || type > 3) return false;
  const int c = *counter;
  // After the eighth alias the counter stays at 8, so further calls keep answering false.
  if (c < 0 || c >= 8) return false;
  const int W = geometry->width, H = geometry->height, S = geometry->wrap_offset;
  const Offset to = alias_offset(type, c, W, H, S);
  // Callers add the step to a point that has already moved, so the table entries are subtracted.
  // For type 1 with W 100 and H 50, counter 1 goes from (100, 0) to (100, 50), a step of (0, 50).
  const Offset from = c == 0 ? Offset{0, 0} : alias_offset(type, c - 1, W, H, S);
  step = {to.h - from.h, to.v - from.v};
  *counter = static_cast<SInt16>(c + 1);
  return true;
}

// The picture whose wrap settings and size give the aliases: a layer being painted takes its canvas's.
const picture* symmetry_geometry(picture* p) {
  if (p != nullptr && p == main_drawing_picture && main_drawing_buffer != nullptr &&
      static_cast<picture*>(main_drawing_buffer) != p)
    return main_drawing_buffer;
  return p;
}

// Moves whichever of point and position is given. On false neither is changed, so both stay at the
// last alias rather than returning to the start.
bool next_alias_from(SInt16* counter, Point* point, SInt32* position, const picture* geometry) {
  Offset step;
  if (!next_alias_step(counter, geometry, step)) return false;
  if (point != nullptr) {
    point->h = static_cast<SInt16>(point->h + step.h);
    point->v = static_cast<SInt16>(point->v + step.v);
  }
  if (position != nullptr) {
    // The position is 16.16, so a step of 100 pixels adds 6553600.
    position[0] += step.h * 65536;
    position[1] += step.v * 65536;
  }
  return true;
}

}  // namespace

// Lets a caller learn that a selector 0 walk would touch one raster only. Its conditions must be
// kept in step with that case; null covers refusal, an invalid image and walks that may use slot
// 3.
IPictureDatabase* walk_sole_image_raster(picture* p) {
  // select_rasters' selector 0 when it takes slot 0 alone.
  if (p == nullptr || bdef.is_digital_wet_brush() || active_mask() != nullptr) return nullptr;
  return valid_or_null(p->image);
}

void for_all_tiles_touching_rect(contextinfo* context, WalkTileProc proc) {
  walk(context, proc, WalkKind::load_and_lock);
}

void for_all_preloaded_tiles_touching_rect(contextinfo* context, WalkTileProc proc) {
  walk(context, proc, WalkKind::preloaded);
}

// The selection is worked out afresh, so the rectangle, selector, brush definition and mask must
// match those in force when the locks were taken; otherwise other tiles would be unlocked.
void unlock_tiles_touching_rect(contextinfo* context) { walk(context, nullptr, WalkKind::unlock); }

SInt16 for_all_pen_spans(pen_header* pen, Point point, Rect clip, void* data, PenSpanSetupProc setup,
                         PenSpanRowProc row, PenSpanProc span, PenSpanContextProc context_proc) {
  // Top-left of the pen in the picture. With v 10, row_org 3 and 6 rows, the pen covers rows 7 to
  // 12; a clip from 9 to 12 exclusive leaves pen rows 2, 3 and 4.
  const int pt = point.v - pen->row_org, pl = point.h - pen->col_org;
  const int ct = std::max<int>(pt, clip.top), cl = std::max<int>(pl, clip.left);
  const int cb = std::min<int>(pt + pen->nrows, clip.bottom), cr = std::min<int>(pl + pen->ncols, clip.right);
  const int first_row = ct - pt, end_row = cb - pt, first_col = cl - pl, end_col = cr - pl;
  // Fetched before setup, so that setup, row and span all work on the same record.
  void* context = context_proc != nullptr ? context_proc(data) : data;
  // Setup runs even when nothing is left after clipping, so its rectangles can be empty or have
  // bottom above top.
  if (setup != nullptr) {
    Rect clipped{static_cast<SInt16>(ct), static_cast<SInt16>(cl), static_cast<SInt16>(cb), static_cast<SInt16>(cr)};
    Rect pen_rect{static_cast<SInt16>(first_row), static_cast<SInt16>(first_col), static_cast<SInt16>(end_row),
                  static_cast<SInt16>(end_col)};
    setup(&clipped, &pen_rect, Point{static_cast<SInt16>(pt), static_cast<SInt16>(pl)}, pen->col_org, pen->row_org,
          context);
  }
  if (first_row >= end_row || first_col >= end_col) return 0;
  // Dab bytes are packed ncols to a row: first row 2 and first column 1 in a pen 6 wide start at
  // byte 13.
  UInt8* dab = pen_dab(pen) + static_cast<ptrdiff_t>(first_row) * pen->ncols + first_col;
  const SInt16 count = static_cast<SInt16>(end_col - first_col);
  for (int r = first_row; r < end_row; ++r, dab += pen->ncols) {
    // Row comes before span, because it sets the row pointers that the span procedure then reads.
    if (row != nullptr) row(static_cast<SInt16>(r), context);
    if (span != nullptr) span(dab, count, static_cast<SInt16>(first_col), static_cast<SInt16>(r), context);
  }
  return 0;
}

SInt16 get_pen_rect(pen_header* pen, Point point, Rect* out) {
  out->top = static_cast<SInt16>(point.v - pen->row_org);
  out->left = static_cast<SInt16>(point.h - pen->col_org);
  out->bottom = static_cast<SInt16>(out->top + pen->nrows);
  out->right = static_cast<SInt16>(out->left + pen->ncols);
  return 0;
}

// Must precede the first next_wrap_around_alias call: counter 0 means the point is still at its
// start.
void traverse_wrap_around_aliases(SInt16* counter) { *counter = 0; }

// Uses the wrap settings of `p` itself; unlike the enumerate functions, it does not switch to the
// canvas for a layer.
bool next_wrap_around_alias(SInt16* counter, Point* point, SInt32* position, picture* p) {
  return next_alias_from(counter, point, position, p);
}

bool next_wrap_around_alias_2(SInt16* counter, SInt32* position, picture* p) {
  return next_alias_from(counter, nullptr, position, p);
}

// The procedure always receives `p`, even when the canvas supplies the geometry. The point is a
// local copy, but the position is moved in the caller's array and ends at the last alias.
void enumerate_pattern_symmetries(picture* p, Point point, SInt32* position, void* data, SymmetryProc proc) {
  const picture* geometry = symmetry_geometry(p);
  SInt16 counter;
  traverse_wrap_around_aliases(&counter);
  proc(p, point, position, data);
  while (next_alias_from(&counter, &point, position, geometry)) proc(p, point, position, data);
}

void enumerate_pattern_symmetries_fixed(picture* p, SInt32* position, void* data, SymmetryFixedProc proc) {
  const picture* geometry = symmetry_geometry(p);
  SInt16 counter;
  traverse_wrap_around_aliases(&counter);
  proc(p, position, data);
  while (next_alias_from(&counter, nullptr, position, geometry)) proc(p, position, data);
}

SInt16 get_clone_info(picture** source, SInt16* dh, SInt16* dv, bool* wraps) {
  // The host table holds pointers to the host's variables. Each value falls back separately to the
  // engine's own global when its pointer is null.
  picture* src = glbTinvolo.clone_source ? *glbTinvolo.clone_source : clone_source;
  *source = src;
  *dh = glbTinvolo.clone_delta_h ? *glbTinvolo.clone_delta_h : clone_delta_h;
  *dv = glbTinvolo.clone_delta_v ? *glbTinvolo.clone_delta_v : clone_delta_v;
  *wraps = src != nullptr && src->wraps != 0;
  return 0;
}

// The index must be an existing thread slot, as only the outer arrays are tested. Sizes are filled
// in even when the buffers are null. Stride equals width, so rows are packed.
SInt16 get_brush_buffers(UInt32** buffer, SInt16* height, SInt16* width, UInt32** composite, SInt16* stride,
                         SInt16 index) {
  *buffer = clone_buffers != nullptr ? clone_buffers[index] : nullptr;
  *height = clone_buf_height;
  *width = clone_buf_width;
  *composite = clone_composite_buffers != nullptr ? clone_composite_buffers[index] : nullptr;
  *stride = clone_buf_width;
  return 0;
}

// Follows the host pointer on each call, so a value changed during a stroke is seen at once.
SInt32 get_brush_radius() { return glbTinvolo.cur_radius ? *glbTinvolo.cur_radius : cur_radius; }

SInt32 get_stroke_direction() { return glbTinvolo.stroke_direc ? *glbTinvolo.stroke_direc : stroke_direc; }

SInt16 animation_start() {
  last_velocity = 0x10000;
  return 0;
}
