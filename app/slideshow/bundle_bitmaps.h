// The bundle images the slideshow screen's panels draw (backgrounds, icons, the glow, the check mark),
// read from file data on first use and kept for the life of the process, with their transparency.
//
// An image is looked up in the folder of the built images ($TINVOLO_BUNDLE_IMAGES, or the folder set here)
// and then among the main bundle's resources. A missing or unreadable image is an empty bitmap (logged
// once), which draws nothing and measures 0 x 0. Main thread only.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/ui/bitmap.h"

namespace lumavista {

platform::ui::Bitmap BundleBitmap(std::string_view name);

// Makes `folder` the first place looked in (empty: $TINVOLO_BUNDLE_IMAGES again) and forgets the images
// read so far.
void SetBundleImageFolder(const std::filesystem::path& folder);

}  // namespace lumavista
