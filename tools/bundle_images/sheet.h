// The review sheet of the bundle images: every image at its own size (the launch images at a quarter),
// on a mid-toned backdrop so translucent glass and white glyphs show as they will over a painting, with
// its file name and size below it, grouped by the catalogue's sections.
#pragma once

#include "tools/bundle_images/art.h"
#include "tools/bundle_images/catalogue.h"

#include <span>
#include <vector>

namespace bundle_images {

// `pictures[i]` is the rendering of `images[i]`.
SurfacePtr compose_sheet(std::span<const BundleImage> images, std::vector<SurfacePtr> const& pictures);

}  // namespace bundle_images
