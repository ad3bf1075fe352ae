// Test helpers for the services: a captured log, a stand-in for the main thread's run loop that other
// threads post tasks to and the test thread drains, and an environment without the settings' variables.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/log.h"
#include "platform/services/configuration.h"
#include "platform/services/http.h"
#include "platform/tests/scoped_fixtures.h"

namespace fixture {

// Collects the log lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    previous_ = platform::SetLogSink([this](std::string_view line) { lines_.emplace_back(line); });
  }
  ~LogCapture() { platform::SetLogSink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The sink runs under the log's lock, so reading after the logging call returned is safe.
  const std::vector<std::string>& lines() const { return lines_; }
  bool Contains(std::string_view text) const {
    for (const std::string& line : lines_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  platform::LogSink previous_;
  std::vector<std::string> lines_;
};

// Tasks posted from any thread, run by the thread that calls RunUntil (the test's "main thread").
class MainQueue {
 public:
  platform::MainThreadPoster Poster() {
    return [this](std::function<void()> task) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
      }
      wake_.notify_all();
    };
  }

  // Runs posted tasks until `done` answers true or `seconds` pass; returns `done()`. `done` is asked again
  // every few milliseconds too, as another thread (a server's) may make it true without posting a task.
  bool RunUntil(const std::function<bool()>& done, double seconds = 10.0) {
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return done();
        const auto look_again = std::min(deadline, now + std::chrono::milliseconds(5));
        if (!wake_.wait_until(lock, look_again, [this] { return !tasks_.empty(); })) continue;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
    return true;
  }

  size_t Pending() {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

// Every setting's environment variable unset for the life of the object, each restored after it: a test
// reads the settings it gives itself, whatever the caller's environment holds (a variable that is set
// wins over the file even when empty).
class ClearedSettingsEnvironment {
 public:
  ClearedSettingsEnvironment() {
    for (const platform::SettingInfo& info : platform::ConfigurationSettings())
      unset_.push_back(std::make_unique<ScopedEnv>(std::string(info.environment).c_str(), nullptr));
  }

 private:
  std::vector<std::unique_ptr<ScopedEnv>> unset_;
};

}  // namespace fixture
