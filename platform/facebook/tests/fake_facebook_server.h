// A Facebook-compatible server for tests, on 127.0.0.1 only (a free port, its own thread): canned users,
// albums, photos and comments answered to the application's FQL queries, image bytes at
// "/img/<name>.jpg", a "/ping" page. It records every call (method, form fields, multipart parts) and
// fails calls on request, per method: the error JSON, HTTP 500 (with an HTML page, or with the call's
// ordinary JSON answer), a page that is not JSON, a delay, no answer at all while it runs, or a socket closed
// mid-reply. Image replies can be delayed, all or by name (a slow photo host). The calls of a method can be
// held at a stage (before their body is read, before their answer, halfway through their answer) until the
// test lets them go on. A created album joins the album table (ids 99, 100, ...: the lowest free) and an
// uploaded photo the photo table (pids from 990), when the call is carried out: a delayed call only once
// its delay has passed, whether or not the client still waits for the answer (an album made late).

//
// It understands the queries the application sends, not FQL: a user by uid, an owner's albums and their
// cover photos, the photos of a list of albums with their comments (oldest first) and the commenters.
// When a secret is set, a call whose "sig" is wrong gets error 104; when a session key is set, a call
// with another key gets error 102, "Session key invalid or no longer valid".
//
// Its bodies (the HTTP server, the query matching) are compiled once, in tools/testing/fake_facebook_server.cpp,
// into the library tinvolo_fake_facebook that the test programs and the server program link.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/facebook/facebook_client.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace fixture {

using Json = nlohmann::json;

struct FakeFacebookCall {
  std::string path;                           // "/api/facebook.fql.query", for instance
  std::map<std::string, std::string> fields;  // the form fields (text parts of a multipart body)
  struct Part {
    std::string name, filename, content_type, data;
  };
  std::vector<Part> files;  // the multipart parts that carry a file

  std::string field(const std::string& name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
  }
  std::string method() const { return field("method"); }
};

struct FakeFacebookFailure {
  enum class Kind {
    kErrorJson,
    kHttp500,
    kHttp500Json,
    kNotJson,
    kDelay,
    kHang,
    kClosedSocket,
    kEmptyReply,
    kOversized
  };
  Kind kind = Kind::kErrorJson;
  int64_t error_code = 0;  // kErrorJson; kHttp500: the status when not 0
  std::string error_msg;   // kErrorJson
  int delay_ms = 0;        // kDelay: then the call is carried out and answered as usual
  std::string when;        // not empty: only calls with a field that contains this text fail

  static FakeFacebookFailure ErrorJson(int64_t code, std::string message) {
    return {Kind::kErrorJson, code, std::move(message), 0, {}};
  }
  static FakeFacebookFailure Http500() { return {Kind::kHttp500, 0, {}, 0, {}}; }
  // An HTML page with another error status (413, 502, ...).
  static FakeFacebookFailure HttpError(int status) { return {Kind::kHttp500, status, {}, 0, {}}; }
  // Status 500 with the well-formed JSON the call would get on success.
  static FakeFacebookFailure Http500Json() { return {Kind::kHttp500Json, 0, {}, 0, {}}; }
  static FakeFacebookFailure NotJson() { return {Kind::kNotJson, 0, {}, 0, {}}; }
  static FakeFacebookFailure Delay(int ms) { return {Kind::kDelay, 0, {}, ms, {}}; }
  // No answer while the server runs: only the client's time limit ends the call, however slow the machine.
  static FakeFacebookFailure Hang() { return {Kind::kHang, 0, {}, 0, {}}; }
  static FakeFacebookFailure ClosedSocket() { return {Kind::kClosedSocket, 0, {}, 0, {}}; }
  // An empty JSON array, as for a query without rows.
  static FakeFacebookFailure EmptyReply() { return {Kind::kEmptyReply, 0, {}, 0, {}}; }
  // A JSON reply of 9 MiB, over the client's limit.
  static FakeFacebookFailure Oversized() { return {Kind::kOversized, 0, {}, 0, {}}; }
  // The same failure, only for the calls with a field that contains `text` (one query of a method).
  FakeFacebookFailure When(std::string text) const {
    FakeFacebookFailure narrowed = *this;
    narrowed.when = std::move(text);
    return narrowed;
  }
};

// The server's tables; every value is text, as FQL answers.
struct FakeFacebookData {
  Json users = Json::array();     // uid, first_name
  Json albums = Json::array();    // aid, name, description, modified, owner, size, cover_pid, can_upload, object_id
  Json photos = Json::array();    // pid, aid, owner, src_big, src_small, caption, created, object_id
  Json comments = Json::array();  // object_id, text, fromid, username, time
};

class FakeFacebookServer {
 public:
  // Where a held call waits: before the server reads its body (the client's body is still going out),
  // after the call is recorded and before it is answered (sent, no answer), or after half of its
  // answer (the answer arriving).
  enum class HoldStage { kBeforeBody, kBeforeAnswer, kMidAnswer };

  static constexpr uint64_t kLoginUid = 1001;
  static constexpr const char* kOwnAlbumName = "Ombrix Lumavista Show Photos";
  static constexpr const char* kLoginSessionKey = "session-from-login";
  enum class LoginAnswer { kLogin, kRefuse, kWrongState };

