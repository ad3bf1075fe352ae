// The tests' bound on a wait: a wait that never ends ends the program with a line that names it, and a
// wait that ends in time goes on quietly.
#include "platform/tests/hang_watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(HangWatchdogDeathTest, AWaitThatNeverEndsEndsTheProgramNamingTheWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        const fixture::HangWatchdog watchdog("the reply never came", std::chrono::seconds(0));
        // The wait that never ends. Should the watchdog not fire, the child ends by itself after a
        // minute and the test fails instead of hanging.
        std::this_thread::sleep_for(std::chrono::seconds(60));
      },
      "HANG: the reply never came \\(waited 0 s of real time\\)");
}

TEST(HangWatchdog, AWaitThatEndsInTimeGoesOnQuietly) {
  for (int i = 0; i < 3; ++i) {
    fixture::HangWatchdog watchdog("the reply never came");
    watchdog.finished();
  }
  const fixture::HangWatchdog unfinished("the test's own wait");  // its end finishes it
}

}  // namespace
