// Where a test writes what it keeps for a person to look at (pictures of strokes, screens, paintings): the
// folder TEST_OUTPUT_DIR names, else build/test-out of this checkout. Never the shared temporary folder,
// which a test run must leave as it found it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fixture {

// The folder, made when missing.
inline std::filesystem::path TestOutputFolder() {
  const char* dir = std::getenv("TEST_OUTPUT_DIR");
  std::filesystem::path folder = dir != nullptr && *dir != '\0'
                                     ? std::filesystem::path(dir)
                                     : std::filesystem::path(TINVOLO_SOURCE_ROOT) / "build" / "test-out";
  std::filesystem::create_directories(folder);
  return folder;
}

// `name` in that folder.
inline std::filesystem::path TestOutputPath(const std::string& name) { return TestOutputFolder() / name; }

}  // namespace fixture
