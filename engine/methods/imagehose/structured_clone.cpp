/*
 * Paints one item of a nozzle picture's grid onto the picture, or into the selected mask, for each
 * dab. The rank values choose the item, the dab position places it, and the item is then either
 * copied row by row here or handed to g_afro when it is turned or scaled. Both ways clip to the
 * picture, enlarge the work rows and save undo tiles before a pixel changes, in that order. The
 * remaining functions pick the host's row-merging procedure, save undo tiles and move whole
 * rectangles to or from a picture database.
 */
#include "engine/methods/imagehose/structured_clone.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine_globals.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/store/brush_state.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/methods/imagehose/image_hose_span.h"
#include "engine/methods/rotation/affine_rotation.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/tiles/tile.h"

SInt16 structured_clone_cols = 0;
SInt16 structured_clone_item_width = 0;
SInt16 structured_clone_item_height = 0;
SInt16 structured_clone_rank_1_items = 0;
SInt16 structured_clone_rank_2_items = 0;
SInt16 structured_clone_rank_3_items = 0;
SInt16 structured_clone_index_rank = 0;
UInt8 structured_clone_grid = 0;
SInt16 structured_clone_buffer_width = 0;
UInt32* structured_clone_buf = nullptr;
UInt32* structured_clone_buf_2 = nullptr;
UInt32* structured_clone_buf_3 = nullptr;
SInt16 last_rank1 = 0;
SInt16 last_rank2 = 0;
SInt16 last_rank3 = 0;
picture* structured_clone_source = nullptr;

namespace {

constexpr SInt16 kAlertNoBuffer = 11;

void host_stop_alert(SInt16 alert) {
  if (glbFunc.stop_alert) glbFunc.stop_alert(alert);
}

// The item coordinate of one rank: the fraction's share of the item count, or the sequential counter.
SInt16 rank_index(SInt32 fraction, SInt16 items, SInt16* counter, bool advance) {
  // The fraction is 16.16 and the product is taken in 64 bits: with 8 items, 0x8000 gives item 4
  // and 0xFFFF gives item 7.
  if (fraction != kSequentialRank)
    return static_cast<SInt16>((static_cast<SInt64>(items) * fraction) >> 16);
  if (counter == nullptr) return 0;
  // The counter steps before it is read, so starting from 0 the first advancing dab takes item 1;
  // without advance the last item is repeated.
  if (advance) {
    *counter = static_cast<SInt16>(*counter + 1);
    if (*counter >= items) *counter = 0;
  }
  return *counter;
}

// Replaces the three work rows by rows of `width` pixels when they are shorter; false (alert 11, rows
// empty) when memory runs out.
bool grow_work_rows(StructuredCloneParams& params, SInt32 width) {
  if (params.buffer_width == nullptr || params.buf == nullptr || params.buf_2 == nullptr || params.buf_3 == nullptr)
    return false;
  if (*params.buffer_width >= width) return true;
  UInt32** rows[3] = {params.buf, params.buf_2, params.buf_3};
  bool ok = true;
  // All three rows are replaced together because one stored width describes them. The loop goes on
  // after a failed allocation, so no pointer is left at a released block.
  for (UInt32** row : rows) {
    DisposePtr(reinterpret_cast<Ptr>(*row));
    *row = reinterpret_cast<UInt32*>(NewPtr(width * static_cast<SInt32>(sizeof(UInt32))));
    ok = ok && *row != nullptr;
  }
  // Zeroing the stored width makes the next dab try the allocation again.
  if (!ok) {
    for (UInt32** row : rows) {
      DisposePtr(reinterpret_cast<Ptr>(*row));
      *row = nullptr;
    }
    *params.buffer_width = 0;
    host_stop_alert(kAlertNoBuffer);
    return false;
  }
  *params.buffer_width = static_cast<SInt16>(width);
  return true;
}

bool auto_stroking() { return main_drawing_buffer != nullptr && main_drawing_buffer->auto_stroking != 0; }

// The undo record of a dab: the selected mask's tiles, or the destination's.
void save_dab_for_undo(picture* dst, user_mask* mask, const Rect& d) {
  if (mask != nullptr)
    save_rt_for_undo(mask->plane, &d, auto_stroking(), true);
  else
    save_rt_for_undo(dst->image, &d, auto_stroking(), false);
}

// Rectangles exclude their bottom and right edges, so one ending exactly at 0 misses. Callers test
// this before clipping, which assumes some overlap.
bool misses(const Rect& d, const picture* dst) {
  return d.bottom <= 0 || d.right <= 0 || d.top >= dst->height || d.left >= dst->width;
}

}  // namespace