  FakeFacebookServer();
  ~FakeFacebookServer();
  FakeFacebookServer(const FakeFacebookServer&) = delete;
  FakeFacebookServer& operator=(const FakeFacebookServer&) = delete;

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // A time limit for the calls of a test that a slower machine meets as well as a fast one: `factor` times
  // the slowest of three round trips to this server through `http`, and at least `floor` seconds. A call
  // does more than a round trip (its queries, a worker's hand-over) and a loaded machine stalls now and
  // then: both are far inside the margin.
  double ScaledTimeLimit(platform::HttpClient& http, double floor = 1.0, double factor = 100.0) const {
    double slowest = 0.0;
    for (int i = 0; i < 3; ++i) {
      const auto start = std::chrono::steady_clock::now();
      http.Get(Url("/ping"));
      slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return std::max(floor, factor * slowest);
  }
  // The endpoint to configure as "facebook.api_url".
  std::string ApiUrl() const { return Url("/api"); }

  std::vector<FakeFacebookCall> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }

  // Changes the tables (under the server's lock).
  void Edit(const std::function<void(FakeFacebookData&)>& edit) {
    std::lock_guard<std::mutex> lock(mutex_);
    edit(data_);
  }
  // What the server holds now.
  FakeFacebookData Data() {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
  }
  // How many albums named `name` the server holds, and how many photos album `aid` holds.
  int AlbumsNamed(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(data_.albums.begin(), data_.albums.end(),
                                          [&](const Json& album) { return album.value("name", "") == name; }));
  }
  int PhotosIn(const std::string& aid) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(data_.photos.begin(), data_.photos.end(),
                                          [&](const Json& photo) { return photo.value("aid", "") == aid; }));
  }
  // Every later call of `method` fails so; Heal ends it.
  void Inject(const std::string& method, FakeFacebookFailure failure) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_[method] = std::move(failure);
  }
  void Heal(const std::string& method) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.erase(method);
  }
  // Every later image reply whose name contains `only` (every image when `only` is empty) is sent `ms`
  // milliseconds late; 0 ends the delay. Replies already waiting are sent at once when the delay changes
  // and when the server stops.
  void DelayImages(int ms, std::string only = {}) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      image_delay_ms_ = ms;
      image_delay_only_ = std::move(only);
      ++image_delay_generation_;
    }
    image_delay_ended_.notify_all();
  }
  // How many image requests came, and how many of them have been answered (delays included).
  int ImagesAsked() {
    std::lock_guard<std::mutex> lock(mutex_);
    return images_asked_;
  }
  int ImagesAnswered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return images_answered_;
  }
  // Every later call of `method` gets `reply` as it is instead of the tables' answer.
  void SetReply(const std::string& method, Json reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[method] = std::move(reply);
  }
  // Every later call of `method` waits at `stage` until Release (or the server stops).
  void Hold(const std::string& method, HoldStage stage) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_method_ = method;
    hold_stage_ = stage;
    held_ = 0;
  }
  // The calls held go on, and the hold ends.
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hold_method_.clear();
      ++hold_generation_;
    }
    hold_ended_.notify_all();
  }
  // How many calls have reached the stage held since Hold.
  int Held() {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }
  // How many requests of `method` the server is done with: answered, or ended by a body that never came
  // whole (those are not recorded as calls).
  int Ended(const std::string& method) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = ended_.find(method);
    return found == ended_.end() ? 0 : found->second;
  }
  // How many calls of `method` were recorded (their whole body read).
  int CallsOf(const std::string& method) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const FakeFacebookCall& call) { return call.method() == method; }));
  }

  // What the login page answers next (a login unless set).
  void SetLoginAnswer(LoginAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    login_answer_ = answer;
  }
  // The query of every login page asked for, as an object of its parameters.
  std::vector<Json> LoginPages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return login_pages_;
  }
  // The URL to configure as "facebook.login_url".
  std::string LoginUrl() const { return Url("/login"); }

  // Calls must carry this signature secret / session key (empty: anything goes).
  void RequireSecret(std::string secret) {
    std::lock_guard<std::mutex> lock(mutex_);
    secret_ = std::move(secret);
  }
  void RequireSessionKey(std::string key) {
    std::lock_guard<std::mutex> lock(mutex_);
    session_key_ = std::move(key);
  }

  // The canned tables: the login user 1001 "Ada" with albums 11 "Summer" (photos 101, 102), the
  // application's own album 13 (empty), 14 "Empty" (no photos) and 12 "Winter" (photo 201), in that order;
  // comments on 101 (two, stored newest first) and 201 by users 2001 "Ben" and 2002 "Cleo".
  FakeFacebookData CannedData() const;

  // A small JPEG, different for each name.
  static std::string ImageBytes(const std::string& name);

 private:
  void Answer(const httplib::Request& req, httplib::Response& res);
  // The call's ordinary answer from the tables (or the fixed reply).
  void Answer(const FakeFacebookCall& call, const std::string& method, const std::optional<Json>& fixed,
              const FakeFacebookData& data, httplib::Response& res);
  // Waits while a call of `method` is held at `stage` (under no lock); false when none is.
  bool WaitIfHeld(const std::string& method, HoldStage stage);

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<FakeFacebookCall> calls_;
  FakeFacebookData data_;
  std::map<std::string, FakeFacebookFailure> failures_;
  bool stopping_ = false;  // under mutex_
  std::condition_variable stopping_cv_;
  std::map<std::string, Json> replies_;
  std::string secret_;
  std::string session_key_;
  LoginAnswer login_answer_ = LoginAnswer::kLogin;
  std::vector<Json> login_pages_;
  int image_delay_ms_ = 0;
  std::string image_delay_only_;
  uint64_t image_delay_generation_ = 0;
  std::condition_variable image_delay_ended_;
  int images_asked_ = 0;
  int images_answered_ = 0;
  std::map<std::string, int> ended_;
  std::string hold_method_;  // empty: nothing held
  HoldStage hold_stage_ = HoldStage::kBeforeAnswer;
  int held_ = 0;
  uint64_t hold_generation_ = 0;
  std::condition_variable hold_ended_;
};

}  // namespace fixture
