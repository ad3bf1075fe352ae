// The fake Facebook server's bodies (platform/facebook/tests/fake_facebook_server.h), compiled once for
// the test programs and the server program.
#include "platform/facebook/tests/fake_facebook_server.h"

#include <httplib.h>

#include <regex>
#include <set>

#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"

namespace fixture {
namespace {

void Reply(httplib::Response& res, const Json& body) { res.set_content(body.dump(), "application/json"); }

// The values of an "in (...)" list of quoted texts: 'a','b'.
std::set<std::string> QuotedList(const std::string& list) {
  // Only text between single quotes counts: '11','12' gives {11, 12}, while a bare 11 gives
  // nothing. Repeated values collapse in the set.
  std::set<std::string> values;
  static const std::regex quoted("'([^']*)'");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), quoted); it != std::sregex_iterator(); ++it)
    values.insert((*it)[1]);
  return values;
}

// Gathers the distinct texts under one key; rows that lack it or hold another type there are
// passed over. The canned albums' cover_pid gives {0, 101, 201}, the two "0" entries becoming one.
std::set<std::string> Column(const Json& rows, const std::string& key) {
  std::set<std::string> values;
  for (const Json& row : rows)
    if (row.contains(key) && row[key].is_string()) values.insert(row[key].get<std::string>());
  return values;
}

// Keeps the table's row order and copies just the named columns. A column that a row lacks is left
// out, not set to null, so a photo stored without src_small comes back with its pid alone.
Json Select(const Json& rows, const std::vector<std::string>& columns, const std::function<bool(const Json&)>& keep) {
  Json out = Json::array();
  for (const Json& row : rows) {
    if (!keep(row)) continue;
    Json picked = Json::object();
    for (const std::string& column : columns)
      if (row.contains(column)) picked[column] = row[column];
    out.push_back(picked);
  }
  return out;
}

// The lowest number from `first` up that no row's `key` holds, as text.
std::string FreeId(const Json& rows, const std::string& key, int first) {
  // Ids are compared as text. With albums 11 to 14 and `first` 99 the result is "99", and once
  // that row is stored the next call gives "100". The caller has to keep the table locked until
  // its new row is in.
  const std::set<std::string> taken = Column(rows, key);
  int id = first;
  while (taken.count(std::to_string(id)) > 0) ++id;
  return std::to_string(id);
}

