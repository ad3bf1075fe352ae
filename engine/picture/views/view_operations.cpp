/*
 * Keeps one canvas current and refreshes what depends on that choice. A new canvas gets a window,
 * joins the buffers list and goes through make_buffer_active, which asks the tool selector, swaps
 * activation between edit areas and hands over to goto_buffer. That sets the current area and
 * main_buffer, then updates the menu values, floaters and marquee. The zoom and rotation functions
 * read their canvas through the current edit area, so that area has to be set before they are
 * called.
 */
#include "engine/picture/views/view_operations.h"

#include <cmath>
#include <new>

#include "engine/core/engine_globals.h"
#include "engine/core/painting_hooks.h"
#include "engine/foundation/panels/tool_selector.h"
#include "engine/foundation/services/update_dispatchers.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/picture/display/draw_picture.h"
#include "engine/picture/model/canvas.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/selection/marquee.h"
#include "engine/picture/selection/selection_state.h"
#include "engine/picture/views/document_window.h"
#include "engine/picture/views/edit_area.h"

using Ombrix::Tinvolo::Tools::CToolSelector;

// An empty circular list: the head links to itself, and a walk ends when it comes back to the
// head.
queue buffers = {&buffers, &buffers};
SInt16 zoom_index = 0;
SInt32 fRotationAngle = 0;

SInt16 window_scroll_bar_width = 0;
SInt16 window_scroll_bar_height = 0;
SInt16 screen_left_gap = 0;
SInt16 window_left_structure_width = 0;
SInt16 screen_top_gap = 0;
SInt16 window_top_structure_height = 0;

