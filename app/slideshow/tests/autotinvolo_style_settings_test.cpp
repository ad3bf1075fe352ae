#include "app/slideshow/autotinvolo_style_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <thread>

namespace lumavista {
namespace {

std::array<uint8_t, 164> BlockBytes(const PaintingStyleConfig& block) {
  std::array<uint8_t, 164> bytes{};
  static_assert(sizeof block == bytes.size());
  std::memcpy(bytes.data(), &block, bytes.size());
  return bytes;
}

uint32_t WordAt(const PaintingStyleConfig& block, size_t offset) {
  uint32_t word = 0;
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(&block) + offset, 4);
  return word;
}

uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  return bits;
}

TEST(AutotinvoloStyleSettings, ANewObjectHoldsTheDefaultsInBlockOrder) {
  // The 41 defaults written out in block order: loop counts as whole numbers of 0x10000, then the start
  // and step pairs (0.3 is 0x3E99999A, 0.01 is 0x3C23D70A).
  const int loops[31] = {1, 1, 1, 2, 4, 7, 11, 16,  // oil 0-7
                         1, 1, 1, 2, 4, 7,          // modern 0-5
                         2, 1, 1, 2, 4, 7, 11, 16,  // illustration 0-7
                         4, 2, 1, 2, 4, 7,          // impressionist 0-5
                         6, 12, 24};                // pen and ink 0-2
  const AutotinvoloStyleSettings settings;
  const PaintingStyleConfig block = settings.paintingStyleConfig();
  for (int i = 0; i < 31; ++i)
    EXPECT_EQ(WordAt(block, 4 * static_cast<size_t>(i)), static_cast<uint32_t>(loops[i]) << 16) << "loop word " << i;
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(WordAt(block, 124 + 4 * static_cast<size_t>(i)), i % 2 == 0 ? 0x3E99999Au : 0x3C23D70Au)
        << "pair word " << i;

  EXPECT_EQ(settings.oilPaintingLoop7(), 0x100000);
  EXPECT_EQ(settings.penAndInkPaintingLoop2(), 0x180000);
  EXPECT_EQ(settings.impressionistPaintingLoop0(), 0x40000);
  EXPECT_EQ(settings.penAndInkPaintingBatchStep(), 0.01f);
}

TEST(AutotinvoloStyleSettings, TheBlockIs164LittleEndianBytesWithTheKnownWordsAtTheirOffsets) {
  const std::array<uint8_t, 164> bytes = BlockBytes(AutotinvoloStyleSettings().paintingStyleConfig());
  EXPECT_EQ((std::array<uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]}),
            (std::array<uint8_t, 4>{0x00, 0x00, 0x01, 0x00}));  // oil loop 0 = 0x10000
  EXPECT_EQ((std::array<uint8_t, 4>{bytes[124], bytes[125], bytes[126], bytes[127]}),
            (std::array<uint8_t, 4>{0x9A, 0x99, 0x99, 0x3E}));  // oil batch start 0.3
  EXPECT_EQ((std::array<uint8_t, 4>{bytes[128], bytes[129], bytes[130], bytes[131]}),
            (std::array<uint8_t, 4>{0x0A, 0xD7, 0x23, 0x3C}));  // oil batch step 0.01

  // Every field lands in its own word: distinct values set through the setters come back by offset.
  AutotinvoloStyleSettings settings;
  settings.setModernPaintingLoop0(0x11);
  settings.setPenAndInkPaintingLoop2(0x22);
  settings.setOilPaintingBatchStart(0.5f);
  settings.setPenAndInkPaintingBatchStep(0.25f);
  const PaintingStyleConfig block = settings.paintingStyleConfig();
  EXPECT_EQ(WordAt(block, 32), 0x11u);
  EXPECT_EQ(WordAt(block, 120), 0x22u);
  EXPECT_EQ(WordAt(block, 124), FloatBits(0.5f));
  EXPECT_EQ(WordAt(block, 160), FloatBits(0.25f));  // the last word of the block
}

TEST(AutotinvoloStyleSettings, SettersStoreWhatTheyAreGivenAndInstancesAreIndependent) {
  AutotinvoloStyleSettings shared;
  AutotinvoloStyleSettings editor;
  editor.setOilPaintingLoop3(0x18000);  // 1.5: not a whole number
  editor.setModernPaintingLoop5(0);
  editor.setIllustrationPaintingLoop1(-0x30000);
  editor.setImpressionistPaintingBatchStart(1.75f);
  editor.setPenAndInkPaintingBatchStep(-0.5f);
  EXPECT_EQ(editor.oilPaintingLoop3(), 0x18000);
  EXPECT_EQ(editor.modernPaintingLoop5(), 0);
  EXPECT_EQ(editor.illustrationPaintingLoop1(), -0x30000);
  EXPECT_EQ(editor.impressionistPaintingBatchStart(), 1.75f);
  EXPECT_EQ(editor.penAndInkPaintingBatchStep(), -0.5f);

  // The editor's copy leaves the shared instance alone until it is saved.
  EXPECT_EQ(shared.oilPaintingLoop3(), 0x20000);
  shared.copyFrom(editor);
  EXPECT_EQ(BlockBytes(shared.paintingStyleConfig()), BlockBytes(editor.paintingStyleConfig()));
}

TEST(AutotinvoloStyleSettings, ASaveWhileAPaintingReadsTheBlockNeverTearsAValue) {
  // The editor saves on one thread while a painting worker builds blocks on another; every value read is
  // either the old or the new one (ThreadSanitizer checks the accesses themselves).
  AutotinvoloStyleSettings shared;
  AutotinvoloStyleSettings edited;
  edited.setOilPaintingLoop0(0x50000);
  edited.setPenAndInkPaintingBatchStep(0.5f);
  const AutotinvoloStyleSettings defaults;
  std::thread saver([&] {
    for (int i = 0; i < 2000; ++i) shared.copyFrom(i % 2 ? edited : defaults);
  });
  for (int i = 0; i < 2000; ++i) {
    const PaintingStyleConfig block = shared.paintingStyleConfig();
    EXPECT_TRUE(block.oilPaintingLoop0 == 0x10000 || block.oilPaintingLoop0 == 0x50000);
    EXPECT_TRUE(block.penAndInkPaintingBatchStep == 0.01f || block.penAndInkPaintingBatchStep == 0.5f);
  }
  saver.join();
}

}  // namespace
}  // namespace lumavista
