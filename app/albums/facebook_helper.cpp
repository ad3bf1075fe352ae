/*
 * Sends the application's FQL queries and turns their replies into model objects. A public fetch
 * method builds a tagged request whose delegate is the helper itself and gives it to the client;
 * the outcome comes back through requestDidLoad or requestDidFailWithError. A reply is routed by
 * its tag to one of the didLoad methods, which read the rows, update the settings for users and
 * albums, and finish with Notify. The shared instance exists only after installSharedServices has
 * supplied both a client and settings.
 */
#include "app/albums/facebook_helper.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <utility>

#include "app/shell/reply_values.h"
#include "platform/core/log.h"

namespace lumavista {
namespace {

constexpr const char* kFqlQuery = "facebook.fql.query";
constexpr const char* kFqlMultiquery = "facebook.fql.multiquery";

// The two services are plain pointers and not owned here. The instance holds references to what
// they point at, so both must outlive it.
struct SharedHelper {
  platform::FacebookClient* client = nullptr;
  AppConfig* settings = nullptr;
  std::shared_ptr<FacebookHelper> instance;
};

// The function-local static is constructed on the first call, so use does not depend on the
// initialization order of other translation units.
SharedHelper& Shared() {
  static SharedHelper shared;
  return shared;
}

// `text` with its first `placeholder` replaced by `value`.
std::string Filled(std::string_view text, std::string_view placeholder, std::string_view value) {
  const size_t at = text.find(placeholder);
  if (at == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + value.size());
  // The inserted value is not searched again, so a placeholder inside `value` would stay as it is.
  out.append(text.substr(0, at)).append(value).append(text.substr(at + placeholder.size()));
  return out;
}

// `text` with its first "%lld" replaced by `uid`, in signed 64-bit decimal.
std::string WithUid(std::string_view text, uint64_t uid) {
  // The longest result, "-9223372036854775808", takes 20 characters and a terminator, so it is
  // never cut short.
  char number[32];
  // The cast matters above the signed range: 18446744073709551615 is written as -1.
  std::snprintf(number, sizeof number, "%" PRId64, static_cast<int64_t>(uid));
  return Filled(text, "%lld", number);
}

// The rows of the multiquery entry named `name`; an empty array when there is none.
const nlohmann::json& EntryRows(const nlohmann::json& entries, std::string_view name) {
  // Static because the function returns a reference; a local array would be gone by the time the
  // caller reads it.
  static const nlohmann::json kNoRows = nlohmann::json::array();
  for (const nlohmann::json& entry : entries) {
    if (!entry.is_object()) continue;
    const auto entry_name = entry.find("name");
    if (entry_name == entry.end() || !entry_name->is_string() || entry_name->get_ref<const std::string&>() != name)
      continue;
    const auto rows = entry.find("fql_result_set");
    // The first entry with the name decides, even when its rows are missing or no array; a later
    // entry of the same name is not looked at. The reference points into `entries`, so it is valid
    // only as long as the reply is.
    return rows != entry.end() && rows->is_array() ? *rows : kNoRows;
  }
  return kNoRows;
}

void Notify(const TaggedFacebookRequest& request, const FacebookData& data) {
  if (request.helperDelegate) request.helperDelegate->FacebookHelperDidReceivedData(data, request.requestType);
}

}  // namespace

// A quote, comma, space or parenthesis makes the answer false, so an accepted id cannot end the
// quoted string it is put into. "12_a" passes, "12'" does not. The explicit ranges keep the answer
// independent of the C locale.
bool isPlainFacebookId(std::string_view id) {
  if (id.empty()) return false;
  for (const char c : id) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return false;
  }
  return true;
}

FacebookHelper::FacebookHelper(platform::FacebookClient& client, AppConfig& settings)
    : client_(client), settings_(settings) {}

std::shared_ptr<FacebookHelper> FacebookHelper::helper() {
  SharedHelper& shared = Shared();
  // With either service absent nothing is created and null is returned; a later call tries again.
  if (!shared.instance && shared.client && shared.settings)
    shared.instance = std::make_shared<FacebookHelper>(*shared.client, *shared.settings);
  return shared.instance;
}

void FacebookHelper::installSharedServices(platform::FacebookClient* client, AppConfig* settings) {
  SharedHelper& shared = Shared();
  shared.client = client;
  shared.settings = settings;
  // The old instance is bound by reference to the former services and cannot be switched to new
  // ones, so it is let go and helper() builds another.
  shared.instance.reset();
}

std::string FacebookHelper::albumIdList(const AlbumList& albums) {
  std::string list;
  for (const std::shared_ptr<Album>& album : albums) {
    // One unusable album empties the whole result instead of being left out, so the caller can
    // refuse the request rather than query fewer albums than were chosen.
    if (!album || !album->aid || !isPlainFacebookId(*album->aid)) return {};
    if (!list.empty()) list.push_back(',');
    list += "'" + *album->aid + "'";
  }
  return list;
}

