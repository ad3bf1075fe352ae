/*
 * Works out where an effect applies on a canvas, and reports the selection's state to the user
 * interface and the recorder. is_selection_effect takes its target in order: a selected user mask,
 * then the current floater, then the canvas. Two helpers then choose between a rectangle, a
 * rendered or mask selection, and no selection. They answer twice, through the flags and through
 * rectangles stored on the canvas, so asking is not read-only: selection_rect itself may be
 * replaced. The recording functions declare a token's length before putting its bytes, and several
 * other operations are empty.
 */
#include "engine/picture/selection/selection_state.h"

#include "engine/foundation/panels/recording_hooks.h"
#include "engine/foundation/services/update_dispatchers.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/floating_selection.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/views/edit_area.h"

namespace {

bool is_picture_canvas(const canvas* c) { return c != nullptr && c->kind == kKindPixelLayer && c->is_canvas != 0; }

bool is_picture_item(const cruiser* item) { return item != nullptr && is_pixel_layer_kind(item->kind); }

// Walks a circular list whose head is a sentinel, so an empty list points back to itself and gives
// false. Children are searched even when their group is inactive: one active member inside an
// inactive group is enough.
bool any_active(queue* list) {
  for (queue* q = list->next; q != nullptr && q != list; q = q->next) {
    frisket* f = frisket_of(q);
    if (f->flags & kFrisketActive) return true;
    if (any_active(&f->children)) return true;
  }
  return false;
}

// Lets callers pass null for an answer they do not need.
void set(bool* out, bool value) {
  if (out) *out = value;
}

// The window rectangle of a picture rectangle, through the canvas's edit area.
Rect screen_rect(canvas* c, const Rect& r) {
  // A canvas without an edit area gives this empty rectangle.
  Rect out{0, 0, 0, 0};
  if (TnvlEditArea* area = c->GetEditArea()) area->screen_bounding_rect(&r, &out);
  return out;
}

// The canvas's effect rectangle in the floater's coordinates, and the floater's own.
void set_effect_rects(canvas* c, cruiser* f) {
  Rect r = c->selection_rect;
  // Subtracting the floater's offset moves the rectangle from canvas to floater coordinates: with
  // offset_h 100, a left edge of 120 becomes 20. selection_rect keeps its canvas coordinates
  // because r is a copy.
  OffsetRect(&r, static_cast<SInt16>(-f->offset_h), static_cast<SInt16>(-f->offset_v));
  c->effect_rect = r;
  if (is_picture_item(f))
    if (auto* p = dynamic_cast<picture*>(f)) p->effect_rect_local = r;
}

void effect_with_floater(canvas* c, cruiser* f, bool* rect_effect, bool* whole) {
  if (c->selection_active && c->has_rect_selection) {
    set_effect_rects(c, f);
    set(rect_effect, true);
    return;
  }
  // Here the mask byte limits the effect pixel by pixel, so rect_effect stays false and the
  // rectangle is just the bounds of the marquee.
  if (c->selection_active && (c->selection_in_mask || are_rendered_friskets(c))) {
    c->selection_rect = c->marquee_rect;
    set_effect_rects(c, f);
    c->third_rect = screen_rect(c, c->selection_rect);
    return;
  }
  // With no selection in force the floater's own bounds limit the effect, and they replace the
  // canvas's selection_rect.
  c->selection_rect = f->bounds;
  set_effect_rects(c, f);
  c->third_rect = screen_rect(c, c->selection_rect);
  set(rect_effect, true);
  const bool picture_layer = f->kind == kKindPixelLayer && dynamic_cast<picture*>(f) != nullptr;
  // A partial floater does not count as a whole picture, so whole stays false for it.
  if (picture_layer && !is_partial_floater(f)) set(whole, true);
}

void effect_without_floater(canvas* c, bool* rect_effect, bool* whole) {
  if (c->selection_active && c->has_rect_selection) {
    c->effect_rect = c->selection_rect;
    set(rect_effect, true);
    return;
  }
  if (c->selection_active && (c->selection_in_mask || are_rendered_friskets(c))) {
    c->selection_rect = c->marquee_rect;
    c->effect_rect = c->selection_rect;
    c->third_rect = screen_rect(c, c->selection_rect);
    return;
  }
  set(whole, true);
  // Rect runs top, left, bottom, right, so the height comes before the width.
  const Rect all{0, 0, c->height, c->width};
  c->selection_rect = all;
  c->effect_rect = all;
  c->third_rect = screen_rect(c, all);
  c->third_rect = all;
  set(rect_effect, true);
}

}  // namespace

bool is_selection(canvas* c, bool* is_rect) {
  set(is_rect, false);
  if (!is_picture_canvas(c) || !c->selection_active) return false;
  if (c->has_rect_selection) {
    set(is_rect, true);
    return true;
  }
  // An active selection with neither a mask nor an active frisket behind it selects nothing, and
  // the answer is false.
  return c->selection_in_mask || are_rendered_friskets(c);
}

