// Labels: a text in one font and colour, aligned and wrapped or truncated within the bounds.
//
// The text is laid out as measureText does within the bounds' width and, when numberOfLines is above 0,
// that many lines at most (0: as many as the height holds); the laid-out block is centred vertically in
// the bounds and each line placed by the alignment. kTailTruncation ends the last kept line in "…" when
// text was left out. A label takes no touches (user interaction off), so a tap goes to what is behind it.
#pragma once

#include <string>

#include "platform/ui/text.h"
#include "platform/ui/view.h"

namespace platform::ui {

class Label : public View {
 public:
  explicit Label(Rect frame = Rect(), std::string text = {});

  std::string const& text() const { return text_; }
  void setText(std::string text);
  Font const& font() const { return font_; }
  void setFont(Font font);
  Color textColor() const { return color_; }
  void setTextColor(Color color);
  TextAlignment alignment() const { return alignment_; }
  void setAlignment(TextAlignment alignment);
  LineBreak lineBreak() const { return line_break_; }
  void setLineBreak(LineBreak mode);
  // 1 by default; 0 for no limit.
  int numberOfLines() const { return lines_; }
  void setNumberOfLines(int lines);

  // The size the text needs within `constraint`, with the label's font, lines and line break.
  Size sizeThatFits(Size constraint) const;
  // Resizes the label to the text's size (within its current width when it wraps).
  void sizeToFit();

  void drawRect(cairo_t* cr, Rect dirty) override;

 private:
  Size layoutConstraint(Size constraint) const;

  std::string text_;
  Font font_ = Font::system(17.0f);
  Color color_ = Color::black();
  TextAlignment alignment_ = TextAlignment::kLeft;
  LineBreak line_break_ = LineBreak::kTailTruncation;
  int lines_ = 1;
};

}  // namespace platform::ui
