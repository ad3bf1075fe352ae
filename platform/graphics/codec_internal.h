// Declarations shared by the PNG and JPEG codecs; not for use outside platform/graphics.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/graphics/image.h"

namespace platform::codec {

// Both decoders take data whose signature has already been recognised.
Image DecodePng(std::span<const uint8_t> data);
Image DecodeJpeg(std::span<const uint8_t> data);

// Throws ImageError("<format> image is W x H, larger than ...") when a side is out of range.
void CheckDecodedSize(const char* format, uint32_t width, uint32_t height);

// Room for a library's error message, kept in plain memory so that it survives a longjmp.
struct ErrorText {
  char text[200] = {};
  void Set(const char* message);
  std::string str() const { return std::string(text); }
};

}  // namespace platform::codec
