/*
 * Finds the home folder and the user's standard folders by trying sources in order and stopping at
 * the first usable one. An empty path or string passed between the helpers means "nothing here,
 * try the next", and only a missing home folder becomes an exception, which UserFolder turns back
 * into an empty path. Nothing is cached, so each call sees the current environment and file.
 */
#include "platform/services/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/files.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

std::string EnvValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value != nullptr ? std::string(value) : std::string();
}

// VARIABLE="$HOME/Name" from user-dirs.dirs: a quoted absolute path or one starting with $HOME/.
fs::path UserDirsEntry(const fs::path& home, std::string_view variable) {
  fs::path config = EnvValue("XDG_CONFIG_HOME");
  if (config.empty() || !config.is_absolute()) config = home / ".config";
  std::ifstream in(config / "user-dirs.dirs");
  // Including the equals sign and opening quote keeps a longer variable name, or a commented line,
  // from matching.
  const std::string key = std::string(variable) + "=\"";
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(key)) continue;
    const size_t end = line.find('"', key.size());
    if (end == std::string::npos) return {};
    // For XDG_MUSIC_DIR="$HOME/Music" the key is 15 characters and the closing quote is at 26, so
    // the value is the 11 characters between; dropping the 6 of "$HOME/" leaves "Music".
    std::string value = line.substr(key.size(), end - key.size());
    if (value.starts_with("$HOME/")) return home / value.substr(6);
    if (value == "$HOME") return home;
    return value.starts_with('/') ? fs::path(value) : fs::path();
  }
  return {};
}

}  // namespace

fs::path HomeFolder() {
  if (std::string home = EnvValue("HOME"); !home.empty()) return home;
  // No HOME (a service, a bare environment): the password database's entry for this user.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit, hence the fallback size. The strings in entry
  // point into this buffer, so the result must be copied into a path before it goes.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is not an error to getpwuid_r: it returns 0 and leaves found null.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0')
    return found->pw_dir;
  throw FileError("no home folder: HOME is not set and the user has no entry with one");
}

fs::path RequiredUserFolder(std::string_view variable, std::string_view home_fallback) {
  // Checked before the home folder is looked up, so an absolute path here works even without a
  // home.
  if (std::string set = EnvValue(std::string(variable)); !set.empty() && fs::path(set).is_absolute()) return set;
  const fs::path home = HomeFolder();
  if (fs::path listed = UserDirsEntry(home, variable); !listed.empty()) return listed;
  return home / home_fallback;
}

fs::path UserFolder(std::string_view variable, std::string_view home_fallback) {
  try {
    return RequiredUserFolder(variable, home_fallback);
  } catch (const FileError&) {
    return {};
  }
}

}  // namespace platform
