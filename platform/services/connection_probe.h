// The network probe: does a configured server answer?
//
// The probe fetches the configured probe URL, else the Facebook endpoint's URL; with neither configured
// it answers no at once, without touching the network. It answers yes only for a 2xx reply whose body is
// ASCII text (every byte below 0x80; an empty body counts). It waits at most kProbeTimeoutSeconds. The
// application asks often (every selection change, every 20 seconds on the album screen), always on the
// main thread, so an answer is kept for kProbeCacheSeconds and repeated without asking again.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/clock.h"
#include "platform/services/http.h"

namespace platform {

inline constexpr double kProbeTimeoutSeconds = 4.0;
inline constexpr double kProbeCacheSeconds = 5.0;
// The largest probe reply read (a front page, not a download).
inline constexpr size_t kProbeMaxBodyBytes = size_t{1} << 20;

class ConnectionProbe {
 public:
  virtual ~ConnectionProbe() = default;
  virtual bool IsConnectionAvailable() = 0;
};

class HttpConnectionProbe : public ConnectionProbe {
 public:
  // `http` must outlive the probe. `probe_url` and `api_url` may be empty. The answer's lifetime is
  // measured on `clock`: by default the main run loop's clock, or the real clock when there is no main
  // loop.
  HttpConnectionProbe(HttpClient& http, std::string probe_url, std::string api_url,
                      std::shared_ptr<Clock> clock = nullptr);

  bool IsConnectionAvailable() override;

  // The URL probed; empty when none is configured.
  const std::string& url() const { return url_; }

 private:
  HttpClient& http_;
  std::string url_;
  std::shared_ptr<Clock> clock_;
  std::optional<bool> answer_;
  ClockTime answered_at_{0};
};

// Whether every byte of `text` is ASCII (below 0x80).
bool IsAsciiText(std::string_view text);

}  // namespace platform
