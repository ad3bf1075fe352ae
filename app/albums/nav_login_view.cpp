#include "app/albums/nav_login_view.h"

#include <algorithm>

namespace lumavista {

using namespace platform::ui;

namespace {
constexpr float kButtonWidth = 94.0f;
constexpr float kButtonHeight = 31.0f;
constexpr float kGap = 10.0f;
}  // namespace

NavLoginView::NavLoginView(Rect frame) : View(frame) { configure(); }

void NavLoginView::configure() {
  user_name_ = std::make_shared<Label>(Rect(), "Hi, Guest");
  user_name_->setTextColor(Color::white());
  user_name_->setBackgroundColor(Color::clear());
  user_name_->setFont(Font::system(12.0f));
  user_name_->setLineBreak(LineBreak::kTailTruncation);
  login_button_ = std::make_shared<Button>(ButtonType::kRoundedRect);
  login_button_->setTitle("Log in", ControlState::kNormal);
  ArrangeControls();
  addSubview(user_name_);
  addSubview(login_button_);
}

void NavLoginView::ArrangeControls() {
  const Size size = bounds().size;
  const float widest = std::max(0.0f, size.width - kButtonWidth - kGap);
  const Size text = measureText(user_name_->text(), user_name_->font(), Size{widest, 25.0f}, LineBreak::kTailTruncation);
  user_name_->setFrame(Rect(5.0f, size.height / 2.0f - 12.0f, text.width, 24.0f));
  login_button_->setFrame(Rect(5.0f + text.width + kGap, size.height / 2.0f - 15.0f, kButtonWidth, kButtonHeight));
}

}  // namespace lumavista
