// The curl client against a test server on 127.0.0.1 (cpp-httplib, a free port): replies, caps,
// timeouts, redirects that leave http and https, POST bodies, completions on the main thread, TLS that
// is checked. These tests use curl, which is not built for ThreadSanitizer: the TSan run leaves out
// CurlHttp*.
#include "platform/services/curl_http_client.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/image_codec.h"
#include "platform/runloop/worker_thread.h"
#include "platform/services/connection_probe.h"
#include "platform/services/tests/service_fixtures.h"
#include "platform/tests/hang_watchdog.h"

namespace {

using platform::CurlHttpClient;
using platform::HttpFailure;
using platform::HttpOptions;
using platform::HttpPost;
using platform::HttpResponse;

struct Recorded {
  std::string method;
  std::string path;
  std::string body;
  httplib::Headers headers;
  httplib::Params params;
  httplib::MultipartFormDataMap files;
};

// A server on 127.0.0.1 with the pages the tests ask for, run on its own thread.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : server_(std::move(server)) {
    httplib::Server& s = *server_;
    s.Get("/text", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
    s.Get("/utf8", [](const httplib::Request&, httplib::Response& res) { res.set_content("caf\xc3\xa9", "text/plain"); });
    s.Get("/status/500", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("broken", "text/plain");
    });
    s.Get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
    });
    s.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const size_t total = std::stoul(req.matches[1]);
      res.set_chunked_content_provider("application/octet-stream", [total](size_t offset, httplib::DataSink& sink) {
        if (offset >= total) {
          sink.done();
          return true;
        }
        const std::string chunk(std::min<size_t>(256, total - offset), 'y');
        return sink.write(chunk.data(), chunk.size());
      });
    });
    s.Get("/redirect", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("to"), 302);
    });
    s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!released_ && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      res.set_content("late", "text/plain");
    });
    s.Post("/slow", [this](const httplib::Request&, httplib::Response& res) {
      ++slow_posts_;
      while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      res.set_content("late", "text/plain");
    });
    // Reads nothing of the body until released, then reads it whole; a body that never arrives whole
    // (the client reset the connection) is not recorded.
    s.Post("/held-body", [this](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& read) {
      ++held_posts_;
      while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::string body;
      read([&body](const char* data, size_t length) {
        body.append(data, length);
        return true;
      });
      if (std::to_string(body.size()) == req.get_header_value("Content-Length")) {
        std::lock_guard<std::mutex> lock(mutex_);
        recorded_.push_back(Recorded{req.method, req.path, std::move(body), req.headers, req.params, req.files});
      }
      ++held_posts_done_;
      res.set_content("stored", "text/plain");
    });
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        recorded_.push_back(Recorded{req.method, req.path, req.body, req.headers, req.params, req.files});
      }
      res.set_content("received", "text/plain");
    };
    s.Post("/echo", record);
    s.Get("/echo", record);
    s.Post("/see-other", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo", 303); });
    s.Post("/temporary", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/echo", 307); });

    port_ = s.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([&s] { s.listen_after_bind(); });
    while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() { Stop(); }

  void Stop() {
    released_ = true;
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }

  std::string Url(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }

  std::vector<Recorded> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return recorded_;
  }
  // How many POSTs to "/slow" have arrived.
  int SlowPosts() const { return slow_posts_; }
  // How many POSTs to "/held-body" have arrived (their heads), and how many have ended.
  int HeldPosts() const { return held_posts_; }
  int HeldPostsDone() const { return held_posts_done_; }
  // The "/slow" and "/held-body" requests go on.
  void Release() { released_ = true; }

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> released_{false};
  std::atomic<int> slow_posts_{0};
  std::atomic<int> held_posts_{0};
  std::atomic<int> held_posts_done_{0};
  std::mutex mutex_;
  std::vector<Recorded> recorded_;
};

