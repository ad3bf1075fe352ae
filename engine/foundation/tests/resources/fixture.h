// Test helpers: the small test bundle, switching the main bundle for one test; temporary folders and
// environment variables come from the shared scoped fixtures.
#pragma once

#include "platform/core/bundle.h"
#include "platform/tests/scoped_fixtures.h"

#include <cstdlib>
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

}  // namespace fixture
