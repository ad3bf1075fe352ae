#include "platform/services/connection_probe.h"

#include <algorithm>

#include "platform/core/clock.h"

namespace platform {

bool IsAsciiText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

HttpConnectionProbe::HttpConnectionProbe(HttpClient& http, std::string probe_url, std::string api_url, SecondsNow now)
    : http_(http), url_(!probe_url.empty() ? std::move(probe_url) : std::move(api_url)), now_(std::move(now)) {
  if (!now_) now_ = [] { return static_cast<double>(MonotonicNanoseconds()) * 1e-9; };
}

bool HttpConnectionProbe::IsConnectionAvailable() {
  if (url_.empty()) return false;
  const double now = now_();
  if (answer_ && now - answered_at_ >= 0.0 && now - answered_at_ < kProbeCacheSeconds) return *answer_;
  HttpOptions options;
  options.timeout_seconds = kProbeTimeoutSeconds;
  options.max_body_bytes = kProbeMaxBodyBytes;
  const HttpResponse reply = http_.Get(url_, options);
  answer_ = reply.ok() && IsAsciiText(reply.body);
  answered_at_ = now_();
  return *answer_;
}

}  // namespace platform