std::shared_ptr<TaggedFacebookRequest> FacebookHelper::makeRequest(int tag, std::string method,
                                                                   std::shared_ptr<FacebookHelperDelegate> delegate) {
  auto request = std::make_shared<TaggedFacebookRequest>();
  request->method = std::move(method);
  // Makes the helper receive the client's callbacks. shared_from_this throws std::bad_weak_ptr
  // when no shared_ptr owns the helper, so one built on the stack cannot make requests.
  request->delegate = shared_from_this();
  request->requestType = tag;
  request->helperDelegate = std::move(delegate);
  return request;
}

void FacebookHelper::fetchUserDetails(uint64_t uid, std::shared_ptr<FacebookHelperDelegate> delegate) {
  const uint64_t stored_uid = settings_.loginUser ? settings_.loginUser->uid : 0;
  if (uid == stored_uid) {
    if (delegate) {
      if (settings_.loginUser) {
        delegate->FacebookHelperDidReceivedData(*settings_.loginUser, kFacebookUserDetails);
      } else {
        delegate->FacebookHelperDidReceivedData(std::monostate{}, kFacebookUserDetails);
      }
    }
    return;
  }
  // A follow-up of the login: never sent for nobody, and dropped when the login goes before its reply.
  std::optional<std::string> login = client_.currentLogin();
  if (!login) {
    platform::LogLine("The user's name is not asked for: nobody is logged in any more");
    return;
  }
  // `delegate` is moved from here; the branch above that calls it directly has already returned.
  auto request = makeRequest(kFacebookUserDetails, kFqlQuery, std::move(delegate));
  request->params.emplace_back("query", User::queryForUser(uid));
  request->login = std::move(login);
  client_.send(std::move(request));
}

std::string FacebookHelper::AlbumsQuery(uint64_t uid) { return WithUid(kAlbumsQuery, uid); }

std::shared_ptr<platform::FacebookRequest> FacebookHelper::fetchAlbums(std::shared_ptr<FacebookHelperDelegate> delegate) {
  auto request = makeRequest(kFacebookAlbums, kFqlMultiquery, std::move(delegate));
  // Each inner list is a pair that starts with a string, so the JSON library builds an object, not
  // an array: {"query1": "select aid...", "query2": "select pid..."}. The names must stay: the
  // covers query refers to #query1, and didLoadAlbums looks up its rows by both.
  const nlohmann::json queries = {{"query1", AlbumsQuery(client_.session().uid())},
                                  {"query2", std::string(kCoversQuery)}};
  request->params.emplace_back("queries", queries.dump());
  client_.send(request);
  return request;
}

std::shared_ptr<platform::FacebookRequest> FacebookHelper::getPictureListofAlbums(
    const AlbumList& albums, std::shared_ptr<FacebookHelperDelegate> delegate) {
  // Made before the ids are checked, so that a refusal also has a request to report on and to
  // return.
  auto request = makeRequest(kFacebookAlbumPictures, kFqlMultiquery, std::move(delegate));
  const std::string ids = albumIdList(albums);
  // Empty for an empty `albums` as well as for an unusable id; either would otherwise leave no
  // valid list for the query's "in (...)".
  if (ids.empty()) {
    client_.failWithoutSending(
        request, platform::FacebookError{platform::FacebookError::Kind::kRefused, 0, std::string(kInvalidIdDescription)});
    return request;
  }
  // With albums 11 and 12 the first text ends in "where aid in ('11','12')". The comments query
  // reads #query1 and the commenters query reads #query2, so renaming a key means changing the
  // query texts and didLoadPictures too.
  const nlohmann::json queries = {{"query1", Filled(kPhotosQuery, "%@", ids)},
                                  {"query2", std::string(kCommentsQuery)},
                                  {"query3", std::string(kCommentersQuery)}};
  request->params.emplace_back("queries", queries.dump());
  client_.send(request);
  return request;
}

void FacebookHelper::requestDidLoad(platform::FacebookRequest& request, const nlohmann::json& result) {
  // The client hands back the base type; a request that is not a TaggedFacebookRequest has no tag
  // or helper delegate and is ignored.
  auto* tagged = dynamic_cast<TaggedFacebookRequest*>(&request);
  if (tagged == nullptr) return;
  // An empty reply (or one that is no list at all) stores nothing and reports no data, for every tag.
  if (!result.is_array() || result.empty()) {
    Notify(*tagged, std::monostate{});
    return;
  }
  switch (tagged->requestType) {
    case kFacebookUserDetails:
      didLoadUser(*tagged, result);
      break;
    case kFacebookAlbums:
      didLoadAlbums(*tagged, result);
      break;
    case kFacebookAlbumPictures:
      didLoadPictures(*tagged, result);
      break;
    default:
      Notify(*tagged, std::monostate{});
      break;
  }
}

