/*
 * Lifts selected pixels into a new layer, blends such layers back into the layer that holds them
 * or into the canvas, and removes or deselects them. A lift copies image, wet paint and depth,
 * clears the source unless a copy was asked for, and makes the new layer the current floater. A
 * drop first tries the enclosing layer and, when that is refused, gathers the selected items and
 * imprints them one by one. In image pixels the top byte is transparency: 0 is opaque, 255 is
 * empty. The drop and rectangle walks collect into shared globals, which have to be reset before a
 * walk starts.
 */
#include "engine/picture/selection/floating_selection.h"

#include <algorithm>
#include <vector>

#include "engine/brush/store/brush_state.h"
#include "engine/core/engine_globals.h"
#include "engine/core/media_hooks.h"
#include "engine/foundation/colour/transparency_codec.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/panels/recording_hooks.h"
#include "engine/foundation/services/update_dispatchers.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/compositing/depth_combine.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/cruiser_iterator.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/model/impasto_depth.h"
#include "engine/picture/model/mask_bounds.h"
#include "engine/picture/model/picture_fill.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/annotations.h"
#include "engine/picture/selection/fills.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/selection/row_buffers.h"
#include "engine/picture/selection/selection_state.h"
#include "engine/picture/selection/shape_conversion.h"
#include "engine/picture/selection/shape_rendering.h"
#include "engine/picture/views/edit_area.h"
#include "engine/readers/files/document_records.h"

SInt16 drop_nfloaters = 0;
Fixed drop_increment = 0;
Fixed drop_current = 0;
Rect drop_rect{0, 0, 0, 0};
// True until a first rectangle has been stored. It lets add_rect_proc copy that rectangle instead
// of uniting it with the zero rectangle left by the reset.
bool drop_rect_virgin = true;
bool add_floater_rects_first = true;
Rect afr_p_rect{0, 0, 0, 0};
Rect afr_w_rect{0, 0, 0, 0};

namespace {

constexpr SInt16 kFloaterNameList = 400;
constexpr SInt16 kFloaterName = 115;
constexpr SInt16 kDropTitle = 345;
constexpr SInt16 kDropAllTitle = 346;
constexpr SInt16 kWetHook = 153;

// Tests both the kind tag and the real class. drop_floater_on_layer relies on this when it turns
// the enclosing item into a picture with a plain static_cast.
bool is_picture_layer(const cruiser* item) {
  return item != nullptr && item->kind == kKindPixelLayer && dynamic_cast<const picture*>(item) != nullptr;
}

// r (canvas coordinates) clipped to the area of p, whose own coordinates are canvas coordinates minus
// its offset; all zero when they do not meet.
Rect clip_to_picture(Rect r, const picture* p) {
  const Rect area{p->offset_v, p->offset_h, static_cast<SInt16>(p->offset_v + p->height),
                  static_cast<SInt16>(p->offset_h + p->width)};
  SectRect(&r, &area, &r);
  return r;
}

// A null link.next marks an item that is in no list. Because the pointers are cleared after
// removal, unlinking twice is harmless, and drop_all depends on that when it goes over items that
// were already taken out.
void unlink(cruiser* item) {
  if (item->link.next == nullptr) return;
  remqueue(&item->link);
  item->link.next = item->link.prev = nullptr;
}

// Forgets an item that is about to go away wherever the engine still points at it.
void forget(canvas* c, cruiser* item) {
  // Run this before disposal: the drawing buffer, the current floater and the active item are each
  // compared with the item by address and reset if they match.
  if (main_drawing_picture == item) clear_drawing_buffer();
  if (c && c->current_floater == item) set_floating_picture(c, nullptr);
  if (cruiser::active_cruiser == item) reset_active_cruiser();
}

// Removes a half-made floater.
bool abandon_floater(layer* f, bool broadcasting) {
  // The item leaves its list before it is disposed, so the list never holds a dead entry. The
  // constant false lets float_selection return this call directly, with broadcasting already
  // restored.
  unlink(f);
  dispose_picture_scrap(f);
  temp_resume_broadcasting(broadcasting);
  return false;
}

// The walk over selected floaters is handed a bare procedure, so its results pass through this
// shared vector. drop clears it before the walk and swaps it into a local right after.
std::vector<cruiser*> dropping;
void collect_proc(cruiser* item) { dropping.push_back(item); }

}  // namespace

