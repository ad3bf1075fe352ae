// Read-only text views: a long text, wrapped to the view's width, in a scroll view (the legal notice).
//
// The text is plain UTF-8 or, with setMarkup, pango markup (bold, italic, sizes; markup that does not
// parse is shown as its plain text, tags and all, rather than nothing). It is drawn inset by the kit's
// padding in the body font and colour; the content size follows the laid-out height, so a drag scrolls
// through it.
#pragma once

#include <string>

#include "platform/widgets/scroll_view.h"

namespace platform::ui {

class TextView : public ScrollView {
 public:
  explicit TextView(Rect frame = Rect());

  std::string const& text() const { return text_; }
  void setText(std::string text);
  // Pango markup; see above.
  void setMarkup(std::string markup);
  bool isMarkup() const { return markup_; }

  void layoutSubviews() override;
  void drawRect(cairo_t* cr, Rect dirty) override;

 private:
  void relayout();

  std::string text_;
  bool markup_ = false;
  float laid_out_width_ = -1.0f;
};

}  // namespace platform::ui
