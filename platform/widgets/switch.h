// On/off switches: a rounded track (accent when on, grey when off) with a white knob at the on or off
// end. A tap flips the switch and sends kControlEventValueChanged once; setOn() by code sends nothing.
#pragma once

#include "platform/widgets/control.h"

namespace platform::ui {

class Switch : public Control {
 public:
  static constexpr Size kSize{51, 31};

  // The switch keeps its own size (kSize) at `origin`.
  explicit Switch(Point origin = Point{});

  bool isOn() const { return on_; }
  // The knob moves at once; `animated` is accepted for the callers' sake and changes nothing visible
  // beyond a redraw.
  void setOn(bool on, bool animated = false);

  void drawRect(cairo_t* cr, Rect dirty) override;

 protected:
  void endedTracking(Point location, bool inside) override;

 private:
  bool on_ = false;
};

}  // namespace platform::ui
