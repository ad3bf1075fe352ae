// What every Facebook request of the application carries besides the call itself: its tag, by which
// the reply is routed, and the object to tell of the outcome.
#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "app/shell/album.h"
#include "app/shell/slide_show_info.h"
#include "app/shell/user.h"
#include "platform/facebook/facebook_client.h"

namespace lumavista {

// The request tags of the application's Facebook requests. 3, 5 and 6 are reserved and never sent.
enum FacebookRequestTag : int {
  kFacebookUserDetails = 0,     // the logged-in user's first name (FacebookHelper)
  kFacebookAlbums = 2,          // the user's albums with their covers (FacebookHelper)
  kFacebookAlbumPictures = 7,   // photos of chosen albums, their comments and commenters (FacebookHelper)
  kFacebookCreateAlbum = 8,     // creating the application's own album (the poster)
  kFacebookUploadPhoto = 9,     // uploading one painting (the poster)
  kFacebookFindOwnAlbum = 10,   // the application's own album looked for by name (the poster)
  kFacebookPhotoPermission = 11,  // whether the user granted photo access (the session helper)
};

using AlbumList = std::vector<std::shared_ptr<Album>>;

// What a reply reports: nothing, the login user (tag 0), the album list (tag 2) or the photos with
// their comments (tag 7).
using FacebookData = std::variant<std::monostate, User, AlbumList, std::shared_ptr<SlideShowInfo>>;

// Told of the outcome of a data query; both are optional to implement. Main thread.
class FacebookHelperDelegate {
 public:
  virtual ~FacebookHelperDelegate() = default;
  virtual void FacebookHelperDidReceivedData(const FacebookData& /*data*/, int /*request*/) {}
  virtual void FacebookHelperDidFailWithError(const platform::FacebookError& /*error*/, int /*request*/) {}
};

// A client request with the application's two fields. The request holds its helper delegate until it
// is freed.
class TaggedFacebookRequest : public platform::FacebookRequest {
 public:
  int requestType = 0;
  std::shared_ptr<FacebookHelperDelegate> helperDelegate;
};

}  // namespace lumavista
