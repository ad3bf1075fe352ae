/*
 * Scrolls by moving the origin of the view's bounds, so the subviews keep their frames. Drags,
 * scrollRectToVisible() and a shrinking content size all go through setContentOffset(), which
 * clamps the target, moves the origin and tells the delegate. The touch handlers share the start
 * point and start offset recorded in touchesBegan(), and a touch that never became a drag ends in
 * tapped().
 */
#include "platform/widgets/scroll_view.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

namespace {

float cleanLength(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

}  // namespace

void ScrollViewDelegate::scrollViewDidScroll(ScrollView&) {}

ScrollView::ScrollView(Rect frame) : View(frame) { setClipsToBounds(true); }

void ScrollView::setContentSize(Size size) {
  content_size_ = Size{cleanLength(size.width), cleanLength(size.height)};
  const Point clamped = clampOffset(contentOffset());
  if (clamped != contentOffset()) setContentOffset(clamped);
}

Point ScrollView::maximumContentOffset() const {
  // Content of 320 by 1000 in a view of 320 by 480 gives (0, 520).
  return Point{std::max(0.0f, content_size_.width - bounds().width()),
               std::max(0.0f, content_size_.height - bounds().height())};
}

Point ScrollView::clampOffset(Point offset) const {
  const Point most = maximumContentOffset();
  auto clamp = [](float v, float hi) { return std::isfinite(v) ? std::clamp(v, 0.0f, hi) : 0.0f; };
  return Point{clamp(offset.x, most.x), clamp(offset.y, most.y)};
}

void ScrollView::setContentOffset(Point offset, bool animated) {
  const Point to = clampOffset(offset);
  // Compared after clamping, so pulling further against an edge does not call the delegate.
  if (to == contentOffset()) return;
  if (animated) {
    View::animate(kDefaultAnimation, [&] { setBoundsOrigin(to); });
  } else {
    setBoundsOrigin(to);
  }
  if (delegate_ != nullptr) delegate_->scrollViewDidScroll(*this);
}

void ScrollView::scrollRectToVisible(Rect rect, bool animated) {
  if (rect.isNull()) return;
  rect = rect.standardized();
  const Rect shown = bounds();
  // Works out one axis. With 480 shown from 100, a rectangle from 600 to 650 gives 650 - 480 =
  // 170, and one from 50 to 90 gives 50.
  auto axis = [](float lo, float hi, float view_lo, float view_len) {
    if (hi - lo > view_len || lo < view_lo) return lo;         // larger than the view, or above it
    if (hi > view_lo + view_len) return hi - view_len;        // below it
    return view_lo;
  };
  setContentOffset(Point{axis(rect.minX(), rect.maxX(), shown.x(), shown.width()),
                         axis(rect.minY(), rect.maxY(), shown.y(), shown.height())},
                   animated);
}

void ScrollView::touchesBegan(TouchSet const& touches, TouchEvent const*) {
  touch_down_ = true;
  dragging_ = false;
  // Kept in window coordinates, because the view's own shift as the content scrolls.
  touch_start_ = touches.empty() ? Point{} : touches.front()->locationInWindow();
  offset_start_ = contentOffset();
}

void ScrollView::touchesMoved(TouchSet const& touches, TouchEvent const*) {
  if (!touch_down_ || touches.empty()) return;
  const Point now = touches.front()->locationInWindow();
  const float dx = now.x - touch_start_.x;
  const float dy = now.y - touch_start_.y;
  // A move of (5, 6) is about 7.8 and still a tap; (5, 7) is about 8.6 and starts a drag, which
  // then lasts until the touch ends.
  if (!dragging_ && scroll_enabled_ && std::hypot(dx, dy) >= kDragThreshold) dragging_ = true;
  // Measured from the start of the touch, so clamping builds up no error: from offset 100, a
  // finger 30 higher gives 130.
  if (dragging_) setContentOffset(Point{offset_start_.x - dx, offset_start_.y - dy});
}

void ScrollView::touchesEnded(TouchSet const& touches, TouchEvent const*) {
  // Read before the flag is cleared below.
  const bool tap = !dragging_;
  touch_down_ = false;
  dragging_ = false;
  if (!tap) return;
  const Point at = touches.empty() ? Point{bounds().midX(), bounds().midY()} : touches.front()->locationInView(this);
  tapped(at);
}

void ScrollView::touchesCancelled(TouchSet const&, TouchEvent const*) {
  touch_down_ = false;
  dragging_ = false;
}

void ScrollView::tapped(Point) {}

}  // namespace platform::ui
