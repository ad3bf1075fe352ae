/*
 * Keeps a tree of rectangles in two sets of values: those set, which layout, coordinate conversion
 * and hit testing read, and those shown, which decide the window pixels to invalidate. The
 * animatable setters store the set value, then offer it to animateChange; if that declines, the
 * old animation is cancelled and setShown applies the value at once. Insertions go through
 * insertAt, and setWindow carries the window pointer down the subtree. Layout and content marks
 * are kept in the view and reported to its window, and layoutIfNeeded later uses up the layout
 * marks from the top down.
 */
#include "platform/ui/view.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace platform::ui {

namespace {

bool finite(Rect const& r) {
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height);
}

// The share of a superview's size change a view's margins and length take along one axis.
void resizeAxis(float& position, float& length, float old_super, float new_super, bool flex_before, bool flex_length,
                bool flex_after) {
  const float change = new_super - old_super;
  const int flexible = int{flex_before} + int{flex_length} + int{flex_after};
  if (change == 0.0f || flexible == 0) return;
  // A view sticking out past an edge has a negative margin there. Counting it as 0 keeps the
  // shares from turning negative.
  const float before = std::max(0.0f, position);
  const float own = std::max(0.0f, length);
  const float after = std::max(0.0f, old_super - position - length);
  const float total = (flex_before ? before : 0.0f) + (flex_length ? own : 0.0f) + (flex_after ? after : 0.0f);
  auto share = [&](bool flexible_part, float part) {
    if (!flexible_part) return 0.0f;
    // With an old super length of 100, a new one of 150, position 20, length 60 and the leading
    // margin and length flexible, total is 80. Position gains 50 * 20 / 80 = 12.5 and length gains
    // 37.5, so the trailing margin stays 20. When total is 0, an even split avoids dividing by
    // zero.
    return total > 0.0f ? change * part / total : change / static_cast<float>(flexible);
  };
  position += share(flex_before, before);
  length = std::max(0.0f, length + share(flex_length, own));
}

}  // namespace

View::View(Rect frame) {
  // One NaN or infinite component discards the whole frame, since it would spread through all
  // later geometry.
  if (!finite(frame)) frame = Rect();
  frame_ = frame.standardized();
  shown_frame_ = frame_;
}

View::~View() {
  // Subviews can outlive this view through references held elsewhere, so their plain pointers to
  // it and to the window must be cleared.
  for (auto const& sub : subviews_) {
    sub->superview_ = nullptr;
    sub->setWindow(nullptr);
  }
  dropContent();
  if (flat_ != nullptr) cairo_surface_destroy(flat_);
}

// --- Geometry ---

void View::setFrame(Rect frame) {
  // A frame with a NaN or infinite component is ignored and the present one stays.
  if (!finite(frame)) return;
  frame = frame.standardized();
  const Size old_size = frame_.size;
  frame_ = frame;
  const float value[4] = {frame.x(), frame.y(), frame.width(), frame.height()};
  // When no animation takes the change, a running one must end first, or its later ticks would
  // overwrite the value shown here.
  if (!animateChange(Property::kFrame, value)) {
    cancelAnimation(Property::kFrame);
    setShown(Property::kFrame, value);
  }
  if (old_size != frame.size) {
    setNeedsLayout();
    if (autoresizes_subviews_) {
      // Runs after frame_ is stored, because each subview compares old_size with the superview's
      // present size. The loop walks a copy, so changes to subviews_ cannot break the iteration.
      for (auto const& sub : std::vector<std::shared_ptr<View>>(subviews_)) sub->resizeWithOldSuperviewSize(old_size);
    }
    if (retains_) {
      // The surface was made for the old size. dropContent also discards the pending marks, so the
      // whole view has to be marked again afterwards.
      dropContent();
      setNeedsDisplay();
    }
  }
}

void View::setCenter(Point center) {
  // A center of (100, 50) with a size of 40 by 20 gives the origin (80, 40).
  setFrame(Rect(center.x - frame_.width() / 2.0f, center.y - frame_.height() / 2.0f, frame_.width(), frame_.height()));
}