bool is_floating(canvas* c) {
  return c != nullptr && c->kind == kKindPixelLayer && c->is_canvas == 1 && c->current_floater != nullptr;
}

bool float_selection(canvas* c, picture* source, bool use_rect, bool copy, bool tool, bool cut_alert) {
  if (c == nullptr || source == nullptr || !source->image.valid() || !c->image.valid()) return false;
  // From here on each exit has to hand the saved state back. Once the floater exists, the failure
  // paths do so through abandon_floater.
  const bool broadcasting = temp_suspend_broadcasting();

  if (source != c) {
    if (emptyqueue(&source->children)) {
      if (drop_floater_on_layer(c, source, false)) set_floating_picture(c, source);
    } else if (auto* last = dynamic_cast<picture*>(last_in<cruiser>(&source->children))) {
      drop_floater_on_layer(c, last, false);
    }
    deselect_floater(c, false);
  }

  // The area lifted, canvas coordinates, clipped to the source.
  Rect area;
  // A protected image forces the mask path even when the caller asked for the rectangle.
  const bool use_mask = !(use_rect && !c->image_protect);
  if (!use_mask) {
    area = c->selection_rect;
  } else {
    if (tool) force_floating_tool();
    area = c->marquee_rect;
  }
  area = clip_to_picture(area, source);
  const SInt16 height = static_cast<SInt16>(area.bottom - area.top);
  const SInt16 width = static_cast<SInt16>(area.right - area.left);
  // Nothing is left after clipping when the selection misses the source or is itself empty. This
  // is tested before a floater is made, so there is nothing to undo except the suspended
  // broadcasting.
  if (height <= 0 || width <= 0) {
    temp_resume_broadcasting(broadcasting);
    return false;
  }
  // Two rectangles are kept for the same pixels: area in canvas coordinates, for reading the
  // selection mask, and local in the source's own, for reading and clearing the source.
  Rect local = area;  // in the source's coordinates
  OffsetRect(&local, static_cast<SInt16>(-source->offset_h), static_cast<SInt16>(-source->offset_v));

  layer* f = make_floating_picture(c, &area, 0xFF000000u);
  if (f == nullptr) {
    stop_alert(249);
    temp_resume_broadcasting(broadcasting);
    return false;
  }
  f->kind = kKindPixelLayer;
  // Inserting after the last entry puts the new floater at the end of the source's children.
  insqueue(source->children.prev, &f->link);

  UInt32* rows = take_rows(width, 2);
  if (rows == nullptr) {
    stop_alert(11);
    return abandon_floater(f, broadcasting);
  }
  UInt32* row = rows;
  UInt32* sel = rows + width;
  // The lifted block starts at the floater's origin rather than at 0,0, so each write into its
  // planes below adds fx and fy.
  const SInt16 fx = f->origin_h, fy = f->origin_v;

  // Image: the lifted pixels are as transparent as the selection leaves them.
  for (SInt16 i = 0; i < height; ++i) {
    RIP_pb_get(source->image, static_cast<SInt16>(local.top + i), local.left, width, row);
    if (use_mask) {
      // The selection mask is the top byte of the canvas image, even when the pixels come from a
      // layer, hence the canvas row here and not the local one.
      RIP_pb_get_extended(c->image, static_cast<SInt16>(area.top + i), area.left, width, sel);
      for (SInt16 x = 0; x < width; ++x) {
        const UInt32 own = row[x] >> 24, selection = sel[x] >> 24;
        // The more transparent of the two values wins. A pixel of transparency 0x40 under a
        // selection byte of 0xC0 is lifted with 0xC0, and an empty pixel stays empty however
        // strongly it is selected.
        row[x] = (row[x] & 0x00FFFFFFu) | std::max(own, selection) << 24;
      }
    } else {
      // A rectangle lift ignores the mask: a zero top byte makes each lifted pixel opaque.
      for (SInt16 x = 0; x < width; ++x) row[x] &= 0x00FFFFFFu;
    }
    RIP_pb_put(f->image, static_cast<SInt16>(fy + i), fx, width, row);
  }

  // Wet paint goes along unmasked.
  if (source->digital_wet != nullptr && source->wet_db.valid()) {
    media_hook_attach_wet_paint(f, kWetHook);
    // Tested again because attaching may leave no valid wet plane. The lift then goes on without
    // wet paint instead of failing.
    if (f->wet_db.valid()) {
      for (SInt16 i = 0; i < height; ++i) {
        RIP_pb_get(source->wet_db, static_cast<SInt16>(local.top + i), local.left, width, row);
        RIP_pb_put(f->wet_db, static_cast<SInt16>(fy + i), fx, width, row);
      }
      media_hook_find_wet_rect(f);
    }
  }

  // Depth: where the selection fades, the lifted depth fades to the flat value.
  if (source->depth_db.valid() && create_impasto_db(f)) {
    // The flat value is taken from the canvas when it has a depth plane, and from the source
    // otherwise.
    const picture_database& flat_plane = c->depth_db.valid() ? c->depth_db : source->depth_db;
    const SInt32 k = static_cast<SInt32>(flat_plane->GetConstValue() & 0xFFFF);
    for (SInt16 i = 0; i < height; ++i) {
      RIP_pb_get(source->depth_db, static_cast<SInt16>(local.top + i), local.left, width, row);
      if (use_mask) {
        RIP_pb_get_extended(c->image, static_cast<SInt16>(area.top + i), area.left, width, sel);
        for (SInt16 x = 0; x < width; ++x) {
          const SInt32 m = static_cast<SInt32>(sel[x] >> 24);
          const SInt32 d = static_cast<SInt32>(row[x] & 0xFFFF);
          // The mask byte is widened to a weight out of 16384. With d = 1000, k = 3000 and m = 128
          // the weight is 8224 and the result 2003. At m = 255 the weight would be 16383 and the
          // result 2999, one short of flat, so that case returns k directly.
          const SInt32 value = m == 255 ? k : d + (((k - d) * ((m * 257) >> 2)) >> 14);
          row[x] = (row[x] & 0xFFFF0000u) | (static_cast<UInt32>(value) & 0xFFFF);
        }
      }
      RIP_pb_put(f->depth_db, static_cast<SInt16>(fy + i), fx, width, row);
    }
  }
  free_rows(rows);

  if (!copy) {
    // A cut is refused before anything is cleared.
    if (cut_alert) {
      stop_alert(249);
      return abandon_floater(f, broadcasting);
    }
    // Clearing overwrites the source, so it has to come after the image, wet paint and depth have
    // been read from it.
    if (source == c) {
      if (use_mask)
        fill_picture_rect_mask(c, &local, c->paper_color, false, true);
      else
        fill_picture_rect(c, &local, c->paper_color, false, true);
    } else if (use_mask) {
      fill_picture_rect_mask(source, &local, 0xFF000000u, true, true);
    } else {
      fill_picture_rect(source, &local, 0xFF000000u, true, true);
    }
    c->changes = true;
  }

  c->floating_selection[0] = 1;
  c->floating_selection[1] = 0;
  f->masked = 1;
  f->invert_mask = 0;
  // The offset turns floater coordinates into canvas coordinates. If the area starts at 120 and
  // the origin is 4, the offset is 116, and canvas column 120 maps back to floater column 4 when
  // the floater is dropped.
  f->offset_h = static_cast<SInt16>(area.left - fx);
  f->offset_v = static_cast<SInt16>(area.top - fy);
  f->bounds = area;
  f->positional = 0;
  f->inverted = 0;
  f->opacity = 0xFFFF;
  auto* source_layer = dynamic_cast<layer*>(source);
  // A floater from the canvas starts with composite mode 0, while one lifted from a layer inherits
  // both of that layer's modes so that it blends as the layer does.
  if (source == c || source_layer == nullptr) {
    f->composite_mode = 0;
    f->composite_mode2 = c->depth_db.valid() ? 1 : 0;
  } else {
    f->composite_mode = source_layer->composite_mode;
    f->composite_mode2 = source_layer->composite_mode2;
  }
  f->mask_selection = use_mask ? c->selection_in_mask : 0;
  // Pixels from the canvas get a numbered layer name; pixels from a layer get one fixed string
  // from the name list.
  if (source == c)
    make_item_name(f);
  else
    GetIndexString(f->name, kFloaterNameList, kFloaterName);

  if (!use_mask) {
    force_floating_frisket(c, f);
    // This rectangle is in the floater's own coordinates, unlike bounds, which is in canvas
    // coordinates.
    f->marquee_rect = Rect{fy, fx, static_cast<SInt16>(fy + height), static_cast<SInt16>(fx + width)};
  } else {
    // Any friskets the floater already has are freed first, so that it ends up with just the
    // copies. These come from the canvas and are shifted by the negated offset into floater
    // coordinates.
    free_frisket_queue(&f->friskets);
    copy_rendered_friskets(&c->friskets, &f->friskets);
    SInt32 offset[2] = {-f->offset_h, -f->offset_v};
    translate_frisket_queue(&f->friskets, offset);
  }

  set_floating_picture(c, f);
  recompute_mask_bounds(f, false);
  if (source != c && source_layer != nullptr) recompute_mask_bounds(source_layer, false);
  temp_resume_broadcasting(broadcasting);
  flo_reset(true);
  return true;
}

