// The bundle images as data: the rows of image_list.h, and rendering one of them.
#pragma once

#include "tools/bundle_images/art.h"

#include <cairo.h>

#include <span>

namespace bundle_images {

struct BundleImage {
  const char* section;  // the group the sheet shows it in
  const char* name;     // the file name in the bundle's image folder
  int width, height;    // in points, one pixel per point
  void (*paint)(cairo_t* cr, int w, int h);
};

std::span<const BundleImage> catalogue();

// Draws the image at its size. Throws std::runtime_error when cairo fails.
SurfacePtr render(BundleImage const& image);

}  // namespace bundle_images
