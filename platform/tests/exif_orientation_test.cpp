/*
 * Checks how the orientation is read from an Exif payload and how it is applied to pixels. The
 * reading tests build a minimal payload byte by byte and then damage it in one respect at a time,
 * expecting 1, upright, for whatever cannot be used. The pixel tests number the stored pixels, so
 * that the expected order shows exactly where each one went. They also check that orientations
 * which keep the picture's size reuse the buffer they are given.
 */
#include "platform/graphics/exif_orientation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

using Bytes = std::vector<uint8_t>;

// An Exif payload with IFD0 holding one entry, in either byte order.
Bytes ExifPayload(bool big_endian, uint16_t tag, uint16_t type, uint32_t count, uint16_t value) {
  // The layout is 6 bytes of marker, 8 of TIFF header, 2 of entry count, 12 of entry and 4 of
  // next-IFD offset, 32 in all. The damaged cases below index into it, so a change here moves
  // their offsets.
  Bytes b = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](uint16_t v) {
    if (big_endian) {
      b.push_back(static_cast<uint8_t>(v >> 8));
      b.push_back(static_cast<uint8_t>(v));
    } else {
      b.push_back(static_cast<uint8_t>(v));
      b.push_back(static_cast<uint8_t>(v >> 8));
    }
  };
  auto u32 = [&](uint32_t v) {
    if (big_endian) {
      u16(static_cast<uint16_t>(v >> 16));
      u16(static_cast<uint16_t>(v));
    } else {
      u16(static_cast<uint16_t>(v));
      u16(static_cast<uint16_t>(v >> 16));
    }
  };
  // The byte-order mark is the same letter twice, so it reads alike in either order.
  b.push_back(big_endian ? 'M' : 'I');
  b.push_back(big_endian ? 'M' : 'I');
  u16(42);
  // Offsets count from the TIFF header, not from the payload's start: 8 here means payload byte
  // 14.
  u32(8);  // IFD0 right after the header
  u16(1);  // one entry
  u16(tag);
  u16(type);
  u32(count);
  // A 16-bit value fills the first two bytes of the 4-byte value field in both byte orders, so the
  // padding follows it.
  u16(value);
  u16(0);
  u32(0);  // no next IFD
  return b;
}

TEST(ExifOrientation, ReadsTheTagInBothByteOrders) {
  for (int value = 1; value <= 8; ++value) {
    // 0x0112 is the orientation tag and type 3 a 16-bit unsigned number.
    EXPECT_EQ(ExifOrientation(ExifPayload(false, 0x0112, 3, 1, static_cast<uint16_t>(value))), value);
    EXPECT_EQ(ExifOrientation(ExifPayload(true, 0x0112, 3, 1, static_cast<uint16_t>(value))), value);
  }
}