bool drop_floater_on_layer(canvas* c, picture* f, bool keep) {
  if (c == nullptr) return false;
  if (f == nullptr) f = dynamic_cast<picture*>(c->current_floater);
  if (f == nullptr || !is_picture_layer(f) || !f->image.valid()) return false;
  cruiser* around = find_tightest_enclosing_group(c, f);
  // A floater lying directly on the canvas is refused here. drop depends on this false to go on to
  // its imprint path.
  if (around == nullptr || around == c || !is_picture_layer(around)) return false;
  auto* l = static_cast<picture*>(around);
  if (!l->image.valid()) return false;
  auto* fl = dynamic_cast<layer*>(f);

  // The bounds are narrowed to the overlap only while compositing. Both the failure return and the
  // normal path restore them, because with keep the floater lives on.
  const Rect saved = f->bounds;
  f->bounds = clip_to_picture(f->bounds, l);
  const Rect r = f->bounds;
  const SInt16 width = static_cast<SInt16>(r.right - r.left);
  UInt32* rows = nullptr;
  // Without an overlap rows stays null and no pixel is touched, but the floater is still removed
  // below (unless keep is set) and the result is true.
  if (width > 0 && r.bottom > r.top) {
    rows = take_rows(width, 3);
    if (rows == nullptr) {
      f->bounds = saved;
      return false;
    }
  }

  if (rows != nullptr) {
    UInt32* s_row = rows;
    UInt32* d_row = rows + width;
    UInt32* depth_row = rows + 2 * width;
    const SInt16 method = fl ? fl->composite_mode : 0;
    const SInt32 opacity = fl ? fl->opacity : 0xFFFF;
    const SInt16* forward = BSR.absorption_table;
    const UInt8* inverse = BSR.density_table;
    // The additive path needs both lookup tables. If either is missing, mode 1 falls back to the
    // plain blend.
    const bool dye = method == 1 && forward != nullptr && inverse != nullptr;
    const bool depth = c->depth_db.valid() && f->depth_db.valid() && l->depth_db.valid();
    Renderer::depth_combine_setup(fl ? fl->composite_mode2 : 0);

    // Both columns name the same canvas pixel, each in its own picture's coordinates. The rows fy
    // and ly are derived the same way for each line.
    const SInt16 fx = static_cast<SInt16>(r.left - f->offset_h), lx = static_cast<SInt16>(r.left - l->offset_h);
    for (SInt16 y = r.top; y < r.bottom; ++y) {
      const SInt16 fy = static_cast<SInt16>(y - f->offset_v), ly = static_cast<SInt16>(y - l->offset_v);
      RIP_pb_get(f->image, fy, fx, width, s_row);
      RIP_pb_get(l->image, ly, lx, width, d_row);
      for (SInt16 i = 0; i < width; ++i) {
        const UInt32 s = s_row[i];
        // Coverage times opacity as a weight out of 32768. Transparency 127 at opacity 0xFFFF
        // gives 16384, exactly half, and an opaque pixel gives 32640, so k >> 7 below stays within
        // 0 to 255.
        const SInt32 k = ((255 - static_cast<SInt32>(s >> 24)) * opacity + 256) >> 9;
        if (k == 0) continue;
        if ((d_row[i] >> 24) == 255) {
          d_row[i] = s;
          continue;
        }
        SInt16 m, cr, cg, cb;
        if (!trans_mask_load(d_row[i], k >> 7, m, cr, cg, cb)) continue;
        const SInt32 sr = (s >> 16) & 0xFF, sg = (s >> 8) & 0xFF, sb = s & 0xFF;
        if (dye) {
          // Adds in table space rather than blending: the source's entry is scaled by k with
          // rounding, added to the destination's entry, and the sum is looked up in the inverse
          // table to get a colour byte.
          const auto add = [&](SInt32 d, SInt32 src) {
            return static_cast<SInt32>(inverse[forward[d] + ((forward[src] * k + 0x4000) >> 15)]);
          };
          trans_mask_store(&d_row[i], m, add(cr, sr), add(cg, sg), add(cb, sb));
        } else {
          // Moves the destination towards the source by k / 32768. From 100 towards 200 with k =
          // 16384 gives 150.
          const auto move = [&](SInt32 d, SInt32 src) { return d + (((src - d) * k) >> 15); };
          trans_mask_store(&d_row[i], m, move(cr, sr), move(cg, sg), move(cb, sb));
        }
      }
      RIP_pb_put(l->image, ly, lx, width, d_row);

      // The image row has to be written before this, because d_row is reused for the layer's
      // depth. s_row still holds the floater's pixels, which the depth combine also takes as
      // input.
      if (depth) {
        RIP_pb_get(f->depth_db, fy, fx, width, depth_row);
        RIP_pb_get(l->depth_db, ly, lx, width, d_row);
        Renderer::call_depth_combine_proc(d_row, depth_row, s_row, 0, width);
        clamp_depth_row(d_row, width);
        RIP_pb_put(l->depth_db, ly, lx, width, d_row);
      }
    }
    free_rows(rows);
  }
  f->bounds = saved;

  if (!keep) {
    // Nothing keeps a dropped floater for undo: it goes.
    unlink(f);
    // Disposal waits until the list, the drawing buffer, the active item and the current floater
    // have let go of the item.
    forget(c, f);
    set_floating_picture(canvas::main_buffer, l);
    flo_reset(true);
    dispose_picture_scrap(f);
  }
  recompute_mask_bounds(dynamic_cast<layer*>(l), false);
  if (!keep) inval_floating_selection(c, l);
  return true;
}

