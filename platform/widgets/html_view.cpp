/*
 * Converts an HTML string to markup and a list of links, draws the markup and reports taps on
 * links to the delegate. Drawing, measuring and hit testing share the same markup, font and text
 * width, so a point maps to the text drawn there. A press remembers the link under the first
 * touch, and the end reports it only if that same link is under the touch again.
 */
#include "platform/widgets/html_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::ui {
namespace {

std::string HexColor(Color color) {
  auto channel = [](float value) { return static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
  char text[8];
  // Clamping keeps each channel to two digits, so seven characters and the terminator fill the
  // buffer exactly; (0, 102, 204) gives #0066CC.
  std::snprintf(text, sizeof text, "#%02X%02X%02X", channel(color.red), channel(color.green), channel(color.blue));
  return text;
}

}  // namespace

HtmlView::HtmlView(Rect frame) : View(frame) {
  setBackgroundColor(Color::white());
  setClipsToBounds(true);
}

void HtmlView::loadHTMLString(std::string html) {
  html_ = std::move(html);
  content_ = HtmlToMarkup(html_, HexColor(kLinkColor));
  // pressed_ points into the links just replaced, so keeping it would leave it dangling.
  pressed_ = nullptr;
  setNeedsDisplay();
}

void HtmlView::setFont(Font font) {
  font_ = std::move(font);
  setNeedsDisplay();
}

void HtmlView::setTextColor(Color color) {
  text_color_ = color;
  setNeedsDisplay();
}

void HtmlView::setInset(float inset) {
  inset_ = std::max(0.0f, inset);
  setNeedsDisplay();
}

// An inset of 4 in bounds 6 wide gives 0, not -2.
float HtmlView::textWidth() const { return std::max(0.0f, bounds().width() - 2 * inset_); }

Size HtmlView::contentSize() const { return measureMarkup(content_.markup, font_, textWidth()); }

HtmlLink const* HtmlView::linkAtPoint(Point point) const {
  const Point origin = bounds().origin;
  const int index = markupIndexAtPoint(content_.markup, font_, textWidth(),
                                       Point{point.x - origin.x - inset_, point.y - origin.y - inset_});
  if (index < 0) return nullptr;
  for (HtmlLink const& link : content_.links) {
    // begin is included and end is not: a link from 5 to 9 covers indexes 5 to 8. The pointer
    // returned lasts only until the next loadHTMLString.
    if (static_cast<size_t>(index) >= link.begin && static_cast<size_t>(index) < link.end) return &link;
  }
  return nullptr;
}

void HtmlView::touchesBegan(TouchSet const& touches, TouchEvent const*) {
  pressed_ = touches.empty() ? nullptr : linkAtPoint(touches.front()->locationInView(this));
}

void HtmlView::touchesEnded(TouchSet const& touches, TouchEvent const*) {
  HtmlLink const* pressed = pressed_;
  pressed_ = nullptr;
  if (pressed == nullptr || touches.empty() || linkAtPoint(touches.front()->locationInView(this)) != pressed) return;
  // The delegate may load another document, which replaces the links: hand it a copy of the address.
  const std::string url = pressed->href;
  if (delegate != nullptr) delegate->htmlViewLinkTapped(*this, url);
}

void HtmlView::touchesCancelled(TouchSet const&, TouchEvent const*) { pressed_ = nullptr; }

void HtmlView::drawRect(cairo_t* cr, Rect) {
  const Point origin = bounds().origin;
  drawMarkup(cr, content_.markup, font_, Rect(origin.x + inset_, origin.y + inset_, textWidth(), kUnbounded),
             text_color_);
}

}  // namespace platform::ui
