// The login and permission dialogs, in the user's browser, and the login button.
//
// A dialog opens the configured login page in the browser with the loopback redirect of a one-request
// listener (login_listener.h) and a random state; for the permission dialog it also asks for
// `req_perms`. While the browser has the user, a small panel "Log in in your browser…" with a Cancel
// button shows in the middle of the window; Cancel ends the dialog as cancelled. The redirect ends it as
// succeeded, cancelled or failed; so does a listener that waits past the timeout (failed). A login
// dialog that succeeds hands the session to the shared session (whose delegates hear fbDidLogin) before
// its own delegate hears of it.
//
// FacebookLoginButton logs the shared session out when it is connected and shows a login dialog
// otherwise; its delegate hears DialogShown once the dialog is up and Buttonenable when it goes away.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/facebook/facebook_client.h"
#include "platform/facebook/facebook_sessions.h"
#include "platform/facebook/login_listener.h"
#include "platform/ui/view.h"
#include "platform/widgets/button.h"

namespace platform {

class FacebookDialog;

// All optional; each dialog reports exactly one outcome, after dialogWillDisappear.
class FacebookDialogDelegate {
 public:
  virtual ~FacebookDialogDelegate() = default;
  virtual void dialogWillDisappear(FacebookDialog&) {}
  virtual void dialogDidSucceed(FacebookDialog&) {}
  virtual void dialogDidNotComplete(FacebookDialog&) {}  // cancelled
  virtual void dialogDidFailWithError(FacebookDialog&, const FacebookError&) {}
};

class FacebookDialog : public std::enable_shared_from_this<FacebookDialog> {
 public:
  enum class Kind { kLogin, kPermission };

  static constexpr std::string_view kWaitingText = "Log in in your browser\u2026";

  FacebookDialog(FacebookSessions& sessions, Kind kind, std::string permissions = {});
  ~FacebookDialog();

  // Held until the outcome has been reported.
  std::shared_ptr<FacebookDialogDelegate> delegate;

  Kind kind() const { return kind_; }
  const std::string& permissions() const { return permissions_; }

  // Opens the login page and the waiting panel. Without a login page, a browser or a listener the dialog
  // fails (reported later, on the main thread). The dialog keeps itself alive while shown.
  void show();
  // The Cancel button of the waiting panel: ends the dialog as cancelled.
  void cancel();
  bool isShown() const { return shown_; }

  // While shown: the page opened and the waiting panel (null without a window).
  const std::string& loginPageUrl() const { return page_url_; }
  const std::shared_ptr<ui::View>& waitingPanel() const { return panel_; }

 private:
  void finish(LoginRedirect redirect);
  void failLater(std::string why);

  FacebookSessions& sessions_;
  Kind kind_;
  std::string permissions_;
  bool shown_ = false;
  std::string page_url_;
  std::shared_ptr<LoopbackLoginListener> listener_;
  std::shared_ptr<ui::View> panel_;
  std::shared_ptr<FacebookDialog> self_;
};

// The panel a dialog shows while the browser has the user: the text and a Cancel button.
std::shared_ptr<ui::View> MakeLoginWaitingPanel(std::function<void()> cancel);

class FacebookLoginButtonDelegate {
 public:
  virtual ~FacebookLoginButtonDelegate() = default;
  virtual void DialogShown() {}
  virtual void Buttonenable() {}
};

class FacebookLoginButton : public ui::Button {
 public:
  static constexpr float kWidth = 94.0f;
  static constexpr float kHeight = 31.0f;

  explicit FacebookLoginButton(FacebookSessions& sessions);

  std::weak_ptr<FacebookLoginButtonDelegate> delegate;

  // Shows "Log out" while the shared session is connected, "Log in" otherwise.
  void updateTitle();
  // The dialog the last touch opened while it is up; null otherwise.
  std::shared_ptr<FacebookDialog> dialog() const { return dialog_.lock(); }

  void drawRect(cairo_t* cr, ui::Rect dirty) override;

 private:
  void touched();

  FacebookSessions& sessions_;
  std::weak_ptr<FacebookDialog> dialog_;
};

}  // namespace platform
