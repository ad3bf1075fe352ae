/*
 * Signs and sends Facebook API calls over HTTP and turns each reply into a result or an error for
 * the request's delegate. send decides whether a call may still go out, signedFields assembles and
 * signs its fields, and the completion callback reads the response through ReadFacebookReply.
 * Requests under way are held weakly in a shared list, through which the end of the login or of
 * the program reaches them. The answered_ flag keeps the program's end and a late reply from both
 * reporting. Calls that create something are treated apart, because their outcome matters even
 * after a cancel.
 */
#include "platform/facebook/facebook_client.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include "platform/core/log.h"

namespace platform {

// Letters, digits and - . _ ~ stay; every other byte becomes % and two upper-case hex digits, so a
// space is %20 and é, two bytes in UTF-8, is %C3%A9. A "/" is encoded too, so a method name stays
// one segment of the URL.
std::string PercentEncoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

namespace {

// `text` with every occurrence of each non-empty secret replaced by "***".
std::string WithoutSecrets(std::string text, std::initializer_list<std::string_view> secrets) {
  for (const std::string_view secret : secrets) {
    // An empty secret would match at every position, and the replacing loop would never end.
    if (secret.empty()) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
      text.replace(at, secret.size(), "***");
  }
  return text;
}

// send puts its own "/" between the address and the method, so trailing ones would double it.
std::string Trimmed(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace

std::string FacebookError::logText() const {
  // Appended piece by piece: GCC 12 reports a chain of string concatenations here as an overlapping copy.
  std::string text = "(";
  text += std::to_string(code);
  text += ") ";
  text += description;
  return text;
}

FacebookError FacebookError::NoConnection() {
  return FacebookError{Kind::kNoConnection, 0, std::string(kNoInternetConnection)};
}

FacebookError FacebookError::BadReply(long status) {
  return FacebookError{Kind::kBadReply, status, "server error " + std::to_string(status)};
}

FacebookError FacebookError::UnreadableReply(long status) {
  return FacebookError{Kind::kBadReply, status, std::string(kUnreadableReply)};
}

FacebookError FacebookError::TooLargeReply() { return FacebookError{Kind::kBadReply, 0, std::string(kTooLargeReply)}; }

// Shares its kind with a lost connection; the kCancelled transport tells the two apart, and `sent`
// says whether the request had gone out.
FacebookError FacebookError::ProgramEnded(bool sent) {
  return FacebookError{Kind::kNoConnection, 0, std::string(kProgramEnded), HttpFailure::kCancelled, sent};
}

// Checks run from transport to content: a failed transfer, then an error_code object whatever the
// HTTP status, then a bad status, then a body that is not JSON. Only a reply that passes them all
// gets a result, and send takes a missing result as failure.
FacebookReply ReadFacebookReply(const HttpResponse& response) {
  FacebookReply reply;
  // Tested on its own, since the branch below would report it as no connection.
  if (response.failure == HttpFailure::kTooLarge) {
    reply.error = FacebookError::TooLargeReply();
    return reply;
  }
  if (response.failure != HttpFailure::kNone) {
    reply.error = FacebookError::NoConnection();
    if (response.failure == HttpFailure::kTls) reply.error.description = kNoSecureConnection;
    // Delivered and never answered: the connection is not what failed.
    if (response.request_sent &&
        (response.failure == HttpFailure::kTimeout || response.failure == HttpFailure::kNetwork))
      reply.error.description = kNoAnswer;
    reply.error.transport = response.failure;
    reply.error.request_sent = response.request_sent;
    return reply;
  }
  // With exceptions off a malformed body gives a discarded value, for which is_object() is false,
  // so a bad HTTP status is still reported ahead of the unreadable body.
  nlohmann::json parsed = nlohmann::json::parse(response.body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_object() && parsed.contains("error_code")) {
    const nlohmann::json& code = parsed["error_code"];
    const nlohmann::json& message = parsed.contains("error_msg") ? parsed["error_msg"] : nlohmann::json();
    reply.error.kind = FacebookError::Kind::kServer;
    if (code.is_number_integer()) {
      reply.error.code = code.get<int64_t>();
    } else if (code.is_string()) {
      // A string that does not start with a number gives code 0.
      reply.error.code = std::strtoll(code.get_ref<const std::string&>().c_str(), nullptr, 10);
    }
    if (message.is_string()) {
      reply.error.description = message.get<std::string>();
    } else {
      reply.error.description = "server error " + std::to_string(reply.error.code);
    }
    return reply;
  }
  if (!response.ok()) {
    reply.error = FacebookError::BadReply(response.status);
    return reply;
  }
  if (parsed.is_discarded()) {
    reply.error = FacebookError::UnreadableReply(response.status);
    return reply;
  }
  reply.result = std::move(parsed);
  return reply;
}

// Takes the fields by value, so sorting leaves the caller's order alone. Pairs sort by name, then
// value, and are joined encoded: b = "2" and a = "x y" give a=x%20y&b=2. The answer is the
// HMAC-SHA256 of that text under the secret, as 64 lower-case hex digits.
std::string FacebookSignature(std::vector<std::pair<std::string, std::string>> fields, std::string_view secret) {
  std::sort(fields.begin(), fields.end());
  std::string text;
  for (const auto& [name, value] : fields) {
    if (!text.empty()) text.push_back('&');
    text += PercentEncoded(name);
    text.push_back('=');
    text += PercentEncoded(value);
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data(), &length);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

// Overwrites the value after each credential name, up to the next delimiter: sig=ab12&v=1 becomes
// sig=***&v=1, and "sig":"ab12" becomes "sig":"***". The names stay, so the line still shows which
// fields were there.
std::string RedactFacebookCredentials(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kNames = {"session_key", "access_token", "sig", "api_key",
                                                             "api_secret"};
  std::string out(text);
  for (const std::string_view name : kNames) {
    size_t from = 0;
    while ((from = out.find(name, from)) != std::string::npos) {
      const size_t name_end = from + name.size();
      // Only the whole name: "sig" inside "signal" is left alone.
      const bool starts_word = from == 0 || !(std::isalnum(static_cast<unsigned char>(out[from - 1])) ||
                                              out[from - 1] == '_');
      size_t value = name_end;
      if (starts_word && value < out.size() && out[value] == '"') ++value;  // a JSON key's closing quote
      while (starts_word && value < out.size() && (out[value] == ' ' || out[value] == ':' || out[value] == '='))
        ++value;
      // Without a separator and something after it the name is just a word in the text, and the
      // search goes on behind it.
      if (!starts_word || value == name_end || value >= out.size()) {
        from = name_end;
        continue;
      }
      if (out[value] == '"') ++value;
      size_t end = value;
      while (end < out.size() && std::string_view("&\"' \t\r\n,;}").find(out[end]) == std::string_view::npos) ++end;
      out.replace(value, end - value, "***");
      from = value + 3;
    }
  }
  return out;
}

FacebookClient::FacebookClient(HttpClient& http, std::string api_url, std::shared_ptr<FacebookSession> session,
                               MainThreadPoster post_to_main)
    : http_(http),
      api_url_(Trimmed(std::move(api_url))),
      session_(std::move(session)),
      post_to_main_(std::move(post_to_main)) {
  // The callback holds the list weakly and does not capture the client, so a login that ends after
  // the client is gone finds nothing to end.
  session_->onLoginEnded([under_way = std::weak_ptr<UnderWay>(under_way_)] {
    if (const std::shared_ptr<UnderWay> calls = under_way.lock()) EndAll(*calls);
  });
}

void FacebookClient::EndAll(UnderWay& calls) {
  for (const std::weak_ptr<FacebookRequest>& held : calls) {
    if (const std::shared_ptr<FacebookRequest> request = held.lock()) {
      // Set before cancel(), so that whoever sees the cancellation can already tell that the
      // login's end caused it.
      request->ended_with_login_ = true;
      request->cancel();
    }
  }
  // A creating call past its request runs on to its outcome; should the program end first, its end must
  // still tell what may have been made, so it stays listed until it is answered.
  std::erase_if(calls, [](const std::weak_ptr<FacebookRequest>& held) {
    const std::shared_ptr<FacebookRequest> request = held.lock();
    return !request || !request->creates || request->answered_;
  });
}

std::vector<std::pair<std::string, std::string>> FacebookClient::signedFields(const FacebookRequest& request) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // Call ids strictly rise, even for two calls in one millisecond or a clock set back. With 1000
  // used last, a clock at 990 gives 1001 and one at 5000 gives 5000.
  last_call_id_ = std::max<uint64_t>(last_call_id_ + 1, static_cast<uint64_t>(std::max<int64_t>(now, 0)));

  std::vector<std::pair<std::string, std::string>> fields;
  fields.emplace_back("method", request.method);
  fields.emplace_back("api_key", session_->apiKey());
  if (session_->isConnected()) fields.emplace_back("session_key", session_->sessionKey());
  fields.emplace_back("call_id", std::to_string(last_call_id_));
  fields.emplace_back("format", "json");
  for (const auto& param : request.params) fields.push_back(param);
  // Added last because the signature covers the fields already in the list; one added after it
  // would go out unsigned. Without a secret there is no sig.
  if (!session_->apiSecret().empty()) fields.emplace_back("sig", FacebookSignature(fields, session_->apiSecret()));
  return fields;
}

// Reports through post_to_main_ instead of calling the delegate here. The cancel flag is read when
// the posted task runs, so a cancel made in between silences the report.
void FacebookClient::failWithoutSending(std::shared_ptr<FacebookRequest> request, FacebookError error) {
  LogLine("Facebook call " + request->method + " not sent: " + error.description);
  post_to_main_([request = std::move(request), error = std::move(error)] {
    if (request->delegate && !request->isCancelled()) request->delegate->requestDidFailWithError(*request, error);
  });
}

namespace {

// The request follows up a login that is no longer the session's.
bool LoginGone(const FacebookRequest& request, const FacebookSession& session) {
  // A request with no login set depends on none. A login is known by its session key, so a new
  // login with another key counts as gone too.
  return request.login && (!session.isConnected() || session.sessionKey() != *request.login);
}

}  // namespace

std::optional<std::string> FacebookClient::currentLogin() const {
  if (!session_->isConnected()) return std::nullopt;
  return session_->sessionKey();
}

void FacebookClient::endAll() {
  if (ended_) return;
  // Set before anything else, so that send refuses calls from here on and a second endAll does
  // nothing.
  ended_ = true;
  // The list holds only weak references; these strong ones keep the unanswered requests alive
  // until their delegates are told below.
  std::vector<std::shared_ptr<FacebookRequest>> calls;
  for (const std::weak_ptr<FacebookRequest>& held : *under_way_)
    if (std::shared_ptr<FacebookRequest> request = held.lock(); request && !request->answered_)
      calls.push_back(std::move(request));
  under_way_->clear();
  http_.EndAll(kEndWait);
  for (const std::shared_ptr<FacebookRequest>& request : calls) {
    // A reply handed to the main loop before the end is for nobody now.
    request->answered_ = true;
    // Read after http_.EndAll, so that a request which went out in the meantime counts as sent.
    const bool sent = request->sent_->load();
    // Only creating calls are reported. One that was cancelled before its request went out made
    // nothing, so it is passed over as well.
    if (!request->creates || !request->delegate || (request->isCancelled() && !sent)) continue;
    LogLine("Facebook call " + request->method + " ended with the program " +
            (sent ? "after its request had gone out" : "before its request was out"));
    request->delegate->requestDidFailWithError(*request, FacebookError::ProgramEnded(sent));
  }
}

// The checks go from final to passing: program ending, cancelled, login gone, no connection. The
// first two only log, the third tells the delegate of a drop, and the last of a failure.
void FacebookClient::send(std::shared_ptr<FacebookRequest> request) {
  if (ended_) {
    LogLine("Facebook call " + request->method + " not sent: the program is ending");
    return;
  }
  if (request->isCancelled()) {
    LogLine("Facebook call " + request->method + " cancelled before it was sent");
    return;
  }
  if (LoginGone(*request, *session_)) {
    LogLine("Facebook call " + request->method + " not sent: the login it follows is gone");
    post_to_main_([request = std::move(request)] {
      if (request->delegate && !request->isCancelled()) request->delegate->requestWasDropped(*request);
    });
    return;
  }
  if (!isAvailable()) {
    failWithoutSending(std::move(request), FacebookError::NoConnection());
    return;
  }
  std::vector<std::pair<std::string, std::string>> fields = signedFields(*request);
  std::string url = api_url_ + "/" + PercentEncoded(request->method);
  HttpPost post = request->image ? HttpPost::Multipart(std::move(url), std::move(fields), {*request->image})
                                 : HttpPost::Form(std::move(url), std::move(fields));
  if (request->image) post.files.front().name = "image";
  post.options.timeout_seconds = timeoutSeconds(*request);
  post.options.max_body_bytes = kMaxReplyBytes;
  // The post works on the request's own cancel flag and sent_ and started_ markers; endAll later
  // reads sent_ to learn whether the request had gone out.
  post.cancel = request->cancelFlag();
  post.unrepeatable = request->creates;
  post.sent = request->sent_;
  post.started = request->started_;
  // Dropping requests that nobody holds any more keeps the list from growing with each call.
  std::erase_if(*under_way_, [](const std::weak_ptr<FacebookRequest>& held) { return held.expired(); });
  under_way_->push_back(request);

  // The log line may quote the server; it never carries this installation's credentials.
  std::shared_ptr<FacebookSession> session = session_;
  // The callback owns the request and a share of the session and uses nothing of the client, so it
  // does not need the client to be alive.
  http_.Post(std::move(post), [request = std::move(request), session](HttpResponse response) {
    if (std::exchange(request->answered_, true)) return;  // told at the program's end
    // A creating call is past recall once the response is anything but kCancelled: if it was
    // cancelled and a reply arrives all the same, the delegate still gets the result. For other
    // calls the cancel wins.
    const bool past_recall = request->creates && response.failure != HttpFailure::kCancelled;
    if (request->isCancelled() && !past_recall) {
      // Whatever came back (the abort, or a reply that crossed it) is for nobody now; a creating call's
      // delegate learns that nothing was made.
      LogLine("Facebook call " + request->method +
              (request->endedWithLogin() ? " ended with its login" : " cancelled"));
      if ((request->endedWithLogin() || request->creates) && request->delegate)
        request->delegate->requestWasDropped(*request);
      return;
    }
    // Tested before LoginGone, so that a creating call cancelled by the end of its login still
    // tells its outcome instead of being dropped.
    if (request->isCancelled()) {
      // A creating call whose request had gone out: what the server did with it is told as it is.
      LogLine("Facebook call " + request->method + " was given up after its request went out: its outcome follows");
    } else if (LoginGone(*request, *session)) {
      LogLine("Facebook call " + request->method + " answered after the login it follows was gone: dropped");
      if (request->delegate) request->delegate->requestWasDropped(*request);
      return;
    }
    FacebookReply reply = ReadFacebookReply(response);
    if (!reply.result) {
      std::string line = "Facebook call " + request->method + " failed: " + reply.error.description;
      if (reply.error.kind == FacebookError::Kind::kNoConnection && !response.error.empty())
        line += " (" + response.error + ")";
      // Two passes: the first masks whatever follows a credential's name, the second this
      // session's own values wherever else the server's text quotes them.
      LogLine(WithoutSecrets(RedactFacebookCredentials(line),
                             {session->sessionKey(), session->apiSecret(), session->apiKey()}));
    }
    if (!request->delegate) return;
    if (reply.result) {
      request->delegate->requestDidLoad(*request, *reply.result);
    } else {
      request->delegate->requestDidFailWithError(*request, reply.error);
    }
  });
}

}  // namespace platform
