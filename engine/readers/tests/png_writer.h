// PNG fixtures for the reader tests, written by libpng into memory.
#pragma once

#include <png.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace readers_test {

struct PngSpec {
  PngSpec(int w, int h, int type, int depth) : width(w), height(h), colour_type(type), bit_depth(depth) {}

  int width = 1;
  int height = 1;
  int colour_type = PNG_COLOR_TYPE_GRAY;
  int bit_depth = 8;
  bool interlaced = false;
  std::vector<png_color> palette;
  std::vector<png_byte> trans_alpha;        // palette transparency
  std::optional<png_uint_16> grey_key;      // tRNS grey
  std::optional<png_color_16> colour_key;   // tRNS RGB
  std::optional<png_uint_32> pixels_per_metre;
  int compression_level = -1;  // zlib's level; -1 the library's default
};

// Packs samples of `bits` bits (1, 2, 4 or 8) into bytes, high bits first; 16-bit samples as two bytes,
// high byte first.
inline std::vector<uint8_t> PackSamples(int bits, const std::vector<unsigned>& samples) {
  std::vector<uint8_t> bytes;
  if (bits == 16) {
    for (unsigned s : samples) {
      bytes.push_back(static_cast<uint8_t>(s >> 8));
      bytes.push_back(static_cast<uint8_t>(s));
    }
    return bytes;
  }
  const int per_byte = 8 / bits;
  bytes.assign((samples.size() + static_cast<size_t>(per_byte) - 1) / static_cast<size_t>(per_byte), 0);
  for (size_t i = 0; i < samples.size(); ++i)
    bytes[i / static_cast<size_t>(per_byte)] |=
        static_cast<uint8_t>(samples[i] << (8 - bits * (static_cast<int>(i) % per_byte + 1)));
  return bytes;
}

// The PNG file of the rows (raw bytes of each row, packed as the colour type and depth say).
inline std::string WritePng(const PngSpec& spec, const std::vector<std::vector<uint8_t>>& rows) {
  std::string file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &file,
      [](png_structp p, png_bytep data, size_t length) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
      },
      [](png_structp) {});
  if (spec.compression_level >= 0) png_set_compression_level(png, spec.compression_level);
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height),
               spec.bit_depth, spec.colour_type, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty())
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (!spec.trans_alpha.empty())
    png_set_tRNS(png, info, spec.trans_alpha.data(), static_cast<int>(spec.trans_alpha.size()), nullptr);
  if (spec.grey_key) {
    png_color_16 key{};
    key.gray = *spec.grey_key;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  if (spec.colour_key) {
    png_color_16 key = *spec.colour_key;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  if (spec.pixels_per_metre)
    png_set_pHYs(png, info, *spec.pixels_per_metre, *spec.pixels_per_metre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  std::vector<std::vector<uint8_t>> copies = rows;
  for (auto& row : copies) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

}  // namespace readers_test