void drop(canvas* c, bool record) {
  if (c == nullptr) return;
  if (drop_floater_on_layer(c, nullptr, false)) return;
  const bool broadcasting = temp_suspend_broadcasting();

  // The floaters are gathered first: dropping unlinks them, and each is disposed once all are down.
  dropping.clear();
  for_all_selected_floaters(&collect_proc);
  std::vector<cruiser*> items;
  items.swap(dropping);

  // count_proc, add_rect_proc and drop_proc_no_undo work on these globals, so a value left from an
  // earlier drop would distort the count, the rectangle and the progress.
  drop_nfloaters = 0;
  drop_rect_virgin = true;
  drop_rect = Rect{0, 0, 0, 0};
  for (cruiser* item : items) {
    count_proc(item);
    add_rect_proc(item);
  }
  // Each floater's share of the progress as a 16.16 fraction. Four floaters get 16384 each; none
  // gives 0, which also avoids dividing by zero.
  drop_increment = drop_nfloaters > 0 ? FixRatio(1, drop_nfloaters) : 0;
  unsigned char title[256];
  GetIndexString(title, 1, kDropTitle);
  wk_start(title);
  drop_current = 0;
  for (cruiser* item : items) {
    if (record)
      drop_proc(item);
    else
      drop_proc_no_undo(item);
  }
  wk_done();
  flo_reset(true);
  deselect_floater(c, false);
  // With record the items went through the empty drop_proc and are still in their lists, so they
  // must not be disposed.
  if (!record)
    for (cruiser* item : items) dispose_cruiser(item);
  temp_resume_broadcasting(broadcasting);
}