void View::setBoundsOrigin(Point origin) {
  if (!std::isfinite(origin.x) || !std::isfinite(origin.y)) return;
  bounds_origin_ = origin;
  const float value[2] = {origin.x, origin.y};
  if (!animateChange(Property::kBoundsOrigin, value)) {
    cancelAnimation(Property::kBoundsOrigin);
    setShown(Property::kBoundsOrigin, value);
  }
  // A kept surface holds the pixels for one bounds origin, so moving the origin makes all of it
  // out of date.
  if (retains_) setNeedsDisplay();
}

void View::resizeWithOldSuperviewSize(Size old_size) {
  if (superview_ == nullptr || autoresizing_ == kAutoresizeNone) return;
  const Size now = superview_->frame_.size;
  Rect f = frame_;
  resizeAxis(f.origin.x, f.size.width, old_size.width, now.width, autoresizing_ & kFlexibleLeftMargin,
             autoresizing_ & kFlexibleWidth, autoresizing_ & kFlexibleRightMargin);
  resizeAxis(f.origin.y, f.size.height, old_size.height, now.height, autoresizing_ & kFlexibleTopMargin,
             autoresizing_ & kFlexibleHeight, autoresizing_ & kFlexibleBottomMargin);
  // A mask whose parts took no share leaves the frame equal, and setFrame with its animation
  // handling is skipped.
  if (f != frame_) setFrame(f);
}

// --- Appearance ---

void View::setHidden(bool hidden) {
  if (hidden == hidden_) return;
  // Counting the view even when hidden lets this one call cover both directions: the area to be
  // cleared and the area about to appear.
  invalidateShown(true);
  hidden_ = hidden;
}

void View::setAlpha(float alpha) {
  // std::clamp would let NaN through, as all its comparisons with NaN are false, so NaN is handled
  // first.
  alpha = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
  alpha_ = alpha;
  const float value[1] = {alpha};
  if (!animateChange(Property::kAlpha, value)) {
    cancelAnimation(Property::kAlpha);
    setShown(Property::kAlpha, value);
  }
}

void View::setBackgroundColor(Color color) {
  if (color == background_) return;
  background_ = color;
  setNeedsDisplay();
}

void View::setOpaque(bool opaque) {
  if (opaque == opaque_) return;
  opaque_ = opaque;
  if (retains_) {
    dropContent();
    setNeedsDisplay();
  }
}

void View::setClipsToBounds(bool clips) {
  if (clips == clips_) return;
  // Clipping changes how far the subtree reaches. The wider area must be marked whether it applies
  // before the change or after it, hence the two calls.
  invalidateShown();
  clips_ = clips;
  invalidateShown();
}

// --- Hierarchy ---

void View::addSubview(std::shared_ptr<View> view) { insertAt(std::move(view), static_cast<size_t>(-1)); }

void View::insertSubview(std::shared_ptr<View> view, size_t index) { insertAt(std::move(view), index); }

void View::insertSubviewAbove(std::shared_ptr<View> view, View const* sibling) {
  auto at = std::find_if(subviews_.begin(), subviews_.end(), [&](auto const& s) { return s.get() == sibling; });
  // For an unknown sibling the largest size_t is passed, which indexWithinLevel clamps to the top
  // of the view's level.
  insertAt(std::move(view), at == subviews_.end() ? static_cast<size_t>(-1)
                                                  : static_cast<size_t>(at - subviews_.begin()) + 1);
}

void View::insertSubviewBelow(std::shared_ptr<View> view, View const* sibling) {
  auto at = std::find_if(subviews_.begin(), subviews_.end(), [&](auto const& s) { return s.get() == sibling; });
  // An unknown sibling gives 0, which becomes the bottom of the view's own level.
  insertAt(std::move(view), at == subviews_.end() ? 0 : static_cast<size_t>(at - subviews_.begin()));
}

