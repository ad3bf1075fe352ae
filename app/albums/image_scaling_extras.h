// The application's image scaling: photographs fitted to the painting size, covers fitted into album
// frames, and the 110-pixel thumbnails of device photos. Sizes are pixels; the arithmetic is single
// precision with the roundings stated.
//
// Images reach the application upright (the codecs apply the photo's Exif orientation when decoding), so
// no operation here rotates or mirrors.
#pragma once

#include <cstdint>

#include "platform/graphics/image.h"
#include "platform/graphics/image_scaling.h"

namespace lumavista {

// A rectangle in an image's pixels.
struct ImageFrame {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const ImageFrame&) const = default;
};

// An image fitted into a size, and where the source lies in it. The rest of the image is not part of the
// picture: it would be transparent, and since images carry no alpha it is black; whoever draws the result
// over something else draws `content` only.
struct FittedImage {
  platform::Image image;
  ImageFrame content;
};

// The photograph at the size the painting works on: fitted into 1024 x 768 (landscape) or 768 x 1024
// (portrait or square), scaled up or down until one side meets the target; both sides below 512 keep the
// image as it is. The picture fills the whole result (platform::ScaleForPainting): no band is left.
platform::Image imageByScalingProportionallyForIPad(const platform::Image& image);

// A new image of exactly `target` with the source fitted in whole: s is the smaller of tw / w and th / h,
// the source is drawn at floor(w * s) x floor(h * s), centred (rounded down) along the axis with room to
// spare. The image itself when it already has the target size. An empty source or a target outside
// 1..kMaxImageSide logs "could not scale image" and gives an empty result; a failure while drawing logs
// "Exception in imageByScalingProportionallyToSize: drawInRect()!" and gives the blank image.
FittedImage imageByScalingProportionallyToSize(const platform::Image& image, platform::ImageSize target);

// imageByScalingProportionallyToSize into 110 x 110.
FittedImage imageByScalingProportionallyForThumbnailSize(const platform::Image& image);

// A thumbnail at most 110 pixels on its longer side: 110 x (110 * h / w) when wider than tall, else
// (110 * w / h) x 110, each side truncated to a whole pixel. Empty when the source is empty or a side
// would be less than one pixel.
platform::Image imageByScalingProportionallyToSizeOne(const platform::Image& image);

}  // namespace lumavista
