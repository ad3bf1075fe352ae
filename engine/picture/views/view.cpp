/*
 * Keeps a tree of rectangles in step: a move, resize or show request enters at one view and
 * recurses through its children. Resize turns its deltas into a move or a stretch for each child
 * from the binding bytes. A view's own bounds change first, then BoundsChanged runs, and only then
 * do the children follow.
 */
#include "engine/picture/views/view.h"

#include "engine/core/engine_globals.h"
#include "engine/foundation/strings/string_table.h"

TnvlView::TnvlView(const TKdRect& r) : bounds(r) {}

TnvlView::~TnvlView() {
  // A child does not take itself out of this vector, so deleting one elsewhere would make this
  // loop delete it again.
  for (TnvlView* child : children) delete child;
}

void TnvlView::Show(bool shown) {
  for (TnvlView* child : children) child->Show(shown);
}

bool TnvlView::Resize(int dw, int dh, bool from_right, bool from_bottom) {
  if (dw == 0 && dh == 0) return false;
  if (from_right)
    bounds.right += dw;
  else
    bounds.left += dw;
  if (from_bottom)
    bounds.bottom += dh;
  else
    bounds.top += dh;
  BoundsChanged();
  for (TnvlView* child : children) {
    int grow_w = 0, grow_h = 0, move_x = 0, move_y = 0;
    // On each axis an unbound child is unaffected, while a bound one takes the delta as size if
    // its stretch byte is set, else as position: dw 10 with both horizontal bytes set gives grow_w
    // 10 and move_x 0.
    if (child->bindings[kHorizontalBinding]) (child->bindings[kHorizontalStretch] ? grow_w : move_x) = dw;
    if (child->bindings[kVerticalBinding]) (child->bindings[kVerticalStretch] ? grow_h : move_y) = dh;
    if (move_x != 0 || move_y != 0) child->Move(move_x, move_y);
    if (grow_w != 0 || grow_h != 0) child->Resize(grow_w, grow_h, from_right, from_bottom);
  }
  return true;
}

void TnvlView::Move(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  bounds.Offset(dx, dy);
  BoundsChanged();
  for (TnvlView* child : children) child->Move(dx, dy);
}

std::wstring TnvlView::GetToolTipString() const {
  const int index = GetToolTipIndex();
  std::wstring text;
  if (index != 0) GetIndexString(text, 401, static_cast<short>(index));
  return text;
}

void TnvlView::AddChild(TnvlView& child) {
  // The parent is set before Create runs, so an override can already climb to the root.
  child.parent = this;
  children.push_back(&child);
  child.Create();
}

void TnvlView::SetBindings(UInt8 h_stretch, UInt8 h_binding, UInt8 v_stretch, UInt8 v_binding) {
  bindings[kHorizontalStretch] = h_stretch;
  bindings[kHorizontalBinding] = h_binding;
  bindings[kVerticalStretch] = v_stretch;
  bindings[kVerticalBinding] = v_binding;
}

TnvlWindow* TnvlView::GetTnvlWindow() {
  TnvlView* root = this;
  while (root->parent) root = root->parent;
  return dynamic_cast<TnvlWindow*>(root);
}

TnvlWindow::TnvlWindow() : TnvlView(dozov_gAppWindowLocalRect) {}

Rect RectConverter::GetRect(const TKdRect& r) { return dozovTKdRect2Rect(r); }
