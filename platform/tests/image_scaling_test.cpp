#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/image_scaling.h"

namespace platform {
namespace {

TEST(PaintingSize, FitsTheTargetOfTheOrientationAndKeepsSmallPhotos) {
  // Target 1024 x 768 when wider than tall, else 768 x 1024; a = w / h, sx = Tw / w, sy = Th / h;
  // sx < sy: Tw x floor(Tw / a), else floor(Th x a) x Th.
  const struct {
    int32_t w, h;
    ImageSize expected;
    const char* why;
  } cases[] = {
      {511, 511, {511, 511}, "both sides below 512: kept"},
      {100, 40, {100, 40}, "small and wide: kept"},
      {512, 300, {1024, 600}, "sx 2 < sy 2.56: height floor(1024 / 1.7067) = 600 (enlarged)"},
      {3000, 2000, {1024, 682}, "sx 0.3413 < sy 0.384: floor(682.67)"},
      {2000, 3000, {682, 1024}, "portrait: target 768 x 1024, sy 0.3413 < sx 0.384: floor(1024 x 0.6667)"},
      {1000, 1000, {768, 768}, "square is not wider: 768 x 1024, sx 0.768 < sy 1.024"},
      {1024, 768, {1024, 768}, "already the target"},
      {4000, 1000, {1024, 256}, "panorama: the width meets the target"},
      {600, 511, {901, 768}, "one side of 512 or more is enough; sy 1.503 < sx 1.707: floor(768 x 1.1742) = 901"},
  };
  for (const auto& k : cases) EXPECT_EQ(PaintingSize(k.w, k.h), k.expected) << k.why;
}

PixelBuffer Filled(int32_t w, int32_t h, uint32_t (*pixel)(int32_t, int32_t)) {
  PixelBuffer b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b.Row(y)[x] = pixel(x, y);
  return b;
}

TEST(ResampleImage, ShrinkingAveragesTheAreaEachPixelCovers) {
  // 4 x 2 -> 2 x 1: each output pixel is the mean of a 2 x 2 block. 3 x 1 -> 2 x 1: output 0 covers
  // source 0 and half of source 1: (2 x 0 + 1 x 90) / 3 = 30; output 1: (90 + 2 x 180) / 3 = 150.
  const Image block(Filled(4, 2, [](int32_t x, int32_t y) { return MakePixel(x < 2 ? (y ? 10 : 30) : 200, 0, x * 10); }));
  const Image half = ResampleImage(block, 2, 1);
  EXPECT_EQ(half.Pixel(0, 0), MakePixel(20, 0, 5));     // (10 + 30) / 2, (0 + 10) / 2
  EXPECT_EQ(half.Pixel(1, 0), MakePixel(200, 0, 25));   // (20 + 30) / 2
  const Image thirds(Filled(3, 1, [](int32_t x, int32_t) { return MakePixel(static_cast<uint8_t>(90 * x), 0, 0); }));
  const Image two = ResampleImage(thirds, 2, 1);
  EXPECT_EQ(PixelRed(two.Pixel(0, 0)), 30);
  EXPECT_EQ(PixelRed(two.Pixel(1, 0)), 150);
}

TEST(ResampleImage, AFineCheckerboardShrinksToItsMeanGrey) {
  // Area averaging keeps the mean. Halving: every 2 x 2 block holds two white and two black pixels, so
  // every output pixel is 127.5, rounded to 128. By 3.09: a box holds 4 or 5 whites of about 9.5 pixels
  // (partly covered ones weighed), so pixels stay near grey and the whole keeps its mean.
  const Image checker(Filled(300, 200, [](int32_t x, int32_t y) { return ((x + y) & 1) ? 0xFFFFFFu : 0u; }));
  const Image half = ResampleImage(checker, 150, 100);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 150; ++x) ASSERT_EQ(half.Pixel(x, y), MakePixel(128, 128, 128)) << x << "," << y;
  const Image small = ResampleImage(checker, 97, 61);
  double sum = 0;
  for (int32_t y = 0; y < 61; ++y)
    for (int32_t x = 0; x < 97; ++x) {
      const int red = PixelRed(small.Pixel(x, y));
      sum += red;
      ASSERT_NEAR(red, 128, 30) << x << "," << y;
    }
  EXPECT_NEAR(sum / (97 * 61), 127.5, 1.0);
}

TEST(ResampleImage, GrowingInterpolatesBetweenPixelCentres) {
  // 2 x 1 (0 and 200) -> 4 x 1: centres map to source 0.5 x (i + 0.5) - 0.5 = -0.25, 0.25, 0.75, 1.25,
  // clamped to [0, 1]: 0, 50, 150, 200.
  const Image two(Filled(2, 1, [](int32_t x, int32_t) { return MakePixel(static_cast<uint8_t>(200 * x), 0, 0); }));
  const Image four = ResampleImage(two, 4, 1);
  const int expected[4] = {0, 50, 150, 200};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelRed(four.Pixel(x, 0)), expected[x]) << x;
  // A flat image stays flat at any size.
  const Image flat(Filled(5, 3, [](int32_t, int32_t) { return MakePixel(12, 34, 56); }));
  for (auto [w, h] : {std::pair{17, 9}, std::pair{2, 2}, std::pair{5, 1}}) {
    const Image out = ResampleImage(flat, w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) ASSERT_EQ(out.Pixel(x, y), MakePixel(12, 34, 56));
  }
}

