// The fake Facebook server as a program, for the window tests and for trying the application by hand: on
// 127.0.0.1 only, with its canned tables.
//
//   fake_facebook_server [--fail METHOD KIND [WHEN]] [--album-name AID NAME] [--login refuse]
//                        [--delay-images MS [NAME]]... [--hold METHOD STAGE] [--no-album AID] [--more-photos N]
//                        [--hanging-photo-host]
//
// --hanging-photo-host puts every other photo of the tables (the first, the third, ...) on a second host, which
// takes every request and answers none while the server runs (a photo host that hangs beside one that answers).
// --delay-images sends every image reply (or those whose name contains NAME: "101" for the photo 101) MS milliseconds
// late, as a slow photo host does; --album-name gives the canned album AID another name; --no-album AID takes the
// canned album AID out of the tables (13: the application's own album); --more-photos N adds N photos to the album
// 11, "Summer" (1000, 1001, ...: a show long enough to fetch photos all along); --login refuse makes the login
// page send the browser back with the login refused (as a user who cancels it). KIND is one of "500" (HTTP 500 with a
// page), "500json" (HTTP 500 with the ordinary JSON answer), "closed" (the socket closes mid-reply), "empty" (an empty
// JSON array), "expired" (error 102, the session is no longer valid), "error" (error 190), "delay:MS" (the ordinary
// answer MS milliseconds late), "hang" (no answer while the server runs) or "status:N" (a page with HTTP status N, 504
// say); WHEN, when given, limits the failure to the calls with a field that contains it. --hold holds every call of
// METHOD at STAGE: "body" (its body is not read: the client's is still going out), "answer" (read and recorded, not
// answered) or "mid-answer" (half of its answer sent); SIGUSR1 lets the calls held go on and ends the hold.
// SIGUSR2 makes the photo host hang (every image reply waits while the server runs), and a second SIGUSR2 ends that.
//
// The program prints "api URL" and "login URL" for the application's settings, then, as they come, "held METHOD N"
// (N calls have reached the stage held), "call METHOD [aid=AID] [name=NAME] [caption="TEXT"] [PART=SIZEB]..." (a call
// read whole and recorded: an upload's caption by its first line, the size of each file it carries), "ended METHOD N" (the server is done with N requests of METHOD:
// answered, or ended by a body that never came whole), "made album AID NAME" and "stored photo PID aid=AID" (what
// joined the tables: a call carried out, late too), "images asked N answered M", and "released", "images hang"
// and "images heal" on the signals; it serves until SIGTERM or SIGINT.
#include <signal.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/facebook/tests/fake_facebook_server.h"

namespace {

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Says what the server has done since the last look: calls held, recorded and ended, images asked and answered.
class ServerLog {
 public:
  explicit ServerLog(fixture::FakeFacebookServer& server) : server_(server) {}

  void look() {
    const int held = server_.Held();
    if (held > held_) Say("held " + hold_method_ + " " + std::to_string(held));
    held_ = held;
    const std::vector<fixture::FakeFacebookCall> calls = server_.Calls();
    for (size_t i = calls_said_; i < calls.size(); ++i) {
      std::string line = "call " + calls[i].method();
      for (const char* field : {"aid", "name"})
        if (!calls[i].field(field).empty()) line += std::string(" ") + field + "=" + calls[i].field(field);
      // An upload's caption as the user wrote it: its first line, quoted.
      if (const std::string caption = calls[i].field("caption"); !caption.empty())
        line += " caption=\"" + caption.substr(0, caption.find('\n')) + "\"";
      for (const fixture::FakeFacebookCall::Part& file : calls[i].files)
        line += " " + file.name + "=" + std::to_string(file.data.size()) + "B";
      Say(line);
      methods_.emplace(calls[i].method(), 0);
    }
    calls_said_ = calls.size();
    for (auto& [method, said] : methods_) {
      const int ended = server_.Ended(method);
      if (ended != said) Say("ended " + method + " " + std::to_string(ended));
      said = ended;
    }
    const fixture::FakeFacebookData data = server_.Data();
    for (const fixture::Json& album : data.albums)
      if (albums_said_.insert(album.value("aid", "")).second)
        Say("made album " + album.value("aid", "") + " " + album.value("name", ""));
    for (const fixture::Json& photo : data.photos)
      if (photos_said_.insert(photo.value("pid", "")).second)
        Say("stored photo " + photo.value("pid", "") + " aid=" + photo.value("aid", ""));
    const int asked = server_.ImagesAsked(), answered = server_.ImagesAnswered();
    if (asked != images_asked_ || answered != images_answered_)
      Say("images asked " + std::to_string(asked) + " answered " + std::to_string(answered));
    images_asked_ = asked;
    images_answered_ = answered;
  }
  // The tables as they are now are not said: only what joins them later.
  void tablesSeen() {
    const fixture::FakeFacebookData data = server_.Data();
    for (const fixture::Json& album : data.albums) albums_said_.insert(album.value("aid", ""));
    for (const fixture::Json& photo : data.photos) photos_said_.insert(photo.value("pid", ""));
  }
  // A method whose requests' ends are said even before one of them is recorded (a held body never is).
  void watch(const std::string& method) { methods_.emplace(method, 0); }
  void held(std::string method) {
    hold_method_ = std::move(method);
    held_ = 0;
  }

