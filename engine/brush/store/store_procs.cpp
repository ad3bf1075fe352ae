/*
 * Puts one dab onto a picture. A store procedure places the dab's rectangle, drops the dab when it
 * misses the picture, and walks the tiles beneath with a tile procedure that readies them and
 * hands them to the worker in `tileproc` or `impastotileproc`. Pen, rectangle and state travel in
 * a contextinfo on the store's stack, valid only during the walk. The clone stores first gather
 * source pixels in a brush buffer and publish it in the globals below. The directional-grain store
 * walks no tiles: it copies the rectangle out, runs `vectorproc` on each row and copies the result
 * back.
 */
#include "engine/brush/store/store_procs.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "engine/brush/clone/clone_fetch.h"
#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/lifecycle/brush_engine_lifecycle.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/stroke/wells.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/picture/database/picture_database.h"
#include "engine/picture/model/picture_model.h"

// Both depth stores refresh this before their tile walk, even when the walk is then refused.
UInt32 z_average = 0;
// Borrowed from the brush buffers, not owned. The width beside it is the row stride in pixels,
// which may exceed the dab's width.
UInt32* clone_buf_org = nullptr;
SInt16 clone_buf_org_width = 0;
// The unclipped dab in target coordinates. Its top-left corner corresponds to the first pixel of
// the clone buffer.
Rect clone_rect{0, 0, 0, 0};
UInt32* clone_buf_depth_org = nullptr;
SInt16 clone_buf_depth_org_width = 0;

