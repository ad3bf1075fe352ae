/*
 * Paints the part of a dab that falls on one tile, for the plain, grain, mask, clone, depth and
 * watercolour families, and carries the eraser's passes and the depth lookup of the drop brushes.
 * A worker cuts a clip rectangle, fills a context on its stack and starts the pen walk, whose
 * callbacks turn a pen row into row pointers and a pen span into one message for a pixel method.
 * Pen coordinates become tile coordinates by adding the offset, and picture coordinates by adding
 * the tile's top-left. The pixel methods are reached through the globals vectorproc, warpproc and
 * impastovectorproc, read at the moment a span is painted, so they must be set before a worker
 * starts and stay put until it returns. Callbacks write their row pointers into per-thread slots,
 * which keeps threads from sharing a row.
 */
#include "engine/brush/walk/tile_workers.h"

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/store/store_procs.h"
#include "engine/brush/walk/store_contexts.h"
#include "engine/brush/walk/tile_walk.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/toolbox/engine_threads.h"
#include "engine/media/impasto/depth_methods.h"
#include "engine/methods/drop/drop.h"
#include "engine/methods/pixel/eraser_colorize_methods.h"
#include "engine/methods/pixel/mask_methods.h"
#include "engine/methods/pixel/wet_methods.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/tiles/tile.h"

