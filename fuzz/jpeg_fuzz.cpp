// JPEG decoding (with the Exif orientation) on any bytes with the JPEG start marker.
#include <cstdint>
#include <span>

#include "platform/graphics/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return 0;
  try {
    platform::DecodeImage(std::span<const uint8_t>(data, size));
  } catch (const platform::ImageError&) {
  }
  return 0;
}
