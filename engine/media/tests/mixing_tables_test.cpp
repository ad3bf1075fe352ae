#include "engine/foundation/colour/mixing_tables.h"
#include "engine/media/colour/wet_paint_display.h"
#include "platform/tests/signal_dispositions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

TEST(MixingTables, DyeConversionGoldenEntries) {
  const SInt16* a = ColorConverter::GetRGB2CMYTable();
  const UInt8* d = ColorConverter::GetCMY2RGBTable();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(a[0], 1023);
  EXPECT_EQ(a[1], 821);
  EXPECT_EQ(a[2], 719);
  EXPECT_EQ(a[128], 102);
  EXPECT_EQ(a[255], 0);
  const UInt8 first[] = {255, 253, 252, 250, 248};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d[i], first[i]) << i;
  EXPECT_GT(d[924], 0);
  EXPECT_EQ(d[925], 0);
  EXPECT_EQ(d[9999], 0);
  for (int i = 1; i < 10000; ++i) ASSERT_LE(d[i], d[i - 1]) << i;
  for (int i = 1; i < 256; ++i) ASSERT_LE(a[i], a[i - 1]) << i;
}

TEST(MixingTables, CleanupFreesAndTheNextGetterRebuilds) {
  ColorConverter::Initialize();
  ColorConverter::CleanupMemory();
  ColorConverter::CleanupMemory();  // twice is harmless
  const SInt16* a = ColorConverter::GetRGB2CMYTable();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[128], 102);
  ColorConverter::CleanupMemory();
}

TEST(MixingTables, ConstantPairDiffersOnlyInTheZeroEntry) {
  const SInt16* a = Renderer::getAbsorptionTable();
  const UInt8* d = Renderer::getDensityTable();
  EXPECT_EQ(a[0], 1024);
  EXPECT_EQ(a[1], 821);
  EXPECT_EQ(a[3], 659);
  EXPECT_EQ(a[4], 616);
  const SInt16* dyes = ColorConverter::GetRGB2CMYTable();
  const UInt8* dens = ColorConverter::GetCMY2RGBTable();
  for (int i = 1; i < 256; ++i) ASSERT_EQ(a[i], dyes[i]) << i;
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(d[i], dens[i]) << i;
  // Stable addresses for the whole run.
  EXPECT_EQ(Renderer::getAbsorptionTable(), a);
  ColorConverter::CleanupMemory();
}

TEST(WetPaint, FractionTableByFringeExponent) {
  // Before any build the table is all zero and -1 builds nothing. Other tests of this program may have
  // built it already, so that is checked in a fresh run of the program (the thread-safe death-test style
  // starts this test alone in a new process).
  const fixture::DefaultSignalDispositions child_ends{SIGCHLD};  // the death test waits for its process
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const UInt16* fresh = Renderer::updateWetfrac(-1.0f);
        int nonzero = 0;
        for (int i = 0; i < 256; ++i) nonzero += fresh[i] != 0;
        std::exit(nonzero);
      },
      testing::ExitedWithCode(0), "");
  const UInt16* f = Renderer::updateWetfrac(1.0f);
  EXPECT_EQ(f[0x20], 135);  // group 9: 256 × 9 / 17
  EXPECT_EQ(f[0x41], 256);  // group 17 is full strength
  EXPECT_EQ(f[0x40], f[0x43]);
  EXPECT_EQ(f[0x00], 15);   // group 1: 256 / 17
  f = Renderer::updateWetfrac(0.0f);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(f[i], 256) << i;
}

TEST(WetPaint, CanvasCompositing) {
  std::vector<UInt32> pixels = {0x00FFFFFF, 0x7F808080, 0x00123456, 0x33ABCDEF};
  const std::vector<UInt32> wet = {0x41000000, 0x41FFFFFF, 0x00000000, 0x41000000};
  Renderer::applyWetPaint(pixels.data(), wet.data(), 4, 1.0f);
  const SInt16* a = Renderer::getAbsorptionTable();
  const UInt8* d = Renderer::getDensityTable();
  EXPECT_EQ(pixels[0], 0x00000000u);                     // black wet paint on white
  EXPECT_EQ(pixels[1], 0x7F000000u | d[a[0x80]] * 0x010101u);  // white paint: D[A[c]]
  EXPECT_EQ(pixels[2], 0x00123456u);                     // dry: untouched
  EXPECT_EQ(pixels[3] >> 24, 0x33u);                     // mask byte kept
}

TEST(WetPaint, VeryWetPaintWithAStrongFringeStaysInsideTheDensityTable) {
  // Wetness 0xFF at exponent 3 weighs (65/17)³ × 256 ≈ 14,300: black paint sums far past the
  // table's end and reads its last entry (0) instead of memory beyond it.
  std::vector<UInt32> pixels = {0x00000000, 0x00FFFFFF};
  const std::vector<UInt32> wet = {0xFF000000, 0xFF000000};
  Renderer::applyWetPaint(pixels.data(), wet.data(), 2, 3.0f);
  EXPECT_EQ(pixels[0], 0u);
  EXPECT_EQ(pixels[1], 0u);
  std::vector<UInt32> layer = {0x00000000, 0xFF000000};
  Renderer::applyWetPaintLayer(layer.data(), wet.data(), 2, 3.0f);
  EXPECT_EQ(layer[0] & 0xFFFFFF, 0u);
  EXPECT_EQ(layer[1] & 0xFFFFFF, 0u);
}

TEST(WetPaint, LayerCompositingMakesThePixelOpaque) {
  // Over a fully transparent layer pixel wet paint lands on white paper.
  std::vector<UInt32> pixels = {0xFF000000, 0xFF123456};
  const std::vector<UInt32> wet = {0x41000000, 0x41FFFFFF};
  Renderer::applyWetPaintLayer(pixels.data(), wet.data(), 2, 1.0f);
  EXPECT_EQ(pixels[0], 0x00000000u);
  EXPECT_EQ(pixels[1], 0x00FFFFFFu);
  // The coverage rounds to 254 for 53 of the 256 coverages (5, 6, 7, 8, 21 ...): mask byte 1.
  int rounded_down = 0;
  for (UInt32 o = 0; o < 256; ++o) {
    UInt32 p = (255 - o) << 24 | 0x808080;
    const UInt32 w = 0x41FFFFFF;
    Renderer::applyWetPaintLayer(&p, &w, 1, 1.0f);
    const UInt32 mask = p >> 24;
    ASSERT_LE(mask, 1u) << o;
    rounded_down += mask == 1;
    if (o == 5 || o == 21) {
      EXPECT_EQ(mask, 1u) << o;
    }
  }
  EXPECT_EQ(rounded_down, 53);
}
