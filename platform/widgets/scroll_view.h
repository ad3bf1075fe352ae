// Scroll views: a window onto content larger than the view, moved by dragging or by code.
//
// The content is the scroll view's subviews, laid out in a content area of contentSize from (0, 0); the
// content offset is the bounds origin, the point of the content shown at the view's top-left corner. It
// stays within 0 and contentSize − bounds size on each axis (0 when the content is smaller). A drag that
// begins anywhere in the view (or in a subview that passes its touches on) moves the content with the
// finger. The view clips its content to its bounds.
//
// The delegate hears of every change of the offset, from a drag or from code.
#pragma once

#include <memory>

#include "platform/ui/view.h"

namespace platform::ui {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView& scrollView);
};

class ScrollView : public View {
 public:
  explicit ScrollView(Rect frame = Rect());

  Size contentSize() const { return content_size_; }
  // Negative or non-finite dimensions count as 0; the offset is clamped again to the new size.
  void setContentSize(Size size);
  Point contentOffset() const { return bounds().origin; }
  // Clamped as above; animated, the content slides there with the default animation.
  void setContentOffset(Point offset, bool animated = false);
  // The largest offset allowed on each axis.
  Point maximumContentOffset() const;
  // Moves the content the least that shows `rect` (content coordinates) whole, or its top-left part
  // when it is larger than the view; nothing when it is already in view.
  void scrollRectToVisible(Rect rect, bool animated);

  bool scrollEnabled() const { return scroll_enabled_; }
  void setScrollEnabled(bool enabled) { scroll_enabled_ = enabled; }
  // Whether a drag is moving the content now.
  bool isDragging() const { return dragging_; }

  // Not owned.
  void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }
  ScrollViewDelegate* delegate() const { return delegate_; }

  void touchesBegan(TouchSet const& touches, TouchEvent const* event) override;
  void touchesMoved(TouchSet const& touches, TouchEvent const* event) override;
  void touchesEnded(TouchSet const& touches, TouchEvent const* event) override;
  void touchesCancelled(TouchSet const& touches, TouchEvent const* event) override;

 protected:
  // How far a touch moves before it is a drag rather than a tap (points).
  static constexpr float kDragThreshold = 8.0f;
  // A tap (a touch that ended without dragging), at `location` in content coordinates; the default
  // does nothing.
  virtual void tapped(Point location);
  Point clampOffset(Point offset) const;

 private:
  Size content_size_;
  bool scroll_enabled_ = true;
  bool dragging_ = false;
  bool touch_down_ = false;
  Point touch_start_;   // window coordinates
  Point offset_start_;
  ScrollViewDelegate* delegate_ = nullptr;
};

}  // namespace platform::ui
