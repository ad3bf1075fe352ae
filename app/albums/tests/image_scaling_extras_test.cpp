/*
 * Checks aspect-preserving scaling against expected pixel sizes, which are rounded down. Sources
 * are filled with one non-zero colour, so a pixel of the result can be told as picture or as
 * blank, which reads 0. Two kinds of result are covered: a plain image cut to the scaled size, and
 * a FittedImage, whose image has the target size and whose content says which rectangle of it the
 * picture fills. Where a source already has the right size, the row addresses are compared to show
 * that the pixels are shared.
 */
#include "app/albums/image_scaling_extras.h"

#include <gtest/gtest.h>

namespace lumavista {
namespace {

constexpr uint32_t kPaper = 0xE0C8A0;

// Averaging equal pixels gives the same value back, so scaled results can be compared with the
// colour exactly.
platform::Image Uniform(int width, int height, uint32_t colour = kPaper) {
  platform::PixelBuffer pixels(width, height);
  for (int y = 0; y < height; ++y) std::fill_n(pixels.Row(y), width, colour);
  return platform::Image(std::move(pixels));
}

struct SizeCase {
  int width, height;
  int expected_width, expected_height;
};

TEST(ImageByScalingProportionallyForIPad, FitsToThePaintingSizeAndFillsTheWholeResult) {
  // The longer side sets the target, 1024 x 768 or 768 x 1024. For 600 x 100 the width gives the
  // scale and the height is 1024 / 6 = 170.67, cut to 170.
  const SizeCase cases[] = {
      {512, 300, 1024, 600},   // sx = 2 < sy = 2.56: height floor(1024 / 1.7067)
      {3000, 2000, 1024, 682},  // floor(682.67)
      {2000, 3000, 682, 1024},  // portrait: 768 x 1024 target
      {1000, 1000, 768, 768},   // square counts as portrait
      {600, 100, 1024, 170},    // one side of 512 or more is enough to scale up
  };
  for (const SizeCase& c : cases) {
    const platform::Image scaled = imageByScalingProportionallyForIPad(Uniform(c.width, c.height));
    EXPECT_EQ(scaled.width(), c.expected_width) << c.width << " x " << c.height;
    EXPECT_EQ(scaled.height(), c.expected_height) << c.width << " x " << c.height;
    // No transparent edge: the corners are picture.
    EXPECT_EQ(scaled.Pixel(0, 0), kPaper);
    // The last pixel is where a fraction such as the .67 of 682.67 would show as a half-covered
    // edge.
    EXPECT_EQ(scaled.Pixel(scaled.width() - 1, scaled.height() - 1), kPaper);
  }
  // Neither side reaches 512, so nothing is scaled.
  const platform::Image small = Uniform(511, 511);
  const platform::Image same = imageByScalingProportionallyForIPad(small);
  EXPECT_EQ(same.Row(0), small.Row(0));  // the image itself, not a copy
}

TEST(ImageByScalingProportionallyToSize, FitsTheWholeSourceAndCentresItAlongTheSpareAxis) {
  const FittedImage landscape = imageByScalingProportionallyToSize(Uniform(640, 480), {80, 60});
  ASSERT_EQ(landscape.image.width(), 80);
  ASSERT_EQ(landscape.image.height(), 60);
  EXPECT_EQ(landscape.content, (ImageFrame{0, 0, 80, 60}));
  EXPECT_EQ(landscape.image.Pixel(79, 59), kPaper);

  // The scale is 60 / 640, which makes the width 45. The spare 35 columns put the left edge at
  // floor(17.5) = 17, so the picture covers columns 17 to 61.
  const FittedImage portrait = imageByScalingProportionallyToSize(Uniform(480, 640), {80, 60});
  ASSERT_EQ(portrait.image.width(), 80);
  EXPECT_EQ(portrait.content, (ImageFrame{17, 0, 45, 60}));
  EXPECT_EQ(portrait.image.Pixel(16, 30), 0u);  // outside the picture
  EXPECT_EQ(portrait.image.Pixel(17, 30), kPaper);
  EXPECT_EQ(portrait.image.Pixel(61, 30), kPaper);
  EXPECT_EQ(portrait.image.Pixel(62, 30), 0u);

  const FittedImage wide = imageByScalingProportionallyToSize(Uniform(200, 50), {100, 100});
  EXPECT_EQ(wide.content, (ImageFrame{0, 37, 100, 25}));  // y = floor((100 - 25) / 2)

  const platform::Image exact = Uniform(80, 60);
  EXPECT_EQ(imageByScalingProportionallyToSize(exact, {80, 60}).image.Row(0), exact.Row(0));
}

TEST(ImageByScalingProportionallyToSize, GivesNothingForAnEmptySourceOrTargetAndABlankImageWhenTheSourceVanishes) {
  EXPECT_TRUE(imageByScalingProportionallyToSize(platform::Image(), {80, 60}).image.empty());
  EXPECT_TRUE(imageByScalingProportionallyToSize(Uniform(10, 10), {0, 60}).image.empty());
  // A line 1000 x 1 into 80 x 60 scales to 80 x 0: the result is the blank target.
  const FittedImage line = imageByScalingProportionallyToSize(Uniform(1000, 1), {80, 60});
  ASSERT_EQ(line.image.width(), 80);
  // A vanished picture shows as a zero content height in an image of full size, unlike the empty
  // images above.
  EXPECT_EQ(line.content.height, 0);
  EXPECT_EQ(line.image.Pixel(40, 30), 0u);
}

TEST(ImageByScalingProportionallyForThumbnailSize, FitsInto110By110) {
  const FittedImage thumb = imageByScalingProportionallyForThumbnailSize(Uniform(300, 200));
  EXPECT_EQ(thumb.image.width(), 110);
  EXPECT_EQ(thumb.image.height(), 110);
  // 200 * 110 / 300 = 73.33 gives 73 rows, and (110 - 73) / 2 = 18.5 gives an offset of 18.
  EXPECT_EQ(thumb.content, (ImageFrame{0, 18, 110, 73}));
}

TEST(ImageByScalingProportionallyToSizeOne, MakesAThumbnailOfAtMost110OnTheLongerSide) {
  const SizeCase cases[] = {
      {1600, 1200, 110, 82},  // 110 x 82.5
      {1200, 1600, 82, 110},
      {500, 500, 110, 110},
      {50, 20, 110, 44},      // narrower than the thumbnail: its rows are the thumbnail's own
      {30, 70, 47, 110},      // 110 * 30 / 70 = 47.14
  };
  for (const SizeCase& c : cases) {
    const platform::Image thumb = imageByScalingProportionallyToSizeOne(Uniform(c.width, c.height));
    ASSERT_FALSE(thumb.empty()) << c.width << " x " << c.height;
    EXPECT_EQ(thumb.width(), c.expected_width) << c.width << " x " << c.height;
    EXPECT_EQ(thumb.height(), c.expected_height) << c.width << " x " << c.height;
    // Rows are packed at four bytes a pixel with no padding: 440 bytes for a width of 110.
    EXPECT_EQ(thumb.bytes_per_row(), 4 * c.expected_width);
    EXPECT_EQ(thumb.Pixel(thumb.width() - 1, thumb.height() - 1), kPaper);
  }
  // The height rounds down to 0, and here that gives an empty image, not a blank canvas.
  EXPECT_TRUE(imageByScalingProportionallyToSizeOne(Uniform(1000, 1)).empty());  // 110 x 0.11
  EXPECT_TRUE(imageByScalingProportionallyToSizeOne(platform::Image()).empty());
}

}  // namespace
}  // namespace lumavista
