// The data queries of the application's Facebook features: the logged-in user's first name, the user's
// albums with their cover images, and the photos of chosen albums with their comments and commenters.
//
// Each query is FQL sent through the Facebook client ("facebook.fql.query" with the parameter "query",
// "facebook.fql.multiquery" with "queries", a JSON object of named queries) under its request tag. The
// reply is turned into model objects, stored in the application settings where the query says, and
// handed to the caller's delegate with the tag. A failure goes to the delegate unchanged.
//
// Every id pasted into a query text is checked to be plain letters, digits and underscores (user ids
// are 64-bit integers and always are); a request with any other id is not sent, and its failure
// arrives as for any request, described "invalid id".
//
// No network-activity indicator is shown while requests run.
//
// Main thread only; replies arrive on the main run loop. The helper keeps nothing between requests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/albums/facebook_request.h"
#include "app/shell/app_config.h"
#include "platform/facebook/facebook_client.h"

namespace lumavista {

// The name of the application's own upload album; the album list never shows it.
inline constexpr std::string_view kOwnAlbumName = "Ombrix Lumavista Show Photos";
// The description of the failure of a request whose id may not be pasted into a query.
inline constexpr std::string_view kInvalidIdDescription = "invalid id";

// `id` is one or more of A-Z, a-z, 0-9 and "_".
bool isPlainFacebookId(std::string_view id);

class FacebookHelper : public platform::FacebookRequestDelegate,
                       public std::enable_shared_from_this<FacebookHelper> {
 public:
  // The queries' texts; "%lld" takes a user id, "%@" the quoted album id list.
  static constexpr std::string_view kAlbumsQuery =
      "select aid, name, description, modified, owner, size, cover_pid, can_upload, object_id from album "
      "where owner = %lld";
  static constexpr std::string_view kCoversQuery =
      "select pid, src_small from photo where pid in (select cover_pid from #query1)";
  static constexpr std::string_view kPhotosQuery =
      "select pid, aid, owner, src_big, caption, created, object_id from photo where aid in (%@)";
  // kAlbumsQuery for the user `uid`.
  static std::string AlbumsQuery(uint64_t uid);
  static constexpr std::string_view kCommentsQuery =
      "select object_id, text, fromid, username, time from comment where object_id in "
      "(select object_id from #query1) ORDER BY time";
  static constexpr std::string_view kCommentersQuery =
      "select uid, first_name from user where uid in (select fromid from #query2)";

  // Replies are stored in `settings`; requests go through `client`. The helper must be owned by a
  // shared_ptr (its requests keep it alive until they are answered).
  FacebookHelper(platform::FacebookClient& client, AppConfig& settings);

  // The shared instance, made by the first call once the application gave the services it works with;
  // null before. installSharedServices(nullptr, nullptr) drops the instance, so the next call after
  // new services makes a new one.
  static std::shared_ptr<FacebookHelper> helper();
  static void installSharedServices(platform::FacebookClient* client, AppConfig* settings);

  // Tag 0. When `uid` is the stored login user's (0 when there is none), the delegate hears at once,
  // inside this call, of the stored login user (or of nothing) and nothing is sent. Otherwise the reply
  // replaces the stored login user by one with the session's uid and the reply's first name. Nothing is
  // sent while nobody is logged in, and a reply that comes after the login has gone is dropped; the
  // delegate hears nothing of either.
  void fetchUserDetails(uint64_t uid, std::shared_ptr<FacebookHelperDelegate> delegate);
  // Tag 2: the session user's albums, stored as the settings' album list (see the .cpp for the rules).
  // Returns the request, which the caller may cancel.
  std::shared_ptr<platform::FacebookRequest> fetchAlbums(std::shared_ptr<FacebookHelperDelegate> delegate);
  // Tag 7: the photos of `albums` (at least one), their comments and the commenters' first names, as a
  // SlideShowInfo. Returns the request, which the caller may cancel.
  std::shared_ptr<platform::FacebookRequest> getPictureListofAlbums(const AlbumList& albums,
                                                                    std::shared_ptr<FacebookHelperDelegate> delegate);

  // The albums' ids in order, each in single quotes, joined by commas: '11','12'. Empty when an album
  // has no id or one that is not plain.
  static std::string albumIdList(const AlbumList& albums);

  void requestDidLoad(platform::FacebookRequest& request, const nlohmann::json& result) override;
  void requestDidFailWithError(platform::FacebookRequest& request, const platform::FacebookError& error) override;

 private:
  std::shared_ptr<TaggedFacebookRequest> makeRequest(int tag, std::string method,
                                                     std::shared_ptr<FacebookHelperDelegate> delegate);
  void didLoadUser(TaggedFacebookRequest& request, const nlohmann::json& rows);
  void didLoadAlbums(TaggedFacebookRequest& request, const nlohmann::json& entries);
  void didLoadPictures(TaggedFacebookRequest& request, const nlohmann::json& entries);

  platform::FacebookClient& client_;
  AppConfig& settings_;
};

}  // namespace lumavista