void FacebookHelper::requestDidFailWithError(platform::FacebookRequest& request, const platform::FacebookError& error) {
  auto* tagged = dynamic_cast<TaggedFacebookRequest*>(&request);
  if (tagged == nullptr) return;
  // A failed album query empties the stored list, whereas an empty reply leaves it untouched.
  if (tagged->requestType == kFacebookAlbums) settings_.albums.clear();
  if (tagged->helperDelegate) tagged->helperDelegate->FacebookHelperDidFailWithError(error, tagged->requestType);
}

void FacebookHelper::didLoadUser(TaggedFacebookRequest& request, const nlohmann::json& rows) {
  // The user is the session's, whatever uid was asked for.
  User user;
  user.uid = client_.session().uid();
  // front() needs at least one row, which requestDidLoad has already made sure of. When no first
  // name can be read, the user is stored with an empty name.
  user.name = replyColumnText(rows.front(), "first_name").value_or(std::string());
  settings_.loginUser = std::move(user);
  Notify(request, *settings_.loginUser);
}

// The album list: every album row in order, except the application's own album (whose id is kept as
// lumavistashowAlbumId) and albums without photos (cover_pid "0"). An album takes the cover row whose
// pid is its cover_pid, wherever that row is in the reply.
void FacebookHelper::didLoadAlbums(TaggedFacebookRequest& request, const nlohmann::json& entries) {
  const nlohmann::json& album_rows = EntryRows(entries, "query1");
  const nlohmann::json& cover_rows = EntryRows(entries, "query2");
  // Cleared before the rows are checked, so a reply lacking albums or covers leaves an empty list,
  // not the previous one.
  settings_.albums.clear();
  if (album_rows.empty() || cover_rows.empty()) {
    Notify(request, std::monostate{});
    return;
  }
  std::map<std::string, std::string> cover_urls;
  for (const nlohmann::json& row : cover_rows) {
    std::optional<std::string> pid = replyColumnText(row, "pid");
    std::optional<std::string> url = replyColumnText(row, "src_small");
    // emplace keeps the first URL when a pid occurs twice.
    if (pid && url) cover_urls.emplace(std::move(*pid), std::move(*url));
  }
  AlbumList albums;
  for (const nlohmann::json& row : album_rows) {
    auto album = std::make_shared<Album>();
    album->fillAlbum(row);
    // Only the text "0" counts as empty. An album with no cover_pid at all stays in the list, just
    // without a cover image.
    const bool empty = album->cover_pid == "0";
    if (album->cover_pid && !empty) {
      if (const auto cover = cover_urls.find(*album->cover_pid); cover != cover_urls.end())
        album->coverImageURL = cover->second;
    }
    // Tested before the empty check, so the id of the application's own album is kept even while
    // that album has no photos.
    if (album->name == kOwnAlbumName) {
      if (album->aid) settings_.lumavistashowAlbumId = *album->aid;
      continue;
    }
    if (empty) continue;
    // Dropped here because albumIdList would later reject a whole selection over this one album.
    if (!album->aid || !isPlainFacebookId(*album->aid)) {
      platform::LogLine("an album with an id that cannot be queried is not listed");
      continue;
    }
    albums.push_back(std::move(album));
  }
  settings_.albums = std::move(albums);
  // The FacebookData made for this call holds a copy of the list that shares the Album objects, so
  // replacing the settings' list later does not change what the delegate was given.
  Notify(request, settings_.albums);
}

// The photos in row order; the comments grouped by their object id, each group in row order (the query
// sorts by time, so oldest first); the commenters' first names by uid. Rows without the key they are
// grouped by are skipped.
void FacebookHelper::didLoadPictures(TaggedFacebookRequest& request, const nlohmann::json& entries) {
  auto info = std::make_shared<SlideShowInfo>();
  for (const nlohmann::json& row : EntryRows(entries, "query1")) {
    auto picture = std::make_shared<Picture>();
    picture->fillPicture(row);
    info->pictures.push_back(std::move(picture));
  }
  for (const nlohmann::json& row : EntryRows(entries, "query2")) {
    auto comment = std::make_shared<Comment>();
    comment->text = replyColumnText(row, "text");
    comment->commentTime = replyColumnText(row, "time");
    comment->user = replyColumnText(row, "username");
    comment->object_id = replyColumnText(row, "object_id");
    comment->fromid = replyColumnText(row, "fromid");
    comment->updateOnCommentTimeChange();
    // std::move is only a cast here; the pointer is emptied inside push_back, after object_id has
    // served as the key.
    if (comment->object_id) info->comments[*comment->object_id].push_back(std::move(comment));
  }
  for (const nlohmann::json& row : EntryRows(entries, "query3")) {
    std::optional<std::string> uid = replyColumnText(row, "uid");
    std::optional<std::string> name = replyColumnText(row, "first_name");
    // For a uid that occurs twice the last name wins, unlike the cover URLs above.
    if (uid && name) info->users[std::move(*uid)] = std::move(*name);
  }
  // Missing entries merely leave their part empty; the delegate still gets a SlideShowInfo, not
  // the empty value.
  Notify(request, info);
}

}  // namespace lumavista