void View::insertAt(std::shared_ptr<View> view, size_t index) {
  if (view == nullptr) throw std::invalid_argument("View::addSubview(): no view");
  // The walk starts at this view and goes up, so it catches both the view itself and any of its
  // ancestors. Either would close a loop in the tree.
  if (isDescendantOf(view.get())) throw std::invalid_argument("View::addSubview(): a view cannot contain itself");
  View* const old_parent = view->superview_;
  if (old_parent == this) {
    // A move among the subviews: index counts without the view itself.
    auto at = std::find(subviews_.begin(), subviews_.end(), view);
    view->invalidateShown();
    // The view must be out of the list before indexWithinLevel counts the others. A move within
    // one superview calls no hooks and requests no layout.
    subviews_.erase(at);
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(indexWithinLevel(view.get(), index)), view);
    view->invalidateShown();
    return;
  }
  view->willMoveToSuperview(this);
  if (old_parent != nullptr) {
    // The old area can only be worked out while superview_ still points to the old parent.
    view->invalidateShown();
    old_parent->subviews_.erase(std::find(old_parent->subviews_.begin(), old_parent->subviews_.end(), view));
    old_parent->setNeedsLayout();
  }
  view->superview_ = this;
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(indexWithinLevel(view.get(), index)), view);
  // The window has to be set before invalidateShown, which does nothing for a view without one.
  view->setWindow(window_);
  view->invalidateShown();
  setNeedsLayout();
  view->didMoveToSuperview();
}

void View::removeFromSuperview() {
  if (superview_ == nullptr) return;
  // The superview's reference may be the last one: keep the view alive to the end of the call.
  std::shared_ptr<View> keep = weak_from_this().lock();
  willMoveToSuperview(nullptr);
  // Must come before the detaching, since it needs both the superview chain and the window.
  invalidateShown();
  detachFromSuperview();
  setWindow(nullptr);
  didMoveToSuperview();
}

// The caller makes sure superview_ is not null and holds a reference to this view, because the
// erase may release the superview's.
void View::detachFromSuperview() {
  View* parent = superview_;
  superview_ = nullptr;
  auto at = std::find_if(parent->subviews_.begin(), parent->subviews_.end(),
                         [this](auto const& s) { return s.get() == this; });
  if (at != parent->subviews_.end()) parent->subviews_.erase(at);
  parent->setNeedsLayout();
}

void View::bringSubviewToFront(View const* view) {
  auto at = std::find_if(subviews_.begin(), subviews_.end(), [&](auto const& s) { return s.get() == view; });
  if (at == subviews_.end()) return;
  // Holds the view while it is out of the list, where the only other reference may have been.
  std::shared_ptr<View> moved = *at;
  subviews_.erase(at);
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(indexWithinLevel(moved.get(), subviews_.size())),
                   moved);
  // Only the drawing order changed, not the area covered, so marking it once is enough.
  moved->invalidateShown();
}

void View::sendSubviewToBack(View const* view) {
  auto at = std::find_if(subviews_.begin(), subviews_.end(), [&](auto const& s) { return s.get() == view; });
  if (at == subviews_.end()) return;
  std::shared_ptr<View> moved = *at;
  subviews_.erase(at);
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(indexWithinLevel(moved.get(), 0)), moved);
  moved->invalidateShown();
}

size_t View::indexWithinLevel(View const* view, size_t index) const {
  // The subviews are ordered by level; `view` itself is not among them here.
  size_t lowest = 0, highest = 0;
  // With other subviews at levels 0, 0 and 100, a view of level 0 gets the span 0 to 2, so index 3
  // becomes 2. A view of level 100 gets 2 to 3.
  for (auto const& sub : subviews_) {
    if (sub->level_ < view->level_) ++lowest;
    if (sub->level_ <= view->level_) ++highest;
  }
  return std::clamp(index, lowest, highest);
}

void View::setStackingLevel(int level) {
  if (level == level_) return;
  level_ = level;
  // Bringing the view to the front puts it at the top of its new level and so restores the order
  // by level. Without a superview, the level takes effect on insertion.
  if (superview_ != nullptr) superview_->bringSubviewToFront(this);
}

bool View::isDescendantOf(View const* view) const {
  for (View const* v = this; v != nullptr; v = v->superview_) {
    if (v == view) return true;
  }
  return false;
}

void View::setWindow(Window* window) {
  // Stopping here also skips the subviews, which relies on a subtree sharing one window pointer.
  if (window_ == window) return;
  willMoveToWindow(window);
  // Keyboard focus does not stay with a view that left its window.
  if (window_ != nullptr && isFirstResponder()) window_->dropFirstResponder();
  window_ = window;
  if (window_ != nullptr) {
    // Marks made while the view had no window were reported to nobody, so they are passed on to
    // the new window now.
    if (needs_layout_) window_->layoutRequested();
    if (content_dirty_ != nullptr && !cairo_region_is_empty(content_dirty_)) window_->contentRequested();
  }
  for (auto const& sub : subviews_) sub->setWindow(window);
  didMoveToWindow();
}

