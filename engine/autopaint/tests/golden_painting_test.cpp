// Golden paintings: two demo photographs painted in each application style with a fixed seed, through the
// engine interface as the application paints them, must give exactly the committed pixels. Speed work on
// the stroke engine, the pixel methods and the display must keep every hash; a change of output needs its
// reason recorded beside the new hash.
//
// The photographs are resampled to 384 x 256 (coffee, landscape: the canvas spans two tiles each way) and
// 256 x 256 (astronaut, square: the painting takes its portrait layout) rather than to the application's
// 1024 x 768, so the ten paintings stay quick under the sanitizer build; the same code runs at any size.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "engine/autopaint/auto_painting_run.h"
#include "engine/autopaint/tests/engine_interface_fixture.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_scaling.h"

namespace {

constexpr SInt32 kGoldenSeed = 20261212;

struct GoldenCase {
  const char* name;   // test name suffix
  int style;          // engine style: 1 oil, 2 impressionist, 3 modern, 4 illustration, 9 pen and ink
  const char* photo;  // file in resources/demo
  int width, height;  // painting size
  uint64_t hash;      // FNV-1a 64 of the finished painting (see PaintingHash)
};

// FNV-1a, 64 bits, over the width, the height and then every pixel word, each as four little-endian bytes
// (the top byte of a finished pixel is 0).
uint64_t PaintingHash(const platform::Image& image) {
  uint64_t h = 0xCBF29CE484222325ull;
  auto add_word = [&h](uint32_t word) {
    for (int byte = 0; byte < 4; ++byte) {
      h ^= (word >> (8 * byte)) & 0xFF;
      h *= 0x100000001B3ull;
    }
  };
  add_word(static_cast<uint32_t>(image.width()));
  add_word(static_cast<uint32_t>(image.height()));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) add_word(image.Pixel(x, y));
  return h;
}

TEST(PaintingHash, IsFnv1aOverSizeAndPixelWords) {
  // FNV-1a 64 of the eight bytes 01 00 00 00 01 00 00 00 and then 00 00 00 00 (a 1 x 1 black picture),
  // worked byte by byte from the offset basis 0xCBF29CE484222325 and the prime 0x100000001B3.
  uint64_t expected = 0xCBF29CE484222325ull;
  for (uint8_t byte : {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}) {
    expected ^= byte;
    expected *= 0x100000001B3ull;
  }
  platform::PixelBuffer black(1, 1);
  EXPECT_EQ(PaintingHash(platform::Image(std::move(black))), expected);
  // One channel of one pixel changes the hash.
  platform::PixelBuffer blue(1, 1);
  blue.Row(0)[0] = 1;
  EXPECT_NE(PaintingHash(platform::Image(std::move(blue))), expected);
}

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class SeededPainting : public EngineInterfaceTest {
 protected:
  void TearDown() override {
    clear_painting_seed();
    EngineInterfaceTest::TearDown();
  }

  // The painting as the application makes it, the view the size of the photograph; empty when the engine
  // did not complete it.
  platform::Image Paint(const platform::Image& photo, int style) {
    completed.clear();
    int result = -1;
    if (Init() == 0) {
      const Rect view{0, 0, static_cast<SInt16>(photo.height()), static_cast<SInt16>(photo.width())};
      dozovSetViewRect(view, view);
      if (dozovAutoTinvoloOpenImage(style, &photo) == 1) result = dozovAutoTinvoloPaintImage();
    }
    dozovCleanupAutotinvoloLibrary();
    ReleaseArena();
    return result == 1 && !completed.empty() ? completed.back() : platform::Image();
  }
  static platform::Image Photo(const char* name, int width, int height) {
    return platform::ResampleImage(
        platform::DecodeImageFile(std::string(TINVOLO_SOURCE_ROOT) + "/resources/demo/" + name), width, height);
  }
};

class GoldenPainting : public SeededPainting, public ::testing::WithParamInterface<GoldenCase> {};

