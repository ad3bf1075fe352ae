/*
 * Builds POST requests, passes completions to the main run loop and words failures for the user.
 * The factories are layered: Multipart starts from Form and Form from Raw, each then setting its
 * own body kind.
 */
#include "platform/services/http.h"

#include "platform/core/log.h"
#include "platform/runloop/run_loop.h"

namespace platform {

HttpPost HttpPost::Form(std::string url, std::vector<std::pair<std::string, std::string>> fields) {
  HttpPost post = Raw(std::move(url), {}, {});
  // Replaces the kRaw that Raw has set; the body and headers stay empty.
  post.kind = Body::kForm;
  post.fields = std::move(fields);
  return post;
}

HttpPost HttpPost::Multipart(std::string url, std::vector<std::pair<std::string, std::string>> fields,
                             std::vector<HttpFilePart> files) {
  HttpPost post = Form(std::move(url), std::move(fields));
  post.kind = Body::kMultipart;
  post.files = std::move(files);
  return post;
}

HttpPost HttpPost::Raw(std::string url, std::string body, std::vector<HttpHeader> headers) {
  HttpPost post;
  post.url = std::move(url);
  post.kind = Body::kRaw;
  post.body = std::move(body);
  post.headers = std::move(headers);
  return post;
}

MainThreadPoster MainLoopPoster() {
  return [](std::function<void()> task) {
    // Looked up for each task, so a poster made before the main loop exists works once it does.
    // The shared pointer keeps the loop alive during the post.
    const std::shared_ptr<RunLoop> main = RunLoop::main();
    if (!main || !main->post(std::move(task))) LogLine("no main run loop: a network completion is dropped");
  };
}

std::string_view HttpFailureText(HttpFailure failure) {
  switch (failure) {
    case HttpFailure::kNone: return {};
    case HttpFailure::kBadRequest: return "the request could not be sent";
    case HttpFailure::kRefusedUrl:
    case HttpFailure::kRefusedRedirect:
    case HttpFailure::kTooManyRedirects: return "the address was refused";
    case HttpFailure::kTooLarge: return "the reply was too large";
    case HttpFailure::kTimeout: return "timed out";
    case HttpFailure::kUnreachable: return "the server could not be reached";
    case HttpFailure::kNetwork: return "the connection was closed";
    case HttpFailure::kCancelled: return "cancelled";
    case HttpFailure::kTls: return "the secure connection could not be made";
  }
  // Reached only by a value outside the enumerators; without a default label, compilers can warn
  // when a new one lacks its case.
  return "the connection failed";
}

}  // namespace platform