namespace {

constexpr SInt16 kAlertSourceTooLarge = 24;

// --- Host calls (function table slots) ---

// The picture's rows and columns; false when the host has none to give.
bool picture_size(picture* p, SInt16& rows, SInt16& columns) {
  rows = columns = 0;
  return glbFunc.fdcGetPictureSize != nullptr && glbFunc.fdcGetPictureSize(p, &rows, &columns) == 0;
}
void touch_canvas() {
  if (glbFunc.fdcTouchCanvas) glbFunc.fdcTouchCanvas();
}
void move_clone_marker(Point point) {
  if (glbFunc.clone_screen_update) glbFunc.clone_screen_update(point);
}
void host_stop_alert(SInt16 alert) {
  if (glbFunc.stop_alert) glbFunc.stop_alert(alert);
}
SInt32 save_tile(IPictureDatabase* db, const tileinfo* tile, int undo) {
  if (glbFunc.save_tile_for_undo == nullptr) return 0;  // no hook: as if it answered 0
  return glbFunc.save_tile_for_undo(db, tile->tile_column, tile->tile_row, undo, 0);
}
// The host's flag wins whenever its pointer is set; the engine's own variable is only the
// fallback.
UInt8 undo_flag() { return glbTinvolo.main_drawing_undo ? *glbTinvolo.main_drawing_undo : main_drawing_undo; }

// Rejection test of every store: the dab lies wholly outside the picture.
bool outside(const Rect& r, SInt16 rows, SInt16 columns) {
  // With 100 rows, a top of 100 is rejected and 99 is kept. A bottom of exactly 0 also passes, so
  // a store that needs a non-empty area must test for that itself.
  return r.top >= rows || r.bottom < 0 || r.left >= columns || r.right < 0;
}

UInt8 wet_flag_bits_for_definition() { return bdef.post_diffuse < 1 ? 2 : 0; }

bool is_watercolour_layer(const picture* p) { return p != nullptr && p->kind == kKindWaterColour; }

// --- Tiles of a store tile procedure ---

ITileControl* cell_of(IPictureDatabase* db, const tileinfo* tile) {
  // Cells are numbered row by row: row 2, column 3 of a database 10 tiles wide is cell 23.
  return db->GetTileControl(tile->tile_row * db->GetXTiles() + tile->tile_column);
}

// The tile of a slot loaded for writing (a constant cell becomes real, the tile dirty) into the record;
// null when it cannot be had.
ITile* load_for_write(tileinfo* tile, int slot) {
  // A failed load also overwrites the record's tile with null, so later code cannot pick up a
  // stale pointer.
  IPictureDatabase* db = tile->walk_databases[slot];
  if (db == nullptr) return nullptr;
  ITile* t = RIP_load_tile(db, tile->tile_column, tile->tile_row, true, false);
  tile->walk_tiles[slot] = t;
  return t;
}

// Marks every present tile of the record dirty before a worker writes into it.
void dirty_present_tiles(tileinfo* tile) {
  for (int i = 0; i < 4; ++i)
    if (tile->walk_databases[i] != nullptr && tile->walk_tiles[i] != nullptr)
      cell_of(tile->walk_databases[i], tile)->DirtyTile(tile->walk_tiles[i]);
}

// Runs a worker with the loaded tiles locked for its duration.
void run_worker(TileProc worker, contextinfo* context, tileinfo* tile, std::initializer_list<int> locked) {
  // A missing worker paints nothing, though the caller has already loaded or dirtied the tile.
  if (worker == nullptr) return;
  // Locking and unlocking both look the tile up in the record, so a worker must not replace these
  // slots, or a different tile would be unlocked.
  for (int slot : locked)
    if (tile->walk_tiles[slot]) tile->walk_tiles[slot]->Lock();
  const Rect& r = *context->rect;
  // Vertical comes first. A dab whose top is 250 in a tile starting at 256 gives -6: the dab
  // begins six rows above the tile.
  const Point offset{static_cast<SInt16>(r.top - tile->tile_top), static_cast<SInt16>(r.left - tile->tile_left)};
  worker(static_cast<pen_header*>(context->data), offset, tile, static_cast<picture*>(context->target),
         static_cast<BrushStateRec*>(context->state));
  for (int slot : locked)
    if (tile->walk_tiles[slot]) tile->walk_tiles[slot]->Unlock();
}

// --- The common store ---

enum class StoreKind { pen, mask, wet, digital_wet, eraser };

void common_store(pen_header* pen, Point point, picture* target, BrushStateRec* state, StoreKind kind,
                  SInt16 selector, WalkTileProc proc) {
  contextinfo context;
  // Clone and grain offsets are updated before any rejection, so a dab that misses the picture
  // still updates them.
  update_clone_offsets(point, false);
  update_grain_offsets();
  if (kind == StoreKind::wet || kind == StoreKind::digital_wet) state->wet_flag_bits = wet_flag_bits_for_definition();
  Rect r;
  get_pen_rect(pen, point, &r);
  SInt16 rows, columns;
  if (!picture_size(target, rows, columns)) return;
  if (outside(r, rows, columns)) return;
  if (kind == StoreKind::wet && !is_watercolour_layer(target)) return;
  if (state->clone_sample) move_clone_marker(point);
  touch_canvas();
  // On a watercolour layer the eraser walks with the selector wet_store uses and needs fresh wet
  // flags, but it keeps its own tile procedure.
  if (kind == StoreKind::eraser && is_watercolour_layer(target)) {
    selector = 1;
    state->wet_flag_bits = wet_flag_bits_for_definition();
  }
  context.target = target;
  context.selector = selector;
  // The rectangle is not clipped to the picture, so workers measure their offset from the dab's
  // true corner.
  context.rect = &r;
  context.state = state;
  context.data = pen;
  for_all_tiles_touching_rect(&context, proc);
}

bool depth_walk_allowed(const picture* target) {
  return impastovectorproc != nullptr && target != nullptr && target->depth_db.valid();
}

void walk_depth(pen_header* pen, picture* target, BrushStateRec* state, Rect& r) {
  contextinfo context;
  context.target = target;
  // This selector has to supply slots 0 and 2, because the tile procedure skips a tile when either
  // cannot be loaded.
  context.selector = 4;
  context.rect = &r;
  context.state = state;
  context.data = pen;
  for_all_tiles_touching_rect(&context, pen_depth_store_tile_proc);
}

// The clone stores' source buffer filled from the clone source; false when the dab is not stored.
struct CloneSource {
  UInt32* buffer;
  SInt16 columns;
  Rect dab;
};

// True means `out` is set and the dab should be stored, not that the buffer was filled here. On
// false `out` is unset, so callers must return at once.
bool fill_clone_source(pen_header* pen, Point point, picture* target, BrushStateRec* state, bool colour_resat_test,
                       CloneSource& out) {
  update_clone_offsets(point, true);
  update_grain_offsets();
  Rect r;
  get_pen_rect(pen, point, &r);
  SInt16 rows, columns;
  if (!picture_size(target, rows, columns)) return false;
  picture* source;
  SInt16 dh, dv;
  bool wraps;
  get_clone_info(&source, &dh, &dv, &wraps);
  if (source == nullptr) return false;
  SInt16 source_rows = 0, source_columns = 0;
  if (!picture_size(source, source_rows, source_columns)) return false;
  UInt32 *buffer, *composite;
  SInt16 buffer_rows, buffer_columns, stride;
  get_brush_buffers(&buffer, &buffer_rows, &buffer_columns, &composite, &stride, 0);
  if (buffer == nullptr || composite == nullptr || outside(r, rows, columns)) return false;
  // The marker follows only a clone read at a fixed offset; a random lookup or a warp has no
  // single source point to show.
  if (!state->random_clone_lookup && warpproc == nullptr) move_clone_marker(point);
  touch_canvas();

  // `s` is the source window. With r.left 10, a layer offset of 100 and dh of -30 it starts at
  // column 80. Under a warp the clone displacement is left out.
  Rect s = r;
  if (main_drawing_picture != nullptr && main_drawing_picture != static_cast<picture*>(main_drawing_buffer))
    OffsetRect(&s, main_drawing_picture->offset_h, main_drawing_picture->offset_v);
  if (warpproc == nullptr) OffsetRect(&s, dh, dv);
  const int height = s.bottom - s.top, width = s.right - s.left;
  // This must come before the copy loop, which writes `height` rows of `width` pixels without
  // further checks.
  if (height > buffer_rows || width > buffer_columns) {
    host_stop_alert(kAlertSourceTooLarge);
    return false;
  }
  // A dab as large as the source in either direction has no room to move and keeps the offset
  // position.
  if (state->random_clone_lookup && width < source_columns && height < source_rows) {
    // A draw below 65536 scales to a start that keeps the window inside the source: 32768 with
    // 1000 source columns and a width of 200 gives 400.
    const SInt32 x = (static_cast<SInt32>(FixRand()) * (source_columns - width)) >> 16;
    const SInt32 y = (static_cast<SInt32>(FixRand()) * (source_rows - height)) >> 16;
    s = Rect{static_cast<SInt16>(y), static_cast<SInt16>(x), static_cast<SInt16>(y + height),
             static_cast<SInt16>(x + width)};
  }
  if (glbFunc.composite_start) glbFunc.composite_start();

  // Set before the early returns below, since callers read it even when another stage supplies the
  // pixels.
  out = CloneSource{buffer, buffer_columns, r};
  if (colour_resat_test && bdef.resat != 1.0f) return true;  // the well filled the buffer
  if (warpproc != nullptr) return true;                        // the warp fills each span's source
  UInt32* row = buffer;
  for (int y = s.top; y < s.bottom; ++y, row += buffer_columns) {
    const bool off_source = y < 0 || y >= source_rows || s.left < 0 || s.right > source_columns;
    // Without wrapping, a row that leaves the source at either side is first filled with the
    // target's own pixels, then the source is fetched over it. Otherwise the uncovered part would
    // keep pixels from an earlier dab.
    if (!wraps && off_source) {
      // Maps the source row back to the target: with r.top 20 and s.top -5, source row -3 reads
      // target row 22.
      clipped_pic_get(target, static_cast<SInt16>(r.top + y - s.top), r.left, static_cast<SInt16>(width), row);
      if (y >= 0 && y < source_rows) clone_get_composited(static_cast<SInt16>(y), s.left, static_cast<SInt16>(width), row);
    } else {
      // For a wrapping source, coordinates may be negative or past the end here; wrapping is left
      // to the fetch.
      clone_get_composited(static_cast<SInt16>(y), s.left, static_cast<SInt16>(width), row);
    }
  }
  return true;
}

}  // namespace

