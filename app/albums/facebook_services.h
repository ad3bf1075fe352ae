// What the application's Facebook flows work with: the client that sends requests, the login (the shared
// session, the stored login, the browser dialogs), the screens they open, the application state they
// touch, the window their alerts show in and the product page named in a posted photo's caption.
//
// The application installs one set at start-up; the views that others create (the navigation bar's login
// area, the start panel) find it through shared(). Tests install fakes. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/shell/app_config.h"
#include "app/shell/login_session.h"
#include "app/shell/slide_show.h"
#include "app/shell/screen_factory.h"
#include "platform/facebook/facebook_client.h"
#include "platform/facebook/facebook_sessions.h"
#include "platform/services/configuration.h"

namespace platform::ui {
class Window;
}

namespace lumavista {

struct FacebookServices {
  platform::FacebookClient* client = nullptr;
  platform::FacebookSessions* sessions = nullptr;
  ScreenFactory* screens = nullptr;
  ApplicationState* application = nullptr;
  std::function<platform::ui::Window*()> window;  // where alerts show; none: alerts are only logged
  std::string product_page;                       // the product's web page, for the upload caption

  // The set installed last; null before (and after install(nullptr)).
  static std::shared_ptr<FacebookServices> shared();
  static void install(std::shared_ptr<FacebookServices> services);

  // The shared session's user id; 0 when nobody is logged in or there is no login.
  uint64_t uid() const;

  // The Cache's application and slideshow settings, made when there are none yet.
  static AppConfig& settings();
  static SlideShow& slideShow();
};

// The login of an installation: the shared session with its key and secret, the stored login in the data
// folder beside Documents, the login page, and how long a browser login may take ("facebook.login_timeout"
// in seconds; 300 when empty or not a positive number). Without "facebook.api_url" it is unavailable.
std::unique_ptr<platform::FacebookSessions> MakeFacebookSessions(const platform::Configuration& configuration,
                                                                 const platform::AppFolders& folders,
                                                                 platform::Opener* browser,
                                                                 std::function<platform::ui::Window*()> window);
double FacebookLoginTimeoutSeconds(const platform::Configuration& configuration);

// The settings' view of who is logged in, read from the shared session.
class FacebookLoginSession : public LoginSession {
 public:
  explicit FacebookLoginSession(platform::FacebookSessions& sessions) : sessions_(sessions) {}
  uint64_t currentUid() const override;

 private:
  platform::FacebookSessions& sessions_;
};

}  // namespace lumavista