bool structured_clone_store(picture* dst, const SInt32* position, SInt32 rank1, SInt32 rank2, SInt32 rank3,
                            SInt32 angle, SInt32 scale, Rect* changed, bool advance, StructuredCloneParams& params) {
  picture* nozzle = params.source;
  if (nozzle == nullptr || !nozzle->image.valid() || dst == nullptr || position == nullptr) return false;
  // A record that names no item, or whose grid has no columns or no item size, is refused.
  const SInt16 w = params.item_width, h = params.item_height;
  if (params.index_rank < 1 || params.index_rank > 3 || params.cols <= 0 || w <= 0 || h <= 0) return false;

  const BrushStateRec& state = hose_brush_state();
  const BrushDefinition& definition = engine_bdef();
  user_mask* mask = hose_selected_mask();
  const bool into_mask = mask != nullptr;
  const bool use_opacity = definition.opacity_animator != kAnimatorNone || state.opacity_clamped != 0xFFFF;
  const bool use_grain = definition.grain_animator != kAnimatorNone || state.grain_clamped != 0xFFFF;
  // Set before any row is combined, because paint_hose_mask_row reads this shared value rather
  // than taking it as an argument.
  if (use_opacity) IRIP::float_combine_opacity = state.opacity_clamped;

  // The counters move before the bounds tests below, so a sequential dab that misses the picture
  // still uses up its item.
  const SInt16 i1 = rank_index(rank1, params.rank_1_items, params.last_rank1, advance);
  const SInt16 i2 = rank_index(rank2, params.rank_2_items, params.last_rank2, advance);
  const SInt16 i3 = rank_index(rank3, params.rank_3_items, params.last_rank3, advance);
  // Rank 1 runs fastest. With 4 rank-1 and 3 rank-2 items, indices 1, 2 and 1 give 4 * (2 + 1 * 3)
  // + 1 = 21, which on 5 columns is row 4, column 1.
  SInt16 n = i1;
  if (params.index_rank == 2) n = static_cast<SInt16>(params.rank_1_items * i2 + i1);
  if (params.index_rank == 3)
    n = static_cast<SInt16>(params.rank_1_items * static_cast<SInt16>(i2 + i3 * params.rank_2_items) + i1);
  const SInt16 item_row = static_cast<SInt16>(n / params.cols), item_column = static_cast<SInt16>(n % params.cols);

  const SInt32 x = position[0], y = position[1];
  const SInt32 cx = static_cast<SInt32>((static_cast<SInt64>(x) + 0x8000) >> 16);
  const SInt32 cy = static_cast<SInt32>((static_cast<SInt64>(y) + 0x8000) >> 16);
  SInt32 top = cy - h / 2, left = cx - w / 2;
  // Snaps to the cell holding the dab centre: with w = 50 and cx = 120, left goes from 95 to 50 *
  // (120 / 50) = 100.
  if (params.grid) {
    top = h * ((top + h / 2) / h);
    left = w * ((left + w / 2) / w);
  }
  Rect d{static_cast<SInt16>(top), static_cast<SInt16>(left), static_cast<SInt16>(top + h),
         static_cast<SInt16>(left + w)};

  const SInt32 s_top = h * item_row, s_left = w * item_column;
  Rect s{static_cast<SInt16>(s_top), static_cast<SInt16>(s_left), static_cast<SInt16>(s_top + h),
         static_cast<SInt16>(s_left + w)};
  // Compares the 32-bit values, since the SInt16 edges stored in s could already have wrapped.
  if (s_top < 0 || s_left < 0 || s_top + h > nozzle->height || s_left + w > nozzle->width) {
    host_stop_alert(kAlertItemOutsideNozzle);
    return false;
  }
  const Rect clip = s;

  angle &= 0xFFFF;
  if (angle != 0 || scale != 0x10000) {
    // Turned or scaled: the rotation places the item about the dab position.
    SInt32 px = x, py = y;
    // The centre goes to the nearest multiple of the scaled cell: w = 50 at scale 0x20000 gives cw
    // = 100, so x = 130 moves to 100 and 160 to 200. The scale test keeps cw and ch above zero for
    // the divisions.
    if (params.grid && scale > 1) {
      const double cw = w * static_cast<double>(scale) / 65536.0, ch = h * static_cast<double>(scale) / 65536.0;
      const double gx = std::floor((cw / 2 + x / 65536.0) / cw) * cw;
      const double gy = std::floor((ch / 2 + y / 65536.0) / ch) * ch;
      px = static_cast<SInt32>(gx * 65536.0 + 0.5);
      py = static_cast<SInt32>(gy * 65536.0 + 0.5);
    }
    // The item's centre in nozzle coordinates, 16.16 plus half a pixel: w = 50 and clip.left = 100
    // give 125.5.
    const SInt32 qx = w * 0x8000 + clip.left * 65536 + 0x8000;
    const SInt32 qy = h * 0x8000 + clip.top * 65536 + 0x8000;
    d = g_afro.Prepare(&clip, px, py, qx, qy, scale, angle);
    if (misses(d, dst)) return false;
    d.top = std::max<SInt16>(d.top, 0);
    d.left = std::max<SInt16>(d.left, 0);
    d.bottom = std::min<SInt16>(d.bottom, dst->height);
    d.right = std::min<SInt16>(d.right, dst->width);
    if (!grow_work_rows(params, d.right - d.left + 3)) return false;
    save_dab_for_undo(dst, mask, d);
    g_afro.RotatePictureClip(dst, nozzle, &clip, px, py, qx, qy, scale, angle, into_mask, use_grain, use_opacity, n,
                             params);
  } else {
    if (misses(d, dst)) return false;
    // Source and destination edges are trimmed by the same amount to keep rows and columns paired:
    // d.top = -5 moves s.top down five rows.
    if (d.top < 0) {
      s.top = static_cast<SInt16>(s.top - d.top);
      d.top = 0;
    }
    if (d.left < 0) {
      s.left = static_cast<SInt16>(s.left - d.left);
      d.left = 0;
    }
    if (d.bottom > dst->height) {
      s.bottom = static_cast<SInt16>(s.bottom - (d.bottom - dst->height));
      d.bottom = dst->height;
    }
    if (d.right > dst->width) {
      s.right = static_cast<SInt16>(s.right - (d.right - dst->width));
      d.right = dst->width;
    }
    const SInt16 width = static_cast<SInt16>(s.right - s.left);
    if (!grow_work_rows(params, width + 3)) return false;
    if (!into_mask && !dst->image.valid()) return false;
    // Follows the last refusal in this branch, so a refused dab leaves no undo record, and
    // precedes the first write, so the tiles are saved with their old pixels.
    save_dab_for_undo(dst, mask, d);
    // Fetched only now, because grow_work_rows may have replaced the blocks.
    UInt32* row1 = *params.buf;
    UInt32* row2 = *params.buf_2;
    UInt32* row3 = *params.buf_3;
    const bool positional = canvas::main_buffer != nullptr && canvas::main_buffer->positional != 0;
    SInt16 dy = d.top;
    for (SInt16 sy = s.top; sy < s.bottom; ++sy, ++dy) {
      RIP_pb_get(nozzle->image, sy, s.left, width, row1);
      if (into_mask) {
        paint_hose_mask_row(mask, row1, row2, dy, d.left, width, use_grain, use_opacity);
        continue;
      }
      if (use_grain) tint_toward_brush(row1, width);
      RIP_pb_get(dst->image, dy, d.left, width, row2);
      if (positional) std::copy(row2, row2 + width, row3);
      // Mask modes 2 and 3 take k from the destination row just read: the copy in row 3 is refreshed only
      // under the positional flag and would otherwise hold an earlier dab's row.
      combine_hose_row(dst, row2, row1, row2, width, use_opacity);
      RIP_pb_put(dst->image, dy, d.left, width, row2);
    }
  }

  *changed = d;
  // By now changed holds the clipped rectangle; each false return above leaves it untouched.
  if (glbFunc.fdcTouchCanvas) glbFunc.fdcTouchCanvas();
  return true;
}

