// Popovers: a controller's view shown in a floating panel at a fixed content size, with an arrow up to a
// rectangle of the screen.
//
// presentFromRect() shows the content below the anchor rectangle, the arrow's tip at the middle of the
// rectangle's bottom edge, the panel centred under it and kept inside the window (kMargin from its
// edges). While shown, a transparent layer over the whole window catches every touch outside the panel
// and its passthrough views: a tap there dismisses the popover and then tells the delegate. A tap on a
// passthrough view (a bar beside the popover) reaches that view, the popover staying up. A tap on an
// enabled control inside one of the tap-through views (the screen under the popover) acts at once: the
// popover is dismissed as by any tap outside it (the delegate told) as the touch begins, and the control
// gets the whole touch, so it needs no second tap. dismiss() by code tells no one.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::ui {

class PopoverController;
class View;
class ViewController;
class PopoverLayer;

class PopoverDelegate {
 public:
  virtual ~PopoverDelegate() = default;
  virtual void popoverDidDismiss(PopoverController& popover) = 0;
};

class PopoverController {
 public:
  static constexpr float kArrowHeight = 13.0f;
  static constexpr float kArrowWidth = 26.0f;
  static constexpr float kBorder = 8.0f;   // the panel's frame around the content
  static constexpr float kMargin = 10.0f;  // kept from the window's edges

  // `content` must not be null.
  PopoverController(std::shared_ptr<ViewController> content, Size content_size);
  ~PopoverController();
  PopoverController(PopoverController const&) = delete;
  PopoverController& operator=(PopoverController const&) = delete;

  ViewController& contentViewController() const { return *content_; }
  Size contentSize() const { return size_; }
  void setContentSize(Size size) { size_ = size; }
  // Not owned.
  void setDelegate(PopoverDelegate* delegate) { delegate_ = delegate; }
  // Views whose touches go to them while the popover is shown (held weakly).
  void setPassthroughViews(std::vector<std::weak_ptr<View>> views) { passthrough_ = std::move(views); }
  // Whether `point` (window coordinates) lies on a shown passthrough view.
  bool passesThrough(Point point) const;
  // Views whose enabled controls act on the first tap while the popover is shown, closing it on the way
  // (held weakly).
  void setTapThroughViews(std::vector<std::weak_ptr<View>> views) { tap_through_ = std::move(views); }
  // The enabled control of a shown tap-through view under `point` (window coordinates), or null.
  View* tapThroughControlAt(Point point) const;

  // `rect` in `view`'s coordinates; `view` must be in a window (nothing happens otherwise). A popover
  // already shown moves to the new anchor.
  void presentFromRect(Rect rect, View& view, bool animated);
  void dismiss(bool animated);
  bool isVisible() const;

  // The panel (with its arrow's base on top) and the content's frame, in window coordinates.
  Rect panelRect() const;
  Rect contentRect() const;

 private:
  friend class PopoverLayer;
  void dismissedByTap();

  std::shared_ptr<ViewController> content_;
  Size size_;
  PopoverDelegate* delegate_ = nullptr;
  std::shared_ptr<PopoverLayer> layer_;
  std::vector<std::weak_ptr<View>> passthrough_;
  std::vector<std::weak_ptr<View>> tap_through_;
};

}  // namespace platform::ui
