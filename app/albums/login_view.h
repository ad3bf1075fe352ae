// The start panel shown over the demo slideshow: a short invitation and the select-images button, which
// runs the Facebook start-up again from the panel (FacebookSessionHelper). On a splash start the button
// hides for 30 seconds, after which the panel goes. While the photo permission is asked for after a
// login, a busy sign turns beside the button. The album chooser's two hint bubbles, which complete
// the start-up screens, are in facebook_hints.h.
//
// Main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "app/albums/facebook_session_helper.h"
#include "platform/runloop/timer.h"
#include "platform/ui/view.h"
#include "platform/widgets/activity_indicator.h"
#include "platform/widgets/button.h"
#include "platform/widgets/label.h"

namespace lumavista {

class LoginView;

class LoginViewDelegate {
 public:
  virtual ~LoginViewDelegate() = default;
  virtual void stopPainting() = 0;
  virtual void SplashScreenDismiss() = 0;
  virtual void LoginViewShowingAlbumView(LoginView& panel) = 0;
  // The button's flow ended on the panel: the demo stopped by stopPainting may play on.
  virtual void resumePainting() {}
};

class LoginView : public platform::ui::View, public FacebookSessionHelperDelegate {
 public:
  static constexpr platform::ui::Size kSize{420.0f, 190.0f};
  static constexpr std::chrono::seconds kSplashSeconds{30};
  static constexpr std::string_view kTitle = "Paint your own pictures";
  static constexpr std::string_view kMessage =
      "Choose photos from your Facebook albums or your own pictures, and watch them turn into paintings.";
  // The invitation when no Facebook server is configured.
  static constexpr std::string_view kDeviceOnlyMessage =
      "Choose your own pictures from your Pictures folder, and watch them turn into paintings.";
  static constexpr std::string_view kButtonTitle = "Select Images";

  // `services` null: FacebookServices::shared().
  explicit LoginView(platform::ui::Rect frame = platform::ui::Rect(platform::ui::Point{}, kSize),
                     std::shared_ptr<FacebookServices> services = nullptr);

  std::weak_ptr<LoginViewDelegate> delegate;
  std::shared_ptr<FacebookSessionHelper> sessionConf;  // the helper the button made
  bool isSelectImageClicked = false;

  platform::ui::Button& selectimageORSlideshow() { return *button_; }

  // The select-images button.
  void selectImageBtnClicked();
  // Hides the button and dismisses the panel after 30 seconds.
  void splashscreen();
  void Dismissloginview();

  void showbutton() override;
  void removePainitingConfig() override;
  void flowEndedOnPanel() override;
  // A busy sign turns beside the button while the photo permission is awaited.
  void waitingForFacebook(bool waiting) override;
  platform::ui::ActivityIndicator& busyIndicator() { return *busy_; }
  // The invitation's text.
  const std::string& message() const;

  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;

 private:
  std::shared_ptr<FacebookServices> services_;
  std::shared_ptr<platform::ui::Label> title_;
  std::shared_ptr<platform::ui::Label> message_;
  std::shared_ptr<platform::ui::Button> button_;
  std::shared_ptr<platform::ui::ActivityIndicator> busy_;
  std::shared_ptr<platform::Timer> timer_;
};

}  // namespace lumavista