void CombineBuffers(picture* p, UInt32* destination, const UInt32* source, SInt16 count, bool opacity) {
  if (p == nullptr) return;
  // The inverted flag matters only for a positional picture; with no procedure installed for the
  // choice, the destination row stays as it is.
  MergeRowProc proc;
  if (!p->positional)
    proc = opacity ? glbFunc.fc_opacity_mask_flat : glbFunc.fc_max_mask_flat;
  else if (!p->inverted)
    proc = opacity ? glbFunc.fc_opacity_mask_norm : glbFunc.fc_max_mask_norm;
  else
    proc = opacity ? glbFunc.fc_opacity_mask_inv : glbFunc.fc_max_mask_inv;
  if (proc) proc(destination, source, count);
}

void save_rt_for_undo(picture_database db, const Rect* r, bool auto_stroking, bool mask) {
  if (glbFunc.save_tile_for_undo == nullptr || r == nullptr) return;
  // The host's undo mode, when supplied, takes precedence over the engine's own.
  const UInt8 undo_mode = glbTinvolo.main_drawing_undo ? *glbTinvolo.main_drawing_undo : main_drawing_undo;
  const int undo = undo_mode == 1 && !auto_stroking ? 1 : 0;
  const int column_width = mask ? kTileRowBytes : kTileSize;
  // Subtracting 1 leaves out tiles that begin at the exclusive edge: a rectangle from 0 to
  // kTileSize touches row 0 only.
  for (int row = r->top / kTileSize; row <= (r->bottom - 1) / kTileSize; ++row)
    for (int column = r->left / column_width; column <= (r->right - 1) / column_width; ++column)
      glbFunc.save_tile_for_undo(db, static_cast<SInt16>(column), static_cast<SInt16>(row), undo, 0);
}

namespace {

// A rectangle that sticks out of the owner is refused whole, not clipped.
bool inside_owner(const picture_database& db, const Rect* r) {
  const picture* owner = db.owner;
  return r != nullptr && owner != nullptr && db.valid() && r->top >= 0 && r->left >= 0 &&
         r->bottom <= owner->height && r->right <= owner->width;
}

}  // namespace

void pb_put_rect(const picture_database& db, const Rect* r, const UInt32* buffer) {
  if (inside_owner(db, r)) db->pb_put_rect(r, buffer);
}

// On refusal the buffer keeps its previous contents and the caller is not told.
void pb_get_rect(const picture_database& db, const Rect* r, UInt32* buffer) {
  if (inside_owner(db, r)) db->pb_get_rect(r, buffer);
}
