// The images the application's views draw (panels, buttons, arrows), read from the bundle on first use
// and kept for every view that asks for them again.
//
// A name is looked up in the main bundle (platform::BundleResourcePath), then in each extra folder added
// with AddBundleImageFolder(), in the order they were added (the folder the build draws the images into,
// beside the program). A file that is missing or cannot be decoded gives an empty bitmap, which draws
// nothing; it is logged once. Main thread only.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/ui/bitmap.h"

namespace lumavista {

platform::ui::Bitmap BundleBitmap(std::string_view name);

// Adds a folder to look in after the bundle (nothing for an empty path or one already added).
void AddBundleImageFolder(std::filesystem::path const& folder);
// Forgets the kept bitmaps and the extra folders (tests; a new bundle).
void ResetBundleBitmaps();

}  // namespace lumavista
