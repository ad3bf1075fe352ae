/*
 * Builds the painting-progress panel and turns progress values and taps into what it shows and
 * reports. Progress comes in through setPaintProgress, which updates the bar and the label
 * together and skips steps too small to change the text. Taps go out to the delegate, and nothing
 * here writes the Paint & Share setting: a tap only reads the stored status and passes on its
 * opposite. The widgets exist once loadView has run, so the accessors call view() first, and the
 * other methods reach the widgets through them or through view().
 */
#include "app/slideshow/progress_view_controller.h"

#include <cstdio>

#include "app/shell/bundle_bitmaps.h"
#include "app/shell/cache.h"

namespace lumavista {

using namespace platform::ui;

namespace {

constexpr Color kPanelColor = Color::rgb255(16, 18, 22, 0.78f);
constexpr Color kSwitchOffTitle = Color::rgb255(140, 147, 156);

// Cuts off the fraction instead of rounding, so 0.427 gives 42 and 0.999 gives 99; 100 is not
// reached before the painting is complete.
int WholePercent(float p) { return static_cast<int>(p * 100.0f); }

}  // namespace

std::string ProgressViewController::percentText(int percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%i %%", percent);
  return text;
}

void ProgressViewController::loadView() {
  auto root = std::make_shared<View>(Rect(0, 0, 1024, kPanelHeight));
  root->setBackgroundColor(kPanelColor);
  // The panel stretches with its parent's width and stays at its bottom edge; the container keeps
  // its size and is centred again after each layout.
  root->setAutoresizingMask(kFlexibleWidth | kFlexibleTopMargin);
  container_ = std::make_shared<View>(Rect(Point{}, kContainerSize));

  progress_bar_ = std::make_shared<platform::ui::ProgressView>(Rect(20, 20, 330, platform::ui::ProgressView::kHeight));
  progress_bar_->setProgress(0.0f);
  container_->addSubview(progress_bar_);

  progress_label_ = std::make_shared<Label>(Rect(362, 11, 90, 28));
  progress_label_->setFont(Font::boldSystem(16.0f));
  progress_label_->setTextColor(Color::white());
  container_->addSubview(progress_label_);

  // The switch sits in a view of its own so that showPaintAndShareView can hide it as a unit. Only
  // its title is set here; background and title colour come from applyPaintAndShareAppearance.
  paint_and_share_view_ = std::make_shared<View>(Rect(470, 7, 160, 36));
  paint_and_share_button_ = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, 160, 36));
  paint_and_share_button_->setTitle("Paint & Share", ControlState::kNormal);
  paint_and_share_button_->setTitleFont(Font::boldSystem(14.0f));
  paint_and_share_button_->addAction(kControlEventTouchUpInside, [this](Control&) { paintAndShareSwitchClicked(); });
  paint_and_share_view_->addSubview(paint_and_share_button_);
  container_->addSubview(paint_and_share_view_);

  close_button_ = std::make_shared<Button>(ButtonType::kCustom, Rect(655, 10, 30, 30));
  close_button_->setImage(BundleBitmap("close.png"), ControlState::kNormal);
  close_button_->setImage(BundleBitmap("close_ontap.png"), ControlState::kHighlighted);
  close_button_->addAction(kControlEventTouchUpInside, [this](Control&) { closeButtonClicked(); });
  container_->addSubview(close_button_);

  root->addSubview(container_);
  setView(root);
  // Has to follow setView, since it asks for view() and reads the container's size. At the initial
  // 1024 x 60 it moves the container to (162, 5).
  adjustForOrientation();
}

void ProgressViewController::viewDidLayoutSubviews() { adjustForOrientation(); }

platform::ui::ProgressView& ProgressViewController::progressBar() {
  view();
  return *progress_bar_;
}
Label& ProgressViewController::progressLabel() {
  view();
  return *progress_label_;
}
Button& ProgressViewController::closeButton() {
  view();
  return *close_button_;
}
View& ProgressViewController::containerView() {
  view();
  return *container_;
}
View& ProgressViewController::paintAndShareView() {
  view();
  return *paint_and_share_view_;
}
Button& ProgressViewController::paintAndShareButton() {
  view();
  return *paint_and_share_button_;
}

void ProgressViewController::setPaintProgress(float p) {
  platform::ui::ProgressView& bar = progressBar();
  Label& label = progressLabel();
  // With the bar at 0.421, a p of 0.428 is skipped because both give 42, while 0.431 goes through.
  // The test for an empty label lets the first call with 0 write "0 %", although the bar already
  // stands at 0.
  if (WholePercent(bar.progress()) == WholePercent(p) && !label.text().empty()) return;
  bar.setProgress(p);
  label.setText(p < 1.0f ? percentText(WholePercent(p)) : std::string(kDoneText));
}

void ProgressViewController::showProgressBar(bool show) { view().setHidden(!show); }

void ProgressViewController::showPaintAndShareView(bool show) { paintAndShareView().setHidden(!show); }

void ProgressViewController::closeButtonClicked() {
  if (delegate_ != nullptr) delegate_->closeProgressBar();
}

void ProgressViewController::paintAndShareSwitchClicked() {
  // The new value is worked out from the cache, not from what the switch shows. The delegate must
  // store it, or the next tap would arrive at the same value again.
  const bool on = !Cache::getPaintAndShareStatus();
  applyPaintAndShareAppearance(on);
  if (delegate_ != nullptr) delegate_->enablePaintAndShare(on);
}

void ProgressViewController::applyPaintAndShareAppearance(bool on) {
  Button& button = paintAndShareButton();
  button.setBackgroundImage(BundleBitmap(on ? kSwitchOnImage : kSwitchOffImage), ControlState::kNormal);
  button.setTitleColor(on ? Color::white() : kSwitchOffTitle, ControlState::kNormal);
}

void ProgressViewController::adjustForOrientation() {
  View& root = view();
  const Size own = container_->frame().size;
  container_->setFrame(Rect((root.frame().width() - own.width) / 2.0f, (root.frame().height() - own.height) / 2.0f,
                            own.width, own.height));
}

}  // namespace lumavista