bool are_rendered_friskets(picture* p) { return p != nullptr && any_active(&p->friskets); }

bool is_partial_floater(const cruiser* item) {
  // The cast gives null for a null item as well as for one that is not a layer, so both answer
  // false.
  const auto* l = dynamic_cast<const layer*>(item);
  return l != nullptr && l->kind == kKindPixelLayer && l->layer_flags[0] != 0 && l->layer_flags[1] > 0;
}

void is_selection_effect(canvas* c, bool* rect_effect, bool* floater, bool* mask, bool* whole,
                         bool keep_floater) {
  set(rect_effect, false);
  set(floater, false);
  set(mask, false);
  set(whole, false);
  // The flags were cleared before this test, so a caller that gets nothing back still reads false
  // rather than stale values.
  if (!is_picture_canvas(c) || c->GetEditArea() == nullptr) return;

  mask_entry* m = c->get_selected_mask();
  // A user mask is edited in place of the picture, so it is settled before the floater is looked
  // at, and no floater is dropped for it.
  if (m != nullptr && m->type == mask_type_user) {
    set(mask, true);
    effect_without_floater(c, rect_effect, whole);
    return;
  }
  cruiser* f = c->current_floater;
  if (f != nullptr && !keep_floater && f->kind == kKindPixelLayer) {
    if (auto* p = dynamic_cast<picture*>(f)) {
      // A plain floater goes down onto its layer, which becomes the floating picture; a layer holding
      // floaters takes its last one.
      picture* dropping = emptyqueue(&p->children) ? p : dynamic_cast<picture*>(last_in<cruiser>(&p->children));
      // Dropping changes the canvas's floater, so f is read again; it may now be null, which the
      // next test sends to the canvas case. If the drop fails, f stays and the effect applies to
      // the floater as it is.
      if (dropping != nullptr && drop_floater_on_layer(c, dropping, false)) f = c->current_floater;
    }
  }
  if (f == nullptr) {
    effect_without_floater(c, rect_effect, whole);
    return;
  }
  set(floater, true);
  set(mask, m != nullptr && (m->type == mask_type_colour || m->type == mask_type_layer_mask));
  effect_with_floater(c, f, rect_effect, whole);
}

SInt16 rt_corner_display_kind() {
  canvas* c = canvas::main_buffer;
  if (c == nullptr) return 0;
  // The rectangle is tested first, so it wins over active friskets.
  if (c->has_rect_selection) return 1;
  if (are_rendered_friskets(c) && c->selection_active) return 2;
  return 0;
}

void update_rt_corner_info(bool flag) {
  Rect r{0, 0, 0, 0};
  // Kinds 1 and 2 are returned for a non-null main_buffer, which is why the cases use it without a
  // test. Kind 0 publishes the empty rectangle.
  switch (rt_corner_display_kind()) {
    case 1:
      r = canvas::main_buffer->selection_rect;
      break;
    case 2:
      r = canvas::main_buffer->marquee_rect;
      break;
    default:
      break;
  }
  update_selection_rect_info(r, flag);
}

void rec_deselect(bool) { rec_token(30); }

void rec_rect_selection(Rect* r, SInt16 mode, SInt16 antialiased) {
  if (r == nullptr) return;
  // The length is 8 more than the payload: the rectangle, then 4 bytes for the two 16-bit values
  // put below. It has to change together with them.
  rec_token_header(25, 8 + static_cast<SInt32>(sizeof(Rect)) + 4);
  token_put(r, sizeof(Rect), 1);
  const SInt16 values[2] = {mode, antialiased};
  token_put(values, sizeof(values), 1);
}

void rec_drop_selection(bool flag) {
  // 10 is the same 8 plus one 16-bit value.
  rec_token_header(34, 10);
  const SInt16 value = flag ? 1 : 0;
  token_put(&value, sizeof(value), 1);
}

void rec_clear() {}

void clear_selmask_rect(picture*, Rect*, bool) {}
void clear_floater_mask_frisket(picture*, Rect*, bool) {}
void fill_floating_selection(canvas*, Rect*, UInt32) {}
void force_floating_tool() {}
void MAC_read_mac_scrap() {}
void update_cut_copy_paste_state() {}

void update_private_scrap() {
  MAC_read_mac_scrap();
  update_cut_copy_paste_state();
}

void mask_restore(UInt32*, UInt32*, SInt16) {}
void mask_restore(UInt32*, UInt32*, UInt32*, SInt16) {}
void mask_restore_alpha(UInt32*, UInt32*, UInt32*, SInt16) {}

frisket_backup::frisket_backup(canvas*, bool) {}
frisket_backup::~frisket_backup() = default;
void frisket_backup::RestoreAndActivate() {}
