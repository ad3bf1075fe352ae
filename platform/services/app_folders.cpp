#include "platform/services/app_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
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
