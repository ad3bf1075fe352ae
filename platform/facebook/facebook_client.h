// The client of a Facebook-compatible server: REST method calls on behalf of the logged-in session,
// sent to the installation's endpoint ("facebook.api_url"), replies delivered on the main thread.
//
// The protocol (the README documents it for server authors):
// - Each call is an HTTP POST to "<api_url>/<method>" with the form fields
//     method, api_key, session_key (only while a session is connected), call_id (a number that grows
//     with every call), format=json, then the call's own parameters,
//   and, when the installation has a secret, "sig": the lower-case hex HMAC-SHA256, keyed with the
//   secret, of every other field sorted by name and written as a form body ("k=v&k=v", percent-encoded
//   as the body is). The secret itself is never sent.
// - A call that carries an image (a photo upload) is sent as multipart/form-data: the same fields as
//   text parts (the signature covers them), then the image as the part "image".
// - The reply is JSON. {"error_code": n, "error_msg": "..."} is a failure whose description is the
//   message; anything else with a 2xx status is the call's result.
//
// Failures and their descriptions (receivers tell them apart by the text):
//   the server's error JSON                                   -> its "error_msg", code "error_code"
//   no connection: refused, name not found, timed out before the request was out -> "no Internet connection"
//   the request went out, then no reply: timed out, socket closed   -> "Facebook did not answer"
//   no secure connection (a certificate not trusted, ...)       -> "the secure connection could not be made"
//   a reply that is not 2xx and not the error JSON             -> "server error <HTTP status>"
//   a 2xx reply that is not JSON (an HTML page, for instance)  -> "the reply could not be read"
//   a reply over kMaxReplyBytes                                -> "the reply was too large"
//   no endpoint configured                                    -> "no Internet connection"
//
// A call that carries an image may take kUploadTimeFactor times as long as the others: its reply comes
// only once the whole image has gone out.
//
// A request its owner cancels (FacebookRequest::cancel) is not sent if it has not gone out yet, and its
// transfer is aborted if it has; its delegate hears nothing of it. A call that makes something on the
// server (FacebookRequest::creates: an upload, an album) cannot be taken back once its whole request has
// gone out: it then runs to its end and its delegate hears its true outcome, with isCancelled() set.
// Every call belongs to the login standing when it is sent: when that login ends (logged out, or replaced
// by another) the calls under way are ended as if cancelled (a creating call past its request still runs
// to its outcome), and their delegates hear requestWasDropped. A request that follows up a login
// (FacebookRequest::login) is dropped the same way when that login is gone before it is sent. A creating
// call its owner cancelled and the client aborted before its request was out made nothing: its delegate
// hears requestWasDropped, so that whoever waits for what it would have made knows.
//
// The program's end (endAll) ends every call at once, a creating one past its request too (one its owner
// or its login's end left running as well), since nobody would be left to hear its answer; the delegate of each creating call whose outcome had not come hears
// requestDidFailWithError with an error that endedWithProgram(), saying whether the whole request had
// gone out (then the server may have acted on it). Nothing is sent afterwards.
//
// Threads: main thread only. Both callbacks run on the main thread through the poster the client was
// given, never inside send(). No log line carries a key, a secret, a signature or a request body.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/facebook/facebook_session.h"
#include "platform/services/http.h"

namespace platform {

inline constexpr std::string_view kNoInternetConnection = "no Internet connection";
inline constexpr std::string_view kNoAnswer = "Facebook did not answer";
inline constexpr std::string_view kUnreadableReply = "the reply could not be read";
inline constexpr std::string_view kTooLargeReply = "the reply was too large";
inline constexpr std::string_view kNoSecureConnection = "the secure connection could not be made";
inline constexpr std::string_view kProgramEnded = "the program ended before Facebook answered";

struct FacebookError {
  enum class Kind {
    kServer,        // the server answered with its error JSON
    kNoConnection,  // no reply came (or there is no endpoint)
    kBadReply,      // a reply that is neither the call's result nor the error JSON
    kRefused,       // the caller refused to send the request (an id that may not be pasted into a query)
  };

  Kind kind = Kind::kServer;
  int64_t code = 0;  // the server's error_code, the HTTP status for kBadReply (0 when too large), 0 otherwise
  std::string description;
  HttpFailure transport = HttpFailure::kNone;  // for kNoConnection: how the HTTP request failed
  bool request_sent = false;                   // for kNoConnection: the request had gone out (kNoAnswer)

  static FacebookError NoConnection();
  static FacebookError BadReply(long status);
  // kBadReply for a 2xx reply that is not JSON, and for a reply over the size limit.
  static FacebookError UnreadableReply(long status);
  static FacebookError TooLargeReply();
  // The call was ended by the program's end; `sent`: its whole request had gone out.
  static FacebookError ProgramEnded(bool sent);
  bool endedWithProgram() const { return kind == Kind::kNoConnection && transport == HttpFailure::kCancelled; }

  // "(<code>) <description>": what a log line may show of a failure (never a URL or a body).
  std::string logText() const;
};

class FacebookRequest;

// Receives the outcome of a request; exactly one of the three runs, once, on the main thread (none when
// the request was cancelled in time to stop it, unless it is a creating call).
class FacebookRequestDelegate {
 public:
  virtual ~FacebookRequestDelegate() = default;
  virtual void requestDidLoad(FacebookRequest& request, const nlohmann::json& result) = 0;
  virtual void requestDidFailWithError(FacebookRequest& request, const FacebookError& error) = 0;
  // The login the request followed up is gone: nothing was sent, or its reply is dropped. Also a creating
  // call cancelled in time to stop it: nothing was made.
  virtual void requestWasDropped(FacebookRequest& /*request*/) {}
};

// One REST call. The application derives from it to carry fields of its own; the client keeps the
// request (and so its delegate) alive until a callback has run.
class FacebookRequest {
 public:
  virtual ~FacebookRequest() = default;

