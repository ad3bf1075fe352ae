/*
 * Lists the songs below one folder and turns stored identifiers back into songs. The constructor
 * resolves the folder once into canonical_; when that fails, canonical_ stays empty and every
 * lookup finds nothing. songs() walks the folder but passes each candidate to itemForIdentifier,
 * so a listed song has met the same checks as one read back later.
 */
#include "platform/services/music_library.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "platform/services/app_folders.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// The formats the mixer reads.
constexpr std::array<std::string_view, 15> kAudioExtensions = {
    ".wav", ".ogg", ".oga", ".opus", ".flac", ".mp3", ".mid", ".midi",
    ".mod", ".xm",  ".s3m", ".it",   ".voc",  ".aiff", ".aif"};

// Compares whole path components, so "/a/Music2/x.mp3" is not inside "/a/Music", though the text
// begins alike. Both paths must be canonical; the folder does not count as inside itself.
bool IsInside(const fs::path& canonical_folder, const fs::path& canonical_file) {
  auto f = canonical_folder.begin();
  auto p = canonical_file.begin();
  for (; f != canonical_folder.end(); ++f, ++p)
    if (p == canonical_file.end() || *f != *p) return false;
  return p != canonical_file.end();
}

MusicItem MakeItem(const fs::path& file, std::string identifier) {
  return MusicItem{std::move(identifier), file, file.stem().string()};
}

std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

// Nothing resolves the folder again, so one that appears later needs a new MusicLibrary.
MusicLibrary::MusicLibrary(fs::path folder) : folder_(std::move(folder)) {
  std::error_code ec;
  canonical_ = fs::canonical(folder_, ec);
  if (ec || !fs::is_directory(canonical_, ec)) canonical_.clear();
}

// A name that is only ".mp3" has no extension for std::filesystem and is not audio.
bool MusicLibrary::isAudioFileName(const fs::path& name) {
  std::string extension = name.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kAudioExtensions.begin(), kAudioExtensions.end(), extension) != kAudioExtensions.end();
}

std::vector<MusicItem> MusicLibrary::songs() const {
  std::vector<MusicItem> found;
  if (canonical_.empty()) return found;
  std::error_code ec;
  // Links to folders are not entered, which is the iterator's default. An error during the walk
  // ends it, and the songs found so far are returned.
  fs::recursive_directory_iterator it(canonical_, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.filename().string().starts_with('.')) {
      // Without this the walk would still descend into the hidden folder after skipping its entry.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (!isAudioFileName(path.filename())) continue;
    std::string identifier = path.lexically_relative(canonical_).generic_string();
    if (std::optional<MusicItem> item = itemForIdentifier(identifier)) found.push_back(std::move(*item));
  }
  // Directory order is unspecified. The comparison is by bytes, so "B.mp3" comes before "a.mp3".
  std::sort(found.begin(), found.end(),
            [](const MusicItem& a, const MusicItem& b) { return a.persistentID < b.persistentID; });
  return found;
}

std::optional<MusicItem> MusicLibrary::itemForIdentifier(std::string_view identifier) const {
  if (canonical_.empty() || identifier.empty() || identifier.find('\0') != std::string_view::npos) return std::nullopt;
  const fs::path relative(identifier);
  if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
  // Refused even where the step would stay inside the folder, as in "a/../b.mp3".
  for (const fs::path& part : relative)
    if (part == "..") return std::nullopt;
  if (!isAudioFileName(relative.filename())) return std::nullopt;
  std::error_code ec;
  // Follows links and fails for a missing file, so IsInside judges the real location. The item
  // still gets the unresolved path, which keeps its title that of the link's name.
  const fs::path resolved = fs::canonical(canonical_ / relative, ec);
  if (ec || !IsInside(canonical_, resolved) || !fs::is_regular_file(resolved, ec)) return std::nullopt;
  return MakeItem(canonical_ / relative, std::string(identifier));
}

// An identifier given twice yields its song twice.
std::vector<MusicItem> MusicLibrary::itemsForIdentifiers(const std::vector<std::string>& identifiers) const {
  std::vector<MusicItem> items;
  for (const std::string& identifier : identifiers)
    if (std::optional<MusicItem> item = itemForIdentifier(identifier)) items.push_back(std::move(*item));
  return items;
}

// The first source that gives a folder wins. The configured value is taken unchecked, a relative
// XDG_MUSIC_DIR is ignored, and without a home folder the result is an empty path.
fs::path DefaultMusicFolder(const std::string& configured) {
  if (!configured.empty()) return configured;
  if (std::string xdg = EnvValue("XDG_MUSIC_DIR"); !xdg.empty() && fs::path(xdg).is_absolute()) return xdg;
  fs::path home;
  try {
    home = HomeFolder();
  } catch (const std::exception&) {
    return {};
  }
  if (fs::path from_user_dirs = UserDirsFolder("MUSIC", home); !from_user_dirs.empty()) return from_user_dirs;
  return home / "Music";
}

}  // namespace platform