std::string QueryEscaped(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

HttpOptions Capped(size_t bytes, double timeout = 10.0) {
  HttpOptions options;
  options.max_body_bytes = bytes;
  options.timeout_seconds = timeout;
  return options;
}

// The POST workers of the clients gone by then have ended, the idle ones woken by their client's end. A
// worker left waiting ends the test program with the wait named, well before the test runner's own limit.
void WaitForPostWorkers() {
  const fixture::HangWatchdog watchdog(
      "the POST workers did not end after their client had gone (a request not given up, or an idle worker "
      "not woken at its end)",
      std::chrono::seconds(30));
  while (platform::runningDetachedThreads() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

struct CurlHttp : ::testing::Test {
  // The first member, so the last to go: once the client and the server have gone, their workers end.
  struct WorkersEnd {
    WorkersEnd() = default;
    WorkersEnd(const WorkersEnd&) = delete;
    WorkersEnd& operator=(const WorkersEnd&) = delete;
    ~WorkersEnd() { WaitForPostWorkers(); }
  } workers_end;
  LoopbackServer server;
  fixture::MainQueue main;
  CurlHttpClient http{main.Poster()};

  // Posts and runs the main queue until the completion came; returns the reply and checks the thread.
  HttpResponse PostAndWait(HttpPost post) {
    std::optional<HttpResponse> reply;
    std::thread::id completed_on;
    http.Post(std::move(post), [&](HttpResponse response) {
      completed_on = std::this_thread::get_id();
      reply = std::move(response);
    });
    EXPECT_TRUE(main.RunUntil([&] { return reply.has_value(); }));
    EXPECT_EQ(completed_on, std::this_thread::get_id()) << "completions run on the main thread";
    return reply.value_or(HttpResponse{});
  }
};

TEST_F(CurlHttp, GetReturnsTheReplyWhateverItsStatus) {
  const HttpResponse pong = http.Get(server.Url("/text"));
  EXPECT_TRUE(pong.ok());
  EXPECT_EQ(pong.body, "pong");
  EXPECT_EQ(pong.content_type, "text/plain");
  const HttpResponse broken = http.Get(server.Url("/status/500"));
  EXPECT_EQ(broken.failure, HttpFailure::kNone);
  EXPECT_EQ(broken.status, 500);
  EXPECT_FALSE(broken.ok());
  const HttpResponse missing = http.Get(server.Url("/absent"));
  EXPECT_EQ(missing.status, 404);
}

TEST_F(CurlHttp, ABodyOverTheCapIsRefused) {
  EXPECT_TRUE(http.Get(server.Url("/bytes/1000"), Capped(1000)).ok());
  for (const char* path : {"/bytes/1001", "/chunked/5000"}) {  // announced length, and none announced
    const HttpResponse reply = http.Get(server.Url(path), Capped(1000));
    EXPECT_EQ(reply.failure, HttpFailure::kTooLarge) << path;
    EXPECT_TRUE(reply.body.empty()) << path;
  }
  EXPECT_EQ(http.Get(server.Url("/chunked/5000"), Capped(5000)).body, std::string(5000, 'y'));
}

TEST_F(CurlHttp, ARequestThatOutlastsItsTimeoutFails) {
  const HttpResponse reply = http.Get(server.Url("/slow"), Capped(1000, 0.3));
  EXPECT_EQ(reply.failure, HttpFailure::kTimeout);
  EXPECT_FALSE(reply.ok());
}

TEST_F(CurlHttp, RedirectsAreFollowedOnlyToHttpAndHttps) {
  const HttpResponse followed = http.Get(server.Url("/redirect?to=/text"));
  EXPECT_TRUE(followed.ok());
  EXPECT_EQ(followed.body, "pong");
  struct Case {
    std::string to;
    HttpFailure failure;
  };
  const Case cases[] = {
      {"file:///etc/passwd", HttpFailure::kRefusedRedirect},
      {"ftp://127.0.0.1/", HttpFailure::kRefusedRedirect},
      {"http://example.com/", HttpFailure::kRefusedRedirect},  // plain http away from this computer
  };
  for (const Case& c : cases) {
    const HttpResponse reply = http.Get(server.Url("/redirect?to=" + QueryEscaped(c.to)));
    EXPECT_EQ(reply.failure, c.failure) << c.to;
    EXPECT_TRUE(reply.body.empty()) << c.to;
  }
  EXPECT_EQ(http.Get(server.Url("/loop")).failure, HttpFailure::kTooManyRedirects);
}

TEST_F(CurlHttp, RefusedAddressesAreNeverContacted) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/", "not a url", "",
                          "http://example.com/", "javascript:alert(1)"}) {
    EXPECT_EQ(http.Get(url).failure, HttpFailure::kRefusedUrl) << url;
  }
  EXPECT_EQ(PostAndWait(HttpPost::Form("file:///tmp/x", {})).failure, HttpFailure::kRefusedUrl);
}

