/*
 * Waits on a background thread for the browser's redirect after a login and turns its query string
 * into one outcome. Start opens the socket and a wake pipe and hands both, in a reference-counted
 * Shared, to a detached thread running Listen. That thread never touches the listener object,
 * which may therefore be destroyed first. Listen polls, reads the request line, lets ReadRedirect
 * judge it, answers the browser and posts the result. Cancelling sets a flag and writes to the
 * pipe: the pipe ends the waiting, the flag stops a result already posted.
 */
#include "platform/facebook/login_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <map>
#include <system_error>
#include <utility>

#include "platform/core/log.h"
#include "platform/runloop/worker_thread.h"

namespace platform {

// Held jointly by the listener, its thread and the posted result; the last one to let go closes
// what is still open. A descriptor of -1 is skipped, so Start can return early at any point
// without cleaning up by hand.
struct LoopbackLoginListener::Shared {
  int listen_fd = -1;
  int wake_read = -1;
  int wake_write = -1;
  std::atomic<bool> cancelled{false};

  ~Shared() {
    for (const int fd : {listen_fd, wake_read, wake_write})
      if (fd >= 0) ::close(fd);
  }
};

namespace {

using SteadyClock = std::chrono::steady_clock;

// Used both to build redirectUrl() and to match requests in Listen, so the two cannot drift apart.
constexpr const char* kRedirectPath = "/done";
// The longest request head read; a redirect carrying a session is far shorter.
constexpr size_t kMaxRequestBytes = 16 * 1024;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding: "a%20b+c" gives "a b c". An escape that is cut short or has a non-hex digit is
// kept as it stands, so "%4G" stays "%4G".
std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Splits before decoding, so an encoded "%26" inside a value does not start a new field. A name
// without "=" gets an empty value, and emplace keeps the first of duplicate names: "a=1&&b&a=2"
// yields a="1" and b="".
std::map<std::string, std::string> QueryFields(std::string_view query) {
  std::map<std::string, std::string> fields;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const size_t eq = pair.find('=');
    if (!pair.empty())
      fields.emplace(PercentDecoded(pair.substr(0, eq)),
                     eq == std::string_view::npos ? std::string() : PercentDecoded(pair.substr(eq + 1)));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return fields;
}

// Equal texts, compared in a time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b) {
  // Must come first: the loop indexes both strings by the size of `a`.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differing bits pile up in `diff` with no early exit; stopping at the first mismatch would show
  // in the timing how much of a guess was right.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// A session key is printable ASCII without blanks; a uid a positive decimal 64-bit number.
bool PlainKey(const std::string& key) {
  if (key.empty() || key.size() > 1024) return false;
  for (const char c : key)
    if (c <= ' ' || c > '~') return false;
  return true;
}

LoginRedirect Failed(std::string why) {
  LoginRedirect redirect;
  redirect.outcome = LoginRedirect::Outcome::kFailed;
  redirect.error = std::move(why);
  return redirect;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a connection the browser has already closed into an error return; without
    // it, SIGPIPE could end the whole process. send may also take only part of the bytes, hence
    // the loop.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void Answer(int fd, int status, std::string_view reason, std::string_view message) {
  const std::string body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Lumavista Show</title></head>"
                           "<body style=\"font-family:sans-serif;margin:3em\"><h2>Lumavista Show</h2><p>" +
                           std::string(message) + "</p></body></html>";
  // Content-Length counts the bytes of the finished body, so the body has to be built before the
  // head.
  const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  WriteAll(fd, head + body);
}

// Milliseconds left until `deadline`, at least 0.
int MillisecondsLeft(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  // The cap of 2^30 ms, about 12 days, keeps the value within poll's int. WaitReadable loops, so a
  // later deadline is still honoured.
  return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 1 << 30));
}

enum class Wait { kReady, kWoken, kTimedOut };

