// The navigation bar's login area: the greeting and the Facebook login button. The greeting is "Hi, Guest"
// while nobody is logged in, "Hi, <first name>" once the logged-in user's name is known, and "Hi there"
// while it is not (a failed user query keeps the name known for the login).
//
// The area follows the shared session: after a login it asks for the photo permissions once when they
// have not been granted (succeeding greets the user, cancelling logs out), fetches the user's first name
// and tells its delegate, the album chooser, that a user logged in; a log-out sets "Hi, Guest" and tells
// the delegate. A user query refused for an invalid session drops the login with the notice "Facebook
// login expired" (the log-out then takes the chooser to the device pictures). The login button is disabled while its dialog is up. The navigation bar makes one area
// for the whole run and sets its delegate each time it adds it to a page.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/albums/facebook_services.h"
#include "app/albums/facebook_session_helper.h"
#include "platform/facebook/login_dialog.h"
#include "platform/widgets/button.h"
#include "platform/widgets/label.h"

namespace lumavista {

class NavLoginViewDelegate {
 public:
  virtual ~NavLoginViewDelegate() = default;
  virtual void NavLoginViewLogin() = 0;
  virtual void NavLoginViewLogout() = 0;
};

class NavLoginView : public platform::ui::View {
 public:
  static constexpr std::string_view kGuestGreeting = "Hi, Guest";
  static constexpr std::string_view kNeutralGreeting = "Hi there";
  static constexpr float kButtonWidth = 94.0f;
  static constexpr float kButtonHeight = 31.0f;
  static constexpr float kGap = 10.0f;

  // `services` null: FacebookServices::shared() (with none installed the button's login fails at once).
  explicit NavLoginView(platform::ui::Rect frame, std::shared_ptr<FacebookServices> services = nullptr);
  ~NavLoginView() override;

  std::weak_ptr<NavLoginViewDelegate> delegate;
  bool isPerDialog = false;                              // a permission dialog of this area is up
  std::shared_ptr<FacebookSessionHelper> fbSessionHelper;  // made once the permissions were granted

  platform::ui::Label& userNameLbl() { return *user_name_; }
  platform::ui::Button& loginBtn() { return *login_button_; }
  platform::FacebookLoginButton& facebookLoginButton() { return *login_button_; }
  // The permission dialog this area opened, while up.
  std::shared_ptr<platform::FacebookDialog> permissionDialog() const { return permission_dialog_.lock(); }

  // The greeting as wide as its text (at most the width less the button's 94 and a 10-point gap, 12-point
  // system font, cut at the tail), 5 from the left and centred vertically, 24 high; the button 10 points
  // after it, 94 x 31, centred vertically. Animated over 0.3 s.
  void ArrangeControls();

  // The session's callbacks.
  void fbDidLogin();
  void fbDidLogout();
  // A login dialog ended without a login; a notice says so when this area's button opened it.
  void fbDidNotLogin(bool cancelled);
  // The permission dialog's.
  void permissionDialogSucceeded();
  void permissionDialogCancelled();
  void permissionDialogFailed();
  // FacebookHelperDelegate's.
  void FacebookHelperDidReceivedData(const FacebookData& data, int request);
  void FacebookHelperDidFailWithError(const platform::FacebookError& error, int request);
  // The login button's notices.
  void DialogShown();
  void Buttonenable();

 private:
  struct Listener;

  void configure();
  // The greeting for the shared session: see the top of this file.
  std::string sessionGreeting() const;
  void setGreeting(std::string text);
  void fetchUser();
  platform::FacebookSessions& sessions() const;

  std::shared_ptr<FacebookServices> services_;
  std::shared_ptr<Listener> listener_;
  std::shared_ptr<platform::ui::Label> user_name_;
  std::shared_ptr<platform::FacebookLoginButton> login_button_;
  std::weak_ptr<platform::FacebookDialog> permission_dialog_;
  bool login_from_button_ = false;  // the login button's dialog is up or has just gone
};

}  // namespace lumavista
