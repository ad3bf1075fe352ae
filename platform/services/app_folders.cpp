#include "platform/services/app_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/core/files.h"

namespace platform {
namespace {

std::mutex g_folder_mutex;
std::filesystem::path g_data_folder;  // guarded by g_folder_mutex

std::string NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

std::filesystem::path UserDirsFolder(std::string_view name, const std::filesystem::path& home) {
  std::filesystem::path config = NonEmptyEnv("XDG_CONFIG_HOME");
  if (config.empty() || !config.is_absolute()) config = home / ".config";
  std::ifstream in(config / "user-dirs.dirs");
  const std::string key = "XDG_" + std::string(name) + "_DIR=\"";
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(key)) continue;
    const size_t end = line.find('"', key.size());
    if (end == std::string::npos) return {};
    std::string value = line.substr(key.size(), end - key.size());
    if (value.starts_with("$HOME/")) return home / value.substr(6);
    if (value == "$HOME") return home;
    return value.starts_with('/') ? std::filesystem::path(value) : std::filesystem::path();
  }
  return {};
}

std::filesystem::path HomeFolder() {
  if (std::string home = NonEmptyEnv("HOME"); !home.empty()) return home;
  // No HOME (a service, a bare environment): the password database's entry for this user.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] != '\0')
    return found->pw_dir;
  throw FileError("no home folder: HOME is not set and the user has no entry with one");
}

void SetDataFolderPath(const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> lock(g_folder_mutex);
  g_data_folder = folder;
}

AppFolders DefaultAppFolders() {
  {
    std::lock_guard<std::mutex> lock(g_folder_mutex);
    if (!g_data_folder.empty()) return AppFolders{g_data_folder};
  }
  if (std::string dir = NonEmptyEnv("LUMAVISTA_DATA_DIR"); !dir.empty()) return AppFolders{dir};
  // The XDG base directory rules: a relative XDG_DATA_HOME is invalid and ignored.
  std::filesystem::path data_home = NonEmptyEnv("XDG_DATA_HOME");
  if (data_home.empty() || !data_home.is_absolute()) data_home = HomeFolder() / ".local" / "share";
  return AppFolders{data_home / "lumavista-show"};
}

void CreateAppFolders(const AppFolders& folders) {
  CreateFolders(folders.data, 0700);
  CreateFolders(folders.Documents(), 0700);
}

}  // namespace platform