// The from/where part of the text alone picks the branch, and the branch fixes the columns, so the
// select list in the text has no effect. The match is exact in case and spacing. `earlier` holds
// the results that a #name in the text can refer to.
Json Query(const FakeFacebookData& data, const std::string& text, const std::map<std::string, Json>& earlier) {
  std::smatch m;
  // Ids must be stored as JSON text: a row holding the number 1001 would never match "1001".
  auto in = [](const std::set<std::string>& set, const Json& row, const char* key) {
    return row.contains(key) && row[key].is_string() && set.count(row[key].get<std::string>()) > 0;
  };
  // An unknown #name acts as an empty result, so the query that refers to it selects no rows
  // instead of failing.
  auto earlier_rows = [&earlier](const std::string& name) {
    const auto found = earlier.find(name);
    return found == earlier.end() ? Json::array() : found->second;
  };
  if (std::regex_search(text, m, std::regex(R"(from user where uid == (\d+))"))) {
    const std::set<std::string> uid{m[1]};
    return Select(data.users, {"uid", "first_name"}, [&](const Json& row) { return in(uid, row, "uid"); });
  }
  // Every user is given the same single row, whatever the uid; no table is read.
  if (std::regex_search(text, m, std::regex(R"(from permissions where uid == (\d+))")))
    return Json::array({{{"user_photos", "1"}}});
  if (std::regex_search(text, m, std::regex(R"(from album where owner = (\d+))"))) {
    const std::set<std::string> owner{m[1]};
    return Select(data.albums,
                  {"aid", "name", "description", "modified", "owner", "size", "cover_pid", "can_upload", "object_id"},
                  [&](const Json& row) { return in(owner, row, "owner"); });
  }
  // Albums without a cover carry cover_pid "0", which no canned photo has as its pid, so they add
  // no row here.
  if (std::regex_search(text, m, std::regex(R"(from photo where pid in \(select cover_pid from #(\w+)\))"))) {
    const std::set<std::string> covers = Column(earlier_rows(m[1]), "cover_pid");
    return Select(data.photos, {"pid", "src_small"}, [&](const Json& row) { return in(covers, row, "pid"); });
  }
  // The list ends at the first closing bracket, and QuotedList then takes the ids out of it.
  if (std::regex_search(text, m, std::regex(R"(from photo where aid in \(([^)]*)\))"))) {
    const std::set<std::string> aids = QuotedList(m[1]);
    return Select(data.photos, {"pid", "aid", "owner", "src_big", "caption", "created", "object_id"},
                  [&](const Json& row) { return in(aids, row, "aid"); });
  }
  // Joins on the photos' object ids ("o101"), so the earlier query named here must have returned
  // object_id.
  if (std::regex_search(text, m, std::regex(R"(from comment where object_id in \(select object_id from #(\w+)\))"))) {
    const std::set<std::string> objects = Column(earlier_rows(m[1]), "object_id");
    Json rows = Select(data.comments, {"object_id", "text", "fromid", "username", "time"},
                       [&](const Json& row) { return in(objects, row, "object_id"); });
    // Oldest first, and rows of equal time keep their table order. For photos 101 and 201 together
    // the canned rows come out as "first" (1300001000), "cold" (1300001500), "second"
    // (1300002000).
    std::stable_sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
      // Times are text, so they are turned into numbers to compare by value: as text "999" would
      // sort after "1000". A missing time counts as 0, and text that is no number makes std::stoll
      // throw.
      return std::stoll(a.value("time", "0")) < std::stoll(b.value("time", "0"));
    });
    return rows;
  }
  if (std::regex_search(text, m, std::regex(R"(from user where uid in \(select fromid from #(\w+)\))"))) {
    const std::set<std::string> authors = Column(earlier_rows(m[1]), "fromid");
    return Select(data.users, {"uid", "first_name"}, [&](const Json& row) { return in(authors, row, "uid"); });
  }
  // A query that no pattern above recognises gets an empty result, not an error, so a changed
  // query text in the client shows up as missing rows.
  return Json::array();
}

}  // namespace

