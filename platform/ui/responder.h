// Responders: the objects touches and keys are delivered to (views and their controllers), and the
// touches and key events themselves.
//
// A mouse press, drag and release in the window is one touch: began, moved (each drag), then ended, or
// cancelled when the window loses it (focus lost, minimised). The window delivers it to the deepest
// visible view under the press that takes touches (View::hitTest), and every later phase of the same
// touch to that view. A responder that does not handle a phase passes it on unchanged to its next
// responder: a view to its controller when it is a controller's view, otherwise to its superview; a
// controller to its view's superview. What reaches the end of the chain is dropped.
//
// Keys go to the window's first responder (a responder that accepted becomeFirstResponder()), and up
// the same chain when it does not handle them. Typed text arrives apart from the key presses
// (insertText), already composed into UTF-8 by the back-end's input method.
//
// Every call here belongs to the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::ui {

class View;
class Window;

enum class TouchPhase { kBegan, kMoved, kEnded, kCancelled };

class Touch {
 public:
  Touch(std::shared_ptr<View> view, Point window_location, double timestamp);

  TouchPhase phase() const { return phase_; }
  // The view the touch began in (kept alive for the touch's life).
  View* view() const { return view_.get(); }
  // Seconds on the main loop's clock when the touch last changed.
  double timestamp() const { return timestamp_; }
  // Always 1: a press is one tap.
  int tapCount() const { return 1; }

  // Where the touch is now and was at its previous phase, in the coordinates of `view` (window coordinates
  // for null), from the views' current frames.
  Point locationInView(View const* view) const;
  Point previousLocationInView(View const* view) const;
  Point locationInWindow() const { return location_; }

  // The window moves the touch on.
  void update(TouchPhase phase, Point window_location, double timestamp);

 private:
  std::shared_ptr<View> view_;
  TouchPhase phase_ = TouchPhase::kBegan;
  Point location_;
  Point previous_;
  double timestamp_ = 0.0;
};

// The touches of one delivery. Empty in a simulated tap.
using TouchSet = std::vector<std::shared_ptr<Touch>>;

struct TouchEvent {
  TouchSet allTouches;
  double timestamp = 0.0;
};

enum class Key {
  kOther,
  kReturn,  // Return and keypad Enter
  kEscape,
  kBackspace,
  kDelete,
  kTab,
  kLeft,
  kRight,
  kUp,
  kDown,
  kHome,
  kEnd,
};

enum KeyModifier : uint32_t {
  kModifierNone = 0,
  kModifierShift = 1,
  kModifierControl = 2,
  kModifierAlt = 4,
};

struct KeyEvent {
  Key key = Key::kOther;
  uint32_t modifiers = kModifierNone;
};

class Responder {
 public:
  Responder() = default;
  Responder(Responder const&) = delete;
  Responder& operator=(Responder const&) = delete;
  virtual ~Responder();

  virtual Responder* nextResponder() const { return nullptr; }

  // Each passes the touches to the next responder unless overridden. `event` is null for a simulated
  // call, and `touches` may then be empty.
  virtual void touchesBegan(TouchSet const& touches, TouchEvent const* event);
  virtual void touchesMoved(TouchSet const& touches, TouchEvent const* event);
  virtual void touchesEnded(TouchSet const& touches, TouchEvent const* event);
  virtual void touchesCancelled(TouchSet const& touches, TouchEvent const* event);

  // Keyboard focus. A responder that answers canBecomeFirstResponder() true can take it when it is
  // in a window; the former first responder is asked to resign first and may refuse (the call then
  // answers false).
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool canResignFirstResponder() const { return true; }
  bool becomeFirstResponder();
  bool resignFirstResponder();
  bool isFirstResponder() const;
  // Whether typed text should be collected while this responder is first (a text field): the back-end
  // then turns on its text input.
  virtual bool acceptsTextInput() const { return false; }

  // Passed to the next responder unless overridden.
  virtual void keyDown(KeyEvent const& event);
  virtual void insertText(std::string_view utf8);

  // The window this responder is in, or null.
  virtual Window* window() const = 0;

 private:
  friend class Window;
  Window* first_in_ = nullptr;  // the window whose first responder this is
};

}  // namespace platform::ui