UInt32 averaged_dab_depth(picture* target, Point point) {
  // Two thirds or so of the brush radius as rounded 16.16: a radius of 10 gives 432538, about 6.6
  // pixels.
  const SInt32 r = static_cast<SInt32>(static_cast<double>(bdef.radius) * static_cast<double>(0.66f) * 65536.0 + 0.5);
  if (glbFunc.load_averaged_pixel_depth == nullptr) return 0;
  return glbFunc.load_averaged_pixel_depth(target, point.h, point.v, r);
}

// --- Store tile procedures ---

void pen_store_tile_proc(contextinfo* context, tileinfo* tile) {
  // A failed load skips this tile only; the dab's other tiles are still visited.
  if (load_for_write(tile, 0) == nullptr) return;
  run_worker(tileproc, context, tile, {0});
}

void pen_mask_store_tile_proc(contextinfo* context, tileinfo* tile) {
  // The undo copy must be taken before the tile is dirtied or painted, so that it holds the old
  // pixels. A nonzero answer leaves the tile untouched.
  if (tile->walk_databases[0] != nullptr && save_tile(tile->walk_databases[0], tile, undo_flag()) != 0) return;
  if (tile->walk_tiles[0] == nullptr) return;
  dirty_present_tiles(tile);
  // Nothing is locked here, and the tile is the one the walk already put in the record.
  run_worker(tileproc, context, tile, {});
}