namespace {

int thread() { return omp_get_thread_num_t<int>(); }

// Layer type 5 of the host's row reader: the canvas's image under the drawing picture, 0xFF000000 outside it.
constexpr PictureLayerType kCanvasUnderPicture = static_cast<PictureLayerType>(5);

// A null tile gives a null row. Adding a column to that would make it look valid, so where a row
// is optional the span procedures test the row pointer before they add to it.
UInt32* word_row(ITile* tile, int row) { return tile ? tile->GetData() + row * kTileSize : nullptr; }
// The same lookup counted in bytes, for mask tiles and for the single bytes of 32-bit pixels.
UInt8* byte_row(ITile* tile, int row) {
  return tile ? reinterpret_cast<UInt8*>(tile->GetData()) + row * kTileRowBytes : nullptr;
}

// The worker's record copied into the calling thread's slot; the record itself when there are no slots.
template <class Context>
Context* to_thread_slot(Context* array, void* data) {
  // The array and the record must be of the same context type, since the void pointer is cast
  // without a check.
  auto* record = static_cast<Context*>(data);
  if (array == nullptr) return record;
  // The whole record is copied, so it must be complete before the pen walk starts; fields set in
  // the worker's own record later would not reach the slot. The next walk of this family on the
  // same thread overwrites it.
  Context* slot = &array[thread()];
  *slot = *record;
  return slot;
}

// One row of the canvas under a tile (picture row y, from column x, count pixels, read through the
// drawing picture's canvas position) into this thread's frisket row; null when there is no row buffer.
UInt32* canvas_mask_row(int y, int x, int count) {
  // The buffer is one row per thread: the next call on that thread overwrites it, so the pointer
  // is good only for the pen row being painted. It has to hold count words, and the mask families
  // ask for kTileRowBytes of them, not kTileSize.
  if (frisket_tile_row == nullptr || frisket_tile_row[thread()] == nullptr) return nullptr;
  UInt32* row = frisket_tile_row[thread()];
  if (glbFunc.fdcGetPictureRow != nullptr)
    glbFunc.fdcGetPictureRow(main_drawing_picture, kCanvasUnderPicture, static_cast<SInt16>(y),
                             static_cast<SInt16>(x), static_cast<SInt16>(count), row);
  return row;
}

// The mask row of a span family: the canvas under the tile when the state asks for it, else `fallback`.
UInt32* mask_row_for(const BrushStateRec* state, int y, int x, int count, UInt32* fallback) {
  // A missing row buffer drops through to the fallback too, so the result is null only when the
  // fallback is null.
  if (state->mask_from_canvas) {
    if (UInt32* row = canvas_mask_row(y, x, count)) return row;
  }
  return fallback;
}

// Steps 2 and 3 of every worker: false when the dab misses the tile, else the clip rectangle relative to
// the tile, cut at the picture's right and bottom edges.
bool clip_to_tile(const pen_header* pen, Point offset, const tileinfo* tile, const picture* target, int width,
                  int height, Rect& clip) {
  // The offset is the dab's top-left in tile coordinates and may be negative. A dab 8 columns wide
  // at offset.h = -8 ends just before column 0 and misses; at -7 its last column lands on column 0
  // and it is painted.
  if (offset.h >= width || offset.h + pen->ncols <= 0 || offset.v >= height || offset.v + pen->nrows <= 0)
    return false;
  // Rect lists top, left, bottom, right, hence height before width.
  clip = Rect{0, 0, static_cast<SInt16>(height), static_cast<SInt16>(width)};
  if (target != nullptr) {
    // A 128-wide tile at tile_left 256 in a picture 300 wide reaches to 384, so clip.right drops
    // to 44. Without this the walk would paint tile columns past the picture's edge.
    if (tile->tile_left + clip.right > target->width) clip.right = static_cast<SInt16>(target->width - tile->tile_left);
    if (tile->tile_top + clip.bottom > target->height)
      clip.bottom = static_cast<SInt16>(target->height - tile->tile_top);
  }
  return true;
}

// The point for_all_pen_spans places the pen's origin at, so that its top-left lands on the offset.
Point pen_point(const pen_header* pen, Point offset) {
  // Point lists v before h, so the row comes first.
  return Point{static_cast<SInt16>(offset.v + pen->row_org), static_cast<SInt16>(offset.h + pen->col_org)};
}

// clone_rect relative to the tile, and the clip cut down to it.
Rect clone_rect_in_tile(const tileinfo* tile, Rect& clip) {
  // The rectangle is returned uncut, since source_row needs its true corner even when that lies
  // outside the tile. With clone_rect.left 100 and tile_left 256, r.left is -156 while the clip's
  // left stays 0, and tile column 0 then reads source column 156.
  const Rect r{static_cast<SInt16>(clone_rect.top - tile->tile_top), static_cast<SInt16>(clone_rect.left - tile->tile_left),
               static_cast<SInt16>(clone_rect.bottom - tile->tile_top),
               static_cast<SInt16>(clone_rect.right - tile->tile_left)};
  if (clip.top < r.top) clip.top = r.top;
  if (clip.left < r.left) clip.left = r.left;
  if (clip.bottom > r.bottom) clip.bottom = r.bottom;
  if (clip.right > r.right) clip.right = r.right;
  return r;
}

// The fields every span message shares: count, dab, x, y and the mask mode with the family's flags.
VectorBrushMessage span_message(SInt16 mask_mode, UInt16 flags, UInt8* dab, SInt16 count, int t, Point offset,
                                SInt16 pen_row, SInt16 tile_left, SInt16 tile_top) {
  // Zeroing leaves the optional rows (source, depth, wet, grain, mask) null until the caller fills
  // them in.
  VectorBrushMessage msg{};
  // The mask mode is cut to its own bits first, so that it cannot switch on a family flag by
  // accident.
  msg.mode = static_cast<UInt16>((mask_mode & kVbmMaskModeBits) | flags);
  msg.count = count;
  msg.dab = dab;
  // The position is in picture coordinates, while the row pointers are indexed with the tile
  // column t. With offset.h = -5, pen column 7 is tile column 2, and on a tile at tile_left 256
  // msg.x is 258.
  msg.x = static_cast<SInt16>(t + tile_left);
  msg.y = static_cast<SInt16>(offset.v + pen_row + tile_top);
  return msg;
}

// An unset method paints nothing, which is how the optional warpproc step of the clone families
// drops out.
void call(VectorProc proc, VectorBrushMessage* msg, BrushStateRec* state) {
  if (proc != nullptr) proc(msg, state);
}

// --- Plain and grain families ---

void reg_row(SInt16 r, RegTileContext* c) {
  // The pen row r plus the dab's offset gives the row inside the tile.
  const int row = r + c->offset.v;
  c->dst_row = word_row(c->dst_tile, row);
  c->depth_row = c->selector == 4 ? word_row(c->depth_tile, row) : nullptr;
  // Depends on dst_row being set just above: unless the canvas is asked for, the destination's own
  // pixels serve as the mask row.
  c->mask_row = mask_row_for(c->state, row + c->tile_top, c->tile_left, kTileSize, c->dst_row);
}

// Shared by the plain and grain families, which differ only in the grain flag and the grain row.
// The tile's selector picks the method, so one walk paints either colour or depth.
void reg_span(UInt8* dab, SInt16 n, SInt16 col, SInt16 r, RegTileContext* c, bool grain) {
  const int t = c->offset.h + col;
  VectorBrushMessage msg = span_message(c->mask_mode, grain ? kVbmGrainSupplied : 0, dab, n, t, c->offset, r,
                                        c->tile_left, c->tile_top);
  msg.dst = c->dst_row + t;
  msg.mask = c->mask_row + t;
  if (c->depth_row != nullptr) msg.depth = c->depth_row + t;
  // Grain is asked for at picture coordinates, not tile ones, so that a dab crossing a tile border
  // asks for a continuous stretch of it.
  if (grain) msg.grain = brush_get_grain(msg.x, msg.y, n);
  if (c->selector == 0) call(vectorproc, &msg, c->state);
  else if (c->selector == 4) call(impastovectorproc, &msg, c->state);
}

// Fills the context from the tile record and the brush state, then walks the pen. The selector is
// copied here, so a caller wanting the depth method must put 4 in the tile record before the call.
void run_reg_family(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state,
                    PenSpanRowProc row, PenSpanProc span, PenSpanContextProc get_data) {
  Rect clip;
  if (!clip_to_tile(pen, offset, tile, target, kTileSize, kTileSize, clip)) return;
  RegTileContext c{};
  c.dst_tile = tile->walk_tiles[0];
  // Slot 2 is taken only under selector 4; otherwise the depth row stays null and the message
  // carries no depth.
  c.depth_tile = tile->tile_selector == 4 ? tile->walk_tiles[2] : nullptr;
  c.mask_mode = state->mask_mode;
  c.selector = tile->tile_selector;
  c.offset = offset;
  c.tile_left = tile->tile_left;
  c.tile_top = tile->tile_top;
  c.state = state;
  for_all_pen_spans(pen, pen_point(pen, offset), clip, &c, nullptr, row, span, get_data);
}

// --- Mask families ---

void regmask_row(SInt16 r, RegMaskTileContext* c) {
  const int row = r + c->offset.v;
  c->dst_row = byte_row(c->dst_tile, row);
  UInt32* fallback = nullptr;
  // A step of 4 means the destination bytes sit inside 32-bit pixels, so the row can be read as
  // pixel words.
  if (c->state->mask_step == 4) {
    // A 32-bit destination is its own mask row, as in the other families.
    fallback = reinterpret_cast<UInt32*>(c->dst_row);
  } else if (!c->state->mask_from_canvas) {
    // An 8-bit destination has no pixel words to gate with: the canvas under the tile gives them.
    fallback = canvas_mask_row(row + c->tile_top, c->tile_left, kTileRowBytes);
  }
  c->mask_row = mask_row_for(c->state, row + c->tile_top, c->tile_left, kTileRowBytes, fallback);
}

// Unlike the plain span, this one pays no heed to a selector: vectorproc is the only method it
// calls.
void regmask_span(UInt8* dab, SInt16 n, SInt16 col, SInt16 r, RegMaskTileContext* c, bool grain) {
  const int t = c->offset.h + col;
  VectorBrushMessage msg = span_message(c->mask_mode, grain ? kVbmGrainSupplied : 0, dab, n, t, c->offset, r,
                                        c->tile_left, c->tile_top);
  // The address is counted in bytes, although the message holds a word pointer, so the pixel
  // method must step by mask_step itself. With the eraser's step 4 and index 3, t = 10 gives byte
  // 43, the fourth byte of pixel 10. With step 1 and index 0 it would be byte 10.
  msg.dst = reinterpret_cast<UInt32*>(c->dst_row + t * c->state->mask_step + c->state->mask_byte_index);
  // A null row is left null in the message rather than turned into a small bogus address by adding
  // t.
  if (c->mask_row != nullptr) msg.mask = c->mask_row + t;
  if (grain) msg.grain = brush_get_grain(msg.x, msg.y, n);
  call(vectorproc, &msg, c->state);
}

void run_mask_family(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state,
                     PenSpanRowProc row, PenSpanProc span, PenSpanContextProc get_data) {
  Rect clip;
  // The size comes from the tile record, not kTileSize, because a row of byte pixels holds a
  // different number of them than a row of words.
  if (!clip_to_tile(pen, offset, tile, target, tile->tile_width, tile->tile_height, clip)) return;
  RegMaskTileContext c{};
  c.dst_tile = tile->walk_tiles[0];
  c.mask_mode = state->mask_mode;
  c.offset = offset;
  c.tile_left = tile->tile_left;
  c.tile_top = tile->tile_top;
  c.state = state;
  for_all_pen_spans(pen, pen_point(pen, offset), clip, &c, nullptr, row, span, get_data);
}

// --- Clone families ---

UInt32* source_row(UInt32* origin, SInt16 width, int row, const Rect& clone) {
  // Gives a pointer biased so that adding tile column t lands on the right source pixel. With
  // width 50 and a rectangle at top 10, left 20, row 12 and t = 25 give 2 * 50 - 20 + 25 = 105,
  // which is source row 2, column 5. The biased pointer may itself lie before the buffer, so it is
  // meant to be used only with columns inside the rectangle, to which the clip has been cut.
  if (origin == nullptr) return nullptr;
  return origin + (static_cast<ptrdiff_t>(row - clone.top) * width - clone.left);
}

// Clips to the tile and to clone_rect, fills the fields the clone families share and walks the pen.
template <class Context>
void run_clone_family(Context& c, pen_header* pen, Point offset, tileinfo* tile, picture* target,
                      BrushStateRec* state, PenSpanRowProc row, PenSpanProc span, PenSpanContextProc get_data) {
  // Fields special to a family, such as depth_tile, must be in the context before this call; the
  // shared ones are filled here. The rectangle has to be stored before the walk, since the row
  // procedures derive their source rows from it.
  Rect clip;
  if (!clip_to_tile(pen, offset, tile, target, kTileSize, kTileSize, clip)) return;
  c.clone_rect = clone_rect_in_tile(tile, clip);
  c.dst_tile = tile->walk_tiles[0];
  c.mask_mode = state->mask_mode;
  c.selector = tile->tile_selector;
  c.offset = offset;
  c.tile_left = tile->tile_left;
  c.tile_top = tile->tile_top;
  c.state = state;
  for_all_pen_spans(pen, pen_point(pen, offset), clip, &c, nullptr, row, span, get_data);
}

// --- Watercolour families ---

void fill_wet_context(GrainWetTileContext& c, Point offset, const tileinfo* tile, BrushStateRec* state) {
  // Clears the whole context, tile pointers included, so the callers set their tiles after this
  // call and not before.
  c = GrainWetTileContext{};
  c.mask_mode = state->mask_mode;
  c.selector = tile->tile_selector;
  c.offset = offset;
  c.tile_left = tile->tile_left;
  c.tile_top = tile->tile_top;
  c.state = state;
}

// The wet row is row1 for both watercolour families; only the destination row differs, so the
// caller passes it in. The selector is not looked at, and vectorproc is called for any value of
// it.
void wet_span(UInt8* dab, SInt16 n, SInt16 col, SInt16 r, GrainWetTileContext* c, UInt32* dst_row) {
  const int t = c->offset.h + col;
  VectorBrushMessage msg = span_message(c->mask_mode, kVbmGrainSupplied | kVbmWetSupplied, dab, n, t, c->offset, r,
                                        c->tile_left, c->tile_top);
  msg.dst = dst_row + t;
  msg.wet = c->row1 + t;
  msg.mask = c->mask_row + t;
  msg.grain = brush_get_grain(msg.x, msg.y, n);
  call(vectorproc, &msg, c->state);
}

}  // namespace