void drop_all(canvas* c, bool keep) {
  if (c == nullptr) return;
  const bool broadcasting = temp_suspend_broadcasting();
  deselect_floater(c, false);

  std::vector<cruiser*> items;
  Rect all{0, 0, 0, 0};
  {
    // Items are gathered before any is dropped, since dropping unlinks them and would disturb the
    // walk. Groups are passed over, so the progress is shared among the other items alone.
    CruiserIterator walk(&c->children, true, true);
    while (cruiser* item = walk.next_item()) {
      if (item->kind == kKindGroup) continue;
      // Starts from the first item's bounds, because a union with the zero rectangle could stretch
      // the result to the canvas origin.
      if (items.empty())
        all = item->bounds;
      else
        UnionRect(&all, &item->bounds, &all);
      items.push_back(item);
    }
  }
  drop_rect = all;
  const SInt32 count = static_cast<SInt32>(items.size());
  // The division rounds down: three items get 21845 each and the last one ends at 65535, just
  // under the full 65536.
  const SInt32 step = count > 0 ? 65536 / count : 0;
  SInt32 p = 0;

  unsigned char title[256];
  GetIndexString(title, 1, kDropAllTitle);
  wk_start(title);
  std::vector<cruiser*> gone;
  for (cruiser* item : items) {
    if (item->attributes & kCruiserHidden) {
      kill_floating_selection(c, item, false);
    } else if (item->kind == kKindShape) {
      auto* s = static_cast<shape*>(item);
      // A shape with fewer than two points, or with neither fill nor stroke, has nothing to draw.
      // It skips the imprint but is still removed.
      if (s->point_count > 1 && (s->filled() || s->stroked())) {
        inval_shape_with_wings(s);
        inval_floating_selection(c, s);
        layer* fill = nullptr;
        layer* stroke = nullptr;
        // The break still runs through wk_done, the disposal loops and the resumed broadcasting
        // below.
        if (!rasterize_shape_into_floaters(s, &fill, &stroke)) {
          stop_alert(568);
          unlink(s);
          gone.push_back(s);
          break;
        }
        // Either part may be null, which imprint_part passes over. Both report over the same range
        // because the shape counts as one item.
        for (layer* part : {fill, stroke}) imprint_part(c, part, s->layer_mask_ptr, p, p + step);
        c->changes = true;
      }
      forget(c, s);
      unlink(s);
    } else {
      drop_floating_selection(c, item, p, p + step, true);
    }
    gone.push_back(item);
    p += step;
  }
  wk_done();
  deselect_floater(c, false);

  // Nothing keeps the dropped items for undo: all of them go, and with `keep` so do the groups left over.
  for (cruiser* item : gone) {
    forget(c, item);
    unlink(item);
  }
  // A separate pass, so that disposal starts only after the gathered items have been forgotten and
  // unlinked.
  for (cruiser* item : gone) dispose_cruiser(item);
  if (keep) {
    // The loop ends because unlink takes the first entry out on each turn, so the entry has to be
    // unlinked before it is disposed.
    while (!emptyqueue(&c->children)) {
      cruiser* item = first_in<cruiser>(&c->children);
      forget(c, item);
      unlink(item);
      dispose_cruiser(item);
    }
  }
  temp_resume_broadcasting(broadcasting);
}

