// The network probe against a stand-in HTTP client: what it asks, what counts as an answer, how long an
// answer is kept.
#include "platform/services/connection_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/core/clock.h"
#include "platform/services/fakes.h"
#include "platform/services/tests/service_fixtures.h"

namespace {

using platform::FakeHttpClient;
using platform::HttpResponse;

HttpResponse Reply(long status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

// Members are built in the order written: the queue must come before the client, which takes its
// poster. The clock moves only when a test advances it, so no test waits in real time.
struct ProbeTest : ::testing::Test {
  fixture::MainQueue main;
  FakeHttpClient http{main.Poster()};
  std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
};

TEST_F(ProbeTest, UnconfiguredSaysNoAtOnce) {
  platform::HttpConnectionProbe probe(http, "", "", clock);
  EXPECT_FALSE(probe.IsConnectionAvailable());
  // With both addresses empty the answer comes without a single request.
  EXPECT_TRUE(http.requests.empty());
}

TEST_F(ProbeTest, TheProbeUrlComesFirstThenTheApiUrl) {
  http.SetRespond([](const FakeHttpClient::Request&) { return Reply(200, "pong"); });
  // Two probes, so that an answer kept by one cannot serve the other. Two requests in all show
  // that the first probe asked one address only, though it has two.
  platform::HttpConnectionProbe both(http, "https://probe.example.org/", "https://api.example.org/", clock);
  platform::HttpConnectionProbe api_only(http, "", "https://api.example.org/", clock);
  EXPECT_TRUE(both.IsConnectionAvailable());
  EXPECT_TRUE(api_only.IsConnectionAvailable());
  ASSERT_EQ(http.requests.size(), 2u);
  EXPECT_EQ(http.requests[0].url, "https://probe.example.org/");
  EXPECT_EQ(http.requests[1].url, "https://api.example.org/");
  EXPECT_EQ(http.requests[1].method, "GET");
}

TEST_F(ProbeTest, OnlyA2xxReplyOfAsciiTextCounts) {
  struct Case {
    HttpResponse reply;
    bool expected;
  };
  // A failed request differs from a reply by its failure field; the status is left as it was
  // built.
  HttpResponse refused;
  refused.failure = platform::HttpFailure::kNetwork;
  HttpResponse timed_out;
  timed_out.failure = platform::HttpFailure::kTimeout;
  // An empty 204 counts, while a 200 fails on one byte outside ASCII; 0x80 is the lowest such
  // byte.
  const Case cases[] = {
      {Reply(200, "<html>ok</html>"), true},  {Reply(204, ""), true},
      {Reply(500, "server error"), false},   {Reply(404, "not found"), false},
      {Reply(301, "moved"), false},          {Reply(200, "caf\xc3\xa9"), false},
      {Reply(200, std::string("\x80", 1)), false}, {refused, false}, {timed_out, false},
  };
  for (const Case& c : cases) {
    http.SetRespond([&c](const FakeHttpClient::Request&) { return c.reply; });
    // A new probe for each case: the clock stands still here, so a shared one would repeat its
    // first answer.
    platform::HttpConnectionProbe probe(http, "https://probe.example.org/", "", clock);
    EXPECT_EQ(probe.IsConnectionAvailable(), c.expected) << c.reply.status << " " << c.reply.body;
  }
}

TEST_F(ProbeTest, AnAnswerIsKeptForAFewSeconds) {
  bool up = true;
  http.SetRespond([&up](const FakeHttpClient::Request&) { return up ? Reply(200, "ok") : Reply(503, "down"); });
  platform::HttpConnectionProbe probe(http, "https://probe.example.org/", "", clock);
  EXPECT_TRUE(probe.IsConnectionAvailable());
  up = false;
  // 4500 ms is still below the 5000 ms limit, so the answer from before the change to 503 is
  // returned.
  clock->advance(std::chrono::milliseconds(4500));  // kProbeCacheSeconds is 5
  EXPECT_TRUE(probe.IsConnectionAvailable());       // kept
  EXPECT_EQ(http.requests.size(), 1u);
  // 4500 + 500 = 5000 ms: at exactly five seconds the answer is already too old.
  clock->advance(std::chrono::milliseconds(500));
  EXPECT_FALSE(probe.IsConnectionAvailable());  // asked again
  EXPECT_EQ(http.requests.size(), 2u);
}

TEST(AsciiText, EveryByteBelow0x80) {
  EXPECT_TRUE(platform::IsAsciiText(""));
  // The length is given because the text holds a zero byte, at which a plain literal would be cut;
  // all 13 bytes are checked.
  EXPECT_TRUE(platform::IsAsciiText(std::string("tab\there\n\0end", 13)));
  EXPECT_FALSE(platform::IsAsciiText("\xff"));
}

}  // namespace
