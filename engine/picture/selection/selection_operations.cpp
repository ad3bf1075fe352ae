// Operations on the selection: clearing the selected pixels, inverting, removing and turning off the
// selection, and rectangular selections.
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/diagnostics/progress.h"
#include "engine/foundation/panels/recording_hooks.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/model/mask_bounds.h"
#include "engine/picture/model/picture_fill.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/model/shape_creation.h"
#include "engine/picture/selection/fills.h"
#include "engine/picture/selection/floating_selection.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/selection/marquee.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/selection/row_buffers.h"
#include "engine/picture/selection/selection_antialias.h"
#include "engine/picture/selection/selection_state.h"
#include "engine/picture/selection/shape_conversion.h"
#include "engine/picture/views/edit_area.h"

void clear(TnvlEditArea* ea, bool record) {
  if (ea == nullptr) return;
  canvas* c = ea->GetCanvas();
  if (c == nullptr) return;
  const bool previous = temp_suspend_broadcasting();

  mask_entry* m = c->get_selected_mask();
  bool rect_effect = false, floater = false, mask = false;
  is_selection_effect(c, &rect_effect, &floater, &mask, nullptr, true);
  const bool s = is_selection(c, nullptr);

  if (m != nullptr &&
      (m->type == mask_type_user || m->type == mask_type_layer_user || m->type == mask_type_layer_mask)) {
    Rect all = c->bounds;
    clear_mask_rect(m, &all);
    temp_resume_broadcasting(previous);
    return;
  }

  bool cleared_floater = false;
  cruiser* f = c->current_floater;
  if (s && !floater) {
    Rect r = c->selection_rect;
    if (rect_effect)
      fill_picture_rect(c, &r, c->paper_color, false, true);
    else
      fill_picture_rect_mask(c, &r, c->paper_color, false, true);
    r = c->selection_rect;
    inval_picture_rect(c, &r);
    c->changes = true;
  } else if (s && f != nullptr && is_pixel_layer_kind(f->kind) && dynamic_cast<picture*>(f) != nullptr) {
    auto* p = static_cast<picture*>(f);
    Rect r = p->effect_rect_local;
    if (m != nullptr && m->type == mask_type_colour) {
      if (rect_effect)
        clear_selmask_rect(p, &r, true);
      else
        clear_floater_mask_frisket(p, &r, true);
    } else if (rect_effect) {
      fill_picture_rect(p, &r, 0xFF000000u, true, true);
    } else {
      fill_picture_rect_mask(p, &r, 0xFF000000u, true, true);
    }
    recompute_mask_bounds(dynamic_cast<layer*>(p), false);
    Rect changed = c->selection_rect;
    inval_picture_rect(c, &changed);
    c->changes = true;
    cleared_floater = true;
  } else {
    inval_floating_selection(c, f);
    cleared_floater = true;
  }

  temp_resume_broadcasting(previous);
  if (record && cleared_floater) rec_clear();
}

void invert_selection(bool, bool) {
  canvas* c = canvas::main_buffer;
  if (c == nullptr || !c->image.valid() || c->height <= 0 || c->width <= 0) return;
  UInt32* row = take_rows(c->width, 1);
  if (row == nullptr) {
    stop_alert(11);
    return;
  }
  unsigned char title[256];
  GetIndexString(title, 1, 393);
  wk_start(title);
  const float step = 1.0f / static_cast<float>(c->height);
  float done = 0.0f;
  for (SInt16 y = 0; y < c->height; ++y) {
    RIP_pb_get(c->image, y, 0, c->width, row);
    for (SInt16 x = 0; x < c->width; ++x) row[x] ^= kPixelMaskByte;  // mask byte m becomes 255 - m
    RIP_pb_put(c->image, y, 0, c->width, row);
    done += step;
    if (wk_fraction(done, true)) break;
  }
  wk_done();
  free_rows(row);
  // The inverted selection is held in the mask and may reach anywhere: a rectangle no longer describes it,
  // and its bounds are the whole canvas (otherwise a clear would fill the old rectangle or stay inside it).
  if (is_selection(c, nullptr)) {
    c->has_rect_selection = 0;
    c->selection_in_mask = 1;
    c->marquee_rect = Rect{0, 0, c->height, c->width};
  }
}

void clear_selection(canvas* c) {
  if (c == nullptr) return;
  if (TnvlEditArea* area = c->GetEditArea(); area != nullptr && (c->selection_in_mask || c->frisket_flag1)) {
    Rect window;
    area->screen_bounding_rect(&c->marquee_rect, &window);
    InsetRect(&window, -1, -1);
    area->InvalidateWindow(window);
  }
  Rect bounds = c->marquee_rect;
  clear_friskets(c, &bounds, false);
  c->selection_in_mask = 0;
  c->frisket_flag1 = 0;
  c->has_rect_selection = 0;
  c->marquee_rect = Rect{0, 0, 0, 0};
  delete_all_friskets(c);
}

void do_selection_none(canvas* c) {
  if (!is_selection(c, nullptr)) return;
  c->selection_active = 0;
  if (TnvlEditArea* area = c->GetEditArea()) {
    set_marquee_state(*area, false);
    set_frisket_hotspot_display(*area, false);
  }
  update_rt_corner_info(false);
  rec_deselect(true);
}

bool make_new_rect_selection(canvas* c, Rect* r, bool flag) {
  if (c == nullptr) return false;
  return make_rect_selection(c, r, 0, flag);
}

bool make_rect_selection(canvas* c, Rect* r, SInt16 mode, bool) {
  if (c == nullptr || r == nullptr) return false;
  shape* s = make_shape(c, r, kShapeRectangle, 4, -1);
  if (s == nullptr) return false;
  if (TnvlEditArea* area = c->GetEditArea()) set_marquee_state(*area, false);
  do_selection_none(c);
  shape_to_selection(c, s, mode, false, false);
  // The selection keeps its own frisket: the shape it was made from is not kept anywhere.
  dispose_cruiser(s);
  if (mode == 0) {
    c->selection_rect = *r;
    c->has_rect_selection = 1;
  } else {
    c->has_rect_selection = 0;
  }
  rec_rect_selection(r, mode, is_selection_antialiased() ? 1 : 0);
  return true;
}

void make_new_oval_selection(canvas*, Rect*) {}
