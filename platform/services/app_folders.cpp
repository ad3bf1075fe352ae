#include "platform/services/app_folders.h"

#include <cstdlib>
#include <mutex>

#include "platform/core/files.h"
#include "platform/services/user_dirs.h"

namespace platform {
namespace {

std::mutex g_folder_mutex;
std::filesystem::path g_data_folder;  // guarded by g_folder_mutex

std::string NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

void SetDataFolderPath(const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> lock(g_folder_mutex);
  g_data_folder = folder;
}

AppFolders DefaultAppFolders() {
  {
    std::lock_guard<std::mutex> lock(g_folder_mutex);
    if (!g_data_folder.empty()) return AppFolders{g_data_folder};
  }
  // A relative folder is taken from the current folder now, once: every path made from it is absolute.
  if (std::string dir = NonEmptyEnv("LUMAVISTA_DATA_DIR"); !dir.empty()) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(dir, error);
    return AppFolders{error ? std::filesystem::path(dir) : absolute};
  }
  // The XDG base directory rules: a relative XDG_DATA_HOME is invalid and ignored.
  std::filesystem::path data_home = NonEmptyEnv("XDG_DATA_HOME");
  if (data_home.empty() || !data_home.is_absolute()) data_home = HomeFolder() / ".local" / "share";
  return AppFolders{data_home / "lumavista-show"};
}

void CreateAppFolders(const AppFolders& folders) {
  ConfineWritesTo(folders.data);
  CreateFolders(folders.Documents(), 0700);
}

}  // namespace platform
