// The application's images: the PNG files its screens are drawn from, read by file name.
//
// The build draws them into one flat folder of the build tree (<build>/bundle/images, beside the programs),
// so the folder is, in this order: the environment variable TINVOLO_BUNDLE_IMAGES when it is set and not
// empty; "bundle/images" beside the running program when that exists; the folder "images" of the main
// bundle (platform/core/bundle.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/bitmap.h"

namespace platform::ui {

std::string BundleImagesPath();

// The image `name` of that folder. A name that is not a plain file name, a missing file or one that does
// not decode gives an empty bitmap (it draws nothing) and one log line naming the file.
Bitmap LoadBundleImage(std::string_view name);

}  // namespace platform::ui