// The order matters: the port is bound first, then the handlers and tables are set up, and only
// then does the listening thread start, so no request meets a half-built server. The constructor
// returns once the server is running.
FakeFacebookServer::FakeFacebookServer() : server_(std::make_unique<httplib::Server>()) {
  port_ = server_->bind_to_any_port("127.0.0.1");
  // A worker for every call the client may have out at once (both kinds of its POST lanes), the photo
  // downloads beside them and some to spare: held or hanging calls never leave a query to wait on the
  // server itself.
  server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  // A body sent over a slow link may take minutes, and so may a reply to a slow reader: only the client's own
  // end (or the server's stop) cuts them, not the library's five seconds.
  server_->set_read_timeout(std::chrono::minutes(10));
  server_->set_write_timeout(std::chrono::minutes(10));
  // No lock is needed yet, as no other thread runs before thread_ starts below.
  data_ = CannedData();
  // A call held before its body: the server reads none of it until released.
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    static constexpr std::string_view kApi = "/api/";
    if (req.method == "POST" && req.path.starts_with(kApi))
      WaitIfHeld(req.path.substr(kApi.size()), HoldStage::kBeforeBody);
    // Unhandled lets httplib go on to read the body and route the request as usual, whether or not
    // the call was held.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // httplib calls the logger when it is done with a response, so ended_ counts failed and refused
  // calls as well as good ones. Its key is the path after /api/, the same text the hold uses.
  server_->set_logger([this](const httplib::Request& req, const httplib::Response&) {
    static constexpr std::string_view kApi = "/api/";
    if (!req.path.starts_with(kApi)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++ended_[req.path.substr(kApi.size())];
  });
  server_->Post(R"(/api/([A-Za-z0-9_.]+))",
                [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
  server_->Get(R"(/img/([A-Za-z0-9_]+)\.jpg)", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Counted before the wait, while images_answered_ is counted after it, so the difference
      // between the two is the number of image requests still waiting.
      ++images_asked_;
      // The filter matches any part of the name: "101" delays both 101 and its small picture
      // 101_s. An empty filter delays every image.
      if (image_delay_ms_ > 0 && (image_delay_only_.empty() || name.find(image_delay_only_) != std::string::npos)) {
        const uint64_t generation = image_delay_generation_;
        // The wait gives up the mutex, so other requests carry on meanwhile. It ends at the
        // timeout, at the server's stop, or as soon as the generation differs from the one noted
        // above.
        image_delay_ended_.wait_for(lock, std::chrono::milliseconds(image_delay_ms_),
                                    [&] { return stopping_ || generation != image_delay_generation_; });
      }
      ++images_answered_;
    }
    res.set_content(ImageBytes(name), "image/jpeg");
  });
  server_->Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
  // The login page: it sends the browser straight back to "next" with the login (or what SetLoginAnswer
  // says), carrying the state it was given.
  server_->Get("/login", [this](const httplib::Request& req, httplib::Response& res) {
    LoginAnswer answer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      Json page = Json::object();
      // A parameter given twice keeps its last value.
      for (const auto& [name, value] : req.params) page[name] = value;
      login_pages_.push_back(std::move(page));
      answer = login_answer_;
    }
    const std::string next = req.get_param_value("next");
    std::string state = req.get_param_value("state");
    // Replaces the client's state with a fixed one, so a client that compares the two sees a
    // mismatch although a session key comes with it.
    if (answer == LoginAnswer::kWrongState) state = "0123456789abcdef0123456789abcdef";
    std::string query = answer == LoginAnswer::kRefuse ? "error=access_denied"
                                                       : "session_key=" + std::string(kLoginSessionKey) +
                                                             "&uid=" + std::to_string(kLoginUid) + "&expires=0";
    // The state goes back on a refusal too. "next" must have no query part of its own, because "?"
    // is always added.
    res.set_redirect(next + "?" + query + "&state=" + state);
  });
  // listen_after_bind blocks until stop() is called, hence a thread of its own.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeFacebookServer::~FakeFacebookServer() {
  {
    // Set under the mutex so that a handler cannot test stopping_, find it false, and then miss
    // the notification sent before it begins to wait.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();  // the hanging calls end
  image_delay_ended_.notify_all();
  hold_ended_.notify_all();
  // The waiting handlers must have been woken by now: the listening thread finishes only after its
  // workers do, so one still asleep would keep join() from returning.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

// The canned tables: the login user 1001 "Ada" with albums 11 "Summer" (photos 101, 102), the
// application's own album 13 (empty), 14 "Empty" (no photos) and 12 "Winter" (photo 201), in that order;
// comments on 101 (two, stored newest first) and 201 by users 2001 "Ben" and 2002 "Cleo".
FakeFacebookData FakeFacebookServer::CannedData() const {
  // Every id, count and time is text, as Column and Query need. Object ids are derived from the
  // row's id: album 11 gets "ao11" and photo 101 gets "o101", and the comments refer to the photo
  // form.
  FakeFacebookData data;
  data.users = Json::array({{{"uid", "1001"}, {"first_name", "Ada"}},
                            {{"uid", "2001"}, {"first_name", "Ben"}},
                            {{"uid", "2002"}, {"first_name", "Cleo"}}});
  auto album = [](const char* aid, const char* name, const char* size, const char* cover) {
    return Json{{"aid", aid},
                {"name", name},
                {"description", std::string("about ") + name},
                {"modified", "1300000000"},
                {"owner", "1001"},
                {"size", size},
                {"cover_pid", cover},
                {"can_upload", "1"},
                {"object_id", std::string("ao") + aid}};
  };
  data.albums = Json::array({album("11", "Summer", "2", "101"), album("13", kOwnAlbumName, "0", "0"),
                             album("14", "Empty", "0", "0"), album("12", "Winter", "1", "201")});
  auto photo = [this](const char* pid, const char* aid, const char* caption, const char* created) {
    return Json{{"pid", pid},
                {"aid", aid},
                {"owner", "1001"},
                {"src_big", Url(std::string("/img/") + pid + ".jpg")},
                {"src_small", Url(std::string("/img/") + pid + "_s.jpg")},
                {"caption", caption},
                {"created", created},
                {"object_id", std::string("o") + pid}};
  };
  data.photos = Json::array({photo("101", "11", "Beach", "1300000100"), photo("102", "11", "Dunes", "1300000200"),
                             photo("201", "12", "Snow", "1300000300")});
  auto comment = [](const char* object, const char* text, const char* from, const char* name, const char* time) {
    return Json{{"object_id", object}, {"text", text}, {"fromid", from}, {"username", name}, {"time", time}};
  };
  data.comments = Json::array({comment("o101", "second", "2002", "Cleo C", "1300002000"),
                               comment("o201", "cold", "2001", "Ben B", "1300001500"),
                               comment("o101", "first", "2001", "Ben B", "1300001000")});
  return data;
}

// A small JPEG, different for each name.
std::string FakeFacebookServer::ImageBytes(const std::string& name) {
  platform::PixelBuffer pixels(8, 8);
  // Takes the low 24 bits of the name's hash as one colour for the whole 8 by 8 picture. The same
  // name gives the same colour within a run, but std::hash promises no fixed value from one run to
  // the next.
  const uint32_t colour = static_cast<uint32_t>(std::hash<std::string>()(name)) & 0xFFFFFF;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) pixels.Row(y)[x] = colour;
  const std::vector<uint8_t> jpeg = platform::EncodeJpeg(platform::Image(std::move(pixels)), 90);
  return std::string(jpeg.begin(), jpeg.end());
}

// Returns false at once unless a hold is set for exactly this method and stage; otherwise it
// blocks and returns true, also when the server's stop ended the wait. It locks mutex_ itself, so
// the caller must not hold it.
bool FakeFacebookServer::WaitIfHeld(const std::string& method, HoldStage stage) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (hold_method_.empty() || hold_method_ != method || hold_stage_ != stage) return false;
  ++held_;
  // Comparing generations, not a flag, lets a woken call leave even if another hold has been set
  // by the time it runs.
  const uint64_t generation = hold_generation_;
  hold_ended_.wait(lock, [&] { return stopping_ || generation != hold_generation_; });
  return true;
}

