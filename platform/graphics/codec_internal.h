// Declarations shared by the PNG and JPEG codecs; not for use outside platform/graphics.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"

namespace platform::codec {

inline constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Both decoders take data whose signature has already been recognised.
Image DecodePng(std::span<const uint8_t> data);
Image DecodeJpeg(std::span<const uint8_t> data, const FitSize& fit);

// Throws ImageError("<format> image is W x H, larger than ...") when a side is out of range.
void CheckDecodedSize(const char* format, uint32_t width, uint32_t height);

// Room for a library's error message, kept in plain memory so that it survives a longjmp.
struct ErrorText {
  char text[200] = {};
  void Set(const char* message);
  std::string str() const { return std::string(text); }
};

// "truncated <format> data", or "invalid <format> data: " and the library's message.
[[noreturn]] void ThrowDecodeError(const char* format, bool truncated, const ErrorText& error);

// Encoded bytes gathered by an encoder's output callback, in plain malloc'd memory that a longjmp
// out of the library leaves intact; freed with the object.
struct OutputBytes {
  uint8_t* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;

  OutputBytes() = default;
  OutputBytes(const OutputBytes&) = delete;
  OutputBytes& operator=(const OutputBytes&) = delete;
  ~OutputBytes();

  // Room for `extra` more bytes after `size`, the capacity doubling from 64 KiB; false when out of
  // memory (the bytes so far stay).
  bool Reserve(size_t extra);
  std::vector<uint8_t> ToVector() const { return std::vector<uint8_t>(data, data + size); }
};

}  // namespace platform::codec