void drop_floating_selection(canvas* c, cruiser* item, SInt32 p0, SInt32 p1, bool) {
  if (c == nullptr || item == nullptr) return;
  imprint_item_subroutine(c, item, p0, p1);
  c->changes = true;
  rec_drop_selection(true);
  inval_floating_selection(c, item);
  kill_floating_selection(c, item, false);
  c->changes = true;
}

void drop_proc_no_undo(cruiser* item) {
  // Works on canvas::main_buffer, as the procedure receives no canvas. Advancing drop_current
  // afterwards makes the next item's range begin where this one ended.
  drop_floating_selection(canvas::main_buffer, item, drop_current, drop_current + drop_increment, true);
  drop_current += drop_increment;
}

void drop_proc(cruiser*) {}

void count_proc(cruiser*) { ++drop_nfloaters; }

void add_rect_proc(cruiser* item) {
  if (drop_rect_virgin)
    drop_rect = item->bounds;
  else
    UnionRect(&drop_rect, &item->bounds, &drop_rect);
  drop_rect_virgin = false;
}

void kill_floating_selection(canvas* c, cruiser* item, bool record) {
  if (item == nullptr) return;
  // An open group is left exactly as it is: still linked, with the canvas state unchanged.
  if (item->kind == kKindGroup && item->open) return;
  if (main_drawing_picture == item) clear_drawing_buffer();
  // Looked up while the item is still linked. The group's rectangle is computed after the removal,
  // so that it no longer counts the item.
  cruiser* outermost = outermost_enclosing_group(item);
  unlink(item);
  if (outermost != nullptr && outermost->kind == kKindGroup) compute_group_rect(static_cast<cruiser_group*>(outermost));
  // With a null canvas the item is still unlinked; only the canvas state is passed over.
  if (c == nullptr) return;
  if (c->current_floater == item) set_floating_picture(c, nullptr);
  c->floating_selection[0] = 0;
  c->floating_selection[1] = 0;
  if (record) rec_float_kill();
}

