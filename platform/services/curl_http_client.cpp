#include "platform/services/curl_http_client.h"

#include <curl/curl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>

namespace platform {
namespace {

void EnsureCurlInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlFree {
  void operator()(char* p) const { curl_free(p); }
};
using CurlText = std::unique_ptr<char, CurlFree>;

// A parsed URL, or null when curl cannot parse it.
std::unique_ptr<CURLU, UrlDeleter> ParseUrl(const std::string& url) {
  EnsureCurlInitialised();
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return nullptr;
  return parsed;
}

std::string UrlPart(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK) return {};
  const CurlText text(raw);
  return text ? std::string(text.get()) : std::string();
}

bool IsLoopbackHost(const std::string& host) { return host == "127.0.0.1" || host == "[::1]"; }

// A header name or value that would let a caller's text start another header or end the request head.
bool HeaderIsMalformed(const HttpHeader& header) {
  if (header.name.empty() || header.name.find_first_of(":\r\n", 0) != std::string::npos) return true;
  return header.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos ||
         header.name.find('\0') != std::string::npos;
}

struct Transfer {
  std::string body;
  size_t cap = 0;
  bool too_large = false;
  const std::atomic<bool>* cancelled = nullptr;  // the client's shutdown
  const std::atomic<bool>* abandoned = nullptr;  // the request's owner gave it up
  bool unrepeatable = false;                     // HttpPost::unrepeatable
  bool body_out = false;                         // the whole request has left this machine
  curl_socket_t socket = CURL_SOCKET_BAD;        // a POST's connection while it is open
  bool closed_with_unsent = false;               // it closed (and was reset) with bytes still to send
  bool aborted = false;                          // ShouldAbort said so: the rest of the body was thrown away
  std::atomic<bool>* sent = nullptr;             // HttpPost::sent, told of body_out
};

void MarkBodyOut(Transfer& transfer) {
  transfer.body_out = true;
  if (transfer.sent != nullptr) transfer.sent->store(true);
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (bytes > transfer->cap - transfer->body.size()) {
    transfer->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  transfer->body.append(data, bytes);
  return bytes;
}

// Whether the transfer is to be aborted now: the client shuts down, or the owner gave the request up
// while it can still be taken back (an unrepeatable request only until its whole body is out).
bool ShouldAbort(const Transfer& transfer) {
  if (transfer.cancelled != nullptr && transfer.cancelled->load()) return true;
  if (transfer.abandoned == nullptr || !transfer.abandoned->load()) return false;
  return !(transfer.unrepeatable && transfer.body_out);
}

// How many bytes handed to `socket` it has not sent yet (0 when it cannot say).
int UnsentBytes(curl_socket_t socket) {
  int unsent = 0;
  return ioctl(socket, SIOCOUTQNSD, &unsent) == 0 ? unsent : 0;
}

// Whether every byte handed to the transfer's connection has been sent on its way. Until then the bytes still
// waiting in the socket are thrown away when the connection is reset (ResetOnClose), so the server can never
// get the whole request; once they have all been sent it may, acknowledged or not. A connection closed with
// nothing left to send, or never seen, counts as sent.
bool NothingLeftToSend(const Transfer& transfer) {
  if (transfer.socket == CURL_SOCKET_BAD) return !transfer.closed_with_unsent;
  return UnsentBytes(transfer.socket) == 0;
}

// Counts the body out once curl has handed all of it to the socket and the socket has sent it all: a small
// body fits the socket's buffer whole long before it has gone over a slow link.
void NoteBodyOut(Transfer& transfer, curl_off_t total, curl_off_t handed) {
  if (!transfer.body_out && !transfer.aborted && total > 0 && handed >= total && NothingLeftToSend(transfer))
    MarkBodyOut(transfer);
}

int CheckCancelled(void* user, curl_off_t, curl_off_t, curl_off_t upload_total, curl_off_t upload_now) {
  auto* transfer = static_cast<Transfer*>(user);
  NoteBodyOut(*transfer, upload_total, upload_now);
  transfer->aborted = ShouldAbort(*transfer);
  return transfer->aborted ? 1 : 0;
}

// A POST's connection is reset when it closes: an aborted request's bytes still waiting in the socket
// are thrown away instead of being delivered after the abort.
// The connection is kept in the transfer while it is open, for NothingLeftToSend.
int ResetOnClose(void* user, curl_socket_t socket, curlsocktype purpose) {
  if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKOPT_OK;
  const linger reset{1, 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  static_cast<Transfer*>(user)->socket = socket;
  return CURL_SOCKOPT_OK;
}

int CloseSocket(void* user, curl_socket_t socket) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->socket == socket) {
    // A failure (a time limit, say) closes the connection before the transfer's loop looks again.
    transfer->closed_with_unsent = UnsentBytes(socket) > 0;
    transfer->socket = CURL_SOCKET_BAD;
  }
  return close(socket);
}

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// How often a transfer waiting on the network looks at its cancel flags.
constexpr int kCancelPollMs = 20;

// Runs `easy` to its end. Unlike curl_easy_perform, which looks at the cancel flags about once a second
// while a reply is awaited, the flags are looked at every kCancelPollMs: a request given up ends at once.
CURLcode RunTransfer(CURL* easy, Transfer& transfer) {
  const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_SEND_ERROR;
      break;
    }
    curl_off_t sent = 0, total = 0;
    if (curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK &&
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &total) == CURLE_OK)
      NoteBodyOut(transfer, total, sent);
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      break;
    }
    if (ShouldAbort(transfer)) {
      transfer.aborted = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    curl_multi_poll(multi.get(), nullptr, 0, kCancelPollMs, nullptr);
  }
  curl_multi_remove_handle(multi.get(), easy);
  return result;
}