// --- Plain family ---

void* regtile_getdataproc(void* data) { return to_thread_slot(regtilecontext_array, data); }
void regtile_rowproc(SInt16 r, void* data) { reg_row(r, static_cast<RegTileContext*>(data)); }
void regtile_spanproc(UInt8* dab, SInt16 n, SInt16 col, SInt16 r, void* data) {
  reg_span(dab, n, col, r, static_cast<RegTileContext*>(data), false);
}

// Also serves the eraser for both its colour and its depth pass, told apart by the selector in the
// tile record.
void regular_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state) {
  run_reg_family(pen, offset, tile, target, state, regtile_rowproc, regtile_spanproc, regtile_getdataproc);
}

// --- Grain family ---

void* graintile_getdataproc(void* data) { return to_thread_slot(graintilecontext_array, data); }
void graintile_rowproc(SInt16 r, void* data) { reg_row(r, static_cast<RegTileContext*>(data)); }
void graintile_spanproc(UInt8* dab, SInt16 n, SInt16 col, SInt16 r, void* data) {
  reg_span(dab, n, col, r, static_cast<RegTileContext*>(data), true);
}

void grain_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state) {
  run_reg_family(pen, offset, tile, target, state, graintile_rowproc, graintile_spanproc, graintile_getdataproc);
}

