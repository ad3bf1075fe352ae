// HTTP for the application: a synchronous GET and an asynchronous POST, behind one small interface so the
// application's tests can answer requests themselves.
//
// Rules every client of this interface keeps (CurlHttpClient does):
// - Only http and https URLs, also on every redirect; plain http only to 127.0.0.1 or [::1] unless the
//   installation's settings allow it. A refused URL is never contacted.
// - TLS certificates and host names are always verified.
// - Replies are never cached and no cookie is kept.
// - A reply body larger than the request's cap is refused (nothing of it is returned), as is a request
//   that runs past its timeout (which covers connecting, redirects and the whole transfer).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct HttpHeader {
  std::string name;
  std::string value;
};

enum class HttpFailure {
  kNone,              // a reply came back (whatever its status)
  kBadRequest,        // the request itself is malformed (a header with a line break, for instance)
  kRefusedUrl,        // not an http or https URL, plain http to another host, or not a URL at all
  kRefusedRedirect,   // a redirect led to such a URL
  kTooManyRedirects,  // more than kMaxHttpRedirects redirects
  kTooLarge,          // the reply body exceeded the cap
  kTimeout,           // the timeout ran out
  kUnreachable,       // no connection was made: the name was not found, the host refused or could not be reached
  kNetwork,           // the connection failed otherwise: closed or reset on the way, ...
  kCancelled,         // the client was shut down while the request ran, or its owner abandoned it
  kTls,               // no secure connection could be made: a certificate not trusted, a failed handshake, ...
};

// At most this many POSTs run at once; the others wait for their turn in the order posted. POSTs that
// cannot be taken back (HttpPost::unrepeatable), which may each hold their lane until their time limit
// whatever their owner does, have lanes of their own, at most kHttpUnrepeatablePostLanes at once: however
// many of them wait for their answers, the other POSTs never wait behind them.
inline constexpr size_t kHttpPostLanes = 4;
inline constexpr size_t kHttpUnrepeatablePostLanes = 8;
// At most this many redirects are followed.
inline constexpr int kMaxHttpRedirects = 10;
// The default cap on a reply body: 32 MiB.
inline constexpr size_t kDefaultMaxHttpBodyBytes = size_t{32} << 20;

struct HttpOptions {
  double timeout_seconds = 30.0;
  size_t max_body_bytes = kDefaultMaxHttpBodyBytes;
};

struct HttpResponse {
  HttpFailure failure = HttpFailure::kNone;
  std::string error;  // what went wrong, for a log line; names no URL (URLs can carry keys)
  long status = 0;    // the HTTP status of the last reply; 0 when none came
  std::string content_type;
  std::string body;
  // A POST's whole request had gone out (sent on its way by the connection) before it failed: the server may have
  // received it and acted on it though no reply came.
  bool request_sent = false;

  // A reply came and its status is 2xx.
  bool ok() const { return failure == HttpFailure::kNone && status >= 200 && status < 300; }
};

// Raised by a POST's owner to abandon it (HttpPost::cancel).
using HttpCancelFlag = std::shared_ptr<std::atomic<bool>>;
inline HttpCancelFlag MakeHttpCancelFlag() { return std::make_shared<std::atomic<bool>>(false); }

// One part of a multipart/form-data body that carries a file.
struct HttpFilePart {
  std::string name;          // the form field's name
  std::string filename;      // the file name the receiver sees
  std::string content_type;  // "image/jpeg", for instance
  std::string data;
};

struct HttpPost {
  enum class Body {
    kForm,       // application/x-www-form-urlencoded `fields`
    kMultipart,  // multipart/form-data: `fields` as text parts, then `files`
    kRaw,        // `body` as it is; `headers` say what it is (Content-Type, ...)
  };

  std::string url;
  Body kind = Body::kForm;
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<HttpFilePart> files;
  std::string body;
  std::vector<HttpHeader> headers;  // added to every kind
  HttpOptions options;
  // Optional. Once raised, the request is not sent if it has not started, and is aborted at once if it has
  // (the connection is reset, so bytes not yet delivered never arrive); its completion runs with
  // kCancelled. Raising it cannot recall what already reached the server: see `unrepeatable`.
  HttpCancelFlag cancel;
  // The request makes something on the server (an upload, say) that sending it again would make twice.
  // Once its whole body has gone out the server may act on it whatever happens next, so the cancel flag
  // no longer aborts it: it runs to its reply or its failure, and its completion says which (only the
  // client's shutdown still aborts it).
  bool unrepeatable = false;
  // Optional. Raised by the client once the whole request has been handed to the connection (as
  // HttpResponse::request_sent says of a failure): what an owner reads of a request ended by EndAll(), whose
  // completion never runs.
  std::shared_ptr<std::atomic<bool>> sent;
  // Optional. Raised by the client when a lane takes the request up to send it; until then it waits behind
  // the requests ahead of it (every lane of its kind busy).
  std::shared_ptr<std::atomic<bool>> started;

  static HttpPost Form(std::string url, std::vector<std::pair<std::string, std::string>> fields);
  static HttpPost Multipart(std::string url, std::vector<std::pair<std::string, std::string>> fields,
                            std::vector<HttpFilePart> files);
  static HttpPost Raw(std::string url, std::string body, std::vector<HttpHeader> headers);
};

using HttpCompletion = std::function<void(HttpResponse)>;

// Hands a task to the main thread's run loop, to run there later; callable from any thread.
using MainThreadPoster = std::function<void(std::function<void()>)>;

// The poster onto the application's main run loop (RunLoop::main() at the time of each post). A task
// posted while there is no main loop, or after it closed, is dropped with a log line.
MainThreadPoster MainLoopPoster();

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Fetches `url` and blocks the calling thread until the reply, a failure or the timeout. Safe to call
  // from any thread, several at once.
  virtual HttpResponse Get(const std::string& url, const HttpOptions& options = {}) = 0;

  // Sends the POST in the background and returns at once. `completion` later runs on the main thread
  // with the reply or the failure. Requests start in the order posted, several at a time
  // (kHttpPostLanes): one waiting long for its reply does not hold up the ones behind it; unrepeatable ones
  // run in lanes of their own (kHttpUnrepeatablePostLanes), and no number of them holds up the others.
  virtual void Post(HttpPost request, HttpCompletion completion) = 0;

  // The program ends: every POST under way is aborted at once, an unrepeatable one past its body too, and
  // the ones not started are dropped; no completion runs afterwards, and later POSTs are dropped unsent.
  // Returns once the aborted transfers have stopped (at most `limit` later), so that each request's `sent`
  // flag then says for good whether its whole request had gone out. Main thread.
  virtual void EndAll(std::chrono::milliseconds /*limit*/) {}
};

// A failure in plain words for the user: "the server could not be reached", "the connection was closed",
// "the reply was too large", "timed out", ...; empty for kNone. The response's `error` is for log lines.
std::string_view HttpFailureText(HttpFailure failure);

// Why a request may not go to `url`; empty when it may. Plain http is allowed to 127.0.0.1 and [::1]
// always, and to other hosts only when `allow_plain_http` is set.
std::optional<std::string> HttpUrlRefusal(const std::string& url, bool allow_plain_http);

}  // namespace platform