void pen_depth_store_tile_proc(contextinfo* context, tileinfo* tile) {
  if (load_for_write(tile, 0) == nullptr) return;
  // The depth tile is written too: it is made real and dirty before the worker runs.
  if (load_for_write(tile, 2) == nullptr) return;
  run_worker(impastotileproc, context, tile, {0, 2});
}

void wet_store_tile_proc(contextinfo* context, tileinfo* tile) {
  // All three tiles are required. If a later one fails, the earlier ones stay loaded and dirty but
  // nothing is painted.
  for (int slot : {0, 2, 1})
    if (load_for_write(tile, slot) == nullptr) return;
  run_worker(tileproc, context, tile, {0, 2, 1});
}

void digital_wet_store_tile_proc(contextinfo* context, tileinfo* tile) {
  if (tile->walk_tiles[0] == nullptr || tile->walk_tiles[3] == nullptr) return;
  // Saved ahead of the worker so the copy predates this dab.
  if (bdef.is_marker_brush()) save_tile(tile->walk_databases[3], tile, 0);  // its answer does not matter
  dirty_present_tiles(tile);
  run_worker(tileproc, context, tile, {});
}

void eraser_store_tile_proc(contextinfo* context, tileinfo* tile) {
  if (tile->walk_tiles[0] == nullptr) return;
  // These layers are optional, but one that exists without its tile cancels the whole tile, so
  // erasing cannot reach some layers and miss others.
  for (int slot : {2, 1, 3})
    if (tile->walk_databases[slot] != nullptr && tile->walk_tiles[slot] == nullptr) return;
  dirty_present_tiles(tile);
  run_worker(tileproc, context, tile, {});
}

// --- Store procedures ---

void pen_store(pen_header* pen, Point point, SInt32*, picture* target, BrushStateRec* state) {
  // The stores here ignore the 16.16 centre and place the dab from the whole-pixel point alone.
  common_store(pen, point, target, state, StoreKind::pen, 0, pen_store_tile_proc);
}

void pen_mask_store(pen_header* pen, Point point, SInt32*, picture* target, BrushStateRec* state) {
  common_store(pen, point, target, state, StoreKind::mask, 2, pen_mask_store_tile_proc);
}

