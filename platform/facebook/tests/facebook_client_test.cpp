// The Facebook client against the fake server on 127.0.0.1: the fields of a call and its signature,
// uploads, each kind of failure and its description, delivery on the main thread, and log lines that
// never carry a credential. These tests use curl, which is not built for ThreadSanitizer.
#include "platform/facebook/facebook_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/facebook/tests/fake_facebook_server.h"
#include "platform/services/curl_http_client.h"
#include "platform/services/fakes.h"
#include "platform/services/tests/service_fixtures.h"

namespace {

using fixture::FakeFacebookFailure;
using platform::FacebookError;
using platform::FacebookRequest;
using platform::HttpResponse;

constexpr const char* kApiKey = "key-4f1c9e7a";
constexpr const char* kSecret = "secret-8d2b6f03";
constexpr const char* kSessionKey = "session-77a1e5c2";

// Records the outcome of the requests it is the delegate of.
struct Outcome : platform::FacebookRequestDelegate {
  std::optional<nlohmann::json> result;
  std::optional<FacebookError> error;
  int calls = 0;
  std::thread::id thread;

  void requestDidLoad(FacebookRequest&, const nlohmann::json& loaded) override {
    ++calls;
    thread = std::this_thread::get_id();
    result = loaded;
  }
  void requestDidFailWithError(FacebookRequest&, const FacebookError& failed) override {
    ++calls;
    thread = std::this_thread::get_id();
    error = failed;
  }
};

struct FacebookClientTest : ::testing::Test {
  fixture::FakeFacebookServer server;
  fixture::MainQueue main;
  platform::CurlHttpClient http{main.Poster()};
  std::shared_ptr<platform::FacebookSession> session = std::make_shared<platform::FacebookSession>(kApiKey, kSecret);
  platform::FacebookClient client{http, server.ApiUrl(), session, main.Poster()};

  FacebookClientTest() { session->setLogin(fixture::FakeFacebookServer::kLoginUid, kSessionKey, 0); }

  static std::shared_ptr<FacebookRequest> Request(std::string method,
                                                  std::vector<std::pair<std::string, std::string>> params) {
    auto request = std::make_shared<FacebookRequest>();
    request->method = std::move(method);
    request->params = std::move(params);
    return request;
  }

  // Sends and runs the main queue until the delegate heard; the delegate must not hear inside send(). The
  // client's time limit ends every call, so the wait lasts as long as that limit allows, and a little more.
  std::shared_ptr<Outcome> SendAndWait(const std::shared_ptr<FacebookRequest>& request) {
    auto outcome = std::make_shared<Outcome>();
    request->delegate = outcome;
    client.send(request);
    EXPECT_EQ(outcome->calls, 0) << "callbacks never run inside send()";
    EXPECT_TRUE(main.RunUntil([&] { return outcome->calls > 0; }, client.timeoutSeconds(*request) + 10.0));
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->thread, std::this_thread::get_id());
    return outcome;
  }

  std::shared_ptr<Outcome> Query(const std::string& fql) {
    return SendAndWait(Request("facebook.fql.query", {{"query", fql}}));
  }
};

TEST_F(FacebookClientTest, ACallPostsItsFieldsToTheMethodsPathAndIsSigned) {
  server.RequireSecret(kSecret);
  const auto first = Query("select uid,first_name from user where uid == 2001");
  ASSERT_TRUE(first->result) << first->error->description;
  EXPECT_EQ(*first->result, nlohmann::json::parse(R"([{"uid":"2001","first_name":"Ben"}])"));
  Query("select uid,first_name from user where uid == 2002");

  const auto calls = server.Calls();
  ASSERT_EQ(calls.size(), 2u);
  const fixture::FakeFacebookCall& call = calls[0];
  EXPECT_EQ(call.path, "/api/facebook.fql.query");
  EXPECT_EQ(call.method(), "facebook.fql.query");
  EXPECT_EQ(call.field("api_key"), kApiKey);
  EXPECT_EQ(call.field("session_key"), kSessionKey);
  EXPECT_EQ(call.field("format"), "json");
  EXPECT_EQ(call.field("query"), "select uid,first_name from user where uid == 2001");
  EXPECT_EQ(call.field("sig").size(), 64u);
  EXPECT_LT(std::stoull(calls[0].field("call_id")), std::stoull(calls[1].field("call_id")));
  for (const auto& c : calls)
    for (const auto& [name, value] : c.fields) EXPECT_EQ(value.find(kSecret), std::string::npos) << name;
  EXPECT_EQ(call.fields.size(), 7u) << "method, api_key, session_key, call_id, format, query, sig";
}