// No secure connection could be made: the handshake failed, the server's certificate or name was not
// trusted, or the TLS set-up itself failed.
bool IsTlsFailure(CURLcode result) {
  switch (result) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED: return true;
    default: return false;
  }
}

std::string FormBody(CURL* easy, const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body.push_back('&');
    const CurlText n(curl_easy_escape(easy, name.data(), static_cast<int>(name.size())));
    const CurlText v(curl_easy_escape(easy, value.data(), static_cast<int>(value.size())));
    if (!n || !v) throw std::bad_alloc();
    body += n.get();
    body.push_back('=');
    body += v.get();
  }
  return body;
}

HttpResponse Failed(HttpFailure failure, std::string error) {
  HttpResponse response;
  response.failure = failure;
  response.error = std::move(error);
  return response;
}

// The failure a transfer that ended with `result` stands for.
HttpResponse TransferFailure(CURLcode result, const char* error_text, const Transfer& transfer,
                             const HttpOptions& options) {
  const std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
  if (transfer.too_large || result == CURLE_FILESIZE_EXCEEDED)
    return Failed(HttpFailure::kTooLarge,
                  "the reply is larger than " + std::to_string(options.max_body_bytes) + " bytes");
  if (result == CURLE_OPERATION_TIMEDOUT) return Failed(HttpFailure::kTimeout, detail);
  if (result == CURLE_ABORTED_BY_CALLBACK) return Failed(HttpFailure::kCancelled, "cancelled");
  if (result == CURLE_UNSUPPORTED_PROTOCOL || result == CURLE_URL_MALFORMAT)
    return Failed(HttpFailure::kRefusedUrl, detail);
  if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY ||
      result == CURLE_COULDNT_CONNECT)
    return Failed(HttpFailure::kUnreachable, detail);
  if (IsTlsFailure(result)) return Failed(HttpFailure::kTls, detail);
  return Failed(HttpFailure::kNetwork, detail);
}