 private:
  fixture::FakeFacebookServer& server_;
  size_t calls_said_ = 0;
  std::map<std::string, int> methods_;
  std::string hold_method_;
  int held_ = 0;
  int images_asked_ = 0, images_answered_ = 0;
  std::set<std::string> albums_said_, photos_said_;
};

}  // namespace

int main(int argc, char** argv) {
  sigset_t signals;
  sigemptyset(&signals);
  for (int number : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) sigaddset(&signals, number);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the server's threads start: they inherit it

  fixture::FakeFacebookServer server;
  ServerLog log(server);
  std::optional<fixture::FakeFacebookServer> hanging;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--hanging-photo-host") {
      if (!hanging) hanging.emplace();
      continue;
    }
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
    if (arg == "--no-album" && i + 1 < argc) {
      const std::string aid = argv[++i];
      server.Edit([&](fixture::FakeFacebookData& data) {
        auto& albums = data.albums;
        for (auto album = albums.begin(); album != albums.end();)
          album = (*album)["aid"] == aid ? albums.erase(album) : album + 1;
      });
      continue;
    }
    if (arg == "--more-photos" && i + 1 < argc) {
      const int count = std::atoi(argv[++i]);
      server.Edit([&](fixture::FakeFacebookData& data) {
        for (int n = 0; n < count; ++n) {
          const std::string pid = std::to_string(1000 + n);
          data.photos.push_back(fixture::Json{{"pid", pid},
                                              {"aid", "11"},
                                              {"owner", "1001"},
                                              {"src_big", server.Url("/img/" + pid + ".jpg")},
                                              {"caption", "Photo " + pid},
                                              {"created", std::to_string(1300001000 + n)},
                                              {"object_id", "o" + pid}});
        }
        for (auto& album : data.albums)
          if (album["aid"] == "11") album["size"] = std::to_string(2 + count);
      });
      continue;
    }
    if (arg == "--hold" && i + 2 < argc) {
      const std::string method = argv[++i];
      const std::string stage = argv[++i];
      using Stage = fixture::FakeFacebookServer::HoldStage;
      const std::map<std::string, Stage> stages{
          {"body", Stage::kBeforeBody}, {"answer", Stage::kBeforeAnswer}, {"mid-answer", Stage::kMidAnswer}};
      const auto found = stages.find(stage);
      if (found == stages.end()) {
        std::fprintf(stderr, "fake_facebook_server: unknown stage %s (body, answer or mid-answer)\n", stage.c_str());
        return 2;
      }
      server.Hold(method, found->second);
      log.held(method);
      log.watch(method);
      continue;
    }
    if (arg != "--fail" || i + 2 >= argc) {
      std::fprintf(stderr,
                   "usage: fake_facebook_server [--fail METHOD KIND [WHEN]] [--album-name AID NAME] [--login refuse] "
                   "[--delay-images MS [NAME]]... [--hold METHOD body|answer|mid-answer] [--no-album AID] [--more-photos N] "
                   "[--hanging-photo-host]\n");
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
  if (hanging) {
    hanging->DelayImages(INT_MAX);
    const std::string own = server.Url("/"), second = hanging->Url("/");
    server.Edit([&](fixture::FakeFacebookData& data) {
      for (size_t n = 0; n < data.photos.size(); n += 2) {
        for (const char* field : {"src_big", "src_small"}) {
          std::string url = data.photos[n].value(field, "");
          if (url.rfind(own, 0) == 0) data.photos[n][field] = second + url.substr(own.size());
        }
      }
    });
  }
  log.tablesSeen();
  std::printf("api %s\nlogin %s\n", server.ApiUrl().c_str(), server.LoginUrl().c_str());
  std::fflush(stdout);
  // The log is looked at every 50 ms between the signals.
  const timespec look_every{0, 50'000'000};
  bool images_hang = false;
  for (;;) {
    const int number = sigtimedwait(&signals, nullptr, &look_every);
    log.look();
    if (number == SIGTERM || number == SIGINT) return 0;
    if (number == SIGUSR1) {
      server.Release();
      Say("released");
    } else if (number == SIGUSR2) {
      images_hang = !images_hang;
      server.DelayImages(images_hang ? INT_MAX : 0);
      Say(images_hang ? "images hang" : "images heal");
    }
  }
}