TEST_F(FacebookClientTest, AWrongSecretIsRefusedByTheServer) {
  server.RequireSecret("another secret");
  const auto outcome = Query("select uid,first_name from user where uid == 2001");
  ASSERT_TRUE(outcome->error);
  EXPECT_EQ(outcome->error->kind, FacebookError::Kind::kServer);
  EXPECT_EQ(outcome->error->code, 104);
  EXPECT_EQ(outcome->error->description, "Incorrect signature");
}

TEST_F(FacebookClientTest, WithoutALoginNoSessionKeyIsSentAndWithoutASecretNoSignature) {
  session = std::make_shared<platform::FacebookSession>(kApiKey, "");
  platform::FacebookClient unsigned_client{http, server.ApiUrl(), session, main.Poster()};
  auto outcome = std::make_shared<Outcome>();
  auto request = Request("facebook.fql.query", {{"query", "select uid,first_name from user where uid == 1001"}});
  request->delegate = outcome;
  unsigned_client.send(request);
  ASSERT_TRUE(main.RunUntil([&] { return outcome->calls > 0; }));
  const auto calls = server.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fields.count("session_key"), 0u);
  EXPECT_EQ(calls[0].fields.count("sig"), 0u);
  EXPECT_FALSE(session->isConnected());
  EXPECT_EQ(session->uid(), 0u);
}

TEST_F(FacebookClientTest, AnUploadIsMultipartWithTheImagePart) {
  server.RequireSecret(kSecret);
  auto request = Request("facebook.photos.upload", {{"aid", "99"}, {"caption", "Sunset\nmade here"}});
  request->image = platform::HttpFilePart{"ignored", "painting.jpg", "image/jpeg", "\xFF\xD8jpeg bytes"};
  const auto outcome = SendAndWait(request);
  ASSERT_TRUE(outcome->result) << outcome->error->description;
  EXPECT_EQ((*outcome->result)["aid"], "99");
  const auto calls = server.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].field("caption"), "Sunset\nmade here");
  EXPECT_EQ(calls[0].field("session_key"), kSessionKey);
  ASSERT_EQ(calls[0].files.size(), 1u);
  EXPECT_EQ(calls[0].files[0].name, "image");
  EXPECT_EQ(calls[0].files[0].filename, "painting.jpg");
  EXPECT_EQ(calls[0].files[0].content_type, "image/jpeg");
  EXPECT_EQ(calls[0].files[0].data, "\xFF\xD8jpeg bytes");
}

TEST_F(FacebookClientTest, EachKindOfFailureHasItsDescription) {
  struct Case {
    const char* name;
    FakeFacebookFailure failure;
    FacebookError::Kind kind;
    int64_t code;
    const char* description;
    // An upload far larger than the sockets hold, whose body the server does not read: it times out
    // before its request is out.
    bool held_before_body = false;
  };
  const Case cases[] = {
      {"error JSON", FakeFacebookFailure::ErrorJson(102, "Session key invalid or no longer valid"),
       FacebookError::Kind::kServer, 102, "Session key invalid or no longer valid"},
      {"HTTP 500", FakeFacebookFailure::Http500(), FacebookError::Kind::kBadReply, 500, "server error 500"},
      // A well-formed answer under an error status is no success.
      {"HTTP 500 with JSON", FakeFacebookFailure::Http500Json(), FacebookError::Kind::kBadReply, 500,
       "server error 500"},
      {"not JSON", FakeFacebookFailure::NotJson(), FacebookError::Kind::kBadReply, 200, "the reply could not be read"},
      {"oversized", FakeFacebookFailure::Oversized(), FacebookError::Kind::kBadReply, 0, "the reply was too large"},
      // The request was delivered: the server, not the connection, failed to answer.
      {"closed socket", FakeFacebookFailure::ClosedSocket(), FacebookError::Kind::kNoConnection, 0,
       "Facebook did not answer"},
      {"timeout", FakeFacebookFailure::Hang(), FacebookError::Kind::kNoConnection, 0, "Facebook did not answer"},
      // Nothing was delivered: the connection, not the server, failed.
      {"timeout before the request is out", FakeFacebookFailure::Hang(), FacebookError::Kind::kNoConnection, 0,
       "no Internet connection", true},
  };
  std::string large(size_t{16} << 20, '\0');
  uint32_t state = 0x2545F491u;
  for (char& byte : large) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    byte = static_cast<char>(state);
  }
  for (const Case& c : cases) {
    // The server never answers the timeout cases, so any limit ends them the same way; an answered call
    // (the 9 MiB reply under a sanitizer on a loaded machine) gets a limit far beyond what any machine needs.
    const bool unanswered = c.failure.kind == FakeFacebookFailure::Kind::kHang;
    client.setTimeoutSeconds(unanswered ? 0.2 : 600.0);
    std::shared_ptr<Outcome> outcome;
    if (c.held_before_body) {
      server.Hold("facebook.photos.upload", fixture::FakeFacebookServer::HoldStage::kBeforeBody);
      auto request = Request("facebook.photos.upload", {{"aid", "99"}});
      request->image = platform::HttpFilePart{"image", "painting.jpg", "image/jpeg", large};
      request->creates = true;
      outcome = SendAndWait(request);
      server.Release();
    } else {
      server.Inject("facebook.fql.query", c.failure);
      outcome = Query("select uid,first_name from user where uid == 2001");
    }
    ASSERT_TRUE(outcome->error) << c.name;
    EXPECT_EQ(outcome->error->kind, c.kind) << c.name;
    EXPECT_EQ(outcome->error->code, c.code) << c.name;
    EXPECT_EQ(outcome->error->description, c.description) << c.name;
    if (c.kind == FacebookError::Kind::kNoConnection) {
      EXPECT_EQ(outcome->error->request_sent, !c.held_before_body) << c.name;
    }
  }
}