// --- Mask families ---

void* regmasktile_getdataproc(void* data) { return to_thread_slot(regmasktilecontext_array, data); }
void regmasktile_rowproc(SInt16 r, void* data) { regmask_row(r, static_cast<RegMaskTileContext*>(data)); }
void regmasktile_spanproc(UInt8* dab, SInt16 n, SInt16 col, SInt16 r, void* data) {
  regmask_span(dab, n, col, r, static_cast<RegMaskTileContext*>(data), false);
}

// The caller sets mask_step and mask_byte_index in the state beforehand; they decide which bytes
// of the tile are written.
void regular_mask_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state) {
  run_mask_family(pen, offset, tile, target, state, regmasktile_rowproc, regmasktile_spanproc,
                  regmasktile_getdataproc);
}

void* grainmasktile_getdataproc(void* data) { return to_thread_slot(grainmasktilecontext_array, data); }
void grainmasktile_rowproc(SInt16 r, void* data) { regmask_row(r, static_cast<RegMaskTileContext*>(data)); }
void grainmasktile_spanproc(UInt8* dab, SInt16 n, SInt16 col, SInt16 r, void* data) {
  regmask_span(dab, n, col, r, static_cast<RegMaskTileContext*>(data), true);
}

void grain_mask_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state) {
  run_mask_family(pen, offset, tile, target, state, grainmasktile_rowproc, grainmasktile_spanproc,
                  grainmasktile_getdataproc);
}