namespace {

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

bool make_edit_window(canvas* c, bool mode, const TKdStringUTF8*) {
  if (c == nullptr) return false;
  c->rotation = 0;
  TnvlMacDocWindow* window = new (std::nothrow) TnvlMacDocWindow(*c, mode);
  if (window == nullptr) return false;
  TnvlEditArea* area = window->GetEditArea();
  c->view_block = nullptr;
  area->set_view_transform();
  area->UpdateWindowTitle();
  insqueue(buffers.prev, &c->link);
  // The tool selector can refuse this switch; the canvas then stays in the list with its window
  // but is not current, and the result is still true.
  make_buffer_active(c);
  if (!mode) zoom_to_fit(false, true);
  return true;
}

void make_buffer_active(canvas* c) {
  if (c == canvas::main_buffer) return;
  CToolSelector::StateManager scope;
  // Asked before anything changes, so a refusal leaves the old canvas active and current.
  if (!scope.AcceptStateChange()) return;
  if (canvas::main_buffer && canvas::main_buffer->GetEditArea()) canvas::main_buffer->GetEditArea()->OnActivate(false);
  if (c && c->GetEditArea()) c->GetEditArea()->OnActivate(true);
  goto_buffer(c);
  painting_hook_stop_painting();
  if (c && c->GetEditArea()) c->GetEditArea()->UpdateWindowTitle();
}

void goto_buffer(canvas* c) {
  // Runs while main_buffer and the current area still belong to the canvas being left.
  painting_hook_apply_underpainting();
  TnvlEditArea* area = c ? c->GetEditArea() : nullptr;
  // Both current pointers change before the updates below, because the zoom and rotation
  // procedures look up the current area themselves. With no canvas the area is null and they take
  // their empty paths.
  TnvlEditArea::SetCurrent(area);
  canvas::main_buffer = c;
  reset_active_cruiser();
  if (area) area->Invalidate();
  update_zoom_menus();
  rot_angle_update_proc(false);
  update_void_dispatcher(23, false);
  flo_reset(true);
  // Canvases carry no frame channel here, so there is no frame stack to refresh.
  update_rt_corner_info(false);
  update_layer_corner_info(false);
  inval_marquee_bits();
}

void update_canvas(TnvlEditArea& area) {
  // When nothing was interrupted the annotations, rulers and guides would be drawn over the canvas; none
  // of them is drawn on this platform.
  draw_picture(area, nullptr);
}

void zoom_to_fit(TnvlEditArea* area, bool allow_enlarging, bool flag) {
  if (area == nullptr) return;
  const Rect app = dozovTKdRect2Rect(dozov_gAppWindowLocalRect);
  const int w = app.right - app.left;
  const int h = app.bottom - app.top;
  SInt16 needed_h = 0, needed_w = 0;
  compute_picture_needed_size(needed_h, needed_w);
  // An empty picture would divide by zero below, so it gets no zoom, only the redraw.
  if (needed_h > 0 && needed_w > 0) {
    // The tighter axis decides: a needed size of 2048 by 1536 in a 1024 by 768 window gives 0.5 on
    // both axes, passed on as 0x8000 in 16.16.
    float scale = std::min(static_cast<float>(w - window_scroll_bar_width) / static_cast<float>(needed_w),
                           static_cast<float>(h - window_scroll_bar_height) / static_cast<float>(needed_h));
    if (scale > 1.0f && !allow_enlarging) scale = 1.0f;
    zoom_window(static_cast<SInt32>(scale * 65536.0f + 0.5f), area, flag, nullptr, false);
  }
  area->Invalidate();
}

void zoom_to_fit(bool allow_enlarging, bool flag) { zoom_to_fit(TnvlEditArea::GetCurrent(), allow_enlarging, flag); }

void zoom_window(SInt32, TnvlEditArea*, bool, Point*, bool) {}

void compute_picture_needed_size(SInt16& height, SInt16& width) {
  height = width = 0;
  TnvlEditArea* area = TnvlEditArea::GetCurrent();
  if (area == nullptr) return;
  const canvas& c = *area->GetCanvas();
  const double scale = 1.0 / 65536.0;
  const SInt32* m = c.view_matrix;
  // The four picture corners in 16.16, put through the 2 by 2 part of the matrix; the box around
  // them is the needed size. A quarter turn of a 100 by 50 picture gives width 50 and height 100.
  // The multiplication fits 32 bits only for sides below 32768.
  const SInt32 xs[4] = {0, c.width * 65536, 0, c.width * 65536};
  const SInt32 ys[4] = {0, 0, c.height * 65536, c.height * 65536};
  SInt64 min_x = INT64_MAX, max_x = INT64_MIN, min_y = INT64_MAX, max_y = INT64_MIN;
  for (int i = 0; i < 4; ++i) {
    const auto x = static_cast<SInt64>(static_cast<double>(xs[i]) * m[0] * scale + static_cast<double>(ys[i]) * m[2] * scale);
    const auto y = static_cast<SInt64>(static_cast<double>(xs[i]) * m[1] * scale + static_cast<double>(ys[i]) * m[3] * scale);
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  // Adding 0xFFFF before the shift rounds up, so a span of 100.25 pixels counts as 101.
  height = static_cast<SInt16>((max_y - min_y + 0xFFFF) >> 16);
  width = static_cast<SInt16>((max_x - min_x + 0xFFFF) >> 16);
}

Fixed convert_zoom(SInt16 level) {
  // Level 0 has no case of its own: it shares the default factor 1.0 with levels out of range.
  switch (level) {
    case -7: return FixRatio(1, 20);
    case -6: return FixRatio(1, 10);
    case -5: return FixRatio(1, 4);
    case -4: return FixRatio(1, 3);
    case -3: return FixRatio(1, 2);
    case -2: return FixRatio(2, 3);
    case -1: return FixRatio(3, 4);
    case 1: return FixRatio(3, 2);
    case 2: return 0x20000;
    case 3: return 0x40000;
    case 4: return 0x50000;
    case 5: return 0x60000;
    case 6: return 0x80000;
    case 7: return 0xA0000;
    case 8: return 0xC0000;
    case 9: return 0x100000;
    default: return 0x10000;
  }
}

void update_zoom_menus() {
  TnvlEditArea* area = TnvlEditArea::GetCurrent();
  if (area == nullptr) {
    zoom_index = 0;
    return;
  }
  const float zoom = static_cast<float>(area->GetCanvas()->zoom) / 65536.0f;
  for (SInt16 level = -7; level <= 9; ++level) {
    const float factor = static_cast<float>(convert_zoom(level)) / 65536.0f;
    // Factors such as 1/3 are inexact in 16.16, hence the tolerance. It is far below the smallest
    // gap between levels, 0.05, so at most one level matches: a zoom of 0x8000 matches level -3
    // and gives index 4. Without a match zoom_index keeps its value and nothing is dispatched.
    if (std::fabs(factor - zoom) < 0.0005f) {
      zoom_index = static_cast<SInt16>(level + 7);
      update_short_dispatcher(348, zoom_index, false);
      return;
    }
  }
}

void rot_angle_update_proc(bool flag) {
  TnvlEditArea* area = TnvlEditArea::GetCurrent();
  if (area == nullptr) {
    update_short_dispatcher(96, 0, flag);
    return;
  }
  double angle = static_cast<double>(area->GetCanvas()->rotation) / 65536.0;
  // One turn is added or taken off, which is enough for rotations within a turn of the range:
  // minus a quarter turn, about -1.5708, becomes about 4.7124. The result is then not negative, so
  // adding 0.5 before the cast rounds to nearest.
  if (angle < 0.0)
    angle += kTwoPi;
  else if (angle > kTwoPi)
    angle -= kTwoPi;
  fRotationAngle = static_cast<SInt32>(angle * 65536.0 + 0.5);
  update_fixed_dispatcher(96, fRotationAngle, flag);
}

void clip_image_area(const TnvlEditArea& area, Rect* rect) {
  *rect = area.GetWindowRect();
  // The rulers take 15 units along the top and left, so the other two edges stay.
  if (area.RulersShown()) {
    rect->top = static_cast<SInt16>(rect->top + 15);
    rect->left = static_cast<SInt16>(rect->left + 15);
  }
}

void toggle_tracing_paper(bool) {}
void toggle_impasto() {}
void inval_all_buffers() {}
