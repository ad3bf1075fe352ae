/*
 * Turns a touch sequence into highlight changes, tracking hooks and actions. A beginning sets
 * tracking_, which later moves need; disabling the control or cancelling the touch clears it, so
 * the moves that follow are ignored. Changes to the flags go through stateChanged, which redraws
 * unless a subclass overrides it.
 */
#include "platform/widgets/control.h"

namespace platform::ui {

Control::Control(Rect frame) : View(frame) {}

void Control::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (!enabled_) {
    // Both flags are written directly, not through setHighlighted, so that stateChanged runs once
    // for the whole change.
    tracking_ = false;
    highlighted_ = false;
  }
  stateChanged();
}

void Control::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  stateChanged();
}

void Control::setHighlighted(bool highlighted) {
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  stateChanged();
}

ControlState Control::state() const {
  if (!enabled_) return ControlState::kDisabled;
  if (highlighted_) return ControlState::kHighlighted;
  if (selected_) return ControlState::kSelected;
  return ControlState::kNormal;
}

void Control::addAction(uint32_t events, Action action) {
  // An empty std::function would throw when called, so it is never stored.
  if (events != 0 && action) actions_.emplace_back(events, std::move(action));
}

void Control::sendActions(uint32_t events) {
  // Checked once, before the loop: an action that disables the control doesn't stop the later ones
  // in this run.
  if (!enabled_) return;
  // A copy: an action may add or remove actions, or let go of the control's last owner elsewhere.
  const auto actions = actions_;
  const auto keep = weak_from_this().lock();
  for (auto const& [mask, action] : actions) {
    if ((mask & events) != 0) action(*this);
  }
}

// Only the first touch counts; an empty set stands for the centre.
bool Control::isInside(TouchSet const& touches, Point* location) const {
  if (touches.empty()) {
    *location = Point{bounds().midX(), bounds().midY()};
    return true;
  }
  *location = touches.front()->locationInView(this);
  return bounds().contains(*location);
}

void Control::touchesBegan(TouchSet const& touches, TouchEvent const*) {
  if (!enabled_) return;
  Point at;
  isInside(touches, &at);
  tracking_ = true;
  setHighlighted(true);
  beganTracking(at);
  sendActions(kControlEventTouchDown);
}

void Control::touchesMoved(TouchSet const& touches, TouchEvent const*) {
  if (!enabled_ || !tracking_) return;
  Point at;
  setHighlighted(isInside(touches, &at));
  continuedTracking(at);
}

void Control::touchesEnded(TouchSet const& touches, TouchEvent const*) {
  if (!enabled_) return;
  Point at;
  const bool inside = isInside(touches, &at);
  // A simulated end without a beginning is a tap.
  const bool was_tracking = tracking_ || touches.empty();
  // Cleared before the hook and the actions, so both see isTracking() false.
  tracking_ = false;
  setHighlighted(false);
  if (!was_tracking) return;
  endedTracking(at, inside);
  // This comes last because an action may release the control, after which no member may be
  // touched.
  if (inside) sendActions(kControlEventTouchUpInside);
}

void Control::touchesCancelled(TouchSet const&, TouchEvent const*) {
  tracking_ = false;
  setHighlighted(false);
}

void Control::beganTracking(Point) {}
void Control::continuedTracking(Point) {}
void Control::endedTracking(Point, bool) {}
void Control::stateChanged() { setNeedsDisplay(); }

}  // namespace platform::ui