// Handles one API call from arrival to reply: gather the fields, record the call and copy the
// settings, wait if held, apply the failure, check signature and session, then let the other
// Answer build the body.
void FakeFacebookServer::Answer(const httplib::Request& req, httplib::Response& res) {
  FakeFacebookCall call;
  call.path = req.path;
  for (const auto& [name, value] : req.params) call.fields[name] = value;
  // In a multipart body a part without a file name is a plain field and replaces a parameter of
  // the same name; a part with one is kept as a file.
  for (const auto& [name, file] : req.files) {
    if (file.filename.empty()) {
      call.fields[name] = file.content;
    } else {
      call.files.push_back({file.name, file.filename, file.content_type, file.content});
    }
  }
  const std::string method = call.method();

  std::optional<FakeFacebookFailure> failure;
  std::optional<Json> fixed;
  std::string secret, session_key;
  FakeFacebookData data;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before any hold, failure or check, so calls that hang or are refused are listed
    // too.
    calls_.push_back(call);
    if (const auto found = failures_.find(method); found != failures_.end()) {
      const std::string& when = found->second.when;
      // An empty `when` fits every call. Otherwise it may appear anywhere in any field: "11" fits
      // aid=11, but also a caption containing "2011".
      const bool applies = when.empty() || std::any_of(call.fields.begin(), call.fields.end(), [&](const auto& field) {
                             return field.second.find(when) != std::string::npos;
                           });
      if (applies) failure = found->second;
    }
    if (const auto found = replies_.find(method); found != replies_.end()) fixed = found->second;
    secret = secret_;
    session_key = session_key_;
    // A held or delayed call still answers queries from the tables as they stood on arrival. The
    // copy also lets the answer be built without the lock.
    data = data_;
  }

  WaitIfHeld(method, HoldStage::kBeforeAnswer);
  // The kinds that return from this switch skip the signature and session checks. A delay that
  // runs its time and kHttp500Json leave the switch and go through them.
  if (failure) {
    switch (failure->kind) {
      case FakeFacebookFailure::Kind::kErrorJson:
        return Reply(res, Json{{"error_code", failure->error_code}, {"error_msg", failure->error_msg}});
      case FakeFacebookFailure::Kind::kHttp500:
        // For this kind error_code carries the HTTP status: 504 gives a 504 page, and 0 stands for
        // 500.
        res.status = failure->error_code != 0 ? static_cast<int>(failure->error_code) : 500;
        res.set_content("<html>Error " + std::to_string(res.status) + "</html>", "text/html");
        return;
      case FakeFacebookFailure::Kind::kNotJson: res.set_content("<html>Welcome</html>", "text/html"); return;
      case FakeFacebookFailure::Kind::kDelay: {
        // Carried out late (an album made, a photo stored), whether or not the client still waits; not at
        // all when the server stops first.
        std::unique_lock<std::mutex> lock(mutex_);
        // wait_for returns the predicate's value: true means the server is stopping, false means
        // the delay ran out and the call goes on.
        if (stopping_cv_.wait_for(lock, std::chrono::milliseconds(failure->delay_ms), [this] { return stopping_; }))
          return;
        break;
      }
      case FakeFacebookFailure::Kind::kHang: {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_cv_.wait(lock, [this] { return stopping_; });
        return;
      }
      case FakeFacebookFailure::Kind::kHttp500Json: break;  // answered below, then given status 500
      case FakeFacebookFailure::Kind::kEmptyReply: return Reply(res, Json::array());
      case FakeFacebookFailure::Kind::kOversized:
        // Nine times 2^20 spaces between brackets make 9,437,186 bytes of valid JSON, an empty
        // array, so its size is the only unusual thing about it.
        res.set_content("[" + std::string(size_t{9} << 20, ' ') + "]", "application/json");
        return;
      case FakeFacebookFailure::Kind::kClosedSocket:
        // Promises a body and hangs up before sending it.
        res.set_content_provider(1000, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
    }
  }
  // An empty secret turns the check off. Otherwise the signature must cover every field but "sig"
  // itself; uploaded files take no part in it.
  if (!secret.empty()) {
    std::vector<std::pair<std::string, std::string>> unsigned_fields;
    for (const auto& [name, value] : call.fields)
      if (name != "sig") unsigned_fields.emplace_back(name, value);
    if (call.field("sig") != platform::FacebookSignature(unsigned_fields, secret))
      return Reply(res, Json{{"error_code", 104}, {"error_msg", "Incorrect signature"}});
  }
  // Comes after the signature check, so a call wrong in both gets error 104, not 102. An empty key
  // turns this check off.
  if (!session_key.empty() && call.field("session_key") != session_key)
    return Reply(res, Json{{"error_code", 102}, {"error_msg", "Session key invalid or no longer valid"}});
  // The call is carried out in full, so an album is made or a photo stored although the status
  // reports failure. Such a call returns before the mid-answer hold.
  if (failure && failure->kind == FakeFacebookFailure::Kind::kHttp500Json) {
    Answer(call, method, fixed, data, res);
    res.status = 500;
    return;
  }
  Answer(call, method, fixed, data, res);
  bool held_mid_answer = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The hold is looked up now, not on arrival, so one released while the call was waiting or
    // being answered no longer splits the reply.
    held_mid_answer = hold_method_ == method && hold_stage_ == HoldStage::kMidAnswer;
  }
  if (held_mid_answer) {
    // Half of the answer, then the rest once released.
    auto body = std::make_shared<std::string>(std::move(res.body));
    const std::string type = res.get_header_value("Content-Type");
    res.body.clear();
    // httplib calls the provider after this function has returned, which is why it shares
    // ownership of the body instead of pointing into the response.
    res.set_content_provider(body->size(), type,
                             [this, body, method](size_t offset, size_t length, httplib::DataSink& sink) {
                               // For a body of 101 bytes, half is 50: the first call writes bytes
                               // 0 to 49, the next starts at offset 50, waits there while the hold
                               // lasts, and writes the other 51.
                               const size_t half = body->size() / 2;
                               if (offset == 0) return sink.write(body->data(), std::min(length, half));
                               if (offset == half) WaitIfHeld(method, HoldStage::kMidAnswer);
                               return sink.write(body->data() + offset, std::min(length, body->size() - offset));
                             });
  }
}

