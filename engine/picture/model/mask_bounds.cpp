/*
 * Finds where a layer holds content in two passes and stores the result as its canvas bounds. A
 * coarse pass asks the planes for the range of tiles that differ from their constant, then a fine
 * pass scans pixels only inside those tiles. Both work in the layer's own coordinates, and the
 * offset is added at the very end. Rectangles are half-open, while tile ranges include their last
 * row and column.
 */
#include "engine/picture/model/mask_bounds.h"

#include <algorithm>

#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/frisket_render.h"
#include "engine/picture/selection/masks.h"

namespace {

// Depth and wet values are compared as whole words; the image plane is judged by its mask byte
// alone.
constexpr SInt32 kAllBits = static_cast<SInt32>(0xFFFFFFFFu);

// A plane that does not exist counts as empty. The four results may be used only after true.
bool tile_bounds(const picture_database& db, SInt32 mask, SInt32& top, SInt32& left, SInt32& bottom,
                 SInt32& right) {
  return db.valid() && db->FindDatabaseTileBounds(top, left, bottom, right, mask);
}

// Expected must already be masked, or a value with bits outside the mask could never match.
bool differs(const UInt32* values, SInt32 n, UInt32 mask, UInt32 expected) {
  for (SInt32 i = 0; i < n; ++i)
    if ((values[i] & mask) != expected) return true;
  return false;
}

// R from the layer's planes inside the tiles T; false when they hold no content there.
bool content_bounds(layer* l, const Rect& tiles, Rect& r) {
  r = tiles;
  if (find_database_bounds(l->image, r, static_cast<SInt32>(kPixelMaskByte))) {
    // The image has content, so the other planes can only widen r. Each search starts from a fresh
    // copy of the tiles because it narrows its rectangle in place.
    for (picture_database* db : {&l->depth_db, &l->wet_db}) {
      if (!db->valid()) continue;
      Rect more = tiles;
      if (find_database_bounds(*db, more, kAllBits)) UnionRect(&r, &more, &r);
    }
    return true;
  }
  if (!l->depth_db.valid() && !l->wet_db.valid()) return false;
  // Here r passes through both searches in turn, so the wet plane is looked at only inside the
  // bounds found in the depth plane.
  r = tiles;
  if (l->depth_db.valid() && !find_database_bounds(l->depth_db, r, kAllBits)) return false;
  if (l->wet_db.valid() && !find_database_bounds(l->wet_db, r, kAllBits)) return false;
  return true;
}

// Clamps instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
SInt16 to_short(SInt32 v) { return static_cast<SInt16>(std::clamp<SInt32>(v, -32768, 32767)); }

}  // namespace

bool find_layer_tile_bounds(picture* p, SInt32& top, SInt32& left, SInt32& bottom, SInt32& right) {
  if (p == nullptr) return false;
  if (!tile_bounds(p->image, static_cast<SInt32>(kPixelMaskByte), top, left, bottom, right)) {
    if (p->depth_db.valid()) return tile_bounds(p->depth_db, kAllBits, top, left, bottom, right);
    if (p->wet_db.valid()) return tile_bounds(p->wet_db, kAllBits, top, left, bottom, right);
    return false;
  }
  for (picture_database* db : {&p->depth_db, &p->wet_db}) {
    SInt32 t, l, b, r;
    // A missing or empty plane is skipped before its unset results could reach the minimum and
    // maximum.
    if (!tile_bounds(*db, kAllBits, t, l, b, r)) continue;
    top = std::min(top, t);
    left = std::min(left, l);
    bottom = std::max(bottom, b);
    right = std::max(right, r);
  }
  return true;
}

