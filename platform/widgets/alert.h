// Alerts: a modal panel with a title, a message and buttons, over a dimmed window.
//
// show() puts the alert over everything in the window (the whole window dimmed; touches outside the
// panel go nowhere). A tap on a button takes the alert away and then tells the delegate the button's
// index (the order the buttons were given in, from 0). dismiss() takes it away by code, telling no one.
// Two buttons sit side by side, other counts stack. The alert keeps itself alive while shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace platform::ui {

class AlertView;
class Button;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertViewClickedButton(AlertView& alert, int index) = 0;
};

class AlertView : public View {
 public:
  static constexpr float kPanelWidth = 300.0f;
  static constexpr float kButtonHeight = 44.0f;

  // `delegate` may be null; it is not owned.
  AlertView(std::string title, std::string message, std::vector<std::string> buttons,
            AlertViewDelegate* delegate = nullptr);

  std::string const& title() const { return title_; }
  std::string const& message() const { return message_; }
  int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
  std::string const& buttonTitle(int index) const;
  bool isVisible() const { return window() != nullptr; }

  // Over the window's root view, filling the window.
  void show(Window& window);
  void dismiss();

  // The panel, in the alert's coordinates, and a button's frame within the alert (for taps).
  Rect panelRect() const { return panel_; }
  Rect buttonRect(int index) const;

  void layoutSubviews() override;
  void drawRect(cairo_t* cr, Rect dirty) override;
  // Touches outside the buttons stop at the alert: it is modal.
  void touchesBegan(TouchSet const&, TouchEvent const*) override {}
  void touchesMoved(TouchSet const&, TouchEvent const*) override {}
  void touchesEnded(TouchSet const&, TouchEvent const*) override {}
  void touchesCancelled(TouchSet const&, TouchEvent const*) override {}

 private:
  void tapped(int index);
  float textHeight() const;

  std::string title_;
  std::string message_;
  std::vector<std::string> titles_;
  std::vector<std::shared_ptr<Button>> buttons_;
  AlertViewDelegate* delegate_;
  Rect panel_;
};

}  // namespace platform::ui
