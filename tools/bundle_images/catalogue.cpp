/*
 * Turns each row of image_list.h into a table entry whose painter is a captureless lambda, which
 * converts to the plain function pointer, and renders an entry on a fresh canvas of its listed
 * size.
 */
#include "tools/bundle_images/catalogue.h"

#include "tools/bundle_images/painters.h"

namespace bundle_images {

namespace {

#define BUNDLE_IMAGE(section, name, width, height, call) \
  BundleImage{section, name, width, height, [](cairo_t* cr, int w, int h) { call; }},
const BundleImage kImages[] = {
#include "tools/bundle_images/image_list.h"
};
#undef BUNDLE_IMAGE

}  // namespace

std::span<const BundleImage> catalogue() { return kImages; }

SurfacePtr render(BundleImage const& image) {
  Canvas canvas(image.width, image.height);
  image.paint(canvas.cr(), image.width, image.height);
  return canvas.finish();
}

}  // namespace bundle_images
