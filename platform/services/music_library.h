// The music folder: the songs the music picker offers and the player plays.
//
// The folder is the one the installation's configuration names ("music.folder"), else the user's music
// folder: $XDG_MUSIC_DIR, else its line in "$XDG_CONFIG_HOME/user-dirs.dirs", else "~/Music". Its songs
// are the audio files below it (by extension: the formats the mixer reads), each known by its identifier,
// the path relative to the folder with "/" between names; the settings file stores these identifiers.
// An identifier read back is resolved only inside the folder: an absolute path, a ".." step, a file that
// is missing, not a regular file, not audio, or that a link takes outside the folder names no song.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/services/music_player.h"

namespace platform {

class MusicLibrary {
 public:
  explicit MusicLibrary(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }

  // Every song below the folder, sorted by identifier; hidden files and folders are left out, and so are
  // links that lead outside the folder. None when the folder is missing or unreadable.
  std::vector<MusicItem> songs() const;
  // The song of an identifier, or none (see above).
  std::optional<MusicItem> itemForIdentifier(std::string_view identifier) const;
  // The songs of the identifiers that name one, in their order; the others are dropped.
  std::vector<MusicItem> itemsForIdentifiers(const std::vector<std::string>& identifiers) const;

  // Whether a file name has an audio extension (any case).
  static bool isAudioFileName(const std::filesystem::path& name);

 private:
  std::filesystem::path folder_;
  std::filesystem::path canonical_;  // empty when the folder does not exist
};

// The music folder as described above; `configured` is the configuration's value (empty for none).
std::filesystem::path DefaultMusicFolder(const std::string& configured);

}  // namespace platform
