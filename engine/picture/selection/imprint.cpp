// Imprinting an item onto a picture: a group's members in turn, a shape through its fill and stroke layers,
// a layer through its merge procedure (with its wet paint, its layer mask and its depth).
#include <algorithm>
#include <initializer_list>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/compositing/depth_combine.h"
#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/compositing/raster_interface.h"
#include "engine/picture/database/rip_memory.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/floating_selection.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/selection/row_buffers.h"
#include "engine/picture/selection/shape_conversion.h"
#include "engine/picture/selection/shape_rendering.h"

namespace {

// Gives each member an equal slice of p0..p1 and sends it back through imprint_item_subroutine, so
// a nested group divides its own slice again. Members go in list order, each merged into what the
// earlier ones left in dest.
void imprint_group(picture* dest, cruiser_group* group, SInt32 p0, SInt32 p1) {
  SInt32 n = 0;
  for (queue* q = group->children.next; q != &group->children; q = q->next) ++n;
  const SInt32 step = imprint_progress_step(p0, p1, n);
  SInt32 p = p0;
  for (queue* q = group->children.next; q != &group->children;) {
    // The successor is read before the member is imprinted, so the walk does not depend on the
    // member's link afterwards.
    queue* next = q->next;
    imprint_item_subroutine(dest, owner_of<cruiser>(q), p, p + step);
    p += step;
    q = next;
  }
}

void imprint_shape(picture* dest, shape* s, SInt32 p0, SInt32 p1) {
  inval_shape_with_wings(s);
  if (!RIP_memory_prep(static_cast<unsigned long long>(RIP_GetDesiredFreeMem()))) {
    stop_alert(11);
    return;
  }
  if ((!s->filled() && !s->stroked()) || s->point_count == 1) return;
  layer* fill = nullptr;
  layer* stroke = nullptr;
  if (!rasterize_shape_into_floaters(s, &fill, &stroke)) {
    stop_alert(11);
    return;
  }
  // The fill goes first so that the stroke is merged over it. imprint_part disposes of both
  // layers, so neither may be used afterwards.
  const SInt32 middle = (p0 + p1) / 2;
  imprint_part(dest, fill, s->layer_mask_ptr, p0, middle);
  imprint_part(dest, stroke, s->layer_mask_ptr, middle, p1);
}

void imprint_layer(picture* dest, layer* item, SInt32 p0, SInt32 p1) {
  // From here on the bounds, offsets, mask and planes are those of the cached picture if there is
  // one; otherwise the item itself is used.
  if (item->kind == kKindLiquidInk && item->layer_mask_ptr && item->layer_mask_ptr->enabled)
    if (auto* cached = dynamic_cast<layer*>(item->GetCachedPicture())) item = cached;
  if (!dest->image.valid() || !item->image.valid()) return;
  Rect r;
  if (!SectRect(&dest->bounds, &item->bounds, &r)) return;
  const SInt16 width = static_cast<SInt16>(r.right - r.left);
  const SInt32 height = r.bottom - r.top;
  UInt32* rows = take_rows(width, 3);
  if (rows == nullptr) {
    stop_alert(11);
    return;
  }
  UInt32* item_row = rows;
  UInt32* dest_row = rows + width;
  UInt32* third = rows + 2 * width;
  // The third row serves twice, for the mask bytes and then for the item's depth values, so the
  // mask must be merged before the depth step reads into it.
  auto* mask_bytes = reinterpret_cast<UInt8*>(third);

  const UInt8 view_mask = item->view_mask;
  // view_mask is 0 only while the merge procedure is being set up, and is then put back.
  item->view_mask = 0;
  float_combine_setup(item, false);
  item->view_mask = view_mask;
  Renderer::depth_combine_setup(item->composite_mode2);
  const MergeProc combine = RIP_instance()->GetFloatCombineProc();

  layer_mask* mask = item->layer_mask_ptr != nullptr && item->layer_mask_ptr->enabled ? item->layer_mask_ptr : nullptr;
  const Rect full = mask ? mask->GetFullRect() : Rect{0, 0, 0, 0};
  const bool depth = dest->depth_db.valid() && item->depth_db.valid();
  const SInt32 step = imprint_progress_step(p0, p1, height);
  SInt32 p = p0;
  const SInt16 ix = static_cast<SInt16>(r.left - item->offset_h);
  for (SInt16 y = r.top; y < r.bottom; ++y) {
    const SInt16 iy = static_cast<SInt16>(y - item->offset_v);
    get_wet_combined(static_cast<picture*>(item), iy, ix, width, item_row);
    if (mask != nullptr) {
      RIP_pb_get_mask_packed(mask->plane, static_cast<SInt16>(y - full.top), static_cast<SInt16>(r.left - full.left),
                             width, mask_bytes, false);
      for (SInt16 i = 0; i < width; ++i) {
        const UInt32 m = item_row[i] >> 24;
        if (m == 255) continue;
        // The mask scales the item's coverage, where a top byte of 255 means none: m = 0 under a
        // mask byte of 128 gives (255 * 128) >> 8 = 127, so merged is 128. A mask byte of 0 gives
        // 255.
        const UInt32 merged = 255 - (((255 - m) * mask_bytes[i]) >> 8);
        item_row[i] = (item_row[i] & 0x00FFFFFFu) | merged << 24;
      }
    }
    RIP_pb_get(dest->image, y, r.left, width, dest_row);
    RIP_instance()->SetCombineCoordinates(r.left, y);
    if (combine) combine(dest_row, item_row, width);
    RIP_pb_put(dest->image, y, r.left, width, dest_row);

    if (depth) {
      // The merged image row is already stored, so dest_row is free to carry depth. item_row is
      // read again because it still holds the wet paint and mask merged above.
      RIP_pb_get(item->depth_db, iy, ix, width, third);
      RIP_pb_get(dest->depth_db, y, r.left, width, dest_row);
      RIP_pb_get(item->image, iy, ix, width, item_row);
      Renderer::call_depth_combine_proc(dest_row, third, item_row, 0, width);
      clamp_depth_row(dest_row, width);
      RIP_pb_put(dest->depth_db, y, r.left, width, dest_row);
    }
    wk_fraction(static_cast<float>(p) / 65536.0f, true);
    p += step;
  }
  free_rows(rows);
}

}  // namespace

