#include "platform/services/user_dirs.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/services/app_folders.h"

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
  const std::string key = std::string(variable) + "=\"";
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) != 0) continue;
    const size_t end = line.find('"', key.size());
    if (end == std::string::npos) return {};
    std::string value = line.substr(key.size(), end - key.size());
    if (value.rfind("$HOME/", 0) == 0) return home / value.substr(6);
    if (value == "$HOME") return home;
    return value.starts_with('/') ? fs::path(value) : fs::path();
  }
  return {};
}

}  // namespace

fs::path UserFolder(std::string_view variable, std::string_view home_fallback) {
  if (std::string set = EnvValue(std::string(variable)); !set.empty() && fs::path(set).is_absolute()) return set;
  fs::path home;
  try {
    home = HomeFolder();
  } catch (const std::exception&) {
    return {};
  }
  if (fs::path listed = UserDirsEntry(home, variable); !listed.empty()) return listed;
  return home / home_fallback;
}

}  // namespace platform
