/*
 * Measures a text at the view's inner width to set the scrollable height, and draws it with the
 * same font and width. Setting the text or changing the width measures again.
 */
#include "platform/widgets/text_view.h"

#include <algorithm>

#include "platform/ui/text.h"
#include "platform/widgets/theme.h"

namespace platform::ui {

TextView::TextView(Rect frame) : ScrollView(frame) { setBackgroundColor(theme::kSurface); }

void TextView::setText(std::string text) {
  text_ = std::move(text);
  markup_ = false;
  relayout();
}

void TextView::setMarkup(std::string markup) {
  text_ = std::move(markup);
  markup_ = true;
  relayout();
}

void TextView::relayout() {
  const float width = std::max(0.0f, bounds().width() - 2 * theme::kPadding);
  const Size size = markup_ ? measureMarkup(text_, theme::bodyFont(), width)
                            : measureText(text_, theme::bodyFont(), {width, kUnbounded});
  laid_out_width_ = bounds().width();
  setContentSize(Size{bounds().width(), size.height + 2 * theme::kPadding});
  setNeedsDisplay();
}

void TextView::layoutSubviews() {
  // Only the width affects wrapping, so a change of height alone costs no measuring. The initial
  // -1 matches no real width, which makes the first layout measure.
  if (bounds().width() != laid_out_width_) relayout();
}

void TextView::drawRect(cairo_t* cr, Rect) {
  // This must stay the width used in relayout, or lines would break elsewhere and the text would
  // not fit the content height.
  const Rect area(theme::kPadding, theme::kPadding, std::max(0.0f, bounds().width() - 2 * theme::kPadding), kUnbounded);
  if (markup_) {
    drawMarkup(cr, text_, theme::bodyFont(), area, theme::kText);
  } else {
    drawText(cr, text_, theme::bodyFont(), area, theme::kText);
  }
}

}  // namespace platform::ui