TEST(HttpUrlRefusal, PlainHttpOnlyToThisComputerUnlessAllowed) {
  struct Case {
    const char* url;
    bool allowed;
    bool allowed_with_setting;
  };
  const Case cases[] = {
      {"https://example.org/x", true, true},     {"http://127.0.0.1:8080/", true, true},
      {"http://[::1]:8080/", true, true},        {"HTTP://127.0.0.1/", true, true},
      {"http://example.org/", false, true},      {"http://localhost/", false, true},
      {"http://127.0.0.2/", false, true},        {"file:///etc/passwd", false, false},
      {"ftp://example.org/", false, false},      {"mailto:a@example.org", false, false},
      {"//example.org/", false, false},          {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!platform::HttpUrlRefusal(c.url, false).has_value(), c.allowed) << c.url;
    EXPECT_EQ(!platform::HttpUrlRefusal(c.url, true).has_value(), c.allowed_with_setting) << c.url;
  }
}

TEST_F(CurlHttp, AClosedPortIsUnreachable) {
  LoopbackServer closed;
  const std::string url = closed.Url("/text");
  closed.Stop();
  EXPECT_EQ(http.Get(url).failure, HttpFailure::kUnreachable);
}

TEST_F(CurlHttp, FormFieldsArriveDecoded) {
  const HttpResponse reply = PostAndWait(HttpPost::Form(
      server.Url("/echo"), {{"method", "facebook.fql.query"}, {"query", "select uid from user where uid == 1 & x='ü'"}}));
  EXPECT_TRUE(reply.ok());
  EXPECT_EQ(reply.body, "received");
  const std::vector<Recorded> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].params.find("method")->second, "facebook.fql.query");
  EXPECT_EQ(requests[0].params.find("query")->second, "select uid from user where uid == 1 & x='ü'");
  EXPECT_EQ(requests[0].headers.find("Content-Type")->second, "application/x-www-form-urlencoded");
}

TEST_F(CurlHttp, AMultipartPostCarriesTheImagePart) {
  platform::PixelBuffer pixels(8, 8);
  const std::vector<uint8_t> jpeg_bytes = platform::EncodeJpeg(platform::Image(std::move(pixels)), 100);
  const std::string jpeg(jpeg_bytes.begin(), jpeg_bytes.end());
  const HttpResponse reply = PostAndWait(HttpPost::Multipart(
      server.Url("/echo"), {{"aid", "1234567890123"}, {"caption", "A painting\nwith two lines"}},
      {{"source", "MyPhoto.jpg", "image/jpeg", jpeg}}));
  EXPECT_TRUE(reply.ok());
  const std::vector<Recorded> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const httplib::MultipartFormDataMap& parts = requests[0].files;
  ASSERT_EQ(parts.count("source"), 1u);
  const httplib::MultipartFormData& image = parts.find("source")->second;
  EXPECT_EQ(image.filename, "MyPhoto.jpg");
  EXPECT_EQ(image.content_type, "image/jpeg");
  EXPECT_EQ(image.content, jpeg);
  EXPECT_EQ(parts.find("aid")->second.content, "1234567890123");
  EXPECT_EQ(parts.find("caption")->second.content, "A painting\nwith two lines");
}