// --- Clone family ---

void* regclonetile_getdataproc(void* data) { return to_thread_slot(regclonetilecontext_array, data); }
void regclonetile_rowproc(SInt16 r, void* data) {
  auto* c = static_cast<RegCloneTileContext*>(data);
  const int row = r + c->offset.v;
  c->dst_row = word_row(c->dst_tile, row);
  // The source row is found from the tile row and the tile-relative clone rectangle, so both sides
  // of the subtraction are in the same coordinates.
  c->src_row = source_row(clone_buf_org, clone_buf_org_width, row, c->clone_rect);
  c->mask_row = mask_row_for(c->state, row + c->tile_top, c->tile_left, kTileSize, c->dst_row);
}
void regclonetile_spanproc(UInt8* dab, SInt16 n, SInt16 col, SInt16 r, void* data) {
  auto* c = static_cast<RegCloneTileContext*>(data);
  const int t = c->offset.h + col;
  VectorBrushMessage msg = span_message(c->mask_mode, kVbmSrcSupplied, dab, n, t, c->offset, r, c->tile_left,
                                        c->tile_top);
  msg.dst = c->dst_row + t;
  msg.mask = c->mask_row + t;
  if (c->src_row != nullptr) msg.src = c->src_row + t;
  // Both methods get the same message, so whatever warpproc changes in it is what vectorproc then
  // works with. The order cannot be swapped.
  call(warpproc, &msg, c->state);
  call(vectorproc, &msg, c->state);
}

void regular_clone_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state) {
  RegCloneTileContext c{};
  run_clone_family(c, pen, offset, tile, target, state, regclonetile_rowproc, regclonetile_spanproc,
                   regclonetile_getdataproc);
}

// --- Grain clone family ---

void* grainclonetile_getdataproc(void* data) { return to_thread_slot(grainclonetilecontext_array, data); }
void grainclonetile_rowproc(SInt16 r, void* data) {
  auto* c = static_cast<GrainCloneTileContext*>(data);
  const int row = r + c->offset.v;
  c->dst_row = word_row(c->dst_tile, row);
  c->depth_row = c->selector == 4 ? word_row(c->depth_tile, row) : nullptr;
  c->src_row = source_row(clone_buf_org, clone_buf_org_width, row, c->clone_rect);
  c->mask_row = mask_row_for(c->state, row + c->tile_top, c->tile_left, kTileSize, c->dst_row);
}
void grainclonetile_spanproc(UInt8* dab, SInt16 n, SInt16 col, SInt16 r, void* data) {
  auto* c = static_cast<GrainCloneTileContext*>(data);
  const int t = c->offset.h + col;
  VectorBrushMessage msg = span_message(c->mask_mode, kVbmGrainSupplied | kVbmSrcSupplied, dab, n, t, c->offset, r,
                                        c->tile_left, c->tile_top);
  msg.dst = c->dst_row + t;
  msg.mask = c->mask_row + t;
  if (c->src_row != nullptr) msg.src = c->src_row + t;
  if (c->depth_row != nullptr) msg.depth = c->depth_row + t;
  msg.grain = brush_get_grain(msg.x, msg.y, n);
  // Only the colour path warps; under selector 4 the depth method gets the message as it was
  // built. Other selectors paint nothing.
  if (c->selector == 0) {
    call(warpproc, &msg, c->state);
    call(vectorproc, &msg, c->state);
  } else if (c->selector == 4) {
    call(impastovectorproc, &msg, c->state);
  }
}

