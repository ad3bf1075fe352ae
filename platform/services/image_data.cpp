/*
 * Maps a quality on the unit scale to the JPEG encoder's whole-number scale and encodes with it.
 */
#include "platform/services/image_data.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/image_codec.h"

namespace platform {

int JpegQualityFromUnit(double unit_quality) {
  if (!(unit_quality > 0.0)) return 1;  // also NaN
  const double clamped = std::min(unit_quality, 1.0);
  // 0.004 rounds to 0 here, so small positive input needs the floor too.
  return std::max(1, static_cast<int>(std::lround(clamped * 100.0)));
}

std::vector<uint8_t> EncodeJpegAtUnitQuality(const Image& image, double unit_quality) {
  return EncodeJpeg(image, JpegQualityFromUnit(unit_quality));
}

}  // namespace platform
