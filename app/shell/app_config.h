// The application settings: what the Facebook data queries keep of the logged-in user.
//
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/album.h"
#include "app/shell/user.h"

namespace lumavista {

class AppConfig {
 public:
  // The logged-in Facebook user; absent when nobody is logged in.
  std::optional<User> loginUser;
  // The logged-in user's Facebook albums; empty when there are none or they are not known.
  std::vector<std::shared_ptr<Album>> albums;
  // The id of the application's own Facebook upload album; empty until known.
  std::string lumavistashowAlbumId;
};

}  // namespace lumavista
