/*
 * Restores, saves and clears the state of the album and music settings. The isSelected flags on
 * the albums are the live selection; selectedAlbums is a list of ids taken from them, so
 * UpdateSelectedAlbums has to run after the flags change to bring it up to date. Decoding fills
 * that list but sets no flags.
 */
#include "app/shell/app_config.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "platform/services/keyed_archive.h"
#include "platform/services/property_list.h"

namespace lumavista {
namespace {

// Keeps the order of the albums; a selected album without an aid is left out, as it has no id to
// store.
std::vector<std::string> SelectedAlbumIds(const std::vector<std::shared_ptr<Album>>& albums) {
  std::vector<std::string> ids;
  for (const auto& album : albums)
    if (album && album->isSelected && album->aid) ids.push_back(*album->aid);
  return ids;
}

// The flag is set first, so the delegate reads the new value. It is told even when the value stays
// the same.
void Select(Album& album, bool selected) {
  album.isSelected = selected;
  album.updateOnSelectChange();
}

}  // namespace

bool IsPlainRelativeSongPath(std::string_view song) {
  if (song.empty() || song.front() == '/' || song.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= song.size()) {
    size_t end = song.find('/', start);
    if (end == std::string_view::npos) end = song.size();
    // Only a whole piece between slashes counts: "a/../b" splits into "a", ".." and "b" and is
    // refused, while "a..b" is one piece and passes.
    if (song.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

void AppConfig::UpdateSelectedAlbums() { selectedAlbums = SelectedAlbumIds(albums); }

void AppConfig::UpdateFacebookAlbumSelection(const LoginSession& session, const std::filesystem::path& documents) {
  const platform::plist::Dictionary remembered =
      platform::plist::ReadDictionaryFile(documents / kRememberFileName).value_or(platform::plist::Dictionary{});
  char uid[32];
  std::snprintf(uid, sizeof uid, "%lld", static_cast<long long>(session.currentUid()));

  const platform::plist::Value* stored_uid = remembered.Find(kRememberUserIdKey);
  const std::string* stored_text = stored_uid != nullptr ? stored_uid->As<std::string>() : nullptr;
  // With no stored user, or another one, the remembered ids are not used: every album is selected
  // and startSildshow stays as it was.
  if (stored_text == nullptr || *stored_text != uid) {
    for (const auto& album : albums)
      if (album) Select(*album, true);
    return;
  }

  std::vector<std::string> ids;
  if (const platform::plist::Value* list = remembered.Find(kRememberAlbumsKey)) {
    if (const platform::plist::Array* array = list->As<platform::plist::Array>())
      for (const platform::plist::Value& id : *array)
        if (const std::string* text = id.As<std::string>()) ids.push_back(*text);
  }
  // Remembered ids only switch albums on; the others keep their flag. Ids that match no album
  // still count as a choice, so the default below is not applied.
  if (!ids.empty()) {
    for (const auto& album : albums) {
      if (!album || !album->aid) continue;
      if (std::find(ids.begin(), ids.end(), *album->aid) != ids.end()) Select(*album, true);
    }
  } else if (iPadPictures.empty()) {
    // An album without a name differs from kOwnAlbumName and is therefore selected.
    for (const auto& album : albums)
      if (album) Select(*album, album->name != kOwnAlbumName);
    startSildshow = false;
  }
}

void AppConfig::ClearDelegatesAndThumbnails() {
  for (const auto& album : albums) {
    if (!album) continue;
    album->delegate.reset();
    album->coverImage = platform::Image();
  }
  for (const auto& picture : iPadPictures) {
    if (!picture) continue;
    picture->delegate.reset();
    if (picture->imageData()) picture->setImageData(nullptr);
    picture->notifyDelegateOnImageChange();
  }
}

void AppConfig::EncodeWithCoder(platform::ArchiveEncoder& coder) const {
  coder.EncodeDouble(kVersionKey, 1.0);
  coder.EncodeBool(kCommentsKey, showFacebookComments);
  coder.EncodeBool(kPermissionKey, hasPermissions);
  coder.EncodeInt(kUserIdKey, loginUser ? static_cast<int64_t>(loginUser->uid) : 0);
  if (loginUser) coder.EncodeString(kUserNameKey, loginUser->name);
  // Read from the flags rather than from selectedAlbums, which may be out of date.
  const std::vector<std::string> selected = SelectedAlbumIds(albums);
  coder.EncodeStrings(kSelectedAlbumsKey, selected);
  coder.EncodeBool(kShuffleKey, shuffleMusic);
  coder.EncodeBool(kRepeatKey, repeatMusic);
  coder.EncodeBool(kMusicOnKey, MusicON);
  coder.EncodeStrings(kMediaKey, selectedSongs);
}

std::shared_ptr<AppConfig> AppConfig::DecodeWithCoder(platform::ArchiveDecoder& coder) {
  // Value by value: a wrong value gives that setting's default and keeps the others.
  auto config = std::make_shared<AppConfig>();
  config->showFacebookComments = coder.DecodeBoolOr(kCommentsKey, kDefaultShowFacebookComments);
  config->selectedAlbums = coder.DecodeStringsOr(kSelectedAlbumsKey, {});
  config->shuffleMusic = coder.DecodeBoolOr(kShuffleKey, false);
  config->repeatMusic = coder.DecodeBoolOr(kRepeatKey, false);
  config->MusicON = coder.DecodeBoolOr(kMusicOnKey, false);
  // Each path is checked again on loading, so a bad entry is dropped alone and the rest keep their
  // order.
  for (std::string& song : coder.DecodeStringsOr(kMediaKey, {}))
    if (IsPlainRelativeSongPath(song)) config->selectedSongs.push_back(std::move(song));
  return config;
}

}  // namespace lumavista
