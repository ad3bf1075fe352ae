/*
 * Draws a rounded track with an accent bar over it, as wide as the stored progress.
 */
#include "platform/widgets/progress_view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/drawing.h"
#include "platform/widgets/theme.h"

namespace platform::ui {

ProgressView::ProgressView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void ProgressView::setProgress(float progress, bool) {
  // NaN is caught first because std::clamp would let it through.
  const float clamped = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
  if (clamped == progress_) return;
  progress_ = clamped;
  setNeedsDisplay();
}

void ProgressView::drawRect(cairo_t* cr, Rect) {
  const Rect b = bounds();
  const float radius = b.height() / 2;
  fillRoundedRect(cr, b, radius, theme::kTrack);
  if (progress_ > 0.0f) {
    // Never narrower than it is high, so the round ends keep their shape: at 100 by 9, a progress
    // of 0.05 draws 9 wide, not 5.
    fillRoundedRect(cr, Rect(b.x(), b.y(), std::max(b.height(), b.width() * progress_), b.height()), radius, theme::kAccent);
  }
}

}  // namespace platform::ui
