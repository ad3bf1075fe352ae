/*
 * Divides the control's bounds into side-by-side segments and keeps at most one selected. Drawing
 * and hit testing both take their geometry from segmentRect(), so a tap picks the segment seen
 * under it. A tap goes through setSelectedSegmentIndex() before the action is sent, so a handler
 * already reads the new index.
 */
#include "platform/widgets/segmented_control.h"

#include <cairo.h>

#include <cmath>

#include "platform/ui/drawing.h"
#include "platform/ui/text.h"
#include "platform/widgets/theme.h"

namespace platform::ui {

SegmentedControl::SegmentedControl(std::vector<std::string> titles, Rect frame) : Control(frame), titles_(std::move(titles)) {}

std::string const& SegmentedControl::titleForSegment(int index) const { return titles_.at(static_cast<size_t>(index)); }

void SegmentedControl::setSelectedSegmentIndex(int index) {
  // Mapped to kNoSegment before the comparison, so a second bad index in a row is no change and
  // asks for no redraw.
  if (index < 0 || index >= numberOfSegments()) index = kNoSegment;
  if (index == selected_) return;
  selected_ = index;
  setNeedsDisplay();
}

Rect SegmentedControl::segmentRect(int index) const {
  if (index < 0 || index >= numberOfSegments()) return Rect::null();
  const Rect b = bounds();
  // The range check above also keeps zero segments from reaching this division. With 3 segments in
  // 100 points the edges fall at 0, 33, 67 and 100, so the widths are 33, 34 and 33.
  const float w = b.width() / static_cast<float>(numberOfSegments());
  // Whole-point edges, the last segment taking what rounding leaves.
  const float x0 = std::round(b.x() + w * static_cast<float>(index));
  const float x1 = index + 1 == numberOfSegments() ? b.maxX() : std::round(b.x() + w * static_cast<float>(index + 1));
  return Rect(x0, b.y(), x1 - x0, b.height());
}

void SegmentedControl::endedTracking(Point location, bool inside) {
  if (!inside) return;
  for (int i = 0; i < numberOfSegments(); ++i) {
    if (!segmentRect(i).contains(location) || i == selected_) continue;
    setSelectedSegmentIndex(i);
    sendActions(kControlEventValueChanged);
    return;
  }
}

void SegmentedControl::drawRect(cairo_t* cr, Rect) {
  const Rect b = bounds();
  const Color accent = enabled() ? theme::kAccent : theme::kDisabledText;
  fillRoundedRect(cr, b, theme::kCornerRadius, accent);
  fillRoundedRect(cr, b.insetBy(1, 1), theme::kCornerRadius - 1, theme::kSurface);
  const Font font = Font::boldSystem(13.0f);
  for (int i = 0; i < numberOfSegments(); ++i) {
    const Rect r = segmentRect(i);
    const bool on = i == selected_;
    if (on) {
      // The selected segment filled, its outer corners rounded with the control's.
      cairo_save(cr);
      cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
      cairo_clip(cr);
      fillRoundedRect(cr, b, theme::kCornerRadius, accent);
      cairo_restore(cr);
    } else if (i > 0 && i - 1 != selected_) {
      // A divider is the segment's left edge. It is left out next to the selected segment, whose
      // fill already marks that edge.
      fillRect(cr, Rect(r.x(), b.y(), 1, b.height()), accent);
    }
    const std::string title = truncateTail(titles_[static_cast<size_t>(i)], font, r.width() - 8);
    const Size size = measureText(title, font);
    drawText(cr, title, font, Rect(std::round(r.midX() - size.width / 2), std::round(r.midY() - size.height / 2), size.width, size.height),
             on ? Color::white() : accent);
  }
}

}  // namespace platform::ui
