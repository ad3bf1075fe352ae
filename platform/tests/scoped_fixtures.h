// Test helpers that undo themselves: an environment variable set for a scope, the current folder for a
// scope, a temporary folder removed with everything in it.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fixture {

// Sets (or, given null, unsets) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(char const* name, char const* value) : name_(name) {
    if (char const* old = std::getenv(name)) old_ = old, had_ = true;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_.c_str(), old_.c_str(), 1);
    else unsetenv(name_.c_str());
  }
  ScopedEnv(ScopedEnv const&) = delete;
  ScopedEnv& operator=(ScopedEnv const&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// Makes `folder` the current folder for the life of the object.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentFolder() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
  }
  ScopedCurrentFolder(ScopedCurrentFolder const&) = delete;
  ScopedCurrentFolder& operator=(ScopedCurrentFolder const&) = delete;

 private:
  std::filesystem::path previous_;
};

// A fresh empty folder, removed with everything in it when the object goes.
class TempDir {
 public:
  // Made under `base`: the temporary folder (TMPDIR) unless told otherwise.
  explicit TempDir(const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    std::string pattern = (base / "tinvolo-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made != nullptr ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(TempDir const&) = delete;
  TempDir& operator=(TempDir const&) = delete;

  std::string const& path() const { return path_; }

  std::string Write(std::string const& relative, std::string const& content) const {
    const std::filesystem::path p = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

 private:
  std::string path_;
};

// A temporary folder every user can reach what is below: TMPDIR when each folder from the root down to it
// lets others search it, else /tmp when that does; empty when neither does. Tests that act as another
// user (root's child taking the rights of "nobody") make their folders there: a private TMPDIR (mode
// 0700) keeps every other user out.
inline std::filesystem::path FolderOthersCanReach() {
  const auto reachable = [](const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::path at = std::filesystem::absolute(folder, ec); !ec && !at.empty(); at = at.parent_path()) {
      struct stat info {};
      if (::stat(at.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
      if (at == at.root_path()) return true;
    }
    return false;
  };
  for (const std::filesystem::path& folder : {std::filesystem::temp_directory_path(), std::filesystem::path("/tmp")})
    if (reachable(folder)) return folder;
  return {};
}

}  // namespace fixture
