/*
 * Finds, decodes and caches bitmaps by name. BundleBitmap answers from the shared store, or has
 * FindImage search for a path, decodes the PNG there and stores the outcome, failures included.
 */
#include "app/slideshow/bundle_bitmaps.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/core/bundle.h"
#include "platform/core/log.h"

namespace lumavista {
namespace {

struct Store {
  std::filesystem::path folder;  // set by SetBundleImageFolder
  // std::less<> lets find() take a string_view without building a string.
  std::map<std::string, platform::ui::Bitmap, std::less<>> images;
};

Store& TheStore() {
  static Store store;
  return store;
}

// The environment variable is read again at each search while no folder is set. An image the
// folder lacks is still looked for in the main bundle.
std::optional<std::filesystem::path> FindImage(std::string_view name) {
  std::filesystem::path folder = TheStore().folder;
  if (folder.empty()) {
    const char* built = std::getenv("TINVOLO_BUNDLE_IMAGES");
    if (built != nullptr) folder = built;
  }
  // Through the bundle lookup, which refuses names that would leave the folder.
  if (!folder.empty())
    if (std::optional<std::string> path = platform::BundleResourcePath(folder.string(), std::string(name), false))
      return std::filesystem::path(*path);
  if (std::optional<std::string> path = platform::BundleResourcePath(platform::MainBundlePath(), std::string(name)))
    return std::filesystem::path(*path);
  return std::nullopt;
}

}  // namespace

platform::ui::Bitmap BundleBitmap(std::string_view name) {
  Store& store = TheStore();
  if (auto found = store.images.find(name); found != store.images.end()) return found->second;
  platform::ui::Bitmap bitmap;
  if (std::optional<std::filesystem::path> path = FindImage(name)) {
    try {
      bitmap = platform::ui::Bitmap::fromPngFile(*path);
    } catch (const std::exception& e) {
      platform::LogLine(std::string("bundle image ") + std::string(name) + ": " + e.what());
    }
  } else {
    platform::LogLine("bundle image " + std::string(name) + " is missing");
  }
  // An empty bitmap is stored too, so a failed name is not searched for again until
  // SetBundleImageFolder clears the store.
  store.images.emplace(std::string(name), bitmap);
  return bitmap;
}

void SetBundleImageFolder(const std::filesystem::path& folder) {
  TheStore().folder = folder;
  // The store is consulted before any folder, so images kept from the old one would hide the new
  // ones.
  TheStore().images.clear();
}

}  // namespace lumavista
