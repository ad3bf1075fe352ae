#include "engine/brush/pens/pen_picture.h"
#include "engine/foundation/colour/transparency_codec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Decoded {
  UInt32 pixel;
  bool transparent;
  SInt16 m, r, g, b;
};

// Channel rule for mask m > 0: 255 - (((255 - c) * (255 - m) * 257 + 0x8000) >> 16).
TEST(TransparencyCodec, DecodeGivesTheColourOverWhiteRounded) {
  const Decoded cases[] = {
      {0x00123456, false, 0, 0x12, 0x34, 0x56},  // opaque: the stored colour as it is
      {0xFF123456, true, 255, 255, 255, 255},    // fully transparent: white whatever is stored
      // m 128, c 0: 255 * 127 * 257 = 8,322,945; + 32,768 = 8,355,713; >> 16 = 127; 255 - 127 = 128.
      // Truncating instead of rounding gives 8,322,945 >> 16 = 126, so 129.
      {0x80000000, true, 128, 128, 128, 128},
      // m 1, c 0: 255 * 254 * 257 = 16,645,890; + 32,768 >> 16 = 254; 255 - 254 = 1 (truncated: 253, so 2).
      {0x01000000, true, 1, 1, 1, 1},
      // m 128: red 255 stays 255; green and blue 0 give 128 as above.
      {0x80FF0000, true, 128, 255, 128, 128},
      // m 100, f = 155 * 257 = 39,835: red 0 -> 255 - ((255 * f + 32,768) >> 16) = 255 - 155 = 100;
      // green 165 -> 255 - ((90 * f + 32,768) >> 16) = 255 - 55 = 200;
      // blue 82 -> 255 - ((173 * f + 32,768) >> 16) = 255 - 105 = 150.
      {0x6400A552, true, 100, 100, 200, 150},
      // m 2, c 127: 128 * 253 * 257 = 8,322,688; + 32,768 = 8,355,456 >> 16 = 127.49 -> 127; 255 - 127 = 128
      // (truncated: 126, so 129).
      {0x027F7F7F, true, 2, 128, 128, 128},
  };
  for (const Decoded& c : cases) {
    SInt16 m = -1, r = -1, g = -1, b = -1;
    EXPECT_EQ(trans_mask_decode(c.pixel, m, r, g, b), c.transparent) << std::hex << c.pixel;
    EXPECT_EQ(m, c.m) << std::hex << c.pixel;
    EXPECT_EQ(r, c.r) << std::hex << c.pixel;
    EXPECT_EQ(g, c.g) << std::hex << c.pixel;
    EXPECT_EQ(b, c.b) << std::hex << c.pixel;
  }
}

struct Encoded {
  SInt32 m, r, g, b;
  UInt32 pixel;
};

TEST(TransparencyCodec, EncodeLowersTheMaskToTheDarkestChannelAndRounds) {
  const Encoded cases[] = {
      // f = 0x7F8000 / 127 = 65,794: red (65,794 * 127 + 0x4000) >> 15 = 255; green and blue 0.
      {128, 255, 128, 128, 0x80FF0000},
      // The mask falls to 100; f = 8,355,840 / 155 = 53,908: green (53,908 * 100 + 16,384) >> 15 = 165 = 0xA5,
      // blue (53,908 * 50 + 16,384) >> 15 = 82 = 0x52.
      {128, 100, 200, 150, 0x6400A552},
      {255, 1, 2, 3, 0xFF010203},  // masks 0 and 255 pack the channels unchanged
      {0, 1, 2, 3, 0x00010203},
      // f = 8,355,840 / 55 = 151,924: (151,924 * 55 + 16,384) >> 15 = 255, (151,924 * 0 + 16,384) >> 15 = 0.
      {200, 255, 200, 200, 0xC8FF0000},
  };
  for (const Encoded& c : cases) {
    EXPECT_EQ(trans_mask_encode(c.m, c.r, c.g, c.b), c.pixel) << c.m << " " << c.r << " " << c.g << " " << c.b;
    UInt32 word = 0;
    EXPECT_EQ(trans_mask_store(&word, c.m, c.r, c.g, c.b), c.pixel);
    EXPECT_EQ(word, c.pixel);
  }
}

TEST(TransparencyCodec, EncodedWordsDecodeToTheirOwnValuesWhereBothRoundingsAgree) {
  SInt16 m, r, g, b;
  ASSERT_TRUE(trans_mask_decode(0x80FF0000, m, r, g, b));
  EXPECT_EQ(trans_mask_encode(m, r, g, b), 0x80FF0000u);
  ASSERT_TRUE(trans_mask_decode(0x6400A552, m, r, g, b));
  EXPECT_EQ(trans_mask_encode(m, r, g, b), 0x6400A552u);
}

// The pen picture globals of the sampler, set for one test and cleared again.
class PenPictureSampler : public ::testing::Test {
 protected:
  void use(SInt16 rows, SInt16 cols, std::vector<UInt8> bytes) {
    data = std::move(bytes);
    body = data.data();
    penpic_nrows = rows;
    penpic_ncols = cols;
  }
  void TearDown() override { penpic_nrows = penpic_ncols = 0; }
  UInt8 at(SInt32 x, SInt32 y) { return penpic_get_tmap(&body, x, y); }

  std::vector<UInt8> data;
  UInt8* body = nullptr;
};

TEST_F(PenPictureSampler, SamplesBilinearlyBetweenPixelCentres) {
  use(2, 3, {10, 20, 30, 50, 60, 70});
  EXPECT_EQ(at(0x8000, 0x8000), 10);   // on the first centre
  EXPECT_EQ(at(0, 0), 10);             // left of and above the first centre: clamped onto it
  EXPECT_EQ(at(0x18000, 0x8000), 20);  // on the second centre of row 0
  // Halfway between the four first centres: left = 10 + ((40 * 0x4000 * 2) >> 16) = 30, right = 40,
  // result 30 + ((10 * 0x4000 * 2) >> 16) = 35.
  EXPECT_EQ(at(0x10000, 0x10000), 35);
  // Far right and below: kept one step inside, x' = 0x1FFFF, y' = 0xFFFF (fractions 0x7FFF):
  // left = 20 + ((40 * 0x7FFF * 2) >> 16) = 59, right = 30 + 39 = 69, result 59 + ((10 * 0x7FFF * 2) >> 16) = 68.
  EXPECT_EQ(at(0x7FFFFFFF, 0x7FFFFFFF), 68);
}

TEST_F(PenPictureSampler, OneColumnOrOneRowPicturesAreSampledAlongTheirOnlyLine) {
  use(3, 1, {10, 40, 70});
  EXPECT_EQ(at(0x8000, 0x18000), 40);
  EXPECT_EQ(at(0x7FFFFFFF, 0x10000), 25);  // 10 + ((30 * 0x4000 * 2) >> 16); the column never moves
  // Kept one step short of the last centre: y' = 0x1FFFF, 40 + ((30 * 0x7FFF * 2) >> 16) = 69.
  EXPECT_EQ(at(0x8000, 0x7FFFFFFF), 69);
  use(1, 3, {10, 40, 70});
  EXPECT_EQ(at(0x10000, 0x7FFFFFFF), 25);
  EXPECT_EQ(at(0x7FFFFFFF, 0), 69);
  use(1, 1, {99});
  EXPECT_EQ(at(-0x40000, 0x40000), 99);
}

}  // namespace
