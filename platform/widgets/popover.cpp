/*
 * Floats a content view in a framed panel on a layer laid over the window's root view.
 * presentFromRect() works out the panel, creates or reuses the layer and puts the content in it;
 * dismiss() undoes this and drops the layer, so layer_ is set only between the two. The layer's
 * touch handlers ask the controller which points belong to other views and report taps outside
 * through dismissedByTap(). The controller owns the layer, while the layer holds a plain pointer
 * back that release() must clear before the two part.
 */
#include "platform/widgets/popover.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/ui/drawing.h"
#include "platform/ui/view.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "platform/widgets/control.h"
#include "platform/widgets/theme.h"

namespace platform::ui {

// The layer over the window: draws the panel and its arrow, holds the content view, and catches taps
// outside the panel.
class PopoverLayer : public View {
 public:
  PopoverLayer(PopoverController& owner, Rect frame) : View(frame), owner_(&owner) {
    setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  }

  // presentFromRect() computes these values in window coordinates and they are drawn here as the
  // layer's own, which relies on the root view starting at the window's origin.
  void place(Rect panel, float arrow_x) {
    panel_ = panel;
    arrow_x_ = arrow_x;
    setNeedsDisplay();
  }
  // The layer can outlive its popover while a touch is still being delivered to it; with no owner,
  // it neither looks for controls nor dismisses.
  void release() { owner_ = nullptr; }

  void drawRect(cairo_t* cr, Rect) override {
    const Color frame = Color::rgb255(52, 58, 64);
    // A soft shadow, then the dark frame with its arrow, then the content's ground.
    fillRoundedRect(cr, panel_.offsetBy(0, 3).insetBy(-2, -2), theme::kCornerRadius + 4, Color::black(0.15f));
    fillRoundedRect(cr, panel_, theme::kCornerRadius + 2, frame);
    setSourceColor(cr, frame);
    // The arrow's base sits 1 point inside the panel so that no gap shows between them. For a
    // panel at y 113 the tip is at 100.
    cairo_move_to(cr, arrow_x_ - PopoverController::kArrowWidth / 2, panel_.y() + 1);
    cairo_line_to(cr, arrow_x_, panel_.y() - PopoverController::kArrowHeight);
    cairo_line_to(cr, arrow_x_ + PopoverController::kArrowWidth / 2, panel_.y() + 1);
    cairo_close_path(cr);
    cairo_fill(cr);
  }

  // Answering false over a passthrough view lets hit testing carry on to the views under the
  // layer.
  bool pointInside(Point point) const override {
    return bounds().contains(point) && (owner_ == nullptr || !owner_->passesThrough(convertPoint(point, nullptr)));
  }
  // A touch that begins on a tap-through control closes the popover at once and is handed on whole to
  // the control (the window keeps delivering it here, the layer staying alive with the touch).
  void touchesBegan(TouchSet const& touches, TouchEvent const* event) override {
    control_.reset();
    if (owner_ == nullptr || touches.empty() || panel_.contains(touches.front()->locationInView(this))) return;
    View* control = owner_->tapThroughControlAt(touches.front()->locationInWindow());
    if (control == nullptr) return;
    // Held strongly because the dismissal calls the delegate, which may take down the screen that
    // owns the control.
    control_ = control->shared_from_this();
    // This clears owner_ through release(), so from here on the touch is steered by control_
    // alone.
    owner_->dismissedByTap();
    control_->touchesBegan(touches, event);
  }
  void touchesMoved(TouchSet const& touches, TouchEvent const* event) override {
    if (control_ != nullptr) control_->touchesMoved(touches, event);
  }
  void touchesCancelled(TouchSet const& touches, TouchEvent const* event) override {
    // Moving the pointer out ends the forwarding before the control's handler runs, while the
    // local keeps the control alive through it.
    if (const std::shared_ptr<View> control = std::move(control_)) control->touchesCancelled(touches, event);
  }
  void touchesEnded(TouchSet const& touches, TouchEvent const* event) override {
    if (const std::shared_ptr<View> control = std::move(control_)) {
      control->touchesEnded(touches, event);
      return;
    }
    const Point at = touches.empty() ? Point{-1, -1} : touches.front()->locationInView(this);
    if (owner_ != nullptr && !panel_.contains(at)) owner_->dismissedByTap();
  }

