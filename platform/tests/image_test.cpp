/*
 * Checks how pixel memory is owned and laid out as it passes between a writable buffer and a
 * read-only image. Pixels are written through a buffer, moved into an image that its copies share,
 * and come back as writable memory only through a deep copy. Other cases wrap memory allocated
 * elsewhere, either co-owned or merely lent, and check that bad sizes and null pixels throw.
 */
#include "platform/graphics/image.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

TEST(PlatformImage, PixelBufferStartsBlackAndFreezesIntoSharedImage) {
  PixelBuffer buffer(3, 2);
  EXPECT_EQ(buffer.bytes_per_row(), 12);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(buffer.Row(y)[x], 0u);
  }
  buffer.Row(1)[2] = MakePixel(0x12, 0x34, 0x56);

  // The move hands the pixels over, so buffer must not be used after this line.
  const Image image(std::move(buffer));
  const Image copy = image;
  EXPECT_EQ(copy.Row(0), image.Row(0));  // copies share the pixels
  EXPECT_EQ(copy.width(), 3);
  EXPECT_EQ(copy.height(), 2);
  EXPECT_EQ(copy.Pixel(2, 1), 0x00123456u);
  EXPECT_EQ(PixelRed(copy.Pixel(2, 1)), 0x12);
  EXPECT_EQ(PixelGreen(copy.Pixel(2, 1)), 0x34);
  EXPECT_EQ(PixelBlue(copy.Pixel(2, 1)), 0x56);

  PixelBuffer writable = image.Copy();
  writable.Row(1)[2] = 0;
  EXPECT_EQ(image.Pixel(2, 1), 0x00123456u);  // the shared pixels stay as they were
}

TEST(PlatformImage, PixelWordIsBlueFirstInMemory) {
  const uint32_t pixel = MakePixel(1, 2, 3);
  // Reading through a byte pointer exposes memory order: 0x00010203 is stored as 3, 2, 1, 0 on a
  // little-endian machine.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&pixel);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[1], 2);
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(bytes[3], 0);
}

TEST(PlatformImage, ViewOverForeignRowsWithPadding) {
  // Two rows of two pixels, each row padded to three words.
  auto storage = std::make_shared<std::vector<uint32_t>>(std::vector<uint32_t>{1, 2, 99, 3, 4, 99});
  // The aliasing constructor points at the first word while sharing ownership of the whole vector,
  // so the view keeps it alive.
  const std::shared_ptr<const uint32_t> pixels(storage, storage->data());
  const Image view(pixels, 2, 2, 12);
  // The stride is in bytes: 12 / 4 puts row 1 at word 3, whereas ignoring the padding would read
  // 99 from word 2.
  EXPECT_EQ(view.Pixel(0, 1), 3u);
  EXPECT_EQ(view.Pixel(1, 1), 4u);
  const PixelBuffer packed = view.Copy();
  EXPECT_EQ(packed.Row(1)[0], 3u);
  EXPECT_EQ(packed.Row(1)[1], 4u);
}

TEST(PlatformImage, ABorrowedViewSaysSoAndItsCopyOwnsThePixels) {
  uint32_t lent[4] = {1, 2, 3, 4};
  const Image view = Image::Borrowed(lent, 2, 2, 8);
  EXPECT_TRUE(view.borrowed());
  EXPECT_TRUE(Image(view).borrowed());  // copies of the view are views too
  EXPECT_EQ(view.Pixel(1, 1), 4u);
  lent[3] = 7;  // the view shows the lender's memory as it is now
  EXPECT_EQ(view.Pixel(1, 1), 7u);
  const Image kept(view.Copy());
  lent[3] = 9;
  EXPECT_FALSE(kept.borrowed());
  EXPECT_EQ(kept.Pixel(1, 1), 7u);
  EXPECT_FALSE(Image(PixelBuffer(1, 1)).borrowed());
  EXPECT_THROW(Image::Borrowed(nullptr, 1, 1, 4), ImageError);
}

TEST(PlatformImage, RefusesSizesOutOfRange) {
  EXPECT_THROW(PixelBuffer(0, 5), ImageError);
  EXPECT_THROW(PixelBuffer(5, -1), ImageError);
  EXPECT_THROW(PixelBuffer(kMaxImageSide + 1, 1), ImageError);
  const auto pixels = std::make_shared<const uint32_t>(0u);
  EXPECT_THROW(Image(pixels, 2, 1, 4), ImageError);   // row shorter than its pixels
  // Six bytes are enough for one pixel, so only the divisibility by four fails here.
  EXPECT_THROW(Image(pixels, 1, 1, 6), ImageError);   // not whole words
  EXPECT_THROW(Image(nullptr, 1, 1, 4), ImageError);
  EXPECT_THROW(Image().Copy(), ImageError);
  EXPECT_TRUE(Image().empty());
}

}  // namespace
}  // namespace platform