TEST_F(FacebookClientTest, NoServerAndNoEndpointMeanNoInternetConnection) {
  // A port where nothing listens: the server is stopped by leaving its scope.
  std::string gone_url;
  {
    fixture::FakeFacebookServer gone;
    gone_url = gone.ApiUrl();
  }
  platform::FacebookClient refused{http, gone_url, session, main.Poster()};
  platform::FacebookClient unconfigured{http, "", session, main.Poster()};
  EXPECT_TRUE(refused.isAvailable());
  EXPECT_FALSE(unconfigured.isAvailable());
  for (platform::FacebookClient* c : {&refused, &unconfigured}) {
    auto outcome = std::make_shared<Outcome>();
    auto request = Request("facebook.fql.query", {{"query", "select uid,first_name from user where uid == 2001"}});
    request->delegate = outcome;
    c->send(request);
    EXPECT_EQ(outcome->calls, 0);
    ASSERT_TRUE(main.RunUntil([&] { return outcome->calls > 0; }));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->description, "no Internet connection");
  }
  EXPECT_TRUE(server.Calls().empty());
}

TEST_F(FacebookClientTest, ErrorJsonWinsOverTheStatusAndTextCodesAreRead) {
  const struct {
    nlohmann::json reply;
    long status;
    int64_t code;
    const char* description;
  } cases[] = {
      {{{"error_code", 190}, {"error_msg", "expired"}}, 400, 190, "expired"},
      {{{"error_code", "17"}, {"error_msg", "limit"}}, 200, 17, "limit"},
      {{{"error_code", 5}}, 200, 5, "server error 5"},
  };
  for (const auto& c : cases) {
    platform::HttpResponse response;
    response.status = c.status;
    response.body = c.reply.dump();
    const platform::FacebookReply reply = platform::ReadFacebookReply(response);
    EXPECT_FALSE(reply.result);
    EXPECT_EQ(reply.error.kind, FacebookError::Kind::kServer);
    EXPECT_EQ(reply.error.code, c.code);
    EXPECT_EQ(reply.error.description, c.description);
  }
  platform::HttpResponse too_large;
  too_large.failure = platform::HttpFailure::kTooLarge;
  too_large.status = 200;
  EXPECT_EQ(platform::ReadFacebookReply(too_large).error.description, "the reply was too large");
}

