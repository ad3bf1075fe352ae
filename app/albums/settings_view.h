// The navigation bar's settings widget: the application's logo and, on the slideshow's page, the
// settings gear at the right (the logo then moves to the left). Main thread.
#pragma once

#include <memory>

#include "platform/ui/bitmap.h"
#include "platform/widgets/button.h"

namespace lumavista {

class SettingsViewDelegate {
 public:
  virtual ~SettingsViewDelegate() = default;
  virtual void settingsButtonClicked() = 0;
};

class SettingsView : public platform::ui::View {
 public:
  explicit SettingsView(platform::ui::Rect frame);

  std::weak_ptr<SettingsViewDelegate> delegate;
  platform::ui::Button& settingButton() { return *setting_button_; }
  platform::ui::Bitmap const& image() const { return image_; }                 // "Ico_Options.png"
  platform::ui::Bitmap const& imageOnTap() const { return image_on_tap_; }      // "Ico_Options_ontap.png"
  platform::ui::Bitmap const& settingsBackground() const { return logo_; }      // "logo2.png"

  // Hides the gear for NO (the logo then sits at the right), shows it for YES (the logo at the left).
  void showSettingsGear(bool show);
  bool settingsGearShown() const { return !setting_button_->hidden(); }
  // The gear's touch-up action: tells the delegate.
  void settingsButtonPressed();
  // Where the logo is drawn in a rectangle of `size`.
  platform::ui::Rect logoRect(platform::ui::Size size) const;

  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;

 private:
  void configure();

  std::shared_ptr<platform::ui::Button> setting_button_;
  platform::ui::Bitmap image_;
  platform::ui::Bitmap image_on_tap_;
  platform::ui::Bitmap logo_;
};

}  // namespace lumavista