void wet_store(pen_header* pen, Point point, SInt32*, picture* target, BrushStateRec* state) {
  // A target that is not a watercolour layer is dropped in common_store, after the wet flags have
  // been updated.
  common_store(pen, point, target, state, StoreKind::wet, 1, wet_store_tile_proc);
}

void digital_wet_store(pen_header* pen, Point point, SInt32*, picture* target, BrushStateRec* state) {
  common_store(pen, point, target, state, StoreKind::digital_wet, 0, digital_wet_store_tile_proc);
}

void eraser_store(pen_header* pen, Point point, SInt32*, picture* target, BrushStateRec* state) {
  common_store(pen, point, target, state, StoreKind::eraser, 6, eraser_store_tile_proc);
}

void pen_depth_store(pen_header* pen, Point point, SInt32*, picture* target, BrushStateRec* state) {
  update_clone_offsets(point, false);
  update_grain_offsets();
  Rect r;
  get_pen_rect(pen, point, &r);
  SInt16 rows, columns;
  if (!picture_size(target, rows, columns) || outside(r, rows, columns)) return;
  touch_canvas();
  // Must precede the walk, so the depth workers see this dab's average and not the previous one.
  z_average = averaged_dab_depth(target, point);
  if (depth_walk_allowed(target)) walk_depth(pen, target, state, r);
}

void clone_store(pen_header* pen, Point point, SInt32*, picture* target, BrushStateRec* state) {
  CloneSource source;
  if (!fill_clone_source(pen, point, target, state, true, source)) return;
  // At any other value the buffer globals keep their earlier setting, matching the early return in
  // fill_clone_source; the rectangle is updated either way.
  if (bdef.resat == 1.0f) {
    clone_buf_org = source.buffer;
    clone_buf_org_width = source.columns;
  }
  clone_rect = source.dab;
  contextinfo context;
  context.target = target;
  context.selector = 0;
  context.rect = &source.dab;
  context.state = state;
  context.data = pen;
  for_all_tiles_touching_rect(&context, pen_store_tile_proc);
}

void clone_depth_store(pen_header* pen, Point point, SInt32*, picture* target, BrushStateRec* state) {
  CloneSource source;
  // Passing false means the source is copied whatever the resaturation, unless a warp supplies it.
  if (!fill_clone_source(pen, point, target, state, false, source)) return;
  clone_buf_depth_org = source.buffer;
  clone_buf_depth_org_width = source.columns;
  clone_rect = source.dab;
  z_average = averaged_dab_depth(target, point);
  if (depth_walk_allowed(target)) walk_depth(pen, target, state, source.dab);
}