// Waits until `fd` is readable, the wake pipe speaks or the deadline passes.
Wait WaitReadable(int fd, int wake, SteadyClock::time_point deadline) {
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int left = MillisecondsLeft(deadline);
    const int n = ::poll(fds, 2, left);
    // The time left is worked out anew on each pass, so interruptions do not stretch the wait.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Wait::kTimedOut;
    // Checked before `fd`, so a cancel wins over a connection that is ready at the same moment.
    // The byte is left in the pipe on purpose: a wait ended inside ReadTarget is followed by
    // another in Listen, which must see it too.
    if (fds[1].revents != 0) return Wait::kWoken;
    if (fds[0].revents != 0) return Wait::kReady;
    if (left == 0) return Wait::kTimedOut;
  }
}

// Reads one request head from `fd`; its target ("/done?..."), or empty when none came in time.
std::string ReadTarget(int fd, int wake, SteadyClock::time_point deadline) {
  std::string head;
  // The request line is enough, so reading stops at the first line break, even if it arrives split
  // over several reads. The size limit stops a client that never sends one.
  while (head.find("\r\n") == std::string::npos && head.size() < kMaxRequestBytes) {
    if (WaitReadable(fd, wake, deadline) != Wait::kReady) return {};
    char buffer[2048];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    head.append(buffer, static_cast<size_t>(n));
  }
  // "GET <target> HTTP/1.1"
  const size_t line_end = head.find("\r\n");
  const std::string line = head.substr(0, line_end);
  const size_t first = line.find(' ');
  const size_t second = first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
  if (second == std::string::npos || line.compare(0, first, "GET") != 0) return {};
  // For "GET /done?a=b HTTP/1.1" the spaces are at 3 and 13, so 13 - 3 - 1 = 9 characters are
  // taken from index 4: "/done?a=b".
  return line.substr(first + 1, second - first - 1);
}

void Listen(const std::shared_ptr<LoopbackLoginListener::Shared>& shared, const std::string& state,
            SteadyClock::time_point deadline, const LoopbackLoginListener::Completion& done,
            const MainThreadPoster& post_to_main) {
  // Stands unless a redirect replaces it, so leaving the loop on the deadline needs no further
  // step.
  LoginRedirect outcome = Failed("the login timed out");
  for (;;) {
    const Wait wait = WaitReadable(shared->listen_fd, shared->wake_read, deadline);
    // A cancelled login posts nothing; Shared's destructor closes the sockets.
    if (wait == Wait::kWoken) return;
    if (wait == Wait::kTimedOut) break;
    const int client = ::accept4(shared->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const std::string target = ReadTarget(client, shared->wake_read, deadline);
    const std::string path = target.substr(0, target.find('?'));
    if (path != kRedirectPath) {
      // An empty target means no usable GET line came, so the connection is closed without an
      // answer.
      if (!target.empty()) Answer(client, 404, "Not Found", "Nothing here.");
      ::close(client);
      continue;
    }
    outcome = LoopbackLoginListener::ReadRedirect(target, state);
    switch (outcome.outcome) {
      case LoginRedirect::Outcome::kSucceeded:
        Answer(client, 200, "OK", "You are logged in. You may close this window and go back to Lumavista Show.");
        break;
      case LoginRedirect::Outcome::kCancelled:
        Answer(client, 200, "OK", "The login was cancelled. You may close this window.");
        break;
      case LoginRedirect::Outcome::kFailed:
        Answer(client, 400, "Bad Request", "The login could not be completed. You may close this window.");
        break;
    }
    ::close(client);
    break;
  }
  // One request only: later connections are refused rather than left waiting.
  ::close(shared->listen_fd);
  // Keeps the destructor from closing the same number again, which by then may belong to another
  // file or socket.
  shared->listen_fd = -1;
  if (outcome.outcome == LoginRedirect::Outcome::kFailed) LogLine("Facebook login failed: " + outcome.error);
  post_to_main([shared, done, outcome = std::move(outcome)]() mutable {
    // Looked at when the posted call runs, not when it is posted, because a cancel can still
    // arrive in between.
    if (!shared->cancelled.load()) done(std::move(outcome));
  });
}

}  // namespace

