// The application settings: the Facebook comment overlay, the Facebook login user, the albums and which
// are selected, the imported device pictures, the music switches and the queued songs.
//
// One instance lives in the Cache (`appSettings`) while the application runs. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/album.h"
#include "app/shell/login_session.h"
#include "app/shell/picture.h"
#include "app/shell/user.h"

namespace platform {
class ArchiveEncoder;
class ArchiveDecoder;
}  // namespace platform

namespace lumavista {

class AppConfig {
 public:
  // The archived form in the settings file.
  static constexpr std::string_view kArchiveClassName = "AppConfig";
  static constexpr std::string_view kVersionKey = "VERSION";
  static constexpr std::string_view kCommentsKey = "FacebookComment";
  static constexpr std::string_view kPermissionKey = "PermissionFlag";
  static constexpr std::string_view kUserIdKey = "UserId";
  static constexpr std::string_view kUserNameKey = "UserName";
  static constexpr std::string_view kSelectedAlbumsKey = "SelectedAlbums";
  static constexpr std::string_view kShuffleKey = "shuffle";
  static constexpr std::string_view kRepeatKey = "repeat";
  static constexpr std::string_view kMusicOnKey = "musicOn";
  static constexpr std::string_view kMediaKey = "media";
  // The first launch's comment switch (also what a wrong stored value reads as).
  static constexpr bool kDefaultShowFacebookComments = true;

  // The remembered-albums file in Documents and its keys.
  static constexpr std::string_view kRememberFileName = "rememberData.plist";
  static constexpr std::string_view kRememberUserIdKey = "UserId";
  static constexpr std::string_view kRememberAlbumsKey = "arrayofalbum";
  // The application's own upload album, left out of the first selection.
  static constexpr std::string_view kOwnAlbumName = "Ombrix Lumavista Show Photos";

  std::vector<std::shared_ptr<Album>> albums;
  std::vector<std::string> selectedAlbums;  // album ids of the selected albums, rebuilt before every save
  std::vector<std::shared_ptr<Picture>> iPadPictures;
  bool showFacebookComments = false;
  bool hasPermissions = false;
  bool startSildshow = false;   // the slideshow may start by itself once the album list has arrived
  bool permissionSuccess = false;
  std::optional<User> loginUser;  // absent when nobody is logged in
  std::optional<std::string> songTitle;
  bool shuffleMusic = false;
  bool repeatMusic = false;
  bool MusicON = false;
  std::optional<std::string> lumavistashowAlbumId;
  // The queued songs: their paths relative to the music folder.
  std::vector<std::string> selectedSongs;

  // Rebuilds selectedAlbums: the aid of every selected album, in album order.
  void UpdateSelectedAlbums();
  // Restores which albums are selected once the logged-in user's albums have arrived, from the
  // remembered-albums file in `documents` and the user id of `session`:
  // - another user (or no file, no key): every album selected;
  // - the same user with remembered ids: those albums selected, the others keep their flag;
  // - the same user, no remembered ids and no device pictures: every album but the application's own
  //   upload album, and startSildshow cleared;
  // - otherwise nothing changes.
  void UpdateFacebookAlbumSelection(const LoginSession& session, const std::filesystem::path& documents);
  // Detaches the tiles before the chooser's views go: albums lose their delegate and cover, device
  // pictures their delegate and image data.
  void ClearDelegatesAndThumbnails();

  // The settings file's keys. Writes the selection as the albums hold it now (the caller runs
  // UpdateSelectedAlbums first to keep the property in step).
  void EncodeWithCoder(platform::ArchiveEncoder& coder) const;
  // Reads back the comment switch, selected albums, music switches and songs; the version, permission
  // flag and login user are written but never read. A song that is not a plain relative path (absolute,
  // empty, or stepping out with "..") is dropped.
  static std::shared_ptr<AppConfig> DecodeWithCoder(platform::ArchiveDecoder& coder);
};

// Whether a stored song identifier is a relative path that stays inside the music folder.
bool IsPlainRelativeSongPath(std::string_view song);

}  // namespace lumavista
