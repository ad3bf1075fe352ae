/*
 * Measures and draws a text, with separate paths for one line and for several. A single line is
 * measured without limits and cut to the width; several lines go through layoutConstraint, which
 * sizeThatFits and drawRect share so that measured and drawn text break alike. The setters only
 * store a value and ask for a redraw; the frame changes when sizeToFit is called.
 */
#include "platform/widgets/label.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

Label::Label(Rect frame, std::string text) : View(frame), text_(std::move(text)) { setUserInteractionEnabled(false); }

void Label::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  setNeedsDisplay();
}

void Label::setFont(Font font) {
  font_ = std::move(font);
  setNeedsDisplay();
}

void Label::setTextColor(Color color) {
  color_ = color;
  setNeedsDisplay();
}

void Label::setAlignment(TextAlignment alignment) {
  alignment_ = alignment;
  setNeedsDisplay();
}

void Label::setLineBreak(LineBreak mode) {
  line_break_ = mode;
  setNeedsDisplay();
}

void Label::setNumberOfLines(int lines) {
  // A negative count becomes 0, which means no limit.
  lines_ = std::max(0, lines);
  setNeedsDisplay();
}

// Turns the line limit into a height. With a line height of 20 and 2 lines the limit is 50: two
// lines fit, a third would need 60. With 0 lines the constraint comes back unchanged.
Size Label::layoutConstraint(Size constraint) const {
  if (lines_ > 0) {
    // Room for that many lines and not one more (a part of a line is not a line).
    const float limit = font_.metrics().lineHeight * (static_cast<float>(lines_) + 0.5f);
    constraint.height = std::min(constraint.height, limit);
    // One line does not wrap.
    if (lines_ == 1 && line_break_ != LineBreak::kTailTruncation) constraint.width = kUnbounded;
  }
  return constraint;
}

Size Label::sizeThatFits(Size constraint) const {
  if (lines_ == 1) {
    const Size one = measureText(text_, font_, {kUnbounded, kUnbounded}, LineBreak::kWordWrap);
    return Size{std::min(one.width, constraint.width), one.height};
  }
  return measureText(text_, font_, layoutConstraint(constraint), line_break_);
}

void Label::sizeToFit() {
  // An unset width of 0 counts as unbounded, since wrapping to it would leave no room for text.
  const float width = lines_ == 1 ? kUnbounded : frame().width();
  const Size size = sizeThatFits(Size{width > 0 ? width : kUnbounded, kUnbounded});
  setFrame(Rect(frame().origin, size));
}

void Label::drawRect(cairo_t* cr, Rect) {
  if (text_.empty()) return;
  const Rect b = bounds();
  if (lines_ == 1) {
    // One line: truncated to the width (or clipped for the other modes), newlines as spaces.
    const std::string line = line_break_ == LineBreak::kTailTruncation ? truncateTail(text_, font_, b.width()) : text_;
    const Size size = measureText(line, font_, {kUnbounded, kUnbounded});
    const float y = std::round(b.y() + (b.height() - size.height) / 2);
    drawText(cr, line, font_, Rect(b.x(), y, b.width(), size.height), color_, LineBreak::kTailTruncation,
             alignment_);
    return;
  }
  const Size constraint = layoutConstraint(b.size);
  const Size size = measureText(text_, font_, constraint, line_break_);
  const float y = std::round(b.y() + (b.height() - size.height) / 2);
  drawText(cr, text_, font_, Rect(b.x(), y, b.width(), constraint.height), color_, line_break_, alignment_);
}

}  // namespace platform::ui
