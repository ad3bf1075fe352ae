/*
 * Builds the edit area of a canvas's window, refits the canvas's view state to the window's
 * bounds, and takes both down when the document closes. `CreateControls` has to run first, since
 * `resize_window` and `CloseFile` use `edit_area` without a check. `CloseFile` asks the current
 * tool and then calls `Dispose`, which ends by deleting the window.
 */
#include "engine/picture/views/document_window.h"

#include <cstdint>

#include "engine/core/engine_globals.h"
#include "engine/core/painting_hooks.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/panels/tool_selector.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/methods/cloning/pattern_library.h"
#include "engine/picture/model/canvas.h"
#include "engine/picture/views/edit_area.h"
#include "engine/readers/files/document_records.h"

using Ombrix::Tinvolo::Tools::CToolSelector;

namespace {

// Half of `sum` as a 16.16 fixed-point number: 5 gives 163840, which is 2.5.
SInt32 half_fixed(SInt64 sum) { return static_cast<SInt32>(sum * 65536 / 2); }

}  // namespace

void TnvlDocWindow::CreateControls(canvas& shown, bool mode) {
  const PadInsets& pad = PadArray[mode ? 1 : 0];
  // In mode 1, bounds of 0, 0, 1024, 768 give left 380, top 34, right 1015, bottom 734.
  const TKdRect r{bounds.left + pad.left, bounds.top + pad.top, bounds.right - pad.right, bounds.bottom - pad.bottom};
  auto* area = new TnvliPadEditArea(r, shown, mode);
  edit_area = area;
  AddChild(*area);
  shown.edit_area = area;
  area->SetBindings(1, 1, 1, 1);
}

void TnvlDocWindow::resize_window() {
  const Rect b = RectConverter::GetRect(bounds);
  const PadInsets& pad = edit_area->GetPad();
  canvas& c = *edit_area->GetCanvas();
  // The drawable size: the bounds' right and bottom.
  const SInt32 width = b.right;
  const SInt32 height = b.bottom;
  c.window_rect = Rect{pad.top, pad.left, static_cast<SInt16>(pad.top + height), static_cast<SInt16>(pad.left + width)};
  // The midpoint of the rectangle above: width 1024 with a left pad of 380 gives (1024 + 760) / 2
  // = 892.
  c.window_centre[0] = half_fixed(SInt64{width} + 2 * pad.left);
  c.window_centre[1] = half_fixed(SInt64{height} + 2 * pad.top);
  c.transforms.Init(c.picture_centre, c.window_centre, c.zoom, c.view_matrix);
  edit_area->compute_edit_rect();
}

void TnvlDocWindow::Dispose() {
  disposing = 1;
  canvas* c = edit_area ? edit_area->GetCanvas() : nullptr;
  if (c && c->edit_area_mode) {
    DisposePtr(edit_area->mode_block);
    edit_area->mode_block = nullptr;
    c->edit_area_mode = 0;
  }
  // The current tool learns that the document goes away; there is usually none.
  if (auto* tool = CToolSelector::GetCurrentTool()) tool->EndStateChange();
  if (c) {
    DisposePtr(c->view_block);
    c->view_block = nullptr;
    // An open document is linked into the list of open canvases.
    if (c->link.next != nullptr) {
      // Null links mark a canvas that is not in the list, so they are reset after the removal.
      remqueue(&c->link);
      c->link.next = c->link.prev = nullptr;
    }
    c->edit_area = nullptr;
    dispose_picture(c);
    clear_drawing_buffer();
  }
  delete this;
}

bool TnvlDocWindow::CloseFile(bool) {
  dbg_printf("\nWindowRef error in %s @ %s[%d]\n\n", __FILE__, "CloseFile", __LINE__);
  canvas* c = edit_area->GetCanvas();
  CToolSelector::StateManager scope;
  if (!scope.AcceptStateChange()) return false;
  painting_hook_apply_underpainting();
  // Compared before `Dispose`, which disposes the canvas and deletes this window; the code after
  // it uses only locals and globals.
  const bool was_clone_source = clone_source == c;
  Dispose();
  if (was_clone_source) {
    clone_source = nullptr;
    if (picture* pattern = GetCurrentPatternFromLibrary()) set_clone_to_pattern(pattern);
  }
  rec_close();
  return true;
}

TnvlMacDocWindow::TnvlMacDocWindow(canvas& shown, bool mode) {
  enabled_flag = 1;
  CreateControls(shown, mode);
  InstallDragHandlers();
  SetTrackingArea();
}

void TnvlMacDocWindow::Dispose() {
  // Comes first because the base `Dispose` deletes this object.
  RemoveDragHandlers();
  TnvlDocWindow::Dispose();
}