void grain_clone_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state) {
  GrainCloneTileContext c{};
  // Set before run_clone_family, which leaves this field alone. The row procedure tests the
  // selector again and keeps a null depth row otherwise.
  c.depth_tile = tile->tile_selector == 4 ? tile->walk_tiles[2] : nullptr;
  run_clone_family(c, pen, offset, tile, target, state, grainclonetile_rowproc, grainclonetile_spanproc,
                   grainclonetile_getdataproc);
}

// --- Clone depth family ---

void* regclonedepthtile_getdataproc(void* data) { return to_thread_slot(regclonedepthtilecontext_array, data); }
void regclonedepthtile_rowproc(SInt16 r, void* data) {
  auto* c = static_cast<RegCloneDepthTileContext*>(data);
  const int row = r + c->offset.v;
  c->dst_row = word_row(c->dst_tile, row);
  c->depth_row = word_row(c->depth_tile, row);
  // The source here is depth, with an origin and a width of its own, yet it is placed by the same
  // clone rectangle as the colour source.
  c->depth_src_row = source_row(clone_buf_depth_org, clone_buf_depth_org_width, row, c->clone_rect);
  c->mask_row = mask_row_for(c->state, row + c->tile_top, c->tile_left, kTileSize, c->dst_row);
}
void regclonedepthtile_spanproc(UInt8* dab, SInt16 n, SInt16 col, SInt16 r, void* data) {
  auto* c = static_cast<RegCloneDepthTileContext*>(data);
  const int t = c->offset.h + col;
  VectorBrushMessage msg = span_message(c->mask_mode, kVbmSrcSupplied, dab, n, t, c->offset, r, c->tile_left,
                                        c->tile_top);
  msg.dst = c->dst_row + t;
  msg.depth = c->depth_row + t;
  msg.mask = c->mask_row + t;
  // The depth source travels in the message's ordinary source field, under the same flag a colour
  // source uses.
  if (c->depth_src_row != nullptr) msg.src = c->depth_src_row + t;
  call(impastovectorproc, &msg, c->state);
}

void regular_clone_depth_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state) {
  if (tile->walk_tiles[2] == nullptr) return;  // no depth tile: nothing to combine
  RegCloneDepthTileContext c{};
  // The depth tile is used whatever the selector is, and the span procedure goes straight to
  // impastovectorproc.
  c.depth_tile = tile->walk_tiles[2];
  run_clone_family(c, pen, offset, tile, target, state, regclonedepthtile_rowproc, regclonedepthtile_spanproc,
                   regclonedepthtile_getdataproc);
}

// --- Watercolour families ---

void* grainwettile_getdataproc(void* data) { return to_thread_slot(grainwettilecontext_array, data); }
void grainwettile_rowproc(SInt16 r, void* data) {
  auto* c = static_cast<GrainWetTileContext*>(data);
  const int row = r + c->offset.v;
  c->row1 = word_row(c->tile1, row);
  c->row2 = word_row(c->tile2, row);
  // When the canvas is not asked for, the mask is taken from the wet tile's row and not from the
  // destination.
  c->mask_row = mask_row_for(c->state, row + c->tile_top, c->tile_left, kTileSize, c->row1);
}
void grainwettile_spanproc(UInt8* dab, SInt16 n, SInt16 col, SInt16 r, void* data) {
  auto* c = static_cast<GrainWetTileContext*>(data);
  wet_span(dab, n, col, r, c, c->row2);
}

void grain_wet_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state) {
  Rect clip;
  if (!clip_to_tile(pen, offset, tile, target, kTileSize, kTileSize, clip)) return;
  GrainWetTileContext c;
  fill_wet_context(c, offset, tile, state);
  c.tile1 = tile->walk_tiles[1];
  c.tile2 = tile->walk_tiles[2];
  // Both tiles are required: the span procedure adds a column to either row without a null test.
  if (c.tile1 == nullptr || c.tile2 == nullptr) return;
  for_all_pen_spans(pen, pen_point(pen, offset), clip, &c, nullptr, grainwettile_rowproc, grainwettile_spanproc,
                    grainwettile_getdataproc);
}

