/*
 * Builds a controller's view on first use and keeps the two linked, the controller owning the view
 * and the view pointing back without owning. Children are owned by their parent in the same way,
 * and each link is cleared from both sides when it ends.
 */
#include "platform/ui/view_controller.h"

#include <algorithm>
#include <stdexcept>

#include "platform/ui/view.h"

namespace platform::ui {

ViewController::~ViewController() {
  // The view may outlive the controller, or may meanwhile belong to another one, whose link must
  // stay.
  if (view_ != nullptr && view_->controller_ == this) view_->controller_ = nullptr;
  for (auto const& child : children_) child->parent_ = nullptr;
}

View& ViewController::view() { return *sharedView(); }

std::shared_ptr<View> const& ViewController::sharedView() {
  if (view_ == nullptr) {
    // An override has to call setView, and must not ask for view() before that, or it would load
    // again without end. viewDidLoad runs once view_ is set, so it can use the view freely.
    loadView();
    if (view_ == nullptr) throw std::logic_error("ViewController::loadView() made no view");
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  // After setView with null, the next sharedView loads a view afresh.
  if (view_ != nullptr && view_->controller_ == this) view_->controller_ = nullptr;
  view_ = std::move(view);
  if (view_ != nullptr) view_->controller_ = this;
}

void ViewController::addChild(std::shared_ptr<ViewController> child) {
  if (child == nullptr || child.get() == this) throw std::invalid_argument("ViewController::addChild(): bad child");
  // Placing an ancestor under its own descendant would make a ring of owning pointers that is
  // never freed.
  for (ViewController const* p = this; p != nullptr; p = p->parent_) {
    if (p == child.get()) throw std::invalid_argument("ViewController::addChild(): a controller cannot contain itself");
  }
  // Done before parent_ is set, because it resets parent_ to null. Adding an existing child again
  // moves it to the end.
  child->removeFromParent();
  child->parent_ = this;
  children_.push_back(std::move(child));
}

void ViewController::removeFromParent() {
  if (parent_ == nullptr) return;
  // The erase may release the parent's last reference, and parent_ is still written after it.
  std::shared_ptr<ViewController> keep = weak_from_this().lock();
  auto& siblings = parent_->children_;
  siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](auto const& c) { return c.get() == this; }),
                 siblings.end());
  parent_ = nullptr;
}

void ViewController::viewWillAppear(bool) {}
void ViewController::viewDidAppear(bool) {}
void ViewController::viewWillDisappear(bool) {}
void ViewController::viewDidDisappear(bool) {}
void ViewController::viewWillLayoutSubviews() {}
void ViewController::viewDidLayoutSubviews() {}
void ViewController::viewDidLoad() {}

void ViewController::loadView() {
  auto view = std::make_shared<View>(Rect(0.0f, 0.0f, 1024.0f, 768.0f));
  // Width and height are flexible and the margins fixed, so the view keeps its distance from the
  // superview's edges.
  view->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  setView(std::move(view));
}

// Reads view_ directly, so asking for the next responder does not load the view.
Responder* ViewController::nextResponder() const { return view_ != nullptr ? view_->superview() : nullptr; }

Window* ViewController::window() const { return view_ != nullptr ? view_->window() : nullptr; }

}  // namespace platform::ui
