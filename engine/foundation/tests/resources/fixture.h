// Test helpers: the small test bundle, switching the main bundle for one test, temporary folders.
#pragma once

#include "platform/core/bundle.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fixture {

// The test bundle in the source tree.
inline std::string TestBundle() { return std::string(TINVOLO_SOURCE_ROOT) + "/engine/foundation/tests/data/bundle"; }

inline std::string TestFile(std::string const& relative) { return TestBundle() + "/" + relative; }

// The application's own resources folder.
inline std::string AppResources() {
  if (char const* env = std::getenv("TINVOLO_RESOURCES"); env != nullptr && env[0] != '\0') return env;
  return std::string(TINVOLO_SOURCE_ROOT) + "/resources";
}

// Makes path the main bundle for the life of the object.
class ScopedBundle {
 public:
  explicit ScopedBundle(std::string const& path) { platform::SetMainBundlePath(path); }
  ~ScopedBundle() { platform::SetMainBundlePath(std::string()); }
  ScopedBundle(ScopedBundle const&) = delete;
  ScopedBundle& operator=(ScopedBundle const&) = delete;
};

// A fresh empty folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tinvolo-test-XXXXXX").string();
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

}  // namespace fixture