void View::willMoveToSuperview(View*) {}
void View::didMoveToSuperview() {}
void View::willMoveToWindow(Window*) {}
void View::didMoveToWindow() {}

// --- Drawing ---

void View::setNeedsDisplay() { setNeedsDisplayInRect(bounds()); }

void View::setNeedsDisplayInRect(Rect rect) {
  rect = rect.intersection(bounds());
  if (rect.isEmpty()) return;
  if (retains_) {
    // Surface pixel (0, 0) lies at the bounds origin: with an origin of y 100, a rect at y 130
    // starts at surface row 30.
    const Rect surface_part = rect.offsetBy(-bounds_origin_.x, -bounds_origin_.y).integral();
    const cairo_rectangle_int_t part{static_cast<int>(surface_part.x()), static_cast<int>(surface_part.y()),
                                     static_cast<int>(surface_part.width()),
                                     static_cast<int>(surface_part.height())};
    if (content_dirty_ == nullptr) content_dirty_ = cairo_region_create();
    cairo_region_union_rectangle(content_dirty_, &part);
    if (window_ != nullptr) window_->contentRequested();
  }
  // Needed for views with their own surface too, as the window has to show the new pixels. The
  // shown values place the rect where the view appears during an animation.
  if (window_ != nullptr) window_->invalidate(shownRectToWindow(rect));
}

void View::drawRect(cairo_t*, Rect) {}

void View::setRetainsContent(bool retains) {
  if (retains == retains_) return;
  retains_ = retains;
  dropContent();
  setNeedsDisplay();
}

void View::dropContent() {
  if (content_ != nullptr) cairo_surface_destroy(content_);
  content_ = nullptr;
  // The generation rises even when there was no surface, so it never repeats an earlier value for
  // different content.
  ++content_generation_;
  if (content_dirty_ != nullptr) cairo_region_destroy(content_dirty_);
  content_dirty_ = nullptr;
}

Rect View::shownRectToWindow(Rect rect) const {
  for (View const* v = this; v != nullptr; v = v->superview_) {
    // While a size animates, the content is laid out for the set size and stretched to the shown
    // one. A set width of 200 shown as 100 gives 0.5, so a point 40 from the bounds origin lands
    // 20 from the shown edge. A zero set size uses 1 to avoid dividing by zero.
    const float sx = v->frame_.width() > 0.0f ? v->shown_frame_.width() / v->frame_.width() : 1.0f;
    const float sy = v->frame_.height() > 0.0f ? v->shown_frame_.height() / v->frame_.height() : 1.0f;
    rect = Rect((rect.x() - v->shown_bounds_origin_.x) * sx + v->shown_frame_.x(),
                (rect.y() - v->shown_bounds_origin_.y) * sy + v->shown_frame_.y(), rect.width() * sx,
                rect.height() * sy);
  }
  return rect;
}

Rect View::shownExtentInSuperview(bool include_self_hidden) const {
  // A null rect means nothing is drawn. A shown alpha of 0 gives it even when the view's own
  // hidden flag is to be disregarded.
  if ((hidden_ && !include_self_hidden) || shown_alpha_ <= 0.0f) return Rect::null();
  Rect extent(shown_bounds_origin_, frame_.size);
  // Subviews may reach outside an unclipped view, so their extents are added. Hidden ones add
  // nothing.
  if (!clips_) {
    for (auto const& sub : subviews_) extent = extent.unite(sub->shownExtentInSuperview(false));
  }
  if (extent.isNull()) return extent;
  const float sx = frame_.width() > 0.0f ? shown_frame_.width() / frame_.width() : 1.0f;
  const float sy = frame_.height() > 0.0f ? shown_frame_.height() / frame_.height() : 1.0f;
  return Rect((extent.x() - shown_bounds_origin_.x) * sx + shown_frame_.x(),
              (extent.y() - shown_bounds_origin_.y) * sy + shown_frame_.y(), extent.width() * sx, extent.height() * sy);
}

void View::invalidateShown(bool include_self_hidden) {
  if (window_ == nullptr) return;
  const Rect extent = shownExtentInSuperview(include_self_hidden);
  if (extent.isNull()) return;
  // The extent is in the superview's bounds coordinates, which for a root view are already the
  // window's.
  window_->invalidate(superview_ != nullptr ? superview_->shownRectToWindow(extent) : extent);
}

