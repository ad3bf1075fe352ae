// The small view tree a canvas is shown through: a view owns its children and passes moves, resizes and
// showing on to them; a window is a root view over the application's window rectangle.
#pragma once

#include <string>
#include <vector>

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class TnvlWindow;

// Binding bytes of a view, in order.
inline constexpr int kHorizontalStretch = 0;
inline constexpr int kHorizontalBinding = 1;
inline constexpr int kVerticalStretch = 2;
inline constexpr int kVerticalBinding = 3;

class TnvlView {
 public:
  explicit TnvlView(const TKdRect& bounds);
  // Deletes the children.
  virtual ~TnvlView();
  TnvlView(const TnvlView&) = delete;
  TnvlView& operator=(const TnvlView&) = delete;

  virtual void Create() {}
  virtual void Invalidate() {}
  virtual void Invalidate(const TKdRect&) {}
  // Shows or hides every child, in order.
  virtual void Show(bool shown);
  // Moves the right (or left) edge by dw and the bottom (or top) edge by dh, then moves or resizes each
  // child as its bindings say. False, and nothing done, when both deltas are 0.
  virtual bool Resize(int dw, int dh, bool from_right, bool from_bottom);
  // Offsets the bounds and every child; nothing for a zero move.
  virtual void Move(int dx, int dy);
  virtual void BoundsChanged() {}
  virtual int GetToolTipIndex() const { return tool_tip_index; }
  // Empty for index 0, else entry `index` of string list 401.
  virtual std::wstring GetToolTipString() const;
  virtual void SetToolTipIndex(int index) { tool_tip_index = index; }

  // Takes ownership of the child, makes this its parent and calls its Create.
  void AddChild(TnvlView& child);
  const TKdRect& GetBounds() const { return bounds; }
  const UInt8* GetBindings() const { return bindings; }
  void SetBindings(UInt8 h_stretch, UInt8 h_binding, UInt8 v_stretch, UInt8 v_binding);
  // The root of the tree when it is a window, else null.
  TnvlWindow* GetTnvlWindow();

  TnvlView* parent = nullptr;
  TKdRect bounds;
  UInt8 bindings[4] = {0, 0, 0, 0};
  std::vector<TnvlView*> children;
  int tool_tip_index = 0;
};

// A root view whose bounds are the application's window rectangle at construction.
class TnvlWindow : public TnvlView {
 public:
  TnvlWindow();
};

struct RectConverter {
  // Each value truncated to 16 bits.
  static Rect GetRect(const TKdRect& r);
};