// Rounds to the nearest unit, so the steps need not add up exactly: 0..10 in 4 parts gives (10 +
// 2) / 4 = 3 and ends at 12. An empty group gets 0 instead of a division by zero.
SInt32 imprint_progress_step(SInt32 p0, SInt32 p1, SInt32 parts) {
  return parts >= 1 ? ((p1 - p0) + parts / 2) / parts : 0;
}

void imprint_item_subroutine(picture* dest, cruiser* item, SInt32 p0, SInt32 p1) {
  if (dest == nullptr || item == nullptr) return;
  switch (item->kind) {
    case kKindGroup:
      if (auto* group = dynamic_cast<cruiser_group*>(item)) imprint_group(dest, group, p0, p1);
      return;
    case kKindShape:
      if (auto* s = dynamic_cast<shape*>(item)) imprint_shape(dest, s, p0, p1);
      return;
    case kKindText:
      // Text items are never made in this system: there is no text to rasterise.
      return;
    default:
      if (auto* l = dynamic_cast<layer*>(item)) imprint_layer(dest, l, p0, p1);
      return;
  }
}

// Takes over part and disposes of it, but only borrows the mask: the pointer is cleared first so
// that the disposal cannot reach the shape's mask.
void imprint_part(picture* dest, layer* part, layer_mask* mask, SInt32 p0, SInt32 p1) {
  if (part == nullptr) return;
  if (mask != nullptr && mask->enabled) part->layer_mask_ptr = mask;
  imprint_item_subroutine(dest, part, p0, p1);
  part->layer_mask_ptr = nullptr;
  dispose_picture_scrap(part);
}

void clamp_depth_row(UInt32* row, SInt32 count) {
  // Limits the low 24 bits to 0xFFFF and keeps the top byte: 0x80012345 becomes 0x8000FFFF.
  for (SInt32 i = 0; i < count; ++i)
    if ((row[i] & 0xFFFFFF) > 0xFFFF) row[i] = (row[i] & 0xFF000000u) | 0xFFFF;
}
