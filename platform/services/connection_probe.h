// The network probe: does a configured server answer?
//
// The probe fetches the configured probe URL, else the Facebook endpoint's URL; with neither configured
// it answers no at once, without touching the network. It answers yes only for a 2xx reply whose body is
// ASCII text (every byte below 0x80; an empty body counts). It waits at most kProbeTimeoutSeconds. The
// application asks often (every selection change, every 20 seconds on the album screen), always on the
// main thread, so an answer is kept for kProbeCacheSeconds and repeated without asking again.
#pragma once

#include <functional>
#include <optional>
#include <string>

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
  // Seconds of a monotonic clock, for the answer's lifetime.
  using SecondsNow = std::function<double()>;

  // `http` must outlive the probe. `probe_url` and `api_url` may be empty; `now` defaults to the
  // platform's monotonic clock.
  HttpConnectionProbe(HttpClient& http, std::string probe_url, std::string api_url, SecondsNow now = {});

  bool IsConnectionAvailable() override;

  // The URL probed; empty when none is configured.
  const std::string& url() const { return url_; }

 private:
  HttpClient& http_;
  std::string url_;
  SecondsNow now_;
  std::optional<bool> answer_;
  double answered_at_ = 0.0;
};

// Whether every byte of `text` is ASCII (below 0x80).
bool IsAsciiText(std::string_view text);

}  // namespace platform