void deselect_floater(canvas* c, bool record) {
  // Does nothing for a null canvas, one without a current floater, or one without an edit area. In
  // that last case the current floater stays set.
  if (!is_floating(c) || c->GetEditArea() == nullptr) return;
  TnvlEditArea* area = c->GetEditArea();
  Rect selected;
  SInt16 count = 0;
  cruiser* first = nullptr;
  // The selected area is measured and invalidated before flo_deselect, while there is still a
  // selection to measure.
  if (floating_picture_selection(&selected, &count, &first)) {
    Rect window;
    area->screen_bounding_rect(&selected, &window);
    area->InvalidateWindow(window);
  }
  flo_deselect(c);
  set_floating_picture(c, nullptr);
  update_layer_corner_info(false);
  flo_reset(true);
  if (record) rec_deselect(false);
}

void make_item_name(picture* item) {
  if (item == nullptr) return;
  TKdStringUTF8 base;
  GetIndexString(base, kLayerNameList, kLayerName);
  set_cruiser_name_to_highest_number(canvas::main_buffer, base, item->name);
}

void copy_rendered_friskets(queue* from, queue* to) {
  // A null next pointer means the source list was never set up, which differs from an empty list
  // whose head points at itself. from and to must be different lists, since copies appended to the
  // list being walked would be visited in turn.
  if (from == nullptr || to == nullptr || from->next == nullptr) return;
  for (queue* q = from->next; q != from; q = q->next) {
    frisket* f = frisket_of(q);
    // Groups are flattened: their members are judged by their own flags and land directly in to,
    // in the order they are met.
    if (f->is_group) {
      copy_rendered_friskets(&f->children, to);
      continue;
    }
    if (!(f->flags & kFrisketActive)) continue;
    frisket* copy = copyfrisket(f);
    if (copy == nullptr) continue;
    copy->flags = static_cast<UInt16>(copy->flags & ~kFrisketSelection);
    insqueue(to->prev, &copy->link);
  }
}

