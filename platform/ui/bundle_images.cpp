/*
 * Finds the image folder and loads PNG files from it by name. The folder is worked out anew for
 * each load, so a changed environment variable counts from the next one.
 */
#include "platform/ui/bundle_images.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>

#include "platform/core/bundle.h"
#include "platform/core/log.h"

namespace platform::ui {

namespace fs = std::filesystem;

std::string BundleImagesPath() {
  if (const char* env = std::getenv("TINVOLO_BUNDLE_IMAGES"); env != nullptr && *env != '\0') return env;
  const std::string program_folder = ExecutableFolder();
  if (!program_folder.empty()) {
    // With the error_code overload, a folder that cannot be examined counts as absent instead of
    // throwing, and the search goes on to the main bundle.
    std::error_code error;
    const fs::path beside = fs::path(program_folder) / "bundle" / "images";
    if (fs::is_directory(beside, error)) return beside.string();
  }
  return MainBundlePath() + "/images";
}

Bitmap LoadBundleImage(std::string_view name) {
  const std::optional<std::string> path = BundleResourcePath(BundleImagesPath(), std::string(name), false);
  if (!path) {
    LogLine("missing image \"" + std::string(name) + "\"");
    return {};
  }
  try {
    return Bitmap::fromPngFile(*path);
  } catch (const std::exception& error) {
    LogLine("unreadable image \"" + std::string(name) + "\": " + error.what());
    return {};
  }
}

}  // namespace platform::ui
