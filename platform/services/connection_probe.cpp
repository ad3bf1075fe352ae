/*
 * The constructor settles the URL and the clock once; each question after that either repeats the
 * stored verdict or makes one blocking GET and stores what it showed, failures included.
 */
#include "platform/services/connection_probe.h"

#include <algorithm>

#include "platform/runloop/run_loop.h"

namespace platform {

bool IsAsciiText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

HttpConnectionProbe::HttpConnectionProbe(HttpClient& http, std::string probe_url, std::string api_url,
                                         std::shared_ptr<Clock> clock)
    : http_(http), url_(!probe_url.empty() ? std::move(probe_url) : std::move(api_url)), clock_(std::move(clock)) {
  if (!clock_) {
    const std::shared_ptr<RunLoop> main = RunLoop::main();
    clock_ = main ? main->sharedClock() : RealClock::shared();
  }
}

bool HttpConnectionProbe::IsConnectionAvailable() {
  if (url_.empty()) return false;
  const auto kept_for = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(kProbeCacheSeconds));
  // The bound is strict: an answer taken at 10 s is repeated at 14.9 s and asked again at 15 s.
  if (answer_ && clock_->now() - answered_at_ < kept_for) return *answer_;
  HttpOptions options;
  options.timeout_seconds = kProbeTimeoutSeconds;
  options.max_body_bytes = kProbeMaxBodyBytes;
  const HttpResponse reply = http_.Get(url_, options);
  answer_ = reply.ok() && IsAsciiText(reply.body);
  // Read after the blocking request, so a slow reply does not use up part of the answer's
  // lifetime.
  answered_at_ = clock_->now();
  return *answer_;
}

}  // namespace platform