bool find_database_bounds(const picture_database& db, Rect& r, SInt32 mask) {
  if (!db.valid()) return false;
  // Only the part inside the plane's tile grid holds pixels.
  const Rect grid{0, 0, to_short(db->GetYTiles() * kTileSize), to_short(db->GetXTiles() * kTileSize)};
  Rect area;
  if (!SectRect(&r, &grid, &area)) return false;
  const SInt32 width = area.right - area.left;
  const SInt32 height = area.bottom - area.top;
  // One buffer serves both the row and the column reads, hence the longer side. Every exit below
  // has to dispose it.
  auto* buffer = reinterpret_cast<UInt32*>(
      NewPtr(std::max(width, height) * static_cast<SInt32>(sizeof(UInt32))));
  if (buffer == nullptr) return false;
  const UInt32 m = static_cast<UInt32>(mask);
  const UInt32 expected = m & db->GetConstValue();
  const auto row_differs = [&](SInt32 y) {
    RIP_pb_get(db, static_cast<SInt16>(y), area.left, static_cast<SInt16>(width), buffer);
    return differs(buffer, width, m, expected);
  };

  SInt32 top = area.top;
  while (top < area.bottom && !row_differs(top)) ++top;
  if (top == area.bottom) {
    DisposePtr(reinterpret_cast<Ptr>(buffer));
    return false;
  }
  // Row top is known to differ, so this scan can stop there without testing it again.
  SInt32 bottom = area.bottom - 1;
  while (bottom > top && !row_differs(bottom)) --bottom;

  const SInt32 n = bottom + 1 - top;
  // Columns are read only over the rows from top to bottom, as the rows outside hold nothing.
  const auto column_differs = [&](SInt32 x) {
    RIP_pb_get_column(db, static_cast<SInt16>(top), static_cast<SInt16>(x), static_cast<SInt16>(n), buffer);
    return differs(buffer, n, m, expected);
  };
  // Some column must differ once a row does, so the last one needs no test when all before it
  // fail.
  SInt32 left = area.left;
  while (left < area.right - 1 && !column_differs(left)) ++left;
  SInt32 right = area.right - 1;
  while (right > left && !column_differs(right)) --right;

  // The ends are exclusive: content in rows 10 to 12 of column 4 gives top 10, left 4, bottom 13,
  // right 5.
  r = Rect{static_cast<SInt16>(top), static_cast<SInt16>(left), static_cast<SInt16>(bottom + 1),
           static_cast<SInt16>(right + 1)};
  DisposePtr(reinterpret_cast<Ptr>(buffer));
  return true;
}

void recompute_mask_bounds(layer* l, bool flag) {
  if (l == nullptr) return;
  if (!is_pixel_layer_kind(l->kind)) return;
  if (l->is_canvas) return;
  if (l->kind == kKindPixelLayer && l->floating && l->attached_kind > 0) return;
  // The oversize cover of a layer mask has no effect on the bounds.
  if (flag) layer_mask_cover_oversize(l, l->bounds, flag);

  Rect r;
  SInt32 top, left, bottom, right;
  bool found = false;
  if (find_layer_tile_bounds(l, top, left, bottom, right)) {
    // Tile rows 2 to 3 become pixel rows from 2 * kTileSize up to, but not including, 4 *
    // kTileSize.
    const Rect tiles{to_short(top * kTileSize), to_short(left * kTileSize), to_short(bottom * kTileSize + kTileSize),
                     to_short(right * kTileSize + kTileSize)};
    found = content_bounds(l, tiles, r);
  }
  if (!found) {
    r = canvas::main_buffer ? canvas::main_buffer->bounds : Rect{0, 0, 0, 0};
    // Brings the canvas rectangle into layer coordinates before clipping: with an offset of -50,
    // canvas columns 0 to 600 become 50 to 650.
    OffsetRect(&r, static_cast<SInt16>(-l->offset_h), static_cast<SInt16>(-l->offset_v));
    r.top = max(r.top, 0);
    r.left = max(r.left, 0);
    r.bottom = min(r.bottom, l->height);
    r.right = min(r.right, l->width);
  }

  OffsetRect(&r, l->offset_h, l->offset_v);
  const Rect old = l->bounds;
  if (old.top != r.top || old.left != r.left || old.bottom != r.bottom || old.right != r.right) {
    l->bounds = r;
    Rect changed;
    // The union covers the area the layer has left as well as the one it now takes, so both are
    // redrawn.
    UnionRect(&old, &r, &changed);
    inval_picture_rect(canvas::main_buffer, &changed);
  }
  // Cleared even when the bounds stay the same, but not for the layers turned away at the top.
  l->layer_flag2 = 0;
}
