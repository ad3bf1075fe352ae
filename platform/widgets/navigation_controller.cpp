/*
 * Shows the top of a stack of view controllers under a bar. Pushes and pops change the stack first
 * and then, once the view is loaded, hand over to transition(), which makes the appearance calls,
 * orders the views and moves them. The stack and the two bar flags are the shared state:
 * contentFrame() and updateNavigationBar() read them afresh, so they must be current before either
 * is called. The stack never goes empty, since the constructor demands a root and pops stop at one
 * controller.
 */
#include "platform/widgets/navigation_controller.h"

#include <algorithm>
#include <stdexcept>

#include "platform/ui/drawing.h"
#include "platform/widgets/theme.h"

namespace platform::ui {

// --- Bar ---

NavigationBar::NavigationBar(Rect frame)
    : View(frame), title_(std::make_shared<Label>()), back_(std::make_shared<Button>(ButtonType::kCustom)) {
  setAutoresizingMask(kFlexibleWidth);
  title_->setFont(Font::boldSystem(16.0f));
  title_->setTextColor(theme::kText);
  title_->setAlignment(TextAlignment::kCenter);
  back_->setTitleColor(theme::kAccent, ControlState::kNormal);
  back_->setTitleColor(theme::kAccentPressed, ControlState::kHighlighted);
  back_->setHidden(true);
  addSubview(title_);
  addSubview(back_);
  setNeedsLayout();
}

void NavigationBar::show(std::string const& title, bool back, std::string const& back_title) {
  title_->setText(title);
  // Set even when the button stays hidden, as layoutSubviews() measures this title either way.
  back_->setTitle("\u2039 " + back_title, ControlState::kNormal);
  back_->setHidden(!back);
  setNeedsLayout();
}

void NavigationBar::layoutSubviews() {
  const Rect b = bounds();
  // The back button as wide as its title needs, at most a third of the bar; the title centred in the
  // bar and clear of the button.
  const float back_width =
      std::min(b.width() / 3, measureText(back_->title(ControlState::kNormal), back_->titleFont()).width + 2 * theme::kPadding);
  back_->setFrame(Rect(theme::kPadding / 2, 0, back_width, b.height()));
  // The same margin on both sides keeps the title centred: with a bar 320 wide, back_width 80 and
  // a padding of 10, side is 90 and the title spans 90 to 230.
  const float side = back_width + theme::kPadding;
  title_->setFrame(Rect(side, 0, std::max(0.0f, b.width() - 2 * side), b.height()));
}

void NavigationBar::setBackgroundImage(Bitmap image) {
  background_ = std::move(image);
  setNeedsDisplay();
}

void NavigationBar::drawRect(cairo_t* cr, Rect) {
  const Rect b = bounds();
  // An image replaces the separator line as well as the fill.
  if (!background_.empty()) {
    drawBitmap(cr, background_, b);
    return;
  }
  fillRect(cr, b, theme::kBar);
  fillRect(cr, Rect(0, b.height() - 1, b.width(), 1), theme::kSeparator);
}

// --- Controller ---

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  if (!root) throw std::invalid_argument("NavigationController: no root controller");
  stack_.push_back(root);
}

NavigationController* NavigationController::of(ViewController const& controller) {
  // The walk starts at the parent, so a navigation controller is not its own answer, and the
  // nearest one wins when they are nested.
  for (ViewController* p = controller.parent(); p != nullptr; p = p->parent()) {
    if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
  }
  return nullptr;
}

NavigationBar& NavigationController::navigationBar() {
  // Called for its side effect: loading the view runs viewDidLoad(), the one place where bar_ is
  // created.
  view();
  return *bar_;
}

void NavigationController::viewDidLoad() {
  const Rect b = view().bounds();
  bar_ = std::make_shared<NavigationBar>(Rect(0, 0, b.width(), kBarHeight));
  bar_->backButton().addAction(kControlEventTouchUpInside, [this](Control&) { popViewController(true); });
  // A bar hidden before loading has only its flag set, so it is put here where
  // setNavigationBarHidden() would have left it.
  if (bar_hidden_) {
    bar_->setFrame(bar_->frame().offsetBy(0, -kBarHeight));
    bar_->setHidden(true);
  }
  // The bar goes in first because the content view is then inserted below it.
  view().addSubview(bar_);
  addChild(stack_.front());
  View& content = stack_.front()->view();
  content.setFrame(contentFrame());
  content.setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  view().insertSubviewBelow(stack_.front()->sharedView(), bar_.get());
  updateNavigationBar();
}

// In a 320 by 480 view the content gets (0, 44, 320, 436) with the bar in place, and the whole
// view when the bar is hidden or overlays it.
Rect NavigationController::contentFrame() {
  const Rect b = view().bounds();
  const float top = bar_hidden_ || bar_overlays_ ? 0.0f : kBarHeight;
  return Rect(0, top, b.width(), std::max(0.0f, b.height() - top));
}

void NavigationController::updateNavigationBar() {
  if (!bar_) return;
  std::string back;
  if (stack_.size() > 1) {
    ViewController const& beneath = *stack_[stack_.size() - 2];
    back = !beneath.backButtonTitle().empty() ? beneath.backButtonTitle()
           : !beneath.title().empty()         ? beneath.title()
                                              : "Back";
  }
  bar_->show(topViewController()->title(), stack_.size() > 1, back);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
  if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) {
    throw std::invalid_argument("NavigationController::pushViewController(): no controller, or one already pushed");
  }
  std::shared_ptr<ViewController> from = stack_.back();
  // The stack changes before transition(), which compares against its top and titles the bar from
  // it.
  stack_.push_back(controller);
  addChild(controller);
  if (isViewLoaded()) {
    transition(from, controller, true, animated);
  }
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  if (stack_.size() < 2) return nullptr;
  std::shared_ptr<ViewController> popped = stack_.back();
  stack_.pop_back();
  if (isViewLoaded()) transition(popped, stack_.back(), false, animated);
  // Only now does the controller lose its parent, so of() still finds this one during its
  // viewWillDisappear().
  popped->removeFromParent();
  return popped;
}

