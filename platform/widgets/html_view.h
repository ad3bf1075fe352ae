// HTML views: a short rich text of our own (platform/core/html_text.h: bold, italic, line breaks,
// paragraphs, links) drawn with pango on a plain background, for the blocks of rich text of the about
// panel. The view shows only the document it is given: it never loads anything. A tap on a link goes to
// the delegate, which decides what to do with the address (hand it to the browser, say); without a
// delegate a link does nothing.
//
// The text is laid out within the bounds' width less the inset on each side, from the inset down, and is
// not scrolled (the view clips to its bounds). Main thread only.
#pragma once

#include <string>

#include "platform/core/html_text.h"
#include "platform/ui/text.h"
#include "platform/ui/view.h"

namespace platform::ui {

class HtmlView;

class HtmlViewDelegate {
 public:
  virtual ~HtmlViewDelegate() = default;
  // A link was tapped (the touch began and ended on it); `url` is its href as written.
  virtual void htmlViewLinkTapped(HtmlView& view, std::string const& url) = 0;
};

class HtmlView : public View {
 public:
  static constexpr Color kLinkColor = Color::rgb255(0, 102, 204);

  explicit HtmlView(Rect frame = Rect());

  // Shows the document.
  void loadHTMLString(std::string html);
  std::string const& html() const { return html_; }
  // The text shown and its links (byte ranges of that text).
  HtmlMarkup const& content() const { return content_; }

  Font const& font() const { return font_; }
  void setFont(Font font);
  Color textColor() const { return text_color_; }
  void setTextColor(Color color);
  float inset() const { return inset_; }
  void setInset(float inset);

  // The size the text takes within the view's width (less the insets), the insets not counted.
  Size contentSize() const;
  // The link at `point` (bounds coordinates), or null.
  HtmlLink const* linkAtPoint(Point point) const;

  HtmlViewDelegate* delegate = nullptr;  // not owned

  void touchesBegan(TouchSet const& touches, TouchEvent const* event) override;
  void touchesEnded(TouchSet const& touches, TouchEvent const* event) override;
  void touchesCancelled(TouchSet const& touches, TouchEvent const* event) override;
  void drawRect(cairo_t* cr, Rect dirty) override;

 private:
  float textWidth() const;

  std::string html_;
  HtmlMarkup content_;
  Font font_ = Font::system(13.0f);
  Color text_color_ = Color::black();
  float inset_ = 4.0f;
  HtmlLink const* pressed_ = nullptr;
};

}  // namespace platform::ui
