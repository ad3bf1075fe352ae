// The frame's span helpers: the nonzero run of a dab row, and the blend of a whole run against the
// per-pixel rule.
#include "engine/methods/pixel/pixel_method_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A dab row of `length` zero bytes with the given bytes nonzero.
std::vector<UInt8> Row(int length, std::initializer_list<int> nonzero) {
  std::vector<UInt8> row(static_cast<size_t>(length), 0);
  for (int i : nonzero) row[static_cast<size_t>(i)] = 200;
  return row;
}

TEST(PixelFrame, TheNonzeroRunOfADabRowIsFoundWhereverItLies) {
  struct Case {
    const char* what;
    std::vector<UInt8> row;
    SInt32 first, end;  // expected [first, end); -1, -1: empty (first == end)
  };
  const Case cases[] = {
      {"all zero, several words", Row(29, {}), -1, -1},
      {"all zero, shorter than a word", Row(5, {}), -1, -1},
      {"one byte at the very start", Row(20, {0}), 0, 1},
      {"one byte at the very end", Row(20, {19}), 19, 20},
      {"inside the first word", Row(24, {3, 6}), 3, 7},
      {"past whole zero words on both sides", Row(40, {17, 22}), 17, 23},
      {"a gap inside the run is kept", Row(40, {9, 30}), 9, 31},
      {"every byte nonzero", Row(13, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 0, 13},
      {"short row, byte in the middle", Row(7, {4}), 4, 5},
  };
  for (const Case& c : cases) {
    SInt32 first = 0, end = static_cast<SInt32>(c.row.size());
    pixel_frame::nonzero_extent(c.row.data(), first, end);
    if (c.first < 0) {
      EXPECT_EQ(first, end) << c.what;
      continue;
    }
    EXPECT_EQ(first, c.first) << c.what;
    EXPECT_EQ(end, c.end) << c.what;
  }
  // The search stays inside the range it is given.
  const std::vector<UInt8> row = Row(40, {2, 37});
  SInt32 first = 5, end = 30;
  pixel_frame::nonzero_extent(row.data(), first, end);
  EXPECT_EQ(first, end);
}

TEST(PixelFrame, ARunIsBlendedAsEachPixelByItself) {
  // Against blend_channel pixel by pixel: weight 0 with rounding 0 keeps a pixel whole (mask byte too).
  const SInt32 target[3] = {250, 10, 128};
  const std::vector<UInt32> start = {0x7F102030, 0x00FFFFFF, 0x00000000, 0xFF808080, 0x00123456};
  const std::vector<SInt32> w = {32767, 16447, 0, 100, 20000};
  const std::vector<SInt32> k = {0x4000, 5461, 0, 27306, 0x4000};
  std::vector<UInt32> dst = start;
  pixel_frame::blend_span_toward(dst.data(), w.data(), k.data(), static_cast<SInt32>(dst.size()), target);
  for (size_t i = 0; i < start.size(); ++i) {
    const UInt32 p = start[i];
    const UInt32 expected = (p & 0xFF000000) |
                            static_cast<UInt32>(blend_channel((p >> 16) & 0xFF, target[0], w[i], k[i])) << 16 |
                            static_cast<UInt32>(blend_channel((p >> 8) & 0xFF, target[1], w[i], k[i])) << 8 |
                            static_cast<UInt32>(blend_channel(p & 0xFF, target[2], w[i], k[i]));
    EXPECT_EQ(dst[i], expected) << i;
  }
  EXPECT_EQ(dst[2], start[2]);
  // 0x20 towards 250 at w 32767, k 0x4000: 32 + ((32767 * 218 + 16384) >> 15) = 32 + 218 = 250.
  EXPECT_EQ((dst[0] >> 16) & 0xFF, 250u);
}

}  // namespace
