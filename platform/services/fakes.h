// Stand-ins for the services, for tests that run the application headless: they record what they are
// asked and answer what the test says, without a network or a desktop.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/connection_probe.h"
#include "platform/services/http.h"
#include "platform/services/opener.h"
#include "platform/services/process_launcher.h"

namespace platform {

class FakeOpener : public Opener {
 public:
  bool OpenLink(const std::string& url) override {
    links.push_back(url);
    return succeed && LinkRefusal(url).empty();
  }
  bool ComposeMail(const MailDraft& mail) override {
    mails.push_back(mail);
    return succeed;
  }

  bool succeed = true;  // what the next calls answer (a refused link answers false anyway)
  std::vector<std::string> links;
  std::vector<MailDraft> mails;
};

// Records what it is asked to start; the test ends a program with Finish.
class FakeProcessLauncher : public ProcessLauncher {
 public:
  struct Launched {
    std::string program;
    std::vector<std::string> arguments;
    Finished finished;
  };

  bool IsAvailable(const std::string& program) override { return available && !program.empty(); }
  bool Launch(const std::string& program, const std::vector<std::string>& arguments, Finished finished) override {
    if (!starts) return false;
    launched.push_back(Launched{program, arguments, std::move(finished)});
    return true;
  }
  // The program started `index`-th ends with `status`: its completion runs now.
  void Finish(size_t index, int status) {
    Finished finished = std::move(launched.at(index).finished);
    if (finished) finished(status);
  }

  bool available = true;  // what IsAvailable answers
  bool starts = true;     // whether Launch starts the program
  std::vector<Launched> launched;
};

class FakeConnectionProbe : public ConnectionProbe {
 public:
  bool IsConnectionAvailable() override {
    ++calls;
    return available;
  }

  bool available = false;
  int calls = 0;
};

// Answers every request with `respond`; a POST's completion goes through the poster, as the real client's
// does. Not for use from several threads at once.
class FakeHttpClient : public HttpClient {
 public:
  struct Request {
    std::string method;  // "GET" or "POST"
    std::string url;
    HttpPost post;       // the POST as sent (empty for a GET)
  };
  using Respond = std::function<HttpResponse(const Request&)>;

  explicit FakeHttpClient(MainThreadPoster post_to_main, Respond respond = {})
      : post_to_main_(std::move(post_to_main)), respond_(std::move(respond)) {}

  void SetRespond(Respond respond) { respond_ = std::move(respond); }

  HttpResponse Get(const std::string& url, const HttpOptions& = {}) override {
    requests.push_back(Request{"GET", url, {}});
    return Answer(requests.back());
  }
  void Post(HttpPost request, HttpCompletion completion) override {
    if (request.started) request.started->store(true);
    std::string url = request.url;
    requests.push_back(Request{"POST", std::move(url), std::move(request)});
    HttpResponse response = Answer(requests.back());
    post_to_main_([completion = std::move(completion), response = std::move(response)]() mutable {
      if (completion) completion(std::move(response));
    });
  }

  std::vector<Request> requests;

 private:
  HttpResponse Answer(const Request& request) {
    if (respond_) return respond_(request);
    HttpResponse response;
    response.failure = HttpFailure::kNetwork;
    response.error = "no answer configured";
    return response;
  }

  MainThreadPoster post_to_main_;
  Respond respond_;
};

}  // namespace platform