TEST(ResampleImage, HalvesRoundAwayFromZeroAtEveryChannelValue) {
  // 12 x 1 -> 6 x 1: each output pixel is the mean of two neighbours. Means ending in .5 round up even
  // above an even value (10.5 to 11, not 10); green is 255 minus red, so its halves sit above odd values.
  const struct {
    uint8_t a, b, mean;
  } pairs[] = {{0, 1, 1}, {10, 11, 11}, {126, 127, 127}, {254, 255, 255}, {7, 7, 7}, {200, 203, 202}};
  constexpr int32_t kPairs = 6;
  PixelBuffer row(2 * kPairs, 1);
  for (int32_t i = 0; i < kPairs; ++i) {
    row.Row(0)[2 * i] = MakePixel(pairs[i].a, static_cast<uint8_t>(255 - pairs[i].a), pairs[i].a);
    row.Row(0)[2 * i + 1] = MakePixel(pairs[i].b, static_cast<uint8_t>(255 - pairs[i].b), pairs[i].b);
  }
  const Image half = ResampleImage(Image(std::move(row)), kPairs, 1);
  for (int32_t i = 0; i < kPairs; ++i) {
    // 255 - mean of (255 - a, 255 - b) = 255 - (255 - (a + b) / 2), the half going the other way.
    const int green = 255 - pairs[i].a + 255 - pairs[i].b;
    EXPECT_EQ(half.Pixel(i, 0), MakePixel(pairs[i].mean, static_cast<uint8_t>((green + 1) / 2), pairs[i].mean)) << i;
  }
}

TEST(ResampleImage, TheSameSizeSharesThePixelsAndBadSizesThrow) {
  const Image img(Filled(3, 2, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x + 10 * y); }));
  const Image same = ResampleImage(img, 3, 2);
  EXPECT_EQ(same.Row(0), img.Row(0));
  EXPECT_THROW(ResampleImage(img, 0, 2), ImageError);
  EXPECT_THROW(ResampleImage(img, 3, kMaxImageSide + 1), ImageError);
  EXPECT_THROW(ResampleImage(Image(), 3, 2), ImageError);
}

TEST(ScaleForPainting, APhotoFillsItsPaintingSize) {
  const Image photo(Filled(1500, 1000, [](int32_t x, int32_t y) { return MakePixel(static_cast<uint8_t>(x / 6), static_cast<uint8_t>(y / 4), 0); }));
  const Image scaled = ScaleForPainting(photo);
  EXPECT_EQ(scaled.width(), 1024);
  EXPECT_EQ(scaled.height(), 682);  // floor(1024 / 1.5) = 682
  // The picture reaches every edge (no empty band): the last column holds the photo's right edge.
  EXPECT_NEAR(PixelRed(scaled.Pixel(1023, 300)), 249, 1);
  EXPECT_NEAR(PixelGreen(scaled.Pixel(500, 681)), 249, 1);
}

}  // namespace
}  // namespace platform
