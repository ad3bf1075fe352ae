/*
 * Draws a track and a knob from one boolean; a tap ending inside flips it through setOn() before
 * the action goes out, so a handler reads the new state.
 */
#include "platform/widgets/switch.h"

#include "platform/ui/drawing.h"
#include "platform/widgets/theme.h"

namespace platform::ui {

Switch::Switch(Point origin) : Control(Rect(origin, kSize)) {}

void Switch::setOn(bool on, bool) {
  if (on_ == on) return;
  on_ = on;
  setNeedsDisplay();
}

void Switch::endedTracking(Point, bool inside) {
  if (!inside) return;
  setOn(!on_);
  sendActions(kControlEventValueChanged);
}

void Switch::drawRect(cairo_t* cr, Rect) {
  const Rect b = bounds();
  const float h = b.height();
  Color track = on_ ? theme::kAccent : theme::kTrack;
  if (highlighted()) track = on_ ? theme::kAccentPressed : theme::kBorder;
  const float alpha = enabled() ? 1.0f : 0.45f;
  track.alpha *= alpha;
  fillRoundedRect(cr, b, h / 2, track);
  // Leaves 2 points around the knob: at 51 by 31 it is 27 across, starting at 2 when off and 51 -
  // 2 - 27 = 22 when on.
  const float knob = h - 4;
  const Rect at(on_ ? b.maxX() - 2 - knob : b.x() + 2, b.y() + 2, knob, knob);
  fillRoundedRect(cr, at.offsetBy(0, 1), knob / 2, Color::black(0.12f * alpha));
  fillRoundedRect(cr, at, knob / 2, Color::white(alpha));
}

}  // namespace platform::ui