// Each case marks the area before and after the change, so that both the place left and the place
// taken are repainted. For an alpha going from 0 to 0.5 only the second call marks anything. The
// value array must hold 4, 2 or 1 floats, depending on the property.
void View::setShown(Property property, float const* value) {
  switch (property) {
    case Property::kFrame: {
      const Rect frame(value[0], value[1], value[2], value[3]);
      if (frame == shown_frame_) return;
      invalidateShown();
      shown_frame_ = frame;
      invalidateShown();
      break;
    }
    case Property::kBoundsOrigin: {
      const Point origin{value[0], value[1]};
      if (origin == shown_bounds_origin_) return;
      invalidateShown();
      shown_bounds_origin_ = origin;
      invalidateShown();
      break;
    }
    case Property::kAlpha:
      if (value[0] == shown_alpha_) return;
      invalidateShown();
      shown_alpha_ = value[0];
      invalidateShown();
      break;
    case Property::kCount:
      break;
  }
}

// --- Layout ---

void View::setNeedsLayout() {
  needs_layout_ = true;
  if (window_ != nullptr) window_->layoutRequested();
}

void View::layoutIfNeeded() {
  if (needs_layout_) {
    // Cleared before the callbacks, so that a setNeedsLayout made during them stays recorded for a
    // later pass.
    needs_layout_ = false;
    if (controller_ != nullptr) controller_->viewWillLayoutSubviews();
    layoutSubviews();
    if (controller_ != nullptr) controller_->viewDidLayoutSubviews();
  }
  // Subviews come after their superview, whose layout may have just resized and marked them. The
  // copy lets a callback add or remove subviews during the loop.
  for (auto const& sub : std::vector<std::shared_ptr<View>>(subviews_)) sub->layoutIfNeeded();
}

void View::layoutSubviews() {}

// --- Coordinates ---

namespace {

// From a view's bounds coordinates to the window's, through the values set.
Point toWindow(View const* view, Point p) {
  // With a frame at x 50 and a bounds origin of x 10, a point at x 30 becomes 30 - 10 + 50 = 70 in
  // the superview. A null view leaves the point as it is, which is why null stands for window
  // coordinates.
  for (View const* v = view; v != nullptr; v = v->superview()) {
    p = Point{p.x - v->bounds().x() + v->frame().x(), p.y - v->bounds().y() + v->frame().y()};
  }
  return p;
}

Point fromWindow(View const* view, Point p) {
  if (view == nullptr) return p;
  // The superviews are undone first, from the root inwards, the reverse of the order in toWindow.
  p = fromWindow(view->superview(), p);
  return Point{p.x - view->frame().x() + view->bounds().x(), p.y - view->frame().y() + view->bounds().y()};
}

}  // namespace

Point View::convertPoint(Point point, View const* to) const { return fromWindow(to, toWindow(this, point)); }

Point View::convertPointFrom(Point point, View const* from) const { return fromWindow(this, toWindow(from, point)); }

Rect View::convertRect(Rect rect, View const* to) const {
  if (rect.isNull()) return rect;
  // Conversion through the set values only shifts, so the size carries over unchanged.
  return Rect(convertPoint(rect.origin, to), rect.size);
}

Rect View::convertRectFrom(Rect rect, View const* from) const {
  if (rect.isNull()) return rect;
  return Rect(convertPointFrom(rect.origin, from), rect.size);
}

// --- Touches ---

View* View::hitTest(Point point) {
  // A point outside this view also rules out its subviews, even where they draw beyond its bounds.
  if (hidden_ || alpha_ < 0.01f || !interaction_ || !pointInside(point)) return nullptr;
  // Later subviews are drawn above earlier ones, so the search runs backwards to find the topmost
  // first.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* sub = it->get();
    const Point local{point.x - sub->frame_.x() + sub->bounds_origin_.x, point.y - sub->frame_.y() + sub->bounds_origin_.y};
    if (View* hit = sub->hitTest(local)) return hit;
  }
  return this;
}

bool View::pointInside(Point point) const { return bounds().contains(point); }

Responder* View::nextResponder() const {
  // The controller's own nextResponder continues with this view's superview, so the chain runs
  // view, controller, superview.
  if (controller_ != nullptr) return controller_;
  return superview_;
}

}  // namespace platform::ui
