// PNG decoding on any bytes with the PNG signature.
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/graphics/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return 0;
  try {
    platform::DecodeImage(std::span<const uint8_t>(data, size));
  } catch (const platform::ImageError&) {
  }
  return 0;
}