TEST_F(CurlHttp, ARawPostCarriesItsBodyAndHeaders) {
  const std::string soap =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap12:Envelope><trackanonymousRequest launchCount=\"2\" "
      "/></soap12:Envelope>";
  const HttpResponse reply = PostAndWait(HttpPost::Raw(
      server.Url("/echo"), soap,
      {{"Content-Type", "application/xml; charset=utf-8"}, {"SOAPAction", "trackanonymous"}}));
  EXPECT_TRUE(reply.ok());
  const std::vector<Recorded> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, soap);
  EXPECT_EQ(requests[0].headers.find("Content-Type")->second, "application/xml; charset=utf-8");
  EXPECT_EQ(requests[0].headers.find("SOAPAction")->second, "trackanonymous");
  EXPECT_EQ(requests[0].headers.find("Content-Length")->second, std::to_string(soap.size()));
}

TEST_F(CurlHttp, AHeaderThatWouldStartAnotherIsRefused) {
  const HttpResponse reply = PostAndWait(HttpPost::Raw(server.Url("/echo"), "x", {{"SOAPAction", "a\r\nX-Evil: 1"}}));
  EXPECT_EQ(reply.failure, HttpFailure::kBadRequest);
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(CurlHttp, PostRedirectsContinueAsBrowsersDo) {
  EXPECT_TRUE(PostAndWait(HttpPost::Form(server.Url("/see-other"), {{"a", "1"}})).ok());
  EXPECT_TRUE(PostAndWait(HttpPost::Form(server.Url("/temporary"), {{"b", "2"}})).ok());
  const std::vector<Recorded> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");  // 303: on with a GET
  EXPECT_EQ(requests[1].method, "POST");  // 307: the same request again
  EXPECT_EQ(requests[1].params.find("b")->second, "2");
}

// A POST that waits long for its reply holds up none behind it, up to the number of lanes.
TEST_F(CurlHttp, PostsRunSideBySideAWaitingOneHoldsUpNone) {
  int slow_done = 0;
  for (size_t i = 0; i + 1 < platform::kHttpPostLanes; ++i) {
    HttpPost slow = HttpPost::Form(server.Url("/slow"), {});
    slow.options.timeout_seconds = 3600;
    http.Post(std::move(slow), [&slow_done](HttpResponse) { ++slow_done; });
  }
  std::vector<std::string> order;
  for (int i = 0; i < 5; ++i) {
    http.Post(HttpPost::Form(server.Url("/echo"), {{"n", std::to_string(i)}}),
              [&order, i](HttpResponse response) { order.push_back(std::to_string(i) + response.body); });
  }
  ASSERT_TRUE(main.RunUntil([&] { return order.size() == 5; })) << "a POST waited behind the slow ones";
  EXPECT_EQ(slow_done, 0);
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<std::string>{"0received", "1received", "2received", "3received", "4received"}));
  server.Release();
  ASSERT_TRUE(main.RunUntil([&] { return slow_done + 1 == static_cast<int>(platform::kHttpPostLanes); }));
}

