// The images the application's views draw (panels, buttons, arrows), read from the bundle images
// (platform/ui/bundle_images.h) on first use and kept for every view that asks for them again.
//
// A file that is missing or cannot be decoded gives an empty bitmap, which draws nothing; it is logged
// once. Main thread only.
#pragma once

#include <string_view>

#include "platform/ui/bitmap.h"

namespace lumavista {

platform::ui::Bitmap BundleBitmap(std::string_view name);

// Forgets the kept bitmaps (tests; a new bundle).
void ResetBundleBitmaps();

}  // namespace lumavista
