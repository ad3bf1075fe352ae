/*
 * Builds one button per title, lays out a centred panel and draws it over a translucent black
 * background. Showing adds the alert to the window's root view and asks for layout, which computes
 * the panel and the button frames that drawing and buttonRect read. A tap on a button removes the
 * alert before the delegate is called. Layout measures the texts and drawing places them with the
 * same fonts and width, so the two must change together.
 */
#include "platform/widgets/alert.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/drawing.h"
#include "platform/ui/text.h"
#include "platform/ui/window.h"
#include "platform/widgets/button.h"
#include "platform/widgets/theme.h"

namespace platform::ui {

namespace {

Font titleFont() { return Font::boldSystem(16.0f); }
Font messageFont() { return Font::system(14.0f); }
// Two paddings on each side of the text, matching the x offset in drawRect.
constexpr float kTextWidth = AlertView::kPanelWidth - 4 * theme::kPadding;
constexpr float kGap = 6.0f;  // between the title and the message

}  // namespace

AlertView::AlertView(std::string title, std::string message, std::vector<std::string> buttons, AlertViewDelegate* delegate)
    : title_(std::move(title)), message_(std::move(message)), titles_(std::move(buttons)), delegate_(delegate) {
  setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  setBackgroundColor(Color::black(0.4f));
  for (size_t i = 0; i < titles_.size(); ++i) {
    auto button = std::make_shared<Button>(ButtonType::kCustom);
    button->setTitle(titles_[i], ControlState::kNormal);
    button->setTitleColor(theme::kAccent, ControlState::kNormal);
    button->setTitleColor(theme::kAccentPressed, ControlState::kHighlighted);
    // The last button of several is the default one, in bold; the others plain.
    button->setTitleFont(i + 1 == titles_.size() && titles_.size() > 1 ? Font::boldSystem(16.0f) : Font::system(16.0f));
    const int index = static_cast<int>(i);
    // The alert owns the button and the button owns this action, so capturing a shared pointer to
    // the alert would form a cycle that keeps both alive.
    button->addAction(kControlEventTouchUpInside, [this, index](Control&) { tapped(index); });
    buttons_.push_back(button);
    addSubview(button);
  }
}

std::string const& AlertView::buttonTitle(int index) const { return titles_.at(static_cast<size_t>(index)); }

float AlertView::textHeight() const {
  float h = 0.0f;
  if (!title_.empty()) h += measureText(title_, titleFont(), {kTextWidth, kUnbounded}).height;
  if (!message_.empty()) {
    // The gap counts only between two texts; a message alone starts right below the top padding,
    // as it does in drawRect.
    if (h > 0.0f) h += kGap;
    h += measureText(message_, messageFont(), {kTextWidth, kUnbounded}).height;
  }
  return h;
}

void AlertView::show(Window& window) {
  View* root = window.rootView();
  if (root == nullptr) return;
  setFrame(root->bounds());
  // shared_from_this needs the alert to be owned by a shared_ptr already.
  root->addSubview(shared_from_this());
  setNeedsLayout();
}

void AlertView::dismiss() {
  if (superview() != nullptr) removeFromSuperview();
}

void AlertView::tapped(int index) {
  // Removal may drop the last owner; keep holds the alert alive through the delegate call, which
  // is passed *this.
  const auto keep = weak_from_this().lock();
  dismiss();
  if (delegate_ != nullptr) delegate_->alertViewClickedButton(*this, index);
}

Rect AlertView::buttonRect(int index) const {
  // An index out of range gives the null rectangle, whereas buttonTitle throws. The frames are
  // current only once layoutSubviews has run.
  if (index < 0 || index >= numberOfButtons()) return Rect::null();
  return buttons_[static_cast<size_t>(index)]->frame();
}

void AlertView::layoutSubviews() {
  const Rect b = bounds();
  const int n = numberOfButtons();
  const bool side_by_side = n == 2;
  // Two buttons share one row and add 44 to the panel's height; three are stacked and add 132.
  const float buttons_height = n == 0 ? 0.0f : side_by_side ? kButtonHeight : kButtonHeight * static_cast<float>(n);
  const float height = 2 * theme::kPadding + textHeight() + 2 * theme::kPadding + buttons_height;
  panel_ = Rect(std::round(b.midX() - kPanelWidth / 2), std::round(b.midY() - height / 2), kPanelWidth, height);
  const float top = panel_.maxY() - buttons_height;
  for (int i = 0; i < n; ++i) {
    Rect at = side_by_side ? Rect(panel_.x() + kPanelWidth / 2 * static_cast<float>(i), top, kPanelWidth / 2, kButtonHeight)
                           : Rect(panel_.x(), top + kButtonHeight * static_cast<float>(i), kPanelWidth, kButtonHeight);
    buttons_[static_cast<size_t>(i)]->setFrame(at);
  }
  setNeedsDisplay();
}

void AlertView::drawRect(cairo_t* cr, Rect) {
  fillRoundedRect(cr, panel_, 2 * theme::kCornerRadius, theme::kSurface);
  float y = panel_.y() + 2 * theme::kPadding;
  const float x = panel_.x() + 2 * theme::kPadding;
  if (!title_.empty()) {
    y += drawText(cr, title_, titleFont(), Rect(x, y, kTextWidth, kUnbounded), theme::kText, LineBreak::kWordWrap,
                  TextAlignment::kCenter).height + kGap;
  }
  if (!message_.empty()) {
    drawText(cr, message_, messageFont(), Rect(x, y, kTextWidth, kUnbounded), theme::kText, LineBreak::kWordWrap,
             TextAlignment::kCenter);
  }
  // Hairlines above the buttons and between them.
  for (int i = 0; i < numberOfButtons(); ++i) {
    const Rect r = buttonRect(i);
    fillRect(cr, Rect(r.x(), r.y(), r.width(), 1), theme::kSeparator);
    // The second button's left edge is the middle of the panel, so one vertical line there parts
    // the pair.
    if (numberOfButtons() == 2 && i == 1) fillRect(cr, Rect(r.x(), r.y(), 1, r.height()), theme::kSeparator);
  }
}

}  // namespace platform::ui
