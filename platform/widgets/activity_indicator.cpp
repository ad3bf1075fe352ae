/*
 * Draws a ring of spokes whose opacity depends on how far each lies behind a moving phase.
 * Starting shows the view and, when called on the main loop, schedules a repeating timer; each
 * tick advances the phase and requests a redraw. Stopping invalidates the timer but leaves the
 * phase alone, so a restart continues from the same spoke.
 */
#include "platform/widgets/activity_indicator.h"

#include <cairo.h>

#include <cmath>
#include <numbers>

#include "platform/runloop/run_loop.h"
#include "platform/runloop/timer.h"
#include "platform/ui/drawing.h"

namespace platform::ui {

namespace {

float sideOf(ActivityIndicatorStyle style) { return style == ActivityIndicatorStyle::kWhiteLarge ? 37.0f : 20.0f; }

}  // namespace

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style, Point origin)
    : View(Rect(origin, Size{sideOf(style), sideOf(style)})), style_(style) {
  setUserInteractionEnabled(false);
  setHidden(true);
}

ActivityIndicator::~ActivityIndicator() {
  // The timer's callback holds a bare this, so it must be invalidated before the view is gone.
  if (timer_) timer_->invalidate();
}

void ActivityIndicator::startAnimating() {
  if (animating_) return;
  animating_ = true;
  setHidden(false);
  std::shared_ptr<RunLoop> loop = RunLoop::main();
  if (loop && loop == RunLoop::current()) {
    // The timer holds no strong reference: a view let go stops its own timer.
    timer_ = loop->scheduleRepeating(kStepInterval, [this](Timer&) { step(); });
  }
}

void ActivityIndicator::stopAnimating() {
  if (!animating_) return;
  animating_ = false;
  if (timer_) timer_->invalidate();
  timer_.reset();
  if (hides_when_stopped_) setHidden(true);
}

void ActivityIndicator::setHidesWhenStopped(bool hides) {
  hides_when_stopped_ = hides;
  // While stopped, the setting takes effect at once: passing false shows a still ring.
  if (!animating_) setHidden(hides);
}

void ActivityIndicator::step() {
  phase_ = (phase_ + 1) % kSpokes;
  setNeedsDisplay();
}

void ActivityIndicator::drawRect(cairo_t* cr, Rect) {
  const Rect b = bounds();
  const float side = std::fmin(b.width(), b.height());
  const double outer = side / 2.0;
  const double inner = outer * 0.45;
  const Color ink = style_ == ActivityIndicatorStyle::kGray ? Color::gray(0.45f) : Color::white();
  cairo_save(cr);
  cairo_translate(cr, b.midX(), b.midY());
  cairo_set_line_width(cr, side / 10.0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < kSpokes; ++i) {
    // The bright spoke at `phase_`, the ones behind it (counter-clockwise) fading.
    const int behind = (phase_ - i + kSpokes) % kSpokes;
    Color c = ink;
    // Alpha falls from 1.0 at the bright spoke to 0.2 at the one 11 steps behind; 2 steps behind
    // gives about 0.85.
    c.alpha = 1.0f - 0.8f * static_cast<float>(behind) / static_cast<float>(kSpokes - 1);
    const double angle = 2.0 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
    setSourceColor(cr, c);
    cairo_move_to(cr, inner * std::cos(angle), inner * std::sin(angle));
    // The round cap adds half the line width, side / 20, so the line stops short by that much: at
    // side 20 it ends at radius 9 and the cap reaches 10.
    cairo_line_to(cr, (outer - side / 20.0) * std::cos(angle), (outer - side / 20.0) * std::sin(angle));
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace platform::ui
