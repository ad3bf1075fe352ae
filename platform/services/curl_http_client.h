// HttpClient on libcurl.
//
// Each request runs on its own easy handle: Get on the calling thread, Post on the client's workers
// (HttpPostQueue: kHttpPostLanes at a time, and the unrepeatable ones in lanes of their own), whose completions go to the main thread through the poster
// the client was given.
// Redirects are followed by the client itself, so every URL of the chain passes HttpUrlRefusal before it
// is contacted. System proxy settings are honoured except for loopback addresses.
#pragma once

#include <memory>
#include <string>

#include "platform/services/http.h"
#include "platform/services/http_worker/http_post_queue.h"

namespace platform {

struct HttpPolicy {
  // Allow plain http to hosts other than 127.0.0.1 and [::1] (the installation's setting; off by default).
  bool allow_plain_http = false;
};

class CurlHttpClient : public HttpClient {
 public:
  // Completions go through `post_to_main`: the application's main run loop unless a test gives another.
  explicit CurlHttpClient(MainThreadPoster post_to_main = MainLoopPoster(), HttpPolicy policy = {});
  // Aborts the POST under way and drops the queued ones, without their completions and without waiting
  // for the worker (HttpPostQueue).
  ~CurlHttpClient() override;

  HttpResponse Get(const std::string& url, const HttpOptions& options = {}) override;
  void Post(HttpPost request, HttpCompletion completion) override;
  // The transfers look at their abort flag every few milliseconds, so they stop well within any limit.
  void EndAll(std::chrono::milliseconds limit) override;

 private:
  HttpPolicy policy_;
  std::unique_ptr<HttpPostQueue> queue_;
};

}  // namespace platform
