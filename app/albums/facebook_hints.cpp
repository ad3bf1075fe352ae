/*
 * Builds the hint bubble's panel and passes a tap on its close button to the delegate. The
 * button's action calls the virtual closeButtonClicked, which each concrete hint forwards to its
 * own delegate type.
 */
#include "app/albums/facebook_hints.h"

#include "app/shell/bundle_bitmaps.h"
#include "platform/ui/view.h"

namespace lumavista {

using namespace platform::ui;

namespace {
constexpr float kCloseSide = 30.0f;
constexpr float kMargin = 12.0f;
}  // namespace

HintBubbleViewController::HintBubbleViewController(std::string text) : text_(std::move(text)) {}

Button& HintBubbleViewController::closeButton() {
  // Only loadView sets close_, so the view is asked for first; otherwise close_ could still be
  // null.
  view();
  return *close_;
}

void HintBubbleViewController::loadView() {
  auto panel = std::make_shared<View>(Rect(Point{}, kSize));
  panel->setBackgroundColor(Color::rgb255(32, 38, 46));
  panel->setAlpha(0.94f);
  // The label runs from x = 16 for 420 - 36 - 30 = 354, ending at 370, 8 short of the button at
  // 378.
  auto label = std::make_shared<Label>(
      Rect(kMargin + 4, kMargin, kSize.width - 3 * kMargin - kCloseSide, kSize.height - 2 * kMargin), text_);
  label->setFont(Font::system(16.0f));
  label->setTextColor(Color::white());
  label->setNumberOfLines(0);
  panel->addSubview(label);
  close_ = std::make_shared<Button>(ButtonType::kCustom,
                                    Rect(kSize.width - kMargin - kCloseSide, kMargin, kCloseSide, kCloseSide));
  close_->setImage(BundleBitmap("close.png"), ControlState::kNormal);
  close_->setImage(BundleBitmap("close_ontap.png"), ControlState::kHighlighted);
  close_->addAction(kControlEventTouchUpInside, [this](Control&) { closeButtonClicked(); });
  panel->addSubview(close_);
  setView(panel);
}

void FacebookAlbumsHintViewController::closeButtonClicked() {
  // The delegate is held weakly; once it is gone, a tap does nothing.
  if (auto d = delegate.lock()) d->facebookAlbumsHintClosed();
}

void FacebookErrorHintViewController::closeButtonClicked() {
  if (auto d = delegate.lock()) d->facebookErrorHintClosed();
}

}  // namespace lumavista