// A request that makes something on the server cannot be taken back once its whole body is out: its cancel
// flag no longer aborts it, and its completion carries the true reply. While its body is still going out
// the cancel aborts it, and the server never receives the whole body, even when the client's socket has
// taken all of it (a small body over a slow link).
TEST_F(CurlHttp, AnUnrepeatablePostIsAbortedOnlyWhileItsBodyIsGoingOut) {
  std::optional<HttpResponse> answered;
  HttpPost sent = HttpPost::Form(server.Url("/slow"), {{"photo", "1"}});
  sent.options.timeout_seconds = 3600;
  sent.unrepeatable = true;
  sent.cancel = platform::MakeHttpCancelFlag();
  const platform::HttpCancelFlag sent_cancel = sent.cancel;
  http.Post(std::move(sent), [&answered](HttpResponse response) { answered = std::move(response); });
  ASSERT_TRUE(main.RunUntil([&] { return server.SlowPosts() == 1; })) << "the POST did not arrive";
  sent_cancel->store(true);

  // Bodies going out while the server reads none: one far larger than the socket buffers (most of it is still
  // in the client), and one the client's socket takes whole (curl has handed all of it over) but has not sent.
  for (const size_t size : {size_t{48} << 20, size_t{1} << 20}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const int held_before = server.HeldPosts();
    std::optional<HttpResponse> aborted;
    HttpPost going_out = HttpPost::Raw(server.Url("/held-body"), std::string(size, 'x'),
                                       {{"Content-Type", "application/octet-stream"}});
    going_out.options.timeout_seconds = 3600;
    going_out.unrepeatable = true;
    going_out.cancel = platform::MakeHttpCancelFlag();
    const platform::HttpCancelFlag going_out_cancel = going_out.cancel;
    http.Post(std::move(going_out), [&aborted](HttpResponse response) { aborted = std::move(response); });
    ASSERT_TRUE(main.RunUntil([&] { return server.HeldPosts() == held_before + 1; })) << "the POST did not start";
    going_out_cancel->store(true);
    ASSERT_TRUE(main.RunUntil([&] { return aborted.has_value(); })) << "the cancel did not abort the body going out";
    EXPECT_EQ(aborted->failure, HttpFailure::kCancelled);
    EXPECT_FALSE(aborted->request_sent);
  }
  EXPECT_FALSE(answered.has_value()) << "the POST whose body was out was aborted";

  server.Release();
  ASSERT_TRUE(main.RunUntil([&] { return answered.has_value() && server.HeldPostsDone() == 2; }));
  EXPECT_TRUE(answered->ok()) << platform::HttpFailureText(answered->failure);
  EXPECT_EQ(answered->body, "late");
  EXPECT_TRUE(server.Requests().empty()) << "an aborted body reached the server whole";
}

// A POST that fails while part of its body still waits in the client's socket was not sent: the reset throws
// the rest away, so the server cannot act on it, and a caller may send it again without making it twice.
TEST_F(CurlHttp, APostThatTimesOutWithItsBodyNotYetSentWasNotSent) {
  std::optional<HttpResponse> failed;
  HttpPost held = HttpPost::Raw(server.Url("/held-body"), std::string(size_t{1} << 20, 'x'),
                                {{"Content-Type", "application/octet-stream"}});
  held.options.timeout_seconds = 0.5;  // the server reads none of it until released
  held.unrepeatable = true;
  http.Post(std::move(held), [&failed](HttpResponse response) { failed = std::move(response); });
  ASSERT_TRUE(main.RunUntil([&] { return failed.has_value(); })) << "the held POST did not time out";
  EXPECT_EQ(failed->failure, HttpFailure::kTimeout);
  EXPECT_FALSE(failed->request_sent) << "a body still waiting in the socket was reported sent";
  server.Release();
  ASSERT_TRUE(main.RunUntil([&] { return server.HeldPostsDone() == 1; }));
  EXPECT_TRUE(server.Requests().empty()) << "the body that timed out reached the server whole";
}

TEST(CurlHttpShutdown, ARunningPostIsAbandonedWithoutItsCompletion) {
  LoopbackServer server;
  fixture::MainQueue main;
  bool completed = false;
  {
    CurlHttpClient http(main.Poster());
    for (size_t i = 0; i < platform::kHttpPostLanes; ++i)
      http.Post(HttpPost::Form(server.Url("/slow"), {}), [&completed](HttpResponse) { completed = true; });
    http.Post(HttpPost::Form(server.Url("/echo"), {}), [&completed](HttpResponse) { completed = true; });
    ASSERT_TRUE(main.RunUntil([&] { return server.SlowPosts() == static_cast<int>(platform::kHttpPostLanes); }));
  }
  // The worker gives the request up on its own (curl asks the cancel flag as it waits) and ends, and so do
  // the idle ones, woken by the client's end.
  WaitForPostWorkers();
  EXPECT_EQ(main.Pending(), 0u);
  EXPECT_FALSE(completed);
  EXPECT_TRUE(server.Requests().empty());  // the queued POST was dropped
}

