// A bound on a wait in a test: a wait that can never end (a wake-up lost, a timer that never falls due, a
// worker that never answers) becomes a failure that names what did not come, instead of a test program
// blocked until CI gives up on it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace fixture {

// Unless finished() comes (or the object goes) within `bound` of real time, says on the standard error
// "HANG: " and `what` (what did not come, as a sentence: "the post did not wake the idle loop") and ends the
// test program: a thread blocked in a wait that can never end cannot be made to return. The bound detects a
// hang; it times nothing, and is far beyond a slow run.
class HangWatchdog {
 public:
  explicit HangWatchdog(std::string what, std::chrono::seconds bound = std::chrono::seconds(60))
      : what_(std::move(what)), thread_([this, bound] { watch(bound); }) {}
  ~HangWatchdog() {
    finished();
    thread_.join();
  }
  HangWatchdog(const HangWatchdog&) = delete;
  HangWatchdog& operator=(const HangWatchdog&) = delete;

  void finished() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_all();
  }

 private:
  void watch(std::chrono::seconds bound) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ended_.wait_for(lock, bound, [this] { return done_; })) return;
    std::fprintf(stderr, "HANG: %s (waited %lld s of real time)\n", what_.c_str(),
                 static_cast<long long>(bound.count()));
    std::fflush(stderr);
    std::abort();
  }

  const std::string what_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;  // last: it starts watching once the rest is made
};

// A watchdog over the running test as a whole, for a test whose waits have no watchdog of their own: a
// wait that never ends is named by its test.
inline std::string RunningTestName() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : std::string("a test");
}
inline HangWatchdog WatchRunningTest(std::chrono::seconds bound = std::chrono::seconds(60)) {
  return HangWatchdog(RunningTestName() + " did not end: one of its waits never ended", bound);
}

}  // namespace fixture