void dirgrain_store(pen_header* pen, Point point, SInt32*, picture* target, BrushStateRec* state) {
  const SInt32 direction = get_stroke_direction();
  // The kernel is reused while the direction holds and the installed amount is 1, so a change of
  // pressure alone does not rebuild it.
  if (direction != installed_grain_direction || installed_grain_direction_amount != 1)
    compute_grain_convolution(direction, stroke_pressure >> 16);
  update_clone_offsets(point, false);
  update_grain_offsets();
  SInt16 rows, columns;
  if (!picture_size(target, rows, columns) || !target->image.valid()) return;
  Rect pen_rect;
  get_pen_rect(pen, point, &pen_rect);
  // Clipped to the picture, unlike in the other stores, because the pixels are read and written as
  // one rectangle.
  const Rect r{static_cast<SInt16>(std::max<int>(pen_rect.top, 0)), static_cast<SInt16>(std::max<int>(pen_rect.left, 0)),
               static_cast<SInt16>(std::min<int>(pen_rect.bottom, rows)),
               static_cast<SInt16>(std::min<int>(pen_rect.right, columns))};
  // Dab rows and columns cut off by the clipping: a pen rectangle starting at column -7 skips
  // seven dab columns.
  const int first_pen_row = r.top - pen_rect.top, first_pen_column = r.left - pen_rect.left;
  UInt32* buffer = clone_buffers != nullptr ? clone_buffers[0] : nullptr;
  if (buffer == nullptr || grain_buf_1 == nullptr || grain_buf_2 == nullptr) return;
  if (r.top >= rows || r.bottom < 0 || r.left >= columns || r.right < 0) return;
  const int height = r.bottom - r.top, width = r.right - r.left;
  // Catches rectangles that only touch an edge and are empty after clipping.
  if (height <= 0 || width <= 0) return;
  // The rectangle and its grain patch must fit the brush buffers; a larger dab is refused.
  if (height > clone_buf_height || width > clone_buf_width) {
    host_stop_alert(kAlertSourceTooLarge);
    return;
  }
  if (state->clone_sample) move_clone_marker(point);
  touch_canvas();
  if (glbFunc.fdcTouchRect) {
    // The hook takes a non-const pointer, so it gets a copy and the rectangle used below cannot
    // change.
    Rect touched = r;
    glbFunc.fdcTouchRect(&touched, target, 0);
  }

  // The patch has a one-pixel border on every side for the convolution: a dab 20 high and 30 wide
  // needs 22 rows of 32.
  const int patch_width = width + 2;
  for (int i = 0; i < height + 2; ++i) {
    UInt8* patch_row = grain_buf_1 + static_cast<ptrdiff_t>(i) * patch_width;
    const SInt16 y = static_cast<SInt16>(r.top - 1 + i), x = static_cast<SInt16>(r.left - 1);
    // The two grain sources take their coordinates in opposite order: x first for brush_get_grain,
    // y first for the host's hook.
    if ((bdef.behavior_flags & kBehaviorRandomGrainLookup) || glbFunc.get_grain_row == nullptr)
      std::memcpy(patch_row, brush_get_grain(x, y, static_cast<SInt16>(patch_width)), static_cast<size_t>(patch_width));
    else
      glbFunc.get_grain_row(y, x, static_cast<SInt16>(patch_width), patch_row);
  }
  // The border is consumed here; the result is read below as rows exactly `width` apart.
  grain_convolve(grain_buf_1, static_cast<SInt16>(height + 2), static_cast<SInt16>(patch_width), grain_buf_2);

  // Painting happens in this tightly packed copy, so nothing reaches the picture until pb_put_rect
  // at the end.
  target->image->pb_get_rect(&r, buffer);
  // By default the mask is the very row being painted; a canvas mask replaces it with separate
  // pixels.
  UInt32* mask_rows = buffer;
  if (state->mask_from_canvas && canvas::main_buffer != nullptr && clone_buf2 != nullptr &&
      canvas::main_buffer->image.valid()) {
    Rect on_canvas = r;
    // Target coordinates become canvas coordinates by adding the layer's offset.
    OffsetRect(&on_canvas, target->offset_h, target->offset_v);
    canvas::main_buffer->image->pb_get_rect(&on_canvas, clone_buf2);
    mask_rows = clone_buf2;
  }
  for (int i = 0; i < height; ++i) {
    // Zeroed so that the optional rows not supplied here stay null.
    VectorBrushMessage msg{};
    // Mask mode 2 gives 0x8002: the mode in the low four bits plus the grain flag.
    msg.mode = static_cast<UInt16>((state->mask_mode & kVbmMaskModeBits) | kVbmGrainSupplied);
    msg.count = static_cast<SInt16>(width);
    msg.dst = buffer + static_cast<ptrdiff_t>(i) * width;
    // Dab rows are `ncols` apart, not `width`, and start past the clipped part.
    msg.dab = pen_dab(pen) + static_cast<ptrdiff_t>(first_pen_row + i) * pen->ncols + first_pen_column;
    msg.grain = grain_buf_2 + static_cast<ptrdiff_t>(i) * width;
    msg.mask = mask_rows + static_cast<ptrdiff_t>(i) * width;
    msg.x = r.left;
    msg.y = static_cast<SInt16>(r.top + i);
    if (vectorproc) vectorproc(&msg, state);
  }
  target->image->pb_put_rect(&r, buffer);
}