// The call's ordinary answer from the tables (or the fixed reply).
void FakeFacebookServer::Answer(const FakeFacebookCall& call, const std::string& method,
                                const std::optional<Json>& fixed, const FakeFacebookData& data,
                                httplib::Response& res) {
  // A fixed reply stands in for the whole method: no query is run, and no album or photo joins the
  // tables.
  if (fixed) return Reply(res, *fixed);

  // A single query has no earlier results, so a #name in it selects nothing.
  if (method == "facebook.fql.query") return Reply(res, Query(data, call.field("query"), {}));
  if (method == "facebook.fql.multiquery") {
    // Exceptions are turned off, so malformed or empty text yields a discarded value, which is no
    // object and gets the parser error.
    const Json queries = Json::parse(call.field("queries"), nullptr, false);
    if (!queries.is_object()) return Reply(res, Json{{"error_code", 601}, {"error_msg", "Parser error"}});
    std::map<std::string, Json> results;
    Json entries = Json::array();
    for (const auto& [name, text] : queries.items()) {  // names in order: query1 before query2
      // Each query sees only the results of the names before it, so one that refers to #name must
      // sort after that name. An entry that is not text runs as an empty query and gives no rows.
      results[name] = Query(data, text.is_string() ? text.get<std::string>() : std::string(), results);
      entries.push_back({{"name", name}, {"fql_result_set", results[name]}});
    }
    std::reverse(entries.begin(), entries.end());  // "in any order": the client picks by name
    return Reply(res, entries);
  }
  if (method == "Photos.createAlbum") {
    std::string aid;
    {
      // Works on data_ and not on the copy passed in, so later calls see the album. The lock
      // covers both choosing the id and adding the row; otherwise two calls at once could take the
      // same aid.
      std::lock_guard<std::mutex> lock(mutex_);
      aid = FreeId(data_.albums, "aid", 99);
      data_.albums.push_back(Json{{"aid", aid},
                                  {"name", call.field("name")},
                                  {"description", ""},
                                  {"modified", "1300000000"},
                                  {"owner", "1001"},
                                  {"size", "0"},
                                  {"cover_pid", "0"},
                                  {"can_upload", "1"},
                                  {"object_id", "ao" + aid}});
    }
    return Reply(res, Json{{"aid", aid}, {"name", call.field("name")}});
  }
  if (method == "facebook.photos.upload") {
    std::string pid;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The first upload to the canned tables gets pid "990", the next "991".
      pid = FreeId(data_.photos, "pid", 990);
      // The uploaded bytes are kept only with the recorded call. The URLs lead to the /img/ route,
      // which draws a picture from the pid, so a download does not return what was sent. The aid
      // is stored as given, without looking for such an album.
      data_.photos.push_back(Json{{"pid", pid},
                                  {"aid", call.field("aid")},
                                  {"owner", "1001"},
                                  {"src_big", Url("/img/" + pid + ".jpg")},
                                  {"src_small", Url("/img/" + pid + "_s.jpg")},
                                  {"caption", call.field("caption")},
                                  {"created", "1300009000"},
                                  {"object_id", "o" + pid}});
    }
    return Reply(res, Json{{"pid", pid}, {"aid", call.field("aid")}});
  }
  // Reached by any method name not handled above, unless a fixed reply was set for it.
  Reply(res, Json{{"error_code", 3}, {"error_msg", "Unknown method"}});
}

}  // namespace fixture
