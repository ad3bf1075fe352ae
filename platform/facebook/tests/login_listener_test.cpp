// The loopback end of a browser login: what a redirect may carry, the one request it takes, a wrong
// state, the timeout and cancelling.
#include "platform/facebook/login_listener.h"

#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <optional>
#include <thread>
#include <string>

#include "platform/runloop/worker_thread.h"
#include "platform/services/tests/service_fixtures.h"

namespace platform {
namespace {

using Outcome = LoginRedirect::Outcome;

// Waits until the listeners' threads have ended, so none still posts into a queue the test is about to
// drop.
void WaitForListeners() {
  // The cap keeps a stuck thread from hanging the test run; when it is reached, the wait simply
  // returns without a failure.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (runningDetachedThreads() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(LoginListenerTest, RedirectsAreReadAndCheckedAgainstTheState) {
  const std::string state = "00112233445566778899aabbccddeeff";
  struct Case {
    const char* target;
    Outcome outcome;
    uint64_t uid;
    const char* key;
  };
  // Rows that succeed show that "%2F" is decoded to "/", that the order of parameters is free and
  // that expires may be absent. The refused ones have a state differing in its last digit (e for
  // f), no state, a negative uid, a key with a decoded space, or an expires that is no number.
  // Only access_denied counts as a cancel; another error is a failure.
  const Case cases[] = {
      {"/done?session_key=abc%2Fdef&uid=1001&expires=1700000000&state=00112233445566778899aabbccddeeff",
       Outcome::kSucceeded, 1001, "abc/def"},
      {"/done?uid=1001&session_key=k&state=00112233445566778899aabbccddeeff", Outcome::kSucceeded, 1001, "k"},
      {"/done?session_key=k&uid=1001&state=00112233445566778899aabbccddeefe", Outcome::kFailed, 0, ""},
      {"/done?session_key=k&uid=1001", Outcome::kFailed, 0, ""},
      {"/done?error=access_denied&state=00112233445566778899aabbccddeeff", Outcome::kCancelled, 0, ""},
      {"/done?error=server_error&state=00112233445566778899aabbccddeeff", Outcome::kFailed, 0, ""},
      {"/done?session_key=k&uid=-5&state=00112233445566778899aabbccddeeff", Outcome::kFailed, 0, ""},
      {"/done?session_key=k%20x&uid=5&state=00112233445566778899aabbccddeeff", Outcome::kFailed, 0, ""},
      {"/done?session_key=k&uid=5&expires=soon&state=00112233445566778899aabbccddeeff", Outcome::kFailed, 0, ""},
  };
  for (const Case& c : cases) {
    // Names the redirect in the message when a check in this loop fails.
    SCOPED_TRACE(c.target);
    const LoginRedirect redirect = LoopbackLoginListener::ReadRedirect(c.target, state);
    EXPECT_EQ(redirect.outcome, c.outcome);
    if (c.outcome == Outcome::kSucceeded) {
      EXPECT_EQ(redirect.uid, c.uid);
      EXPECT_EQ(redirect.session_key, c.key);
    } else {
      // Binds the kFailed rows only: they must not hand out a key, even where the target carried
      // one. For kCancelled the second half is already true.
      EXPECT_TRUE(redirect.session_key.empty() || c.outcome != Outcome::kFailed);
    }
  }
  // An empty expected state must not be matched by an empty state in the redirect, although the
  // two are equal.
  EXPECT_EQ(LoopbackLoginListener::ReadRedirect("/done?session_key=k&uid=1&state=", "").outcome, Outcome::kFailed);
  EXPECT_EQ(LoopbackLoginListener::RandomState().size(), 32u);
  EXPECT_NE(LoopbackLoginListener::RandomState(), LoopbackLoginListener::RandomState());
}

TEST(LoginListenerTest, TakesOneRedirectOnLoopbackAndAnswersOtherPathsWithNotFound) {
  fixture::MainQueue main;
  std::optional<LoginRedirect> heard;
  // The result arrives through main's queue, so heard stays empty until RunUntil runs that queue.
  auto listener = LoopbackLoginListener::Start("s1", 5.0, [&](LoginRedirect r) { heard = std::move(r); }, main.Poster());
  ASSERT_TRUE(listener);
  EXPECT_EQ(listener->redirectUrl(), "http://127.0.0.1:" + std::to_string(listener->port()) + "/done");
  httplib::Client browser("127.0.0.1", listener->port());
  // A browser may ask for an icon by itself; the 404 must not use up the one redirect, which the
  // next request shows by still getting 200.
  const auto icon = browser.Get("/favicon.ico");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->status, 404);
  const auto done = browser.Get("/done?session_key=key-1&uid=42&state=s1");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, 200);
  ASSERT_TRUE(main.RunUntil([&] { return heard.has_value(); }));
  EXPECT_EQ(heard->outcome, Outcome::kSucceeded);
  EXPECT_EQ(heard->uid, 42u);
  // The result is false only when no response came at all; even a 404 would make it true.
  EXPECT_FALSE(httplib::Client("127.0.0.1", listener->port()).Get("/done")) << "one request only";
  WaitForListeners();
}

TEST(LoginListenerTest, AWrongStateIsRefusedAndWaitingTooLongFails) {
  fixture::MainQueue main;
  std::optional<LoginRedirect> heard;
  auto listener = LoopbackLoginListener::Start("right", 5.0, [&](LoginRedirect r) { heard = std::move(r); }, main.Poster());
  ASSERT_TRUE(listener);
  // A wrong state is not skipped while waiting for a better one: the browser gets 400 and the
  // callback gets kFailed, without the key that was sent.
  const auto refused = httplib::Client("127.0.0.1", listener->port()).Get("/done?session_key=k&uid=42&state=wrong");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  ASSERT_TRUE(main.RunUntil([&] { return heard.has_value(); }));
  EXPECT_EQ(heard->outcome, Outcome::kFailed);
  EXPECT_TRUE(heard->session_key.empty());

  // Without the reset, the next RunUntil would end at once on the first listener's result.
  heard.reset();
  // No request is sent to this one, so the 0.2 second limit is what ends it.
  auto slow = LoopbackLoginListener::Start("s", 0.2, [&](LoginRedirect r) { heard = std::move(r); }, main.Poster());
  ASSERT_TRUE(main.RunUntil([&] { return heard.has_value(); }));
  EXPECT_EQ(heard->outcome, Outcome::kFailed);
  EXPECT_EQ(heard->error, "the login timed out");
  WaitForListeners();
}

TEST(LoginListenerTest, ACancelledListenerReportsNothing) {
  fixture::MainQueue main;
  bool heard = false;
  // The limit is short on purpose: a cancel that failed to silence the listener would let its
  // timeout report arrive within the wait below.
  auto listener = LoopbackLoginListener::Start("s", 0.2, [&](LoginRedirect) { heard = true; }, main.Poster());
  ASSERT_TRUE(listener);
  listener->cancel();
  // The listener's thread ends; whatever it would have reported was posted by then.
  WaitForListeners();
  // The condition is never true and the time is zero, so this just gives a report already posted
  // its chance to run before heard is checked.
  main.RunUntil([] { return false; }, 0.0);
  EXPECT_FALSE(heard);
}

}  // namespace
}  // namespace platform