 private:
  PopoverController* owner_;
  Rect panel_;
  float arrow_x_ = 0.0f;
  std::shared_ptr<View> control_;  // the tap-through control the current touch goes to
};

PopoverController::PopoverController(std::shared_ptr<ViewController> content, Size content_size)
    : content_(std::move(content)), size_(content_size) {
  if (!content_) throw std::invalid_argument("PopoverController: no content controller");
}

// Takes the layer off the window and clears its pointer to this object; the delegate is not told.
PopoverController::~PopoverController() { dismiss(false); }

bool PopoverController::isVisible() const { return layer_ != nullptr && layer_->window() != nullptr; }

Rect PopoverController::panelRect() const {
  if (!layer_) return Rect::null();
  // Undoes the inset made in presentFromRect(): content of 200 by 100 gives a panel of 216 by 116.
  return contentRect().insetBy(-kBorder, -kBorder);
}

Rect PopoverController::contentRect() const {
  if (!layer_) return Rect::null();
  return content_->view().frame();
}

void PopoverController::presentFromRect(Rect rect, View& view, bool) {
  Window* window = view.window();
  if (window == nullptr || window->rootView() == nullptr) return;
  View& root = *window->rootView();
  const Rect anchor = view.convertRect(rect.standardized(), nullptr);
  const Size win = window->size();
  const Size panel_size{size_.width + 2 * kBorder, size_.height + 2 * kBorder};
  // In a window 320 wide, a panel of 216 under an anchor centred at 300 would start at 192 but is
  // held to 320 - 10 - 216 = 94. The inner max() keeps the upper limit from falling below the
  // lower one, which std::clamp requires; a panel too wide for the window starts at kMargin.
  const float x = std::clamp(anchor.midX() - panel_size.width / 2, kMargin,
                             std::max(kMargin, win.width - kMargin - panel_size.width));
  const float y = anchor.maxY() + kArrowHeight;
  const Rect panel(std::round(x), std::round(y), panel_size.width, panel_size.height);
  // The arrow stays on the panel's straight top edge.
  const float arrow_x = std::clamp(anchor.midX(), panel.x() + theme::kCornerRadius + kArrowWidth / 2,
                                   panel.maxX() - theme::kCornerRadius - kArrowWidth / 2);

  if (!layer_) layer_ = std::make_shared<PopoverLayer>(*this, root.bounds());
  layer_->setFrame(root.bounds());
  // Moving a popover that is already shown skips this, so the content does not hear
  // viewWillAppear() again.
  if (layer_->superview() != &root) {
    root.addSubview(layer_);
    content_->viewWillAppear(false);
  }
  layer_->place(panel, arrow_x);
  View& content = content_->view();
  // The content keeps its fixed size when the layer is resized with the window.
  content.setAutoresizingMask(kAutoresizeNone);
  content.setFrame(panel.insetBy(kBorder, kBorder));
  if (content.superview() != layer_.get()) {
    layer_->addSubview(content_->sharedView());
    content_->viewDidAppear(false);
  }
}

void PopoverController::dismiss(bool) {
  if (!layer_) return;
  // Read before the layer leaves the window, so both disappearance calls are made or neither.
  const bool shown = layer_->window() != nullptr;
  if (shown) content_->viewWillDisappear(false);
  content_->view().removeFromSuperview();
  layer_->release();
  layer_->removeFromSuperview();
  // Dropped before the last callback, which therefore finds the popover closed; a further
  // dismiss() returns at once.
  layer_.reset();
  if (shown) content_->viewDidDisappear(false);
}

bool PopoverController::passesThrough(Point point) const {
  for (auto const& weak : passthrough_) {
    const std::shared_ptr<View> view = weak.lock();
    if (view == nullptr || view->window() == nullptr || view->hidden()) continue;
    // The view's whole bounds count, whether or not a subview lies at the point.
    if (view->convertRect(view->bounds(), nullptr).contains(point)) return true;
  }
  return false;
}

View* PopoverController::tapThroughControlAt(Point point) const {
  for (auto const& weak : tap_through_) {
    const std::shared_ptr<View> view = weak.lock();
    if (view == nullptr || view->window() == nullptr || view->hidden()) continue;
    View* hit = view->hitTest(view->convertPointFrom(point, nullptr));
    // The deepest view hit may be a part of a control (its title): the control is the one that acts.
    for (View* at = hit; at != nullptr; at = at == view.get() ? nullptr : at->superview()) {
      // The walk up ends at the registered view, itself included. The first control met decides:
      // if it is disabled the answer is null and no later view is tried.
      if (auto* control = dynamic_cast<Control*>(at)) return control->enabled() ? control : nullptr;
    }
  }
  return nullptr;
}

void PopoverController::dismissedByTap() {
  // Closing first lets the delegate see the popover gone and present it again; the delegate call
  // comes last, so no member is used after it.
  dismiss(true);
  if (delegate_ != nullptr) delegate_->popoverDidDismiss(*this);
}

}  // namespace platform::ui
