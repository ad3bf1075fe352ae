// Scaling photographs to the size the painting works on, and resampling images to any size.
//
// The painting size of a photograph w x h: the target is 1024 x 768 when w > h, else 768 x 1024. A photo
// with both sides below 512 keeps its size (small images are not enlarged); any other is scaled, up or down,
// until one side meets the target and the other fits inside it, keeping its aspect ratio:
//   a = w / h, sx = Tw / w, sy = Th / h (single precision);
//   sx < sy: Tw x floor(Tw / a), otherwise floor(Th x a) x Th.
// 3000 x 2000 becomes 1024 x 682, 2000 x 3000 becomes 682 x 1024, 1000 x 1000 becomes 768 x 768,
// 512 x 300 becomes 1024 x 600, 511 x 511 stays.
//
// Resampling is separable. Along an axis that shrinks, each output pixel is the exact area average of the
// source pixels it covers (partly covered pixels weigh by the part covered), so fine detail averages out
// instead of aliasing. Along an axis that grows, output pixels interpolate linearly between the two
// nearest source pixel centres (edge pixels repeat), which avoids the blocks that area averaging leaves
// when enlarging. Channels are averaged independently and rounded to the nearest value.
#pragma once

#include <cstdint>

#include "platform/graphics/image.h"

namespace platform {

// The painting size of a w x h photograph (see above). Sides must be at least 1.
ImageSize PaintingSize(int32_t width, int32_t height);

// The image resampled to exactly width x height (both at least 1, at most kMaxImageSide). An image
// already of that size is returned as it is (sharing its pixels). Throws ImageError on an empty image or
// sizes out of range.
Image ResampleImage(const Image& image, int32_t width, int32_t height);

// The photograph at its painting size: ResampleImage to PaintingSize, which keeps the aspect ratio to
// within a pixel, so the picture fills the whole result.
Image ScaleForPainting(const Image& image);

}  // namespace platform