// A seed reproduces a painting whatever painted before it in the process: the brush in force when a
// painting starts (the last one used, whose bristles drew on the generators when it was set up) changes
// nothing.
TEST_F(SeededPainting, ThePaintingOfASeedDoesNotDependOnThePaintingsBeforeIt) {
  const platform::Image photo = Photo("coffee.png", 192, 128);
  set_painting_seed(kGoldenSeed);
  const uint64_t first = PaintingHash(Paint(photo, 9));
  for (int style : {1, 3}) {
    SCOPED_TRACE(style);
    ASSERT_FALSE(Paint(photo, style).empty());
    EXPECT_EQ(PaintingHash(Paint(photo, 9)), first);
  }
}

TEST_P(GoldenPainting, TheSeededPaintingHasItsCommittedHash) {
  const GoldenCase& c = GetParam();
  const platform::Image photo = Photo(c.photo, c.width, c.height);
  set_painting_seed(kGoldenSeed);
  const platform::Image painting = Paint(photo, c.style);
  ASSERT_FALSE(painting.empty()) << "the painting did not complete";
  ASSERT_EQ(painting.width(), c.width);
  ASSERT_EQ(painting.height(), c.height);
  const uint64_t hash = PaintingHash(painting);
  char text[32];
  std::snprintf(text, sizeof text, "0x%016llXull", static_cast<unsigned long long>(hash));
  EXPECT_EQ(hash, c.hash) << c.name << " painted " << text;
}

// Hashes recorded from the engine's paintings before any speed work. The oil, modern and illustration
// hashes were recorded again when their AutoPainting brushes became the digital oil, blend, bristle and flat
// bristle brushes (and a painting seed began to seed the brush objects' generator too). All ten were
// recorded again when the styles' brushes became the bristle, flat bristle, palette knife and rendered
// brushes and the pen-and-ink recipe kept to the photograph's edges, and when the smart strokes began to
// reach the picture's edges (wrapped seed offsets, strokes either way along their lines, turning back at
// the edge, a heading kept over flat luminance, the top rows' gradient against the first row) and the
// seed began to be applied again once the style's brush is in force. The illustration and pen-and-ink
// hashes were recorded again when the one-pixel blur of their recipes began to follow the canvas size (none
// on these small canvases), and again for illustration when its ribbon began to find the photograph's
// contours at the nearest pixel. The modern hashes were recorded again when its palette knife began to
// turn with the pen's rotation, held through each stroke, with its hairs a pixel apart. The oil,
// impressionist and modern hashes were recorded again when bare paper began to take a bristle or knife
// style's paint whole (no paper let through translucent hairs and soft edges), and for modern
// again when its knife took a plane angle of its own for each stroke, apart from the stroke's heading. The
// illustration hashes were recorded again when the paper left under its ribbons' soft edges began to take
// the photograph's colour, and again when its last pass began to seed ribbons again where the paint lies
// far from the photograph.
const GoldenCase kGoldenCases[] = {
    {"OilCoffee", 1, "coffee.png", 384, 256, 0xB59700B3FABCEA95ull},
    {"OilAstronaut", 1, "astronaut.png", 256, 256, 0xBF176CCB142393D6ull},
    {"ImpressionistCoffee", 2, "coffee.png", 384, 256, 0x284F1AE3FA68DB84ull},
    {"ImpressionistAstronaut", 2, "astronaut.png", 256, 256, 0x7CECDE39C96948BEull},
    {"ModernCoffee", 3, "coffee.png", 384, 256, 0x78AB5987289049BCull},
    {"ModernAstronaut", 3, "astronaut.png", 256, 256, 0x5D5FD61ED7E00FDFull},
    {"IllustrationCoffee", 4, "coffee.png", 384, 256, 0x8F9B8279B3E0F50Aull},
    {"IllustrationAstronaut", 4, "astronaut.png", 256, 256, 0x5D53B4D2435EB505ull},
    {"PenAndInkCoffee", 9, "coffee.png", 384, 256, 0x823C6C6426C8F058ull},
    {"PenAndInkAstronaut", 9, "astronaut.png", 256, 256, 0x5119A67A9B9C9D42ull},
};

INSTANTIATE_TEST_SUITE_P(ApplicationStyles, GoldenPainting, ::testing::ValuesIn(kGoldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
