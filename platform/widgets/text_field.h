// Text fields: one line of editable text.
//
// A tap focuses the field (it becomes the window's first responder, and the back-end turns its text input
// on, so composed and non-ASCII text arrives through insertText). Typed text goes in at the caret;
// Backspace and Delete remove the character (code point) before and after it; Left, Right, Home and End
// move it. Each edit sends kControlEventEditingChanged. Return sends kControlEventEditingDidEndOnExit and
// then gives up the focus. Setting the text by code puts the caret at its end and sends nothing. Bytes
// that are not valid UTF-8 (from setText or insertText) are kept as U+FFFD, as the text layer shows them.
//
// It draws a white rounded box with a grey border (the accent colour while focused), the text or the
// placeholder (grey) inset by the kit's padding and centred vertically, and the caret while focused.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/text.h"
#include "platform/widgets/control.h"

namespace platform::ui {

class TextField : public Control {
 public:
  static constexpr float kDefaultHeight = 31.0f;

  explicit TextField(Rect frame = Rect());

  std::string const& text() const { return text_; }
  void setText(std::string_view text);
  std::string const& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string placeholder);
  Font const& font() const { return font_; }
  void setFont(Font font);
  // The caret's byte offset in text(), always at a code point boundary.
  size_t caret() const { return caret_; }
  bool isEditing() const { return isFirstResponder(); }

  bool canBecomeFirstResponder() const override { return enabled(); }
  bool acceptsTextInput() const override { return true; }
  void keyDown(KeyEvent const& event) override;
  void insertText(std::string_view utf8) override;

  void drawRect(cairo_t* cr, Rect dirty) override;

 protected:
  void endedTracking(Point location, bool inside) override;

 private:
  size_t previousBoundary(size_t at) const;
  size_t nextBoundary(size_t at) const;

  std::string text_;
  std::string placeholder_;
  Font font_ = Font::system(16.0f);
  size_t caret_ = 0;
};

}  // namespace platform::ui