void graindigitalwettile_rowproc(SInt16 r, void* data) {
  auto* c = static_cast<GrainWetTileContext*>(data);
  const int row = r + c->offset.v;
  c->row1 = word_row(c->tile1, row);
  c->row3 = word_row(c->tile3, row);
  // Here row1 comes from slot 0, so without the canvas that tile is both the wet row and the mask
  // row.
  c->mask_row = mask_row_for(c->state, row + c->tile_top, c->tile_left, kTileSize, c->row1);
}
void graindigitalwettile_spanproc(UInt8* dab, SInt16 n, SInt16 col, SInt16 r, void* data) {
  auto* c = static_cast<GrainWetTileContext*>(data);
  wet_span(dab, n, col, r, c, c->row3);
}

void grain_digital_wet_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state) {
  Rect clip;
  if (!clip_to_tile(pen, offset, tile, target, kTileSize, kTileSize, clip)) return;
  GrainWetTileContext c;
  fill_wet_context(c, offset, tile, state);
  c.tile1 = tile->walk_tiles[0];
  c.tile3 = tile->walk_tiles[3];
  if (c.tile1 == nullptr || c.tile3 == nullptr) return;
  // The get-data procedure is shared with grain_wet_tile, so both families use the same per-thread
  // slots and cannot be walked nested on one thread.
  for_all_pen_spans(pen, pen_point(pen, offset), clip, &c, nullptr, graindigitalwettile_rowproc,
                    graindigitalwettile_spanproc, grainwettile_getdataproc);
}

// --- Eraser ---

EraserPasses eraser_passes{pen_eraser, mask_eraser, vp_pen_limit, digital_wet_remove_density, wet_remove_density};

void eraser_tile(pen_header* pen, Point offset, tileinfo* tile, picture* target, BrushStateRec* state) {
  // The passes swap the global method for their own, and both ways out of this function put the
  // caller's back.
  const VectorProc saved = vectorproc;
  if (target != nullptr && target->kind == kKindWaterColour) {
    vectorproc = eraser_passes.watercolour;
    grain_wet_tile(pen, offset, tile, target, state);
    vectorproc = saved;
    return;
  }
  // regular_tile calls vectorproc only under selector 0, so a selector left by the caller would
  // make the colour pass paint depth or nothing.
  tile->tile_selector = 0;
  const bool into_canvas = main_drawing_picture == static_cast<picture*>(main_drawing_buffer);
  // A preference without a value counts as off.
  const UInt8 eraser_on_mask = glbTinvolo.preserve_transparency ? *glbTinvolo.preserve_transparency : 0;
  if (into_canvas || eraser_on_mask != 0) {
    vectorproc = eraser_passes.colour;
    regular_tile(pen, offset, tile, target, state);
  } else {
    // Aims the mask family at the fourth byte of a 32-bit pixel, leaving the other three bytes of
    // the destination alone.
    state->mask_step = 4;
    state->mask_byte_index = 3;
    vectorproc = eraser_passes.mask;
    regular_mask_tile(pen, offset, tile, target, state);
  }
  if (tile->walk_tiles[2] != nullptr) {
    // The depth pass takes its strength from the dab's opacity, and the _8 field is the same
    // amount without its low eight bits: 0x4000 becomes 64. These fields belong to the state and
    // keep the new values after this tile.
    state->depth_amount = state->opacity;
    state->depth_amount_8 = static_cast<SInt16>(state->depth_amount >> 8);
    state->depth_smoothing = 0;
    state->depth_smoothing_8 = 0;
    // The pen's origin in picture coordinates: tile_top 256, offset.v -5 and row_org 8 give row
    // 259. As the offset is relative to the tile, the sum is the same on whichever tile the dab is
    // being painted.
    const Point dab{static_cast<SInt16>(tile->tile_top + offset.v + pen->row_org),
                    static_cast<SInt16>(tile->tile_left + offset.h + pen->col_org)};
    // Must be set before the walk below, so that the depth method finds the average for this dab.
    z_average = averaged_dab_depth(target, dab);
    // Makes regular_tile pick up the depth tile and call impastovectorproc, leaving vectorproc
    // unused for this pass.
    tile->tile_selector = 4;
    impastovectorproc = eraser_passes.depth;
    regular_tile(pen, offset, tile, target, state);
    impastovectorproc = nullptr;
  }
  if (target != nullptr && target->digital_wet != nullptr && target->wet_db.valid() && !bdef.is_marker_brush()) {
    // Undoes the 4 the depth pass may have left in the tile record.
    tile->tile_selector = 0;
    vectorproc = eraser_passes.wet_paint;
    grain_digital_wet_tile(pen, offset, tile, target, state);
  }
  vectorproc = saved;
}

