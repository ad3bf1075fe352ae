// The application's Facebook login: the shared session every request is made on, the stored login it
// resumes, the objects told when a user logs in or out, and what the login and permission dialogs
// need (the browser, the login page, the window for their waiting panel).
//
// One instance lives for the run. Sessions made by the application's helpers all stand for the shared
// session: the first one made joins the shared session's delegates and hears of every login and log-out;
// the others hear only of a login they resume themselves.
//
// Main thread only. The session key is never logged or shown; the stored login is a file of its own,
// mode 0600 (session_store.h), deleted at log-out.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/facebook/facebook_session.h"
#include "platform/facebook/session_store.h"
#include "platform/services/http.h"
#include "platform/services/opener.h"

namespace platform::ui {
class Window;
}

namespace platform {

// Told of the shared session's logins and log-outs. All optional.
class FacebookSessionDelegate {
 public:
  virtual ~FacebookSessionDelegate() = default;
  // A user logged in (or a stored login was resumed by this delegate's session).
  virtual void fbDidLogin() {}
  // A login dialog ended without a login (`cancelled`: the user gave up).
  virtual void fbDidNotLogin(bool /*cancelled*/) {}
  virtual void fbDidLogout() {}
};

// What the browser login needs. The login page gets the query "api_key", "next" (the loopback redirect),
// "state" and, for the permission dialog, "req_perms".
struct FacebookLoginSettings {
  std::string login_url;                      // empty: no login is possible
  double timeout_seconds = 300;               // how long the browser login may take
  Opener* opener = nullptr;                   // opens the login page in the user's browser
  std::function<ui::Window*()> window;        // where the waiting panel shows; none: no panel
  MainThreadPoster post_to_main = MainLoopPoster();
};

class FacebookSessions {
 public:
  // `available`: an endpoint is configured; without one no login is resumed or made.
  FacebookSessions(std::shared_ptr<FacebookSession> session, FacebookSessionStore store, bool available,
                   FacebookLoginSettings login);

  FacebookSession& shared() const { return *session_; }
  const std::shared_ptr<FacebookSession>& sharedSession() const { return session_; }
  const FacebookSessionStore& store() const { return store_; }
  const FacebookLoginSettings& loginSettings() const { return login_; }
  bool available() const { return available_; }

  // A helper makes its session: the first made becomes the shared session's, and `delegate` joins the
  // shared session's delegates; later ones join nothing.
  void makeSession(const std::shared_ptr<FacebookSessionDelegate>& delegate);
  // Objects that hear of every login and log-out of the shared session (held weakly; removed when gone).
  void addDelegate(const std::shared_ptr<FacebookSessionDelegate>& delegate);
  void removeDelegate(const FacebookSessionDelegate* delegate);

  // Resumes the stored login when there is one that has not expired (at `now`, seconds since 1970): the
  // shared session takes it over and `resumer` hears fbDidLogin before this answers true. An expired
  // login is deleted. False without an endpoint.
  bool resume(FacebookSessionDelegate* resumer, double now);
  bool resume(FacebookSessionDelegate* resumer);
  // A login dialog brought a session: the shared session takes it over, it is stored, and the shared
  // session's delegates hear fbDidLogin.
  void didLogin(uint64_t uid, std::string session_key, double expires);
  // A login dialog ended without a login: the shared session's delegates hear fbDidNotLogin.
  void didNotLogin(bool cancelled);
  // Forgets the login and deletes the stored one; the shared session's delegates hear fbDidLogout.
  void logout();

 private:
  std::vector<std::shared_ptr<FacebookSessionDelegate>> liveDelegates();

  std::shared_ptr<FacebookSession> session_;
  FacebookSessionStore store_;
  bool available_;
  FacebookLoginSettings login_;
  bool shared_made_ = false;
  std::vector<std::weak_ptr<FacebookSessionDelegate>> delegates_;
};

}  // namespace platform
