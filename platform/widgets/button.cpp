/*
 * Keeps titles, title colours, images and background images in maps keyed by control state and
 * resolves them when drawing. The setters store a value and request a redraw; drawRect takes the
 * current state from Control and looks up each part for it. The layers are painted in a fixed
 * order, plate, background image, image and title, so the title lies over the image.
 */
#include "platform/widgets/button.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/drawing.h"
#include "platform/widgets/theme.h"

namespace platform::ui {

Button::Button(ButtonType type, Rect frame) : Control(frame), type_(type), font_(theme::controlFont()) {}

// Tries the state's own entry, then the normal one, then fallback. An entry set to an empty string
// or bitmap still counts as found, so it blanks that state instead of showing the normal one.
template <class T>
T Button::lookUp(std::map<ControlState, T> const& values, ControlState state, T fallback) {
  if (auto it = values.find(state); it != values.end()) return it->second;
  if (auto it = values.find(ControlState::kNormal); it != values.end()) return it->second;
  return fallback;
}

void Button::setTitle(std::string title, ControlState state) {
  titles_[state] = std::move(title);
  setNeedsDisplay();
}

void Button::setTitleColor(Color color, ControlState state) {
  title_colors_[state] = color;
  setNeedsDisplay();
}

void Button::setImage(Bitmap image, ControlState state) {
  images_[state] = std::move(image);
  setNeedsDisplay();
}

void Button::setBackgroundImage(Bitmap image, ControlState state) {
  backgrounds_[state] = std::move(image);
  setNeedsDisplay();
}

void Button::setTitleFont(Font font) {
  font_ = std::move(font);
  setNeedsDisplay();
}

std::string Button::title(ControlState state) const { return lookUp(titles_, state, std::string()); }

Color Button::titleColor(ControlState state) const {
  Color fallback = type_ == ButtonType::kRoundedRect ? theme::kAccent : Color::white();
  if (type_ == ButtonType::kRoundedRect && state == ControlState::kDisabled) fallback = theme::kDisabledText;
  if (type_ == ButtonType::kRoundedRect && state == ControlState::kHighlighted) fallback = theme::kAccentPressed;
  // Only a colour set for the state itself overrides the kit's own per-state colours.
  if (auto it = title_colors_.find(state); it != title_colors_.end()) return it->second;
  // A rounded button's highlighted and disabled states don't inherit the normal colour: with only
  // red set for normal, a highlighted title is drawn in kAccentPressed. The selected state does
  // fall back to red.
  if (type_ == ButtonType::kRoundedRect && state != ControlState::kNormal && state != ControlState::kSelected) {
    return fallback;
  }
  return lookUp(title_colors_, state, fallback);
}

Bitmap Button::image(ControlState state) const { return lookUp(images_, state, Bitmap()); }
Bitmap Button::backgroundImage(ControlState state) const { return lookUp(backgrounds_, state, Bitmap()); }

void Button::drawRect(cairo_t* cr, Rect) {
  const Rect b = bounds();
  const ControlState s = state();
  if (type_ == ButtonType::kRoundedRect) {
    const Color fill = s == ControlState::kHighlighted ? theme::kHighlight
                       : s == ControlState::kDisabled  ? theme::kGroupedBackground
                                                       : theme::kSurface;
    fillRoundedRect(cr, b, theme::kCornerRadius, theme::kBorder);
    // Filling the plate in the border colour and then a plate smaller by 1 on each side leaves a
    // ring 1 wide; the radius shrinks by 1 to keep the corners concentric.
    fillRoundedRect(cr, b.insetBy(1, 1), theme::kCornerRadius - 1, fill);
  }
  if (Bitmap back = backgroundImage(s); !back.empty()) drawBitmap(cr, back, b);
  if (Bitmap img = image(s); !img.empty()) {
    Rect at(b.midX() - img.size().width / 2, b.midY() - img.size().height / 2, img.size().width, img.size().height);
    if (img.size().width > b.width() || img.size().height > b.height()) at = aspectFitRect(img.size(), b);
    at.origin = Point{std::round(at.x()), std::round(at.y())};
    drawBitmap(cr, img, at);
  }
  const std::string text = title(s);
  if (!text.empty()) {
    // The max keeps the width from going negative on a button narrower than kPadding. Measuring
    // after truncation centres the text that is really drawn.
    const std::string line = truncateTail(text, font_, std::max(0.0f, b.width() - theme::kPadding));
    const Size size = measureText(line, font_);
    const Rect at(b.midX() - size.width / 2, b.midY() - size.height / 2, size.width, size.height);
    drawText(cr, line, font_, Rect(std::round(at.x()), std::round(at.y()), size.width, size.height), titleColor(s),
             LineBreak::kWordWrap, TextAlignment::kCenter);
  }
}

}  // namespace platform::ui