LoginRedirect LoopbackLoginListener::ReadRedirect(const std::string& target, const std::string& state) {
  const size_t question = target.find('?');
  const auto fields = QueryFields(question == std::string::npos ? std::string_view()
                                                                : std::string_view(target).substr(question + 1));
  auto field = [&fields](const char* name) {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
  };
  // Checked before anything else, so a redirect with the wrong state cannot even report a
  // cancellation. An absent field reads as empty and would match an empty `state`, which is why
  // that is refused outright.
  if (state.empty() || !SameSecret(field("state"), state)) return Failed("the redirect's state is not this login's");
  const std::string error = field("error");
  if (!error.empty()) {
    if (error == "access_denied" || error == "cancelled") {
      LoginRedirect cancelled;
      cancelled.outcome = LoginRedirect::Outcome::kCancelled;
      return cancelled;
    }
    return Failed("the login page reported an error");
  }
  LoginRedirect redirect;
  redirect.session_key = field("session_key");
  const std::string uid = field("uid");
  const auto [end, parse_error] = std::from_chars(uid.data(), uid.data() + uid.size(), redirect.uid);
  // from_chars stops at the first non-digit, so "12x" parses as 12 and only the end check rejects
  // it. Empty or overflowing text sets the error.
  if (parse_error != std::errc() || end != uid.data() + uid.size() || redirect.uid == 0 || !PlainKey(redirect.session_key))
    return Failed("the redirect carried no valid session");
  const std::string expires = field("expires");
  if (!expires.empty()) {
    int64_t seconds = 0;
    const auto [e_end, e_error] = std::from_chars(expires.data(), expires.data() + expires.size(), seconds);
    if (e_error != std::errc() || e_end != expires.data() + expires.size() || seconds < 0)
      return Failed("the redirect carried no valid expiry");
    redirect.expires = static_cast<double>(seconds);
  }
  redirect.outcome = LoginRedirect::Outcome::kSucceeded;
  return redirect;
}

std::shared_ptr<LoopbackLoginListener> LoopbackLoginListener::Start(std::string state, double timeout_seconds,
                                                                    Completion done, MainThreadPoster post_to_main) {
  auto shared = std::make_shared<Shared>();
  // On failure the returned null drops the last reference to `shared`, closing whatever was
  // opened.
  shared->listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int pipe_fds[2] = {-1, -1};
  if (shared->listen_fd < 0 || ::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    LogLine(std::string("The login listener cannot start: ") + std::strerror(errno));
    return nullptr;
  }
  shared->wake_read = pipe_fds[0];
  shared->wake_write = pipe_fds[1];
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; getsockname below then writes the chosen port into `address`.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  // Listening begins before the thread exists, so a browser that connects early waits in the
  // queue.
  if (::bind(shared->listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(shared->listen_fd, 4) != 0 ||
      ::getsockname(shared->listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    LogLine(std::string("The login listener cannot listen on 127.0.0.1: ") + std::strerror(errno));
    return nullptr;
  }
  std::shared_ptr<LoopbackLoginListener> listener(new LoopbackLoginListener());
  listener->shared_ = shared;
  listener->port_ = ntohs(address.sin_port);
  const auto deadline =
      SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(timeout_seconds));
  startDetachedThread([shared, state = std::move(state), deadline, done = std::move(done),
                       post_to_main = std::move(post_to_main)] { Listen(shared, state, deadline, done, post_to_main); });
  return listener;
}

// Dropping the last reference cancels the login, so the caller must keep the listener until the
// completion has run.
LoopbackLoginListener::~LoopbackLoginListener() { cancel(); }

std::string LoopbackLoginListener::redirectUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + kRedirectPath;
}

void LoopbackLoginListener::cancel() {
  // The exchange lets only the first call write to the pipe. The flag is set before the wake-up
  // byte.
  if (!shared_ || shared_->cancelled.exchange(true)) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(shared_->wake_write, &byte, 1);
}

std::string LoopbackLoginListener::RandomState() {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may be interrupted or return fewer bytes than asked. Any other failure throws, so a
  // state is never built from partly filled bytes.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::system_error(errno, std::generic_category(), "getrandom");
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string state;
  for (const unsigned char b : bytes) {
    // High half first: the byte 0xA7 becomes "a7".
    state.push_back(kHex[b >> 4]);
    state.push_back(kHex[b & 15]);
  }
  return state;
}

}  // namespace platform
