// Images as the application's stores and mails carry them: PNG and JPEG bytes, through the codecs of
// platform/graphics (which decode by content, not name, and turn photos upright by their Exif
// orientation).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/image.h"

namespace platform {

// The JPEG encoder's quality (1 to 100) for a quality on the 0-to-1 scale of the application's calls:
// 1.0 is 100, 0.5 is 50; values outside 0 to 1 are clamped, and 0 still gives the encoder's lowest, 1.
int JpegQualityFromUnit(double unit_quality);

// EncodeJpeg at a 0-to-1 quality. Throws ImageError.
std::vector<uint8_t> EncodeJpegAtUnitQuality(const Image& image, double unit_quality);

}  // namespace platform