void NavigationController::popToRootViewController(bool animated) {
  if (stack_.size() < 2) return;
  std::shared_ptr<ViewController> top = stack_.back();
  // The controllers between root and top are off screen and leave without appearance calls. From
  // A, B, C, D, first B and C are detached, then a single transition runs from D to A, and D is
  // detached last.
  for (size_t i = 1; i + 1 < stack_.size(); ++i) stack_[i]->removeFromParent();
  stack_.resize(1);
  if (isViewLoaded()) transition(top, stack_.front(), false, animated);
  top->removeFromParent();
}

void NavigationController::transition(std::shared_ptr<ViewController> const& from,
                                      std::shared_ptr<ViewController> const& to, bool forward, bool animated) {
  // Read once, so that the "did" calls in finish are made exactly when the "will" calls were.
  const bool shown = view().window() != nullptr;
  View& incoming = to->view();
  incoming.setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  if (shown) {
    to->viewWillAppear(animated);
    from->viewWillDisappear(animated);
  }
  std::shared_ptr<View> outgoing = from->sharedView();
  // A screen that pushes another from inside its viewWillAppear never shows: the inner push has shown
  // its screen already, and laying this one over it would hide it.
  if (forward && stack_.back() != to) {
    // Say A pushes B, and B pushes C from its viewWillAppear(). Back in the outer push the top is
    // C, so A's view is taken out here and B's is not inserted. If A is on top again instead, its
    // view stays.
    if (stack_.back() != from && outgoing->superview() == &view()) outgoing->removeFromSuperview();
    if (shown) from->viewDidDisappear(animated);
    return;
  }
  // After the appearance calls: the incoming screen may have laid the bar over itself.
  const Rect content = contentFrame();
  // A push lays the incoming view over the outgoing one; a pop the outgoing one over the incoming.
  if (forward) {
    view().insertSubviewBelow(to->sharedView(), bar_.get());
  } else {
    view().insertSubviewBelow(to->sharedView(), outgoing.get());
  }
  updateNavigationBar();

  // finish may run after this controller is gone, so it tests the weak pointer before touching any
  // member. The controller must be owned by a shared_ptr: otherwise the weak pointer is empty and
  // finish does nothing, even without animation.
  std::weak_ptr<ViewController> self = weak_from_this();
  auto finish = [this, self, from, to, outgoing, shown, animated](bool) {
    if (self.expired()) return;
    // Unless the controller went back on top meanwhile, its view leaves.
    if (stack_.back() != from && outgoing->superview() == &view()) outgoing->removeFromSuperview();
    if (shown) {
      from->viewDidDisappear(animated);
      to->viewDidAppear(animated);
    }
  };
  const float width = content.width();
  if (!animated) {
    incoming.setFrame(content);
    finish(true);
    return;
  }
  // At a width of 320 a push moves the incoming view from x 320 to 0, and a pop moves the outgoing
  // one from 0 to 320.
  incoming.setFrame(forward ? content.offsetBy(width, 0) : content);
  outgoing->setFrame(content);
  // This block captures locals by reference and so relies on running within the call; finish
  // copies what it needs because it runs at the end of the slide.
  View::animate(kDefaultAnimation, [&] {
    if (forward) {
      incoming.setFrame(content);
    } else {
      outgoing->setFrame(content.offsetBy(width, 0));
    }
  }, finish);
}

void NavigationController::setNavigationBarOverlaysContent(bool overlays) {
  if (overlays == bar_overlays_) return;
  bar_overlays_ = overlays;
  if (!isViewLoaded() || stack_.empty()) return;
  topViewController()->view().setFrame(contentFrame());
  view().bringSubviewToFront(bar_.get());
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated) {
  if (hidden == bar_hidden_) return;
  // Set before change runs, since contentFrame() reads it to size the content.
  bar_hidden_ = hidden;
  if (!isViewLoaded()) return;
  const float width = view().bounds().width();
  const Rect shown_at(0, 0, width, kBarHeight);
  const Rect hidden_at = shown_at.offsetBy(0, -kBarHeight);
  auto change = [&] {
    bar_->setFrame(hidden ? hidden_at : shown_at);
    topViewController()->view().setFrame(contentFrame());
  };
  // The bar must be visible and start above the view for its slide down to be seen.
  if (!hidden) {
    bar_->setFrame(hidden_at);
    bar_->setHidden(false);
  }
  if (!animated) {
    change();
    bar_->setHidden(hidden);
    return;
  }
  std::weak_ptr<ViewController> self = weak_from_this();
  View::animate(kDefaultAnimation, change, [this, self](bool) {
    // Tests the current flag rather than `hidden`: if the bar was shown again during the slide,
    // this older completion must not hide it.
    if (!self.expired() && bar_hidden_) bar_->setHidden(true);
  });
}

// Appearance calls made on this controller go to the top controller alone, as the ones beneath are
// not on screen.
void NavigationController::viewWillAppear(bool animated) { topViewController()->viewWillAppear(animated); }
void NavigationController::viewDidAppear(bool animated) { topViewController()->viewDidAppear(animated); }
void NavigationController::viewWillDisappear(bool animated) { topViewController()->viewWillDisappear(animated); }
void NavigationController::viewDidDisappear(bool animated) { topViewController()->viewDidDisappear(animated); }

}  // namespace platform::ui