TEST(CurlHttpTls, ACertificateNobodyVouchesForIsRefused) {
  const std::string data = std::string(TINVOLO_SOURCE_ROOT) + "/platform/services/tests/data/";
  LoopbackServer tls(std::make_unique<httplib::SSLServer>((data + "loopback-test-cert.pem").c_str(),
                                                          (data + "loopback-test-key.pem").c_str()));
  LoopbackServer plain;
  fixture::MainQueue main;
  CurlHttpClient http(main.Poster());
  const HttpResponse self_signed = http.Get(tls.Url("/text", "https"));
  EXPECT_EQ(self_signed.failure, HttpFailure::kTls) << self_signed.error;
  EXPECT_TRUE(self_signed.body.empty());
  EXPECT_EQ(platform::HttpFailureText(self_signed.failure), "the secure connection could not be made");
  // No handshake at all (https to a plain server) is no secure connection either, for a POST as well.
  EXPECT_EQ(http.Get(plain.Url("/text", "https")).failure, HttpFailure::kTls);
  std::optional<HttpResponse> posted;
  http.Post(HttpPost::Form(tls.Url("/echo", "https"), {}), [&posted](HttpResponse response) { posted = response; });
  ASSERT_TRUE(main.RunUntil([&] { return posted.has_value(); }));
  EXPECT_EQ(posted->failure, HttpFailure::kTls) << posted->error;
}

// A POST its owner abandons stops holding up its lane: the ones under way are aborted without waiting for
// their time limit, one not yet started (every lane busy) is never sent, and the next goes out.
TEST_F(CurlHttp, AnAbandonedPostIsAbortedOrNeverSentAndTheNextGoesOut) {
  std::vector<std::string> heard;
  auto record = [&heard](std::string name) {
    return [&heard, name](HttpResponse response) {
      heard.push_back(name + ": " + std::string(platform::HttpFailureText(response.failure)) + response.body);
    };
  };
  std::vector<platform::HttpCancelFlag> slow_cancels;
  for (size_t i = 0; i < platform::kHttpPostLanes; ++i) {
    HttpPost slow = HttpPost::Form(server.Url("/slow"), {});
    slow.options.timeout_seconds = 3600;
    slow.cancel = platform::MakeHttpCancelFlag();
    slow_cancels.push_back(slow.cancel);
    http.Post(std::move(slow), record("slow"));
  }
  ASSERT_TRUE(main.RunUntil([&] { return server.SlowPosts() == static_cast<int>(platform::kHttpPostLanes); }));
  HttpPost queued = HttpPost::Form(server.Url("/echo"), {{"n", "queued"}});
  queued.cancel = platform::MakeHttpCancelFlag();
  const platform::HttpCancelFlag queued_cancel = queued.cancel;
  http.Post(std::move(queued), record("queued"));
  http.Post(HttpPost::Form(server.Url("/echo"), {{"n", "next"}}), record("next"));
  queued_cancel->store(true);
  for (const platform::HttpCancelFlag& cancel : slow_cancels) cancel->store(true);
  ASSERT_TRUE(main.RunUntil([&] { return heard.size() == platform::kHttpPostLanes + 2; }));
  std::sort(heard.begin(), heard.end());
  std::vector<std::string> expected{"next: received", "queued: cancelled"};
  expected.insert(expected.end(), platform::kHttpPostLanes, "slow: cancelled");
  EXPECT_EQ(heard, expected);
  const std::vector<Recorded> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u) << "the abandoned request behind the slow ones was sent";
  EXPECT_EQ(requests[0].params.find("n")->second, "next");
}

TEST_F(CurlHttp, TheProbeAnswersYesOnlyForAsciiTextWithA2xxStatus) {
  EXPECT_FALSE(platform::HttpConnectionProbe(http, "", "").IsConnectionAvailable());
  EXPECT_TRUE(platform::HttpConnectionProbe(http, server.Url("/text"), "").IsConnectionAvailable());
  EXPECT_TRUE(platform::HttpConnectionProbe(http, "", server.Url("/text")).IsConnectionAvailable());
  EXPECT_FALSE(platform::HttpConnectionProbe(http, server.Url("/status/500"), "").IsConnectionAvailable());
  EXPECT_FALSE(platform::HttpConnectionProbe(http, server.Url("/utf8"), "").IsConnectionAvailable());
  EXPECT_FALSE(platform::HttpConnectionProbe(http, "file:///etc/hostname", "").IsConnectionAvailable());
}

}  // namespace
