// The fake Facebook server as a program, for the window tests: on 127.0.0.1 only, with its canned tables.
//
//   fake_facebook_server [--fail METHOD KIND [WHEN]] [--album-name AID NAME] [--login refuse]
//                        [--delay-images MS [NAME]]...
//
// --delay-images sends every image reply (or those whose name contains NAME: "101" for the photo 101) MS milliseconds
// late, as a slow photo host does; --album-name gives the canned album AID another name; --login refuse makes the login
// page send the browser back with the login refused (as a user who cancels it). KIND is one of "500" (HTTP 500 with a
// page), "500json" (HTTP 500 with the ordinary JSON answer), "closed" (the socket closes mid-reply), "empty" (an empty
// JSON array), "expired" (error 102, the session is no longer valid), "error" (error 190), "delay:MS" (the ordinary
// answer MS milliseconds late), "hang" (no answer while the server runs) or "status:N" (a page with HTTP status N, 504
// say); WHEN, when given, limits the failure to the calls with a field that contains it. The program prints "api URL"
// and "login URL" for the application's settings, then serves until SIGTERM or SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/facebook/tests/fake_facebook_server.h"

int main(int argc, char** argv) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before the server's threads start: they inherit it

  fixture::FakeFacebookServer server;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--login" && i + 1 < argc && std::string(argv[i + 1]) == "refuse") {
      server.SetLoginAnswer(fixture::FakeFacebookServer::LoginAnswer::kRefuse);
      ++i;
      continue;
    }
    if (arg == "--delay-images" && i + 1 < argc) {
      const int ms = std::atoi(argv[++i]);
      std::string only;
      if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) only = argv[++i];
      server.DelayImages(ms, only);
      continue;
    }
    if (arg == "--album-name" && i + 2 < argc) {
      const std::string aid = argv[++i];
      const std::string name = argv[++i];
      server.Edit([&](fixture::FakeFacebookData& data) {
        for (auto& album : data.albums)
          if (album["aid"] == aid) album["name"] = name;
      });
      continue;
    }
    if (arg != "--fail" || i + 2 >= argc) {
      std::fprintf(stderr,
                   "usage: fake_facebook_server [--fail METHOD KIND [WHEN]] [--album-name AID NAME] [--login refuse] "
                   "[--delay-images MS [NAME]]...\n");
      return 2;
    }
    const std::string method = argv[++i];
    const std::string kind = argv[++i];
    fixture::FakeFacebookFailure failure;
    if (kind == "500") {
      failure = fixture::FakeFacebookFailure::Http500();
    } else if (kind == "500json") {
      failure = fixture::FakeFacebookFailure::Http500Json();
    } else if (kind == "closed") {
      failure = fixture::FakeFacebookFailure::ClosedSocket();
    } else if (kind == "empty") {
      failure = fixture::FakeFacebookFailure::EmptyReply();
    } else if (kind == "expired") {
      failure = fixture::FakeFacebookFailure::ErrorJson(102, "Session key invalid or no longer valid");
    } else if (kind.rfind("delay:", 0) == 0) {
      failure = fixture::FakeFacebookFailure::Delay(std::atoi(kind.c_str() + 6));
    } else if (kind == "hang") {
      failure = fixture::FakeFacebookFailure::Hang();
    } else if (kind.rfind("status:", 0) == 0) {
      failure = fixture::FakeFacebookFailure::HttpError(std::atoi(kind.c_str() + 7));
    } else if (kind == "error") {
      failure = fixture::FakeFacebookFailure::ErrorJson(190, "Error validating access token");
    } else {
      std::fprintf(stderr, "fake_facebook_server: unknown failure %s\n", kind.c_str());
      return 2;
    }
    if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) failure = failure.When(argv[++i]);
    server.Inject(method, failure);
  }
  std::printf("api %s\nlogin %s\n", server.ApiUrl().c_str(), server.LoginUrl().c_str());
  std::fflush(stdout);
  int signal_number = 0;
  sigwait(&stop, &signal_number);
  return 0;
}