void floating_selection_inval_rect(TnvlEditArea& area, cruiser* item, Rect* out) {
  if (item == nullptr || out == nullptr) return;
  area.screen_bounding_rect(&item->bounds, out);
  const bool wide = item->kind == kKindGroup || item->kind == kKindShape || item->kind == 3 || is_partial_floater(item);
  const SInt16 grow = wide ? 4 : 2;
  // A negative inset enlarges: edges at 10 and 50 become 8 and 52 with a grow of 2.
  InsetRect(out, static_cast<SInt16>(-grow), static_cast<SInt16>(-grow));
  if (annotations_in_group(canvas::main_buffer, item)) {
    Rect notes{0, 0, 0, 0};
    if (auto* p = dynamic_cast<picture*>(item)) total_annotation_rect(area, p, &notes);
    // An empty rectangle is left out so that it cannot pull the result towards the origin. The
    // notes are united after the growth and so get no margin of their own.
    if (notes.bottom > notes.top && notes.right > notes.left) UnionRect(out, &notes, out);
  }
}

void add_floater_rects(cruiser* item) {
  TnvlEditArea* area = TnvlEditArea::GetCurrent();
  if (area == nullptr || item == nullptr) return;
  // The item's bounds are widened in place for the measurements below and must be put back before
  // returning.
  const Rect saved = item->bounds;
  auto* p = dynamic_cast<picture*>(item);
  const Rect* wet_area = p != nullptr && item->kind == kKindPixelLayer && p->digital_wet != nullptr &&
                                 !media_hook_wet_all_dry(p->digital_wet)
                             ? media_hook_wet_rect(p->digital_wet)
                             : nullptr;
  if (wet_area != nullptr) {
    Rect wet = *wet_area;
    // The wet rectangle is in the item's own coordinates and has to be shifted into canvas
    // coordinates before it can join the bounds.
    OffsetRect(&wet, item->offset_h, item->offset_v);
    UnionRect(&item->bounds, &wet, &item->bounds);
  }
  Rect window;
  area->screen_bounding_rect(&item->bounds, &window);
  if (add_floater_rects_first) {
    afr_p_rect = item->bounds;
    afr_w_rect = window;
  } else {
    UnionRect(&afr_p_rect, &item->bounds, &afr_p_rect);
    UnionRect(&afr_w_rect, &window, &afr_w_rect);
  }
  add_floater_rects_first = false;
  item->bounds = saved;
}

void update_layer_corner_info(bool flag) {
  canvas* c = canvas::main_buffer;
  if (c == nullptr || c->current_floater == nullptr) return;
  // Setting the flag makes the first floater visited replace the rectangles instead of uniting
  // with them.
  add_floater_rects_first = true;
  afr_p_rect = Rect{0, 0, 0, 0};
  afr_w_rect = Rect{0, 0, 0, 0};
  for_all_selected_floaters(&add_floater_rects);
  // If the flag is still set, the walk stored no rectangle, for instance because there is no
  // current edit area, and a zero rectangle is reported.
  update_floater_rect_info(add_floater_rects_first ? Rect{0, 0, 0, 0} : afr_p_rect, flag);
}

void inval_floating_selection(canvas*, cruiser*) {}
void select_floater(canvas*, cruiser*, bool, bool, bool) {}
void kill_floater(cruiser*) {}
void rec_float_kill() {}