// --- Drop depth pass ---

void* drop_getdataproc(void* data) {
  // With slots present, data is ignored, so the thread's slot must have been filled for the
  // current row before the spans are walked.
  return dropcontext_array != nullptr ? static_cast<void*>(&dropcontext_array[thread()]) : data;
}

// Works in 16.16 fixed point: each covered pixel is looked up at its own position less a weighted
// displacement. The pen type, read anew for a span, selects grain and the kind of lookup
// independently.
void drop_depth_spanproc(UInt8* dab, SInt16 n, SInt16 c, SInt16, void* data) {
  auto* ctx = static_cast<DropContext*>(data);
  const SInt16 pen_type = bdef.pen_type;
  const bool grain = pen_type == kPenGrainDrop || pen_type == kPenHardGrainDrop;
  const bool interpolate = pen_type == kPenDrop || pen_type == kPenGrainDrop;
  const int x = ctx->origin.h + c;
  // Both row buffers begin at the pen rectangle's left edge: with penRect.left 3, pen column 7 is
  // entry 4.
  UInt32* out = ctx->rowPixels + (c - ctx->penRect.left);
  const UInt32* m = ctx->maskPixels + (c - ctx->penRect.left);
  void* p = ctx->targetPicture;
  // Copying the undisturbed depth first is what lets the loop skip a pixel with a plain continue.
  if (glbFunc.fdcGetPictureRow)
    glbFunc.fdcGetPictureRow(p, kPlaneDepth, ctx->row, static_cast<SInt16>(x), n, out);
  const UInt8* g = grain ? brush_get_grain(static_cast<SInt16>(x), ctx->row, n) : nullptr;
  // Interpolated lookups start half a pixel in, so x = 10 becomes 10.5, or 688128. The
  // nearest-pixel lookup starts on the whole number and adds its half when rounding below.
  SInt32 X = (x << 16) + (interpolate ? 0x8000 : 0);
  const SInt32 Y = ctx->row16;
  // X advances in the loop header, so skipped pixels still move the position on by one.
  for (int i = 0; i < n; ++i, X += 65536) {
    const SInt32 d = dab[i];
    if (d == 0) continue;
    const SInt32 k = static_cast<SInt32>(m[i] >> 24);
    // The weight would be zero here, as in the next test at 255, and the pixel already holds its
    // undisplaced depth.
    if (ctx->maskMode == 2 && k == 0) continue;
    if (ctx->maskMode != 1 && ctx->maskMode != 2 && k == 255) continue;
    SInt32 w;
    if (grain) {
      // With d = 128, g = 200 and k = 128 the weight is 25600 in mode 1, 12800 in mode 2 and 12700
      // otherwise. The largest triple product, 255 cubed, still fits in 32 bits.
      w = ctx->maskMode == 1 ? d * g[i] : ctx->maskMode == 2 ? (g[i] * d * k) >> 8 : (d * g[i] * (255 - k)) >> 8;
    } else {
      // Shifting d by 8 brings it to the scale of the two products: d = 128 gives 32768, and 32640
      // in mode 2 with k = 255.
      w = ctx->maskMode == 1 ? d << 8 : ctx->maskMode == 2 ? d * k : d * (255 - k);
    }
    // A weight of 65536 would be the full displacement. With dispX 655360 (ten pixels) and w 32768
    // the position moves back five pixels, so x = 20 reads from 15. That product is past the range
    // of 32 bits, hence the double.
    const SInt32 sx = X - static_cast<SInt32>(static_cast<double>(w) * ctx->dispX / 65536.0);
    const SInt32 sy = Y - static_cast<SInt32>(static_cast<double>(w) * ctx->dispY / 65536.0);
    if (interpolate) {
      if (glbFunc.fdcGetPicturePixelInterp) glbFunc.fdcGetPicturePixelInterp(p, kPlaneDepth, &out[i], sx, sy);
    } else if (glbFunc.fdcGetPicturePixel) {
      // Adding half before the shift rounds to the nearest pixel: 15.25 gives 15 and 15.5 gives
      // 16.
      glbFunc.fdcGetPicturePixel(p, kPlaneDepth, &out[i], static_cast<SInt16>((sx + 0x8000) >> 16),
                                 static_cast<SInt16>((sy + 0x8000) >> 16));
    }
  }
}
