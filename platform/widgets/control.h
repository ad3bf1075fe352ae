// Controls: views that turn touches into actions (buttons, switches, segmented controls, text fields).
//
// A control has three flags that decide how it looks and whether it acts: enabled (a disabled control
// takes touches but does nothing with them, so a tap on it reaches nothing behind it either), selected
// (set by code or by the control itself, e.g. a toggle) and highlighted (on while a touch that began in
// it is inside it). Its state for drawing is the first that applies of disabled, highlighted, selected,
// normal.
//
// Actions are functions registered for events. A touch that begins in an enabled control highlights it
// and sends kTouchDown; moving out and back turns the highlight off and on; ending inside sends
// kTouchUpInside, ending outside or being cancelled sends nothing. A simulated touch end (empty touch set)
// counts as inside. Controls that change a value (switch, segmented control) send kValueChanged (a text
// field kEditingChanged) when the user changes it, never when code sets it. Everything here belongs to the main
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

enum ControlEvent : uint32_t {
  kControlEventTouchDown = 1,
  kControlEventTouchUpInside = 2,
  kControlEventValueChanged = 4,
  kControlEventEditingChanged = 8,        // a text field's text changed by typing
  kControlEventEditingDidEndOnExit = 16,  // a text field's return key
};

enum class ControlState { kNormal, kHighlighted, kDisabled, kSelected };

class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;

  explicit Control(Rect frame = Rect());

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  bool highlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  // The state drawn: disabled, else highlighted, else selected, else normal.
  ControlState state() const;

  // `action` runs for each of `events` (a mask of ControlEvent), after the actions added before it.
  void addAction(uint32_t events, Action action);
  void removeAllActions() { actions_.clear(); }
  // Runs the actions registered for any of `events`, in the order they were added; nothing when the
  // control is disabled.
  void sendActions(uint32_t events);

  bool isTracking() const { return tracking_; }

  void touchesBegan(TouchSet const& touches, TouchEvent const* event) override;
  void touchesMoved(TouchSet const& touches, TouchEvent const* event) override;
  void touchesEnded(TouchSet const& touches, TouchEvent const* event) override;
  void touchesCancelled(TouchSet const& touches, TouchEvent const* event) override;

 protected:
  // Hooks for subclasses, called for an enabled control: a touch began, moved (its location in bounds
  // coordinates), ended inside or outside, or was cancelled. The defaults do nothing.
  virtual void beganTracking(Point location);
  virtual void continuedTracking(Point location);
  virtual void endedTracking(Point location, bool inside);
  // A flag changed; the default redraws the control.
  virtual void stateChanged();

 private:
  bool isInside(TouchSet const& touches, Point* location) const;

  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
  std::vector<std::pair<uint32_t, Action>> actions_;
};

}  // namespace platform::ui
