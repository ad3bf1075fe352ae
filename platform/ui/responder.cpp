/*
 * Records where a touch is and was in window coordinates, converting to a view's coordinates only
 * when asked, and gives responders their defaults. An event that a responder does not override
 * goes to nextResponder(), and so on until one handles it or the chain ends. Focus is shared with
 * the window: first_in_ is only read here, and taking or dropping it goes through the Window
 * calls.
 */
#include "platform/ui/responder.h"

#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace platform::ui {

Touch::Touch(std::shared_ptr<View> view, Point window_location, double timestamp)
    : view_(std::move(view)), location_(window_location), previous_(window_location), timestamp_(timestamp) {}

Point Touch::locationInView(View const* view) const {
  return view != nullptr ? view->convertPointFrom(location_, nullptr) : location_;
}

Point Touch::previousLocationInView(View const* view) const {
  return view != nullptr ? view->convertPointFrom(previous_, nullptr) : previous_;
}

void Touch::update(TouchPhase phase, Point window_location, double timestamp) {
  phase_ = phase;
  // Must come before location_ is overwritten, or both positions would be the new one.
  previous_ = location_;
  location_ = window_location;
  timestamp_ = timestamp;
}

Responder::~Responder() {
  // A responder being destroyed cannot refuse, so canResignFirstResponder() is not asked.
  if (first_in_ != nullptr) first_in_->dropFirstResponder();
}

void Responder::touchesBegan(TouchSet const& touches, TouchEvent const* event) {
  if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
}

void Responder::touchesMoved(TouchSet const& touches, TouchEvent const* event) {
  if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
}

void Responder::touchesEnded(TouchSet const& touches, TouchEvent const* event) {
  if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(TouchSet const& touches, TouchEvent const* event) {
  if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}

bool Responder::becomeFirstResponder() {
  Window* in = window();
  if (in == nullptr || !canBecomeFirstResponder()) return false;
  return in->setFirstResponder(this);
}

bool Responder::resignFirstResponder() {
  // Not being first already counts as having resigned.
  if (first_in_ == nullptr) return true;
  if (!canResignFirstResponder()) return false;
  first_in_->dropFirstResponder();
  return true;
}

bool Responder::isFirstResponder() const { return first_in_ != nullptr; }

void Responder::keyDown(KeyEvent const& event) {
  if (Responder* next = nextResponder()) next->keyDown(event);
}

void Responder::insertText(std::string_view utf8) {
  if (Responder* next = nextResponder()) next->insertText(utf8);
}

}  // namespace platform::ui
