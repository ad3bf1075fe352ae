#include "platform/graphics/exif_orientation.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr size_t kIfdEntrySize = 12;

// Reads 16- and 32-bit values in the TIFF block's byte order; every offset is checked by the caller.
struct TiffReader {
  std::span<const uint8_t> data;
  bool big_endian;

  uint16_t U16(size_t at) const {
    const uint8_t a = data[at], b = data[at + 1];
    return big_endian ? static_cast<uint16_t>(a << 8 | b) : static_cast<uint16_t>(b << 8 | a);
  }
  uint32_t U32(size_t at) const {
    const uint32_t hi = U16(at), lo = U16(at + 2);
    return big_endian ? (hi << 16 | lo) : (lo << 16 | hi);
  }
};

}  // namespace

int ExifOrientation(std::span<const uint8_t> app1_payload) {
  static constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (app1_payload.size() < sizeof kExifHeader ||
      std::memcmp(app1_payload.data(), kExifHeader, sizeof kExifHeader) != 0) {
    return 1;
  }
  const std::span<const uint8_t> tiff = app1_payload.subspan(sizeof kExifHeader);
  if (tiff.size() < 8) return 1;
  TiffReader in{tiff, false};
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    in.big_endian = true;
  } else if (!(tiff[0] == 'I' && tiff[1] == 'I')) {
    return 1;
  }
  if (in.U16(2) != 42) return 1;

  const uint32_t ifd = in.U32(4);
  if (ifd > tiff.size() || tiff.size() - ifd < 2) return 1;
  const size_t count = in.U16(ifd);
  const size_t room = (tiff.size() - ifd - 2) / kIfdEntrySize;
  for (size_t i = 0; i < std::min(count, room); ++i) {
    const size_t entry = ifd + 2 + i * kIfdEntrySize;
    if (in.U16(entry) != kOrientationTag) continue;
    if (in.U16(entry + 2) != kTypeShort || in.U32(entry + 4) < 1) return 1;
    const int value = in.U16(entry + 8);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

PixelBuffer ApplyExifOrientation(PixelBuffer&& stored, int orientation) {
  if (orientation < 2 || orientation > 8) return std::move(stored);
  const int32_t w = stored.width(), h = stored.height();
  // Mirrors and the half turn keep the size: done in place, without a second full-size buffer.
  if (orientation <= 4) {
    if (orientation != 4) {  // 2 and 3 mirror each row
      for (int32_t y = 0; y < h; ++y) std::reverse(stored.Row(y), stored.Row(y) + w);
    }
    if (orientation != 2) {  // 3 and 4 turn the rows upside down
      for (int32_t y = 0; y < h / 2; ++y) std::swap_ranges(stored.Row(y), stored.Row(y) + w, stored.Row(h - 1 - y));
    }
    return std::move(stored);
  }
  const bool swaps = orientation >= 5;
  PixelBuffer upright(swaps ? h : w, swaps ? w : h);

  // For each upright position (ox, oy), the stored position it comes from.
  auto source = [&](int32_t ox, int32_t oy, int32_t& ix, int32_t& iy) {
    switch (orientation) {
      case 2: ix = w - 1 - ox; iy = oy; break;
      case 3: ix = w - 1 - ox; iy = h - 1 - oy; break;
      case 4: ix = ox; iy = h - 1 - oy; break;
      case 5: ix = oy; iy = ox; break;
      case 6: ix = oy; iy = h - 1 - ox; break;
      case 7: ix = w - 1 - oy; iy = h - 1 - ox; break;
      default: ix = w - 1 - oy; iy = ox; break;  // 8
    }
  };

  // Blocks keep both the reads and the writes of a quarter turn within a few cache lines.
  constexpr int32_t kBlock = 32;
  const int32_t ow = upright.width(), oh = upright.height();
  for (int32_t by = 0; by < oh; by += kBlock) {
    for (int32_t bx = 0; bx < ow; bx += kBlock) {
      for (int32_t oy = by; oy < std::min(by + kBlock, oh); ++oy) {
        uint32_t* out = upright.Row(oy);
        for (int32_t ox = bx; ox < std::min(bx + kBlock, ow); ++ox) {
          int32_t ix, iy;
          source(ox, oy, ix, iy);
          out[ox] = stored.Row(iy)[ix];
        }
      }
    }
  }
  return upright;
}

}  // namespace platform