  std::string method;  // the REST method, "facebook.fql.query" for instance
  std::vector<std::pair<std::string, std::string>> params;
  std::optional<HttpFilePart> image;  // sent as the multipart part "image" when present
  std::shared_ptr<FacebookRequestDelegate> delegate;
  // Set: the session key of the login this request follows up (see above).
  std::optional<std::string> login;
  // The call makes something on the server (a photo, an album): sending it twice makes it twice.
  bool creates = false;

  // Abandons the request: it is not sent, or its transfer is aborted and its delegate hears nothing more;
  // a creating call whose request is out runs on and its delegate hears the outcome (see above).
  void cancel() { cancel_->store(true); }
  bool isCancelled() const { return cancel_->load(); }
  const HttpCancelFlag& cancelFlag() const { return cancel_; }
  // The client ended the request because its login ended.
  bool endedWithLogin() const { return ended_with_login_; }
  // The whole request has gone out: from now on the server may act on it, and a creating call cannot be
  // taken back. Any thread.
  bool requestSent() const { return sent_->load(); }
  // A lane has taken the request up: until then it waits behind the calls ahead of it (see HttpClient::Post).
  // Any thread.
  bool requestStarted() const { return started_->load(); }

 private:
  friend class FacebookClient;
  HttpCancelFlag cancel_ = MakeHttpCancelFlag();
  std::shared_ptr<std::atomic<bool>> sent_ = std::make_shared<std::atomic<bool>>(false);  // HttpPost::sent
  std::shared_ptr<std::atomic<bool>> started_ = std::make_shared<std::atomic<bool>>(false);  // HttpPost::started
  bool ended_with_login_ = false;
  bool answered_ = false;  // the outcome has been dealt with (told, or found to be for nobody)
};

class FacebookClient {
 public:
  // `api_url` empty: no endpoint, every request fails with "no Internet connection". Completions of the
  // HTTP client and the client's own failures both go to the main thread (`post_to_main`).
  FacebookClient(HttpClient& http, std::string api_url, std::shared_ptr<FacebookSession> session,
                 MainThreadPoster post_to_main = MainLoopPoster());

  // An endpoint is configured: the Facebook features are available.
  bool isAvailable() const { return !api_url_.empty(); }
  FacebookSession& session() const { return *session_; }
  const std::shared_ptr<FacebookSession>& sharedSession() const { return session_; }

  // Sends the request; its delegate hears of the outcome later, on the main thread.
  void send(std::shared_ptr<FacebookRequest> request);
  // The session key of the login standing now, for FacebookRequest::login; none when nobody is logged in.
  std::optional<std::string> currentLogin() const;
  // The program ends: see above. The aborts are waited for at most kEndWait.
  void endAll();
  static constexpr std::chrono::milliseconds kEndWait{1000};
  // Sends nothing: the delegate's failure callback runs later, on the main thread, with `error`.
  void failWithoutSending(std::shared_ptr<FacebookRequest> request, FacebookError error);

  // The form fields of a call, signed when the session has a secret (see above); exposed for tests.
  std::vector<std::pair<std::string, std::string>> signedFields(const FacebookRequest& request);

  // How long a call may take (30 s unless set; a call with an image kUploadTimeFactor times that), and the
  // largest reply accepted.
  void setTimeoutSeconds(double seconds) { timeout_seconds_ = seconds; }
  double timeoutSeconds(const FacebookRequest& request) const {
    return request.image ? kUploadTimeFactor * timeout_seconds_ : timeout_seconds_;
  }
  static constexpr double kUploadTimeFactor = 4.0;
  static constexpr size_t kMaxReplyBytes = size_t{8} << 20;

 private:
  HttpClient& http_;
  std::string api_url_;
  std::shared_ptr<FacebookSession> session_;
  MainThreadPoster post_to_main_;
  uint64_t last_call_id_ = 0;
  double timeout_seconds_ = 30.0;
  bool ended_ = false;  // endAll() ran
  // The calls sent and not yet answered; shared with the session's login-ended handler, which may outlive
  // the client.
  using UnderWay = std::vector<std::weak_ptr<FacebookRequest>>;
  std::shared_ptr<UnderWay> under_way_ = std::make_shared<UnderWay>();
  static void EndAll(UnderWay& calls);
};

// Reads a reply: the result, or the failure it stands for.
struct FacebookReply {
  std::optional<nlohmann::json> result;
  FacebookError error;
};
FacebookReply ReadFacebookReply(const HttpResponse& response);

// The signature of `fields` keyed with `secret`: lower-case hex HMAC-SHA256 of the fields sorted by name
// (then value) and written as a form body.
std::string FacebookSignature(std::vector<std::pair<std::string, std::string>> fields, std::string_view secret);

// `text` percent-encoded for a form body or a query: RFC 3986's unreserved characters stay, every other
// byte becomes %XX.
std::string PercentEncoded(std::string_view text);

// `text` with the value of every session_key, access_token, sig, api_key and api_secret parameter in it
// replaced by "***" (for a log line that must quote what a server said).
std::string RedactFacebookCredentials(std::string_view text);

}  // namespace platform
