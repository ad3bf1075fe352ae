/*
 * Edits and draws one line of UTF-8 text around a caret kept as a byte offset. Text from code or
 * typing is made valid UTF-8 before it is stored, and the caret moves only by whole code points,
 * so an edit never splits a character. A release inside the field takes the focus, after which
 * text and keys change the string and the caret. Changes ask for a redraw, and user edits then
 * send their action, so a handler sees the finished state.
 */
#include "platform/widgets/text_field.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/drawing.h"
#include "platform/widgets/theme.h"

namespace platform::ui {

namespace {

// In UTF-8 every byte after the first of a character has the form 10xxxxxx; in "ë" (C3 AB) that is
// AB.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

TextField::TextField(Rect frame) : Control(frame) {}

void TextField::setText(std::string_view text) {
  text_ = validUtf8(text);
  // Taken from the stored text, since replacing bad bytes can make it longer than the argument.
  caret_ = text_.size();
  setNeedsDisplay();
}

void TextField::setPlaceholder(std::string placeholder) {
  placeholder_ = std::move(placeholder);
  setNeedsDisplay();
}

void TextField::setFont(Font font) {
  font_ = std::move(font);
  setNeedsDisplay();
}

// Steps back one byte, then on over continuation bytes to the start of the character: in "Zoë", 4
// goes to 3 and then to 2. At 0 it stays put.
size_t TextField::previousBoundary(size_t at) const {
  if (at == 0) return 0;
  --at;
  while (at > 0 && continuation(text_[at])) --at;
  return at;
}

size_t TextField::nextBoundary(size_t at) const {
  if (at >= text_.size()) return text_.size();
  ++at;
  while (at < text_.size() && continuation(text_[at])) ++at;
  return at;
}

void TextField::endedTracking(Point, bool inside) {
  if (inside && !isFirstResponder()) {
    becomeFirstResponder();
    setNeedsDisplay();
  }
}

void TextField::insertText(std::string_view utf8) {
  // Empty input returns here so that it does not count as an edit.
  if (!enabled() || utf8.empty()) return;
  const std::string valid = validUtf8(utf8);
  text_.insert(caret_, valid);
  caret_ += valid.size();
  setNeedsDisplay();
  sendActions(kControlEventEditingChanged);
}

void TextField::keyDown(KeyEvent const& event) {
  if (!enabled()) return Control::keyDown(event);
  switch (event.key) {
    case Key::kReturn:
      // Sent before the focus is given up, so a handler still finds the field editing.
      sendActions(kControlEventEditingDidEndOnExit);
      resignFirstResponder();
      setNeedsDisplay();
      return;
    case Key::kBackspace:
      if (caret_ > 0) {
        const size_t from = previousBoundary(caret_);
        text_.erase(from, caret_ - from);
        caret_ = from;
        setNeedsDisplay();
        sendActions(kControlEventEditingChanged);
      }
      return;
    case Key::kDelete:
      if (caret_ < text_.size()) {
        // The caret stays where it is, as the text behind it moves up to it.
        text_.erase(caret_, nextBoundary(caret_) - caret_);
        setNeedsDisplay();
        sendActions(kControlEventEditingChanged);
      }
      return;
    case Key::kLeft:
      caret_ = previousBoundary(caret_);
      break;
    case Key::kRight:
      caret_ = nextBoundary(caret_);
      break;
    case Key::kHome:
      caret_ = 0;
      break;
    case Key::kEnd:
      caret_ = text_.size();
      break;
    default:
      return Control::keyDown(event);
  }
  // Only the caret keys get here; they redraw but send no action, because the text is unchanged.
  setNeedsDisplay();
}

void TextField::drawRect(cairo_t* cr, Rect) {
  const Rect b = bounds();
  const bool editing = isFirstResponder();
  // The border is a full box with a smaller one painted over it, which leaves a ring 1 wide, or 2
  // while editing.
  fillRoundedRect(cr, b, theme::kCornerRadius, editing ? theme::kAccent : theme::kBorder);
  fillRoundedRect(cr, b.insetBy(editing ? 2 : 1, editing ? 2 : 1), theme::kCornerRadius - 1,
                  enabled() ? theme::kSurface : theme::kGroupedBackground);

  const Rect inner = b.insetBy(theme::kPadding, 0);
  const float line = font_.metrics().lineHeight;
  const float top = std::round(b.midY() - line / 2);
  cairo_save(cr);
  cairo_rectangle(cr, inner.x(), inner.y(), inner.width(), inner.height());
  cairo_clip(cr);
  // Keep the caret in view: a text wider than the box scrolls left.
  const float caret_x = measureText(std::string_view(text_).substr(0, caret_), font_).width;
  // The extra 2 is the caret's own width. In a field 240 wide the inner width is 220; a caret at
  // 250 gives a shift of 32 and is drawn at 218, just inside the clip.
  const float shift = std::max(0.0f, caret_x - inner.width() + 2);
  if (text_.empty()) {
    if (!placeholder_.empty()) {
      drawText(cr, placeholder_, font_, Rect(inner.x(), top, kUnbounded, line), theme::kSecondaryText);
    }
  } else {
    drawText(cr, text_, font_, Rect(inner.x() - shift, top, kUnbounded, line),
             enabled() ? theme::kText : theme::kDisabledText);
  }
  if (editing) fillRect(cr, Rect(std::round(inner.x() + caret_x - shift), top, 2, line), theme::kAccent);
  cairo_restore(cr);
}

}  // namespace platform::ui
