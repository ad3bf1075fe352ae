/*
 * Looks names up in a static map and loads an image only when its name is absent, keeping even an
 * empty result so that a missing file is not tried again.
 */
#include "app/shell/bundle_bitmaps.h"

#include <map>
#include <string>

#include "platform/ui/bundle_images.h"

namespace lumavista {

namespace {

std::map<std::string, platform::ui::Bitmap, std::less<>>& Kept() {
  static std::map<std::string, platform::ui::Bitmap, std::less<>> kept;
  return kept;
}

}  // namespace

platform::ui::Bitmap BundleBitmap(std::string_view name) {
  auto& kept = Kept();
  if (auto found = kept.find(name); found != kept.end()) return found->second;
  return kept.emplace(std::string(name), platform::ui::LoadBundleImage(name)).first->second;
}

void ResetBundleBitmaps() { Kept().clear(); }

}  // namespace lumavista
