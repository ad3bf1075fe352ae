/*
 * Fills a picture row by row through a single row buffer, which first carries the image pixels and
 * is then overwritten with the blank values of the other planes. The masked fill's restore step
 * works on one row at a time and brings in the canvas's pixels when a selection on it applies to a
 * layer.
 */
#include "engine/picture/model/picture_fill.h"

#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/selection_state.h"

namespace {

constexpr UInt32 kMinusHalf = 0xBF000000u;  // -0.5 in single precision

// Overwrites the caller's row buffer with the value. A missing plane is skipped, so callers can
// name planes a picture may lack.
void fill_row(picture_database& db, SInt16 y, SInt16 x, SInt16 count, UInt32* row, UInt32 value) {
  if (!db.valid()) return;
  for (SInt16 i = 0; i < count; ++i) row[i] = value;
  RIP_pb_put(db, y, x, count, row);
}

}  // namespace

void fill_picture_rect(picture* p, Rect* r, UInt32 colour, bool whole_pixel, bool progress) {
  if (p == nullptr || r == nullptr || !p->image.valid()) return;
  // Rows and columns outside the image plane hold no pixels to fill.
  Rect area = *r;
  const Rect plane{0, 0, static_cast<SInt16>(p->image->GetYTiles() * kTileSize),
                   static_cast<SInt16>(p->image->GetXTiles() * kTileSize)};
  if (!SectRect(&area, &plane, &area)) return;

  // The area is not empty here, so the division is defined; 4 rows give steps of 0.25.
  const float step = 1.0f / static_cast<float>(area.bottom - area.top);
  float done = 0.0f;
  const SInt16 count = static_cast<SInt16>(area.right - area.left);
  auto* row = reinterpret_cast<UInt32*>(NewPtr(static_cast<SInt32>(count) * static_cast<SInt32>(sizeof(UInt32))));
  // Leaves before the progress display starts, so that wk_start is always matched by wk_done.
  if (row == nullptr) return;
  if (progress) {
    unsigned char title[256];
    GetIndexString(title, 1, 47);
    wk_start(title);
  }
  // With the top byte cleared, the addition below cannot disturb a pixel's mask byte: pixel
  // 0x80123456 and colour 0xFF00FF00 give 0x8000FF00.
  if (!whole_pixel) colour &= 0x00FFFFFFu;

  for (SInt16 y = area.top; y < area.bottom; ++y) {
    if (whole_pixel) {
      // The row is built anew each time because the plane fills below reuse the buffer.
      for (SInt16 i = 0; i < count; ++i) row[i] = colour;
    } else {
      RIP_pb_get(p->image, y, area.left, count, row);
      for (SInt16 i = 0; i < count; ++i) row[i] = (row[i] & 0xFF000000u) + colour;
    }
    // Has to come before the switch, which replaces the row's contents.
    RIP_pb_put(p->image, y, area.left, count, row);

    switch (p->kind) {
      case kKindWaterColour:
        fill_row(p->depth_db, y, area.left, count, row, 0);
        fill_row(p->wet_db, y, area.left, count, row, 0);
        fill_row(p->second_db, y, area.left, count, row, 0);
        break;
      case kKindLiquidInk:
        fill_row(p->depth_db, y, area.left, count, row, kMinusHalf);
        fill_row(p->second_db, y, area.left, count, row, 0xFF000000u);
        break;
      default:
        // The plane is tested here because its constant is read before fill_row makes its own
        // check.
        if (p->depth_db.valid()) fill_row(p->depth_db, y, area.left, count, row, p->depth_db->GetConstValue());
        fill_row(p->wet_db, y, area.left, count, row, 0);
        break;
    }
    if (progress) {
      done += step;
      wk_fraction(done, true);
    }
  }
  if (progress) wk_done();
  DisposePtr(reinterpret_cast<Ptr>(row));
}

void restore_frisket_mask(picture* p, SInt16 y, SInt16 x, SInt16 count, UInt32* row, UInt32* saved, bool alpha) {
  if (p == nullptr) return;
  canvas* c = canvas::main_buffer;
  // The canvas itself, or a layer without an active canvas selection, is restored from the saved
  // row alone.
  if (c == nullptr || p == c || c->selection_active == 0) {
    mask_restore(row, saved, count);
    return;
  }
  UInt32* scratch = get_ppof_buf();
  if (scratch == nullptr || get_ppof_pixel_cnt() < count) {
    // When the scratch cannot grow to count pixels, the row is left without a restore. After
    // growing, the pointer is fetched again because the old one may no longer hold.
    if (!reallocate_ppof_buffer(count)) return;
    scratch = get_ppof_buf();
    if (scratch == nullptr) return;
  }
  // Reads the canvas pixels lying under this row: with an offset of -50, layer row 60 matches
  // canvas row 10.
  RIP_pb_get_extended(c->image, static_cast<SInt16>(y + p->offset_v), static_cast<SInt16>(x + p->offset_h), count,
                      scratch);
  if (alpha)
    mask_restore_alpha(row, saved, scratch, count);
  else
    mask_restore(row, saved, scratch, count);
}
