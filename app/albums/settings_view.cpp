/*
 * Paints the logo itself and leaves the gear to a child button, whose hidden flag alone decides
 * the logo's side and is read afresh at each draw. Taps go to the weakly held delegate and are
 * dropped once it is gone.
 */
#include "app/albums/settings_view.h"

#include "platform/ui/bundle_images.h"
#include "platform/ui/drawing.h"

namespace lumavista {

using namespace platform::ui;

SettingsView::SettingsView(Rect frame) : View(frame) { configure(); }

void SettingsView::configure() {
  setOpaque(false);
  image_ = LoadBundleImage("Ico_Options.png");
  image_on_tap_ = LoadBundleImage("Ico_Options_ontap.png");
  logo_ = LoadBundleImage("logo2.png");
  const Size size = bounds().size;
  const Size gear = image_.size();
  setting_button_ = std::make_shared<Button>(
      ButtonType::kCustom, Rect(size.width - gear.width - 5.0f, (size.height - gear.height) / 2.0f, gear.width, gear.height));
  setting_button_->setImage(image_, ControlState::kNormal);
  setting_button_->setImage(image_on_tap_, ControlState::kSelected);
  setting_button_->addAction(kControlEventTouchUpInside, [this](Control&) { settingsButtonPressed(); });
  addSubview(setting_button_);
}

void SettingsView::showSettingsGear(bool show) {
  setting_button_->setHidden(!show);
  // The logo is painted in drawRect rather than being a subview, so it changes sides only when
  // redrawn.
  setNeedsDisplay();
}

void SettingsView::settingsButtonPressed() {
  if (const std::shared_ptr<SettingsViewDelegate> listener = delegate.lock()) listener->settingsButtonClicked();
}

Rect SettingsView::logoRect(Size size) const {
  const Size logo = logo_.size();
  // With the gear hidden the logo ends 15 short of the right edge: width 300 and a logo 100 wide
  // give x = 185.
  const float x = setting_button_->hidden() ? size.width - logo.width - 15.0f : 0.0f;
  return Rect(x, (size.height - logo.height) / 2.0f, logo.width, logo.height);
}

void SettingsView::drawRect(cairo_t* cr, Rect) { drawBitmap(cr, logo_, logoRect(bounds().size)); }

}  // namespace lumavista
