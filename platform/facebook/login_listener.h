// The end of a browser login: a listener on 127.0.0.1 that takes exactly one redirect back from the
// login page and hands what it carried to the main thread.
//
// The login page is opened in the user's browser with "next" set to redirectUrl() and a random `state`;
// when the user is done, the page sends the browser to
//   http://127.0.0.1:<port>/done?session_key=...&uid=...&expires=...&state=...
// (or with "error=access_denied" when the user refused, any other "error" for a failure). The listener
// binds the loopback address only, on a port the system picks, and ends after the first request for
// "/done" (other paths, such as a browser's icon request, get 404 and it goes on waiting). A redirect
// whose `state` is not the one the login was started with is refused and counts as a failure, so no
// other program or page can hand the application a session of its choosing. Waiting longer than the
// timeout counts as a failure too. The browser gets a short page saying what happened.
//
// Threads: start() and cancel() on the main thread; the listener waits on a detached thread of its own
// and posts its one outcome to the main thread. After cancel() nothing is posted. Session keys are never
// logged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/services/http.h"

namespace platform {

struct LoginRedirect {
  enum class Outcome { kSucceeded, kCancelled, kFailed };
  Outcome outcome = Outcome::kFailed;
  std::string error;  // why it failed (for a log line and the dialog's failure); never carries a key
  uint64_t uid = 0;
  std::string session_key;
  double expires = 0;  // seconds since 1970; 0: does not expire
};

class LoopbackLoginListener {
 public:
  using Completion = std::function<void(LoginRedirect)>;

  // Binds 127.0.0.1 on a free port and starts waiting for the redirect carrying `state`. `done` runs on
  // the main thread (through `post_to_main`) with the outcome, once, unless cancel() came first. Null
  // when no socket could be bound (logged).
  static std::shared_ptr<LoopbackLoginListener> Start(std::string state, double timeout_seconds, Completion done,
                                                      MainThreadPoster post_to_main = MainLoopPoster());
  ~LoopbackLoginListener();
  LoopbackLoginListener(const LoopbackLoginListener&) = delete;
  LoopbackLoginListener& operator=(const LoopbackLoginListener&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>/done".
  std::string redirectUrl() const;

  // Stops waiting; the completion will not run. Main thread.
  void cancel();

  // A fresh random state: 32 lower-case hexadecimal digits from the system's random source.
  static std::string RandomState();

  // What a request target ("/done?a=b&...") brought back, checked against `state` (exposed for tests).
  static LoginRedirect ReadRedirect(const std::string& target, const std::string& state);

  struct Shared;

 private:
  LoopbackLoginListener() = default;

  std::shared_ptr<Shared> shared_;
  int port_ = 0;
};

}  // namespace platform
