#include "app/shell/bundle_bitmaps.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/bundle.h"
#include "platform/core/log.h"

namespace lumavista {

namespace {

struct BitmapStore {
  std::map<std::string, platform::ui::Bitmap, std::less<>> kept;
  std::vector<std::filesystem::path> folders;
};

BitmapStore& Store() {
  static BitmapStore store;
  return store;
}

std::optional<std::filesystem::path> FindImage(std::string const& name) {
  if (std::optional<std::string> path = platform::BundleResourcePath(platform::MainBundlePath(), name)) return *path;
  // The same rule for names as the bundle's: one file directly inside the folder.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  for (std::filesystem::path const& folder : Store().folders) {
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / name, error)) return folder / name;
  }
  return std::nullopt;
}

}  // namespace

platform::ui::Bitmap BundleBitmap(std::string_view name) {
  BitmapStore& store = Store();
  if (auto kept = store.kept.find(name); kept != store.kept.end()) return kept->second;
  const std::string key(name);
  platform::ui::Bitmap bitmap;
  if (std::optional<std::filesystem::path> path = FindImage(key)) {
    try {
      bitmap = platform::ui::Bitmap::fromPngFile(*path);
    } catch (std::exception const& e) {
      platform::LogLine("cannot read the image \"" + key + "\": " + e.what());
    }
  } else {
    platform::LogLine("the image \"" + key + "\" is not in the bundle");
  }
  store.kept.emplace(key, bitmap);
  return bitmap;
}

void AddBundleImageFolder(std::filesystem::path const& folder) {
  std::vector<std::filesystem::path>& folders = Store().folders;
  if (folder.empty() || std::find(folders.begin(), folders.end(), folder) != folders.end()) return;
  folders.push_back(folder);
}

void ResetBundleBitmaps() {
  Store().kept.clear();
  Store().folders.clear();
}

}  // namespace lumavista