TEST(ExifOrientation, MalformedDataMeansUpright) {
  // The undamaged payload says 6, so a check that fails to notice the damage returns 6 and not the
  // expected 1.
  const Bytes good = ExifPayload(false, 0x0112, 3, 1, 6);
  // Works on a copy, so each case changes a single byte of the good payload.
  auto with = [&](size_t at, uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  // Byte 10 is the low byte of the IFD offset: 0xF0 points to 240, far past the data, and size - 6
  // = 26 to the first byte after it. The case "entry cut short" keeps 9 of the entry's 12 bytes,
  // which splits the value in half.
  const struct {
    std::string name;
    Bytes payload;
  } cases[] = {
      {"empty", {}},
      {"not Exif", with(0, 'X')},
      {"header only", Bytes(good.begin(), good.begin() + 6)},
      {"TIFF header cut", Bytes(good.begin(), good.begin() + 12)},
      {"unknown byte order", with(6, 'X')},
      {"bad magic", with(8, 43)},
      {"IFD offset past the end", with(10, 0xF0)},
      {"IFD offset at the very end", with(10, static_cast<uint8_t>(good.size() - 6))},
      {"entry cut short", Bytes(good.begin(), good.begin() + 6 + 8 + 2 + 9)},
      {"more entries claimed than present", [&] {
         // Removing 4 + 12 bytes leaves 16, ending with the count. Its high byte is at 15, so the
         // count becomes 0xFF01, or 65281 entries with none present.
         Bytes b(good.begin(), good.end() - 4 - 12);  // the count stays, the entry goes
         b[15] = 0xFF;
         return b;
       }()},
      {"other tag", ExifPayload(false, 0x0110, 3, 1, 6)},
      {"wrong type", ExifPayload(false, 0x0112, 4, 1, 6)},
      {"zero count", ExifPayload(false, 0x0112, 3, 0, 6)},
      {"value 0", ExifPayload(false, 0x0112, 3, 1, 0)},
      {"value 9", ExifPayload(false, 0x0112, 3, 1, 9)},
  };
  for (const auto& c : cases) EXPECT_EQ(ExifOrientation(c.payload), 1) << c.name;
}

TEST(ExifOrientation, TurnsPixelsUpright) {
  // 3 x 2 stored pixels numbered row by row:  0 1 2 / 3 4 5.
  const struct {
    // Orientations 5 to 8 swap width and height. For 6 the rows come out as 3 0 / 4 1 / 5 2, a
    // quarter turn clockwise: the stored left column, read upwards, becomes the top row.
    int orientation;
    int32_t width, height;
    std::vector<uint32_t> upright;
  } cases[] = {
      {1, 3, 2, {0, 1, 2, 3, 4, 5}},
      {2, 3, 2, {2, 1, 0, 5, 4, 3}},
      {3, 3, 2, {5, 4, 3, 2, 1, 0}},
      {4, 3, 2, {3, 4, 5, 0, 1, 2}},
      {5, 2, 3, {0, 3, 1, 4, 2, 5}},
      {6, 2, 3, {3, 0, 4, 1, 5, 2}},
      {7, 2, 3, {5, 2, 4, 1, 3, 0}},
      {8, 2, 3, {2, 5, 1, 4, 0, 3}},
  };
  for (const auto& c : cases) {
    PixelBuffer stored(3, 2);
    // Pixel i goes to row i / 3, column i % 3: pixel 4 lands in the middle of the second row.
    for (uint32_t i = 0; i < 6; ++i) stored.Row(static_cast<int32_t>(i / 3))[i % 3] = i;
    const PixelBuffer upright = ApplyExifOrientation(std::move(stored), c.orientation);
    // Stops here on a wrong size, because the pixel list below would then be read in rows of
    // another length.
    ASSERT_EQ(upright.width(), c.width) << c.orientation;
    ASSERT_EQ(upright.height(), c.height) << c.orientation;
    std::vector<uint32_t> got;
    for (int32_t y = 0; y < upright.height(); ++y) {
      for (int32_t x = 0; x < upright.width(); ++x) got.push_back(upright.Row(y)[x]);
    }
    EXPECT_EQ(got, c.upright) << "orientation " << c.orientation;
  }
}

TEST(ExifOrientation, MirrorsAndTheHalfTurnKeepTheStoredBuffer) {
  // 3 x 3 stored pixels 0 1 2 / 3 4 5 / 6 7 8 (an odd height keeps its middle row in place).
  const struct {
    int orientation;
    std::vector<uint32_t> upright;
  } cases[] = {
      {1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {2, {2, 1, 0, 5, 4, 3, 8, 7, 6}},
      {3, {8, 7, 6, 5, 4, 3, 2, 1, 0}},
      {4, {6, 7, 8, 3, 4, 5, 0, 1, 2}},
  };
  for (const auto& c : cases) {
    PixelBuffer stored(3, 3);
    for (uint32_t i = 0; i < 9; ++i) stored.Row(static_cast<int32_t>(i / 3))[i % 3] = i;
    // Taken before the buffer is moved away; finding the same address in the result shows that the
    // pixels were rearranged in place.
    const uint32_t* memory = stored.Row(0);
    const PixelBuffer upright = ApplyExifOrientation(std::move(stored), c.orientation);
    EXPECT_EQ(upright.Row(0), memory) << "no second buffer for orientation " << c.orientation;
    std::vector<uint32_t> got;
    for (int32_t y = 0; y < 3; ++y) got.insert(got.end(), upright.Row(y), upright.Row(y) + 3);
    EXPECT_EQ(got, c.upright) << "orientation " << c.orientation;
  }
}

}  // namespace
}  // namespace platform