TEST_F(FacebookClientTest, NoLogLineCarriesACredential) {
  fixture::LogCapture log;
  server.Inject("facebook.fql.query",
                FakeFacebookFailure::ErrorJson(190, std::string("bad session_key=") + kSessionKey + " for " + kApiKey));
  Query("select uid,first_name from user where uid == 2001");
  server.Inject("facebook.fql.query", FakeFacebookFailure::Http500());
  Query("select uid,first_name from user where uid == 2001");
  server.Inject("facebook.fql.query", FakeFacebookFailure::ClosedSocket());
  Query("select uid,first_name from user where uid == 2001");
  ASSERT_GE(log.lines().size(), 3u);
  for (const std::string& line : log.lines()) {
    for (const char* secret : {kApiKey, kSecret, kSessionKey})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
  EXPECT_TRUE(log.Contains("Facebook call facebook.fql.query failed: server error 500"));
}

TEST(FacebookCredentials, AreRedactedFromQuotedText) {
  const struct {
    const char* text;
    const char* redacted;
  } cases[] = {
      {"https://h/api?session_key=abc&x=1", "https://h/api?session_key=***&x=1"},
      {"{\"access_token\":\"t0k\",\"a\":1}", "{\"access_token\":\"***\",\"a\":1}"},
      {"sig = 0a1b api_key=K1;", "sig = *** api_key=***;"},
      {"signal=3 design=4", "signal=3 design=4"},
      {"no credentials here", "no credentials here"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::RedactFacebookCredentials(c.text), c.redacted) << c.text;
}

TEST(FacebookSignature, IsTheHmacOfTheSortedEncodedFields) {
  // HMAC-SHA256 keyed "s3cret" of "a=x%26y&b=2%203&m=%C3%A9~" (reckoned apart from this code).
  EXPECT_EQ(platform::FacebookSignature({{"m", "\xc3\xa9~"}, {"b", "2 3"}, {"a", "x&y"}}, "s3cret"),
            "ec66d519b8cddf0bd826832f5fac104372cbf748ea8ef49ef3fd088b3fae8587");
}

TEST(FacebookSession, IsConnectedWhileItHoldsAKey) {
  platform::FacebookSession session("k", "s");
  EXPECT_FALSE(session.isConnected());
  session.setLogin(9007199254740993ull, "key", 1.8e9);  // a uid past 2^53 keeps every digit
  EXPECT_TRUE(session.isConnected());
  EXPECT_EQ(session.uid(), 9007199254740993ull);
  EXPECT_EQ(session.expirationDate(), 1.8e9);
  session.setLogin(5, "", 0);
  EXPECT_FALSE(session.isConnected());
  EXPECT_EQ(session.uid(), 0u);
  EXPECT_EQ(session.apiKey(), "k");
}

}  // namespace

namespace {

// An upload gets its own time limit, kUploadTimeFactor times a query's, and is sent as a request that
// cannot be taken back once out; a query is neither.
TEST(FacebookClientLimits, AnUploadGetsItsOwnLimitAndIsUnrepeatable) {
  fixture::MainQueue main;
  platform::FakeHttpClient http(main.Poster());
  auto session = std::make_shared<platform::FacebookSession>(kApiKey, kSecret);
  platform::FacebookClient client{http, "http://127.0.0.1:1/api", session, main.Poster()};
  client.setTimeoutSeconds(7.0);
  auto query = std::make_shared<FacebookRequest>();
  query->method = "facebook.fql.query";
  auto upload = std::make_shared<FacebookRequest>();
  upload->method = "facebook.photos.upload";
  upload->creates = true;
  upload->image = platform::HttpFilePart{"image", "painting.jpg", "image/jpeg", "jpeg"};
  client.send(query);
  client.send(upload);
  ASSERT_EQ(http.requests.size(), 2u);
  EXPECT_EQ(http.requests[0].post.options.timeout_seconds, 7.0);
  EXPECT_FALSE(http.requests[0].post.unrepeatable);
  EXPECT_EQ(http.requests[1].post.options.timeout_seconds, 7.0 * platform::FacebookClient::kUploadTimeFactor);
  EXPECT_GT(platform::FacebookClient::kUploadTimeFactor, 1.0);
  EXPECT_TRUE(http.requests[1].post.unrepeatable);
}

// A query its owner cancels tells its delegate nothing, wherever the cancel finds it: before it is sent
// (then nothing goes out), or once its outcome is on its way to the main thread: a reply that crossed the
// cancel, the transport's abort, the failure of a client without an endpoint, the drop of a request whose
// login is gone. The same query not cancelled is heard once, each way.
TEST(FacebookClientCancel, ACancelledQueryTellsItsDelegateNothing) {
  struct Heard : Outcome {
    int dropped = 0;
    void requestWasDropped(FacebookRequest&) override { ++dropped; }
  };
  const struct {
    const char* what;
    const char* api_url;
    bool stale_login;                       // the query follows up a login that is no longer the session's
    platform::HttpFailure transport;        // how its transfer ends (kNone: a good reply)
    bool cancelled_before_sending;
    size_t sent;                            // the requests that went out for the query
  } cases[] = {
      {"cancelled before it is sent", "http://127.0.0.1:1/api", false, platform::HttpFailure::kNone, true, 0},
      {"its reply crossed the cancel", "http://127.0.0.1:1/api", false, platform::HttpFailure::kNone, false, 1},
      {"its transfer aborted", "http://127.0.0.1:1/api", false, platform::HttpFailure::kCancelled, false, 1},
      {"no endpoint", "", false, platform::HttpFailure::kNone, false, 0},
      {"its login gone", "http://127.0.0.1:1/api", true, platform::HttpFailure::kNone, false, 0},
  };
  for (const auto& row : cases) {
    for (const bool cancelled : {true, false}) {
      SCOPED_TRACE(std::string(row.what) + (cancelled ? ", cancelled" : ", not cancelled"));
      fixture::MainQueue main;
      platform::FakeHttpClient http(main.Poster(), [&row](const platform::FakeHttpClient::Request&) {
        HttpResponse response;
        response.failure = row.transport;
        if (row.transport == platform::HttpFailure::kNone) {
          response.status = 200;
          response.body = R"([{"uid":"2001"}])";
        }
        return response;
      });
      auto session = std::make_shared<platform::FacebookSession>(kApiKey, kSecret);
      session->setLogin(fixture::FakeFacebookServer::kLoginUid, kSessionKey, 0);
      platform::FacebookClient client{http, row.api_url, session, main.Poster()};
      auto query = std::make_shared<FacebookRequest>();
      query->method = "facebook.fql.query";
      query->params = {{"query", "select uid from user where uid == 2001"}};
      if (row.stale_login) query->login = "session-of-an-earlier-login";
      auto heard = std::make_shared<Heard>();
      query->delegate = heard;
      if (cancelled && row.cancelled_before_sending) query->cancel();
      client.send(query);
      if (cancelled) query->cancel();
      EXPECT_TRUE(main.RunUntil([&] { return main.Pending() == 0; }));
      EXPECT_EQ(http.requests.size(), cancelled || !row.cancelled_before_sending ? row.sent : 1u);
      if (cancelled) {
        EXPECT_EQ(heard->calls, 0) << "the delegate of a cancelled query was told";
        EXPECT_EQ(heard->dropped, 0) << "the delegate of a cancelled query heard it was dropped";
      } else {
        EXPECT_EQ(heard->calls + heard->dropped, 1);
      }
    }
  }
}

// The calls under way end with their login: a query held by the server is aborted at once and its
// delegate hears it was dropped; a creating call whose request is out runs on and reports its outcome.
TEST_F(FacebookClientTest, TheCallsOfALoginEndWithItButACreationOutReportsItsOutcome) {
  struct Heard : Outcome {
    int dropped = 0;
    void requestWasDropped(FacebookRequest&) override { ++dropped; }
  };
  client.setTimeoutSeconds(3600);
  server.Hold("facebook.fql.query", fixture::FakeFacebookServer::HoldStage::kBeforeAnswer);
  auto query = Request("facebook.fql.query", {{"query", "select uid,first_name from user where uid == 2001"}});
  auto query_heard = std::make_shared<Heard>();
  query->delegate = query_heard;
  client.send(query);
  ASSERT_TRUE(main.RunUntil([&] { return server.Held() == 1; })) << "the query did not arrive";

  auto album = Request("Photos.createAlbum", {{"name", "Ombrix Lumavista Show Photos"}});
  album->creates = true;
  auto album_heard = std::make_shared<Heard>();
  album->delegate = album_heard;
  server.Hold("Photos.createAlbum", fixture::FakeFacebookServer::HoldStage::kBeforeAnswer);
  client.send(album);
  ASSERT_TRUE(main.RunUntil([&] { return server.Held() == 1; })) << "the creation did not arrive";

  session->clearLogin();
  EXPECT_TRUE(query->isCancelled());
  EXPECT_TRUE(album->isCancelled());
  ASSERT_TRUE(main.RunUntil([&] { return query_heard->dropped == 1; })) << "the query was not aborted";
  EXPECT_EQ(query_heard->calls, 0);
  EXPECT_EQ(album_heard->calls + album_heard->dropped, 0) << "the creation ended before its answer";
  server.Release();
  ASSERT_TRUE(main.RunUntil([&] { return album_heard->calls == 1; })) << "the creation's outcome was dropped";
  ASSERT_TRUE(album_heard->result);
  EXPECT_EQ((*album_heard->result)["aid"], "99");
  EXPECT_EQ(server.CallsOf("Photos.createAlbum"), 1);
}

}  // namespace