// One request, following redirects itself. `post` is null for a GET.
HttpResponse Perform(const std::string& start_url, const HttpPost* post, const HttpOptions& options,
                     bool allow_plain_http, const std::atomic<bool>* cancelled) {
  using Clock = std::chrono::steady_clock;
  EnsureCurlInitialised();
  if (post != nullptr) {
    for (const HttpHeader& header : post->headers)
      if (HeaderIsMalformed(header)) return Failed(HttpFailure::kBadRequest, "malformed header \"" + header.name + "\"");
  }
  const auto timeout = std::chrono::duration<double>(options.timeout_seconds > 0 ? options.timeout_seconds : 0.001);
  const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);

  std::string url = start_url;
  bool as_post = post != nullptr;
  for (int hop = 0;; ++hop) {
    if (std::optional<std::string> refusal = HttpUrlRefusal(url, allow_plain_http))
      return Failed(hop == 0 ? HttpFailure::kRefusedUrl : HttpFailure::kRefusedRedirect, *refusal);
    const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (remaining <= 0) return Failed(HttpFailure::kTimeout, "timed out");

    const std::unique_ptr<CURLU, UrlDeleter> parsed = ParseUrl(url);
    Transfer transfer;  // outlives the handle, whose end may close the connection (CloseSocket)
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!parsed || !easy) return Failed(HttpFailure::kNetwork, "cannot start a request");
    CURL* e = easy.get();
    char error_text[CURL_ERROR_SIZE] = {};
    transfer.cap = options.max_body_bytes;
    transfer.cancelled = cancelled;
    if (post != nullptr) {
      transfer.abandoned = post->cancel.get();
      transfer.unrepeatable = post->unrepeatable;
      transfer.sent = post->sent.get();
    }

    curl_easy_setopt(e, CURLOPT_CURLU, parsed.get());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "LumavistaShow/1.11");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body_bytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CheckCancelled);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    // A proxy would see loopback requests go elsewhere.
    if (IsLoopbackHost(UrlPart(parsed.get(), CURLUPART_HOST))) curl_easy_setopt(e, CURLOPT_PROXY, "");

    // No "Expect: 100-continue" round trip before a large body.
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Expect:"));
    std::unique_ptr<curl_mime, MimeDeleter> mime;
    std::string form;
    if (as_post) {
      curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &ResetOnClose);
      curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, &transfer);
      curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocket);
      curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, &transfer);
      for (const HttpHeader& header : post->headers) {
        curl_slist* grown = curl_slist_append(headers.get(), (header.name + ": " + header.value).c_str());
        if (grown == nullptr) return Failed(HttpFailure::kNetwork, "out of memory");
        headers.release();
        headers.reset(grown);
      }
      switch (post->kind) {
        case HttpPost::Body::kForm:
          form = FormBody(e, post->fields);
          curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
          curl_easy_setopt(e, CURLOPT_POSTFIELDS, form.data());
          break;
        case HttpPost::Body::kRaw:
          curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post->body.size()));
          curl_easy_setopt(e, CURLOPT_POSTFIELDS, post->body.data());
          break;
        case HttpPost::Body::kMultipart:
          mime.reset(curl_mime_init(e));
          for (const auto& [name, value] : post->fields) {
            curl_mimepart* part = curl_mime_addpart(mime.get());
            curl_mime_name(part, name.c_str());
            curl_mime_data(part, value.data(), value.size());
          }
          for (const HttpFilePart& file : post->files) {
            curl_mimepart* part = curl_mime_addpart(mime.get());
            curl_mime_name(part, file.name.c_str());
            curl_mime_filename(part, file.filename.c_str());
            if (!file.content_type.empty()) curl_mime_type(part, file.content_type.c_str());
            curl_mime_data(part, file.data.data(), file.data.size());
          }
          curl_easy_setopt(e, CURLOPT_MIMEPOST, mime.get());
          break;
      }
    } else {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode result = RunTransfer(e, transfer);
    if (result != CURLE_OK) {
      HttpResponse failed = TransferFailure(result, error_text, transfer, options);
      failed.request_sent = as_post && transfer.body_out;
      return failed;
    }

    HttpResponse response;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
    char* location = nullptr;
    curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &location);
    if (response.status >= 300 && response.status < 400 && location != nullptr) {
      if (hop == kMaxHttpRedirects)
        return Failed(HttpFailure::kTooManyRedirects, "more than " + std::to_string(kMaxHttpRedirects) + " redirects");
      // 307 and 308 repeat the request as it was; the others continue with a GET, as browsers do.
      if (response.status != 307 && response.status != 308) as_post = false;
      url = location;
      continue;
    }
    char* content_type = nullptr;
    curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &content_type);
    if (content_type != nullptr) response.content_type = content_type;
    response.body = std::move(transfer.body);
    return response;
  }
}

}  // namespace

std::optional<std::string> HttpUrlRefusal(const std::string& url, bool allow_plain_http) {
  const std::unique_ptr<CURLU, UrlDeleter> parsed = ParseUrl(url);
  if (!parsed) return "not a valid http or https address";
  const std::string scheme = UrlPart(parsed.get(), CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") return "only http and https addresses are allowed, not " + scheme + ":";
  if (scheme == "http" && !allow_plain_http && !IsLoopbackHost(UrlPart(parsed.get(), CURLUPART_HOST)))
    return "plain http goes only to this computer (127.0.0.1 or ::1); other hosts need https";
  return std::nullopt;
}

CurlHttpClient::CurlHttpClient(MainThreadPoster post_to_main, HttpPolicy policy) : policy_(policy) {
  EnsureCurlInitialised();
  // The worker may outlive the client: it keeps its own copy of the policy.
  queue_ = std::make_unique<HttpPostQueue>(
      [policy](const HttpPost& request, const std::atomic<bool>& cancelled) {
        if (request.started) request.started->store(true);
        return Perform(request.url, &request, request.options, policy.allow_plain_http, &cancelled);
      },
      std::move(post_to_main), kHttpPostLanes, kHttpUnrepeatablePostLanes);
}

CurlHttpClient::~CurlHttpClient() { queue_.reset(); }

HttpResponse CurlHttpClient::Get(const std::string& url, const HttpOptions& options) {
  return Perform(url, nullptr, options, policy_.allow_plain_http, nullptr);
}

void CurlHttpClient::Post(HttpPost request, HttpCompletion completion) {
  queue_->Enqueue(std::move(request), std::move(completion));
}

void CurlHttpClient::EndAll(std::chrono::milliseconds limit) { queue_->EndAll(limit); }

}  // namespace platform
