#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/autopaint/auto_painting.h"
#include "engine/core/painting_style_config.h"
#include "engine/autopaint/styles/smart_strokes_style.h"

namespace {

constexpr Fixed F(int n) { return n << 16; }

// The application's defaults: oil 1,1,1,2,4,7,11,16; modern 1,1,1,2,4,7; illustration 2,1,1,2,4,7,11,16;
// impressionist 4,2,1,2,4,7; pen and ink 6,12,24; every refresh pair 0.3 / 0.01.
PaintingStyleConfig AppDefaults() {
  PaintingStyleConfig c{};
  const int oil[] = {1, 1, 1, 2, 4, 7, 11, 16};
  const int modern[] = {1, 1, 1, 2, 4, 7};
  const int illustration[] = {2, 1, 1, 2, 4, 7, 11, 16};
  const int impressionist[] = {4, 2, 1, 2, 4, 7};
  const int pen[] = {6, 12, 24};
  Fixed* loops = &c.oilPaintingLoop0;  // 31 consecutive loop words
  int k = 0;
  for (int v : oil) loops[k++] = F(v);
  for (int v : modern) loops[k++] = F(v);
  for (int v : illustration) loops[k++] = F(v);
  for (int v : impressionist) loops[k++] = F(v);
  for (int v : pen) loops[k++] = F(v);
  float* pairs = &c.oilPaintingBatchStart;
  for (int i = 0; i < 10; i += 2) pairs[i] = 0.3f, pairs[i + 1] = 0.01f;
  return c;
}

class SmartStrokesStyles : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = smartStrokeStyleAppConfig;
    smartStrokeStyleAppConfig = AppDefaults();
    SmartStrokesStylesList::cleanupMemory();
  }
  void TearDown() override {
    SmartStrokesStylesList::cleanupMemory();
    smartStrokeStyleAppConfig = saved;
  }

  // Builds the list as the settings do and copies recipe `index` out.
  static SmartStrokesStyle Built(SInt16 index) {
    AutoPainting::instance()->ReadSmartStrokesStyles();
    SmartStrokesStyle style;
    EXPECT_TRUE(AutoPainting::instance()->GetCurrentSmartStrokesStyle(style, index));
    return style;
  }

  PaintingStyleConfig saved{};
};

TEST(PaintingStyleConfigBlock, TheAppDefaultsLieAtTheirByteOffsets) {
  const PaintingStyleConfig c = AppDefaults();
  const auto* words = reinterpret_cast<const unsigned char*>(&c);
  auto word = [&](int offset) {
    UInt32 w;
    std::memcpy(&w, words + offset, 4);
    return w;
  };
  EXPECT_EQ(word(28), 0x100000u);   // oilPaintingLoop7 = 16
  EXPECT_EQ(word(56), 0x20000u);    // illustrationPaintingLoop0 = 2
  EXPECT_EQ(word(120), 0x180000u);  // penAndInkPaintingLoop2 = 24
  EXPECT_EQ(word(124), 0x3E99999Au);  // oilPaintingBatchStart = 0.3f
  EXPECT_EQ(word(160), 0x3C23D70Au);  // penAndInkPaintingBatchStep = 0.01f
}

TEST(PassColourText, ParsesKeywordsInAnyCaseAndHexColoursWithOrWithoutPrefix) {
  struct Case {
    const char* text;
    UInt8 isCloneMode;
    UInt32 value;
  };
  const Case cases[] = {
      {"", 1, kPassCloneKeep},
      {"clone-on", 1, kPassCloneOn},
      {"Clone-On", 1, kPassCloneOn},
      {"CLONE-OFF", 1, kPassCloneOff},
      {"cLoNe-oFf", 1, kPassCloneOff},
      {"7f7f7f", 0, 0x7F7F7F},  // red, green and blue 127
      {"7F7F7F", 0, 0x7F7F7F},
      {"0x7f7f7f", 0, 0x7F7F7F},
      {"  0X7f7f7f", 0, 0x7F7F7F},  // leading blanks skipped
      {"000000", 0, 0},
      {"7f7f7fzz", 0, 0x7F7F7F},    // as many digits as follow
      {"ffffffff", 0, 0xFFFFFFFF},  // the largest value that fits
      {"123456789", 1, kPassCloneKeep},  // nine digits do not fit in 32 bits
      {"xyz", 1, kPassCloneKeep},        // no digit at all
  };
  for (const Case& c : cases) {
    const SmartStrokesPassColor color = parse_pass_color(c.text);
    EXPECT_EQ(color.isCloneMode, c.isCloneMode) << '"' << c.text << '"';
    EXPECT_EQ(color.colorOrCloneMode, c.value) << '"' << c.text << '"';
  }
  // A text that merely starts with hexadecimal digits is read as far as they go: "clone" gives 0xC.
  EXPECT_EQ(parse_pass_color("clone").isCloneMode, 0);
  EXPECT_EQ(parse_pass_color("clone").colorOrCloneMode, 0xCu);
}

TEST_F(SmartStrokesStyles, BuildingTwiceHoldsTenRecipesOfTheTabledShape) {
  AutoPainting::instance()->ReadSmartStrokesStyles();
  AutoPainting::instance()->ReadSmartStrokesStyles();
  const SmartStrokesStylesList* list = SmartStrokesStylesList::instance();
  ASSERT_EQ(list->count, 10);

  const SInt16 passes[10] = {1, 3, 12, 8, 8, 8, 6, 8, 6, 12};
  const int low_pass[10] = {4, 1, 1, 1, 4, 4, 4, 4, 4, 4};
  for (SInt16 i = 1; i <= 10; ++i) {
    const SmartStrokesStyle* s = list->at(i);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->passCount, passes[i - 1]) << "recipe " << i;
    // Only the pen-and-ink recipe is a line drawing (edge-level threshold, seeds by canvas area).
    EXPECT_EQ(s->lineDrawing, i == 2) << "recipe " << i;
    for (int p = 0; p < s->passCount; ++p) {
      EXPECT_EQ(s->lowPassRadius[p], F(low_pass[i - 1])) << i << "/" << p;
      EXPECT_EQ(s->playbackFraction[p], 0x4000) << i << "/" << p;  // 0.25
      EXPECT_EQ(s->gradientThreshold[p], F(15)) << i << "/" << p;
    }
  }
  EXPECT_EQ(list->at(0), nullptr);
  EXPECT_EQ(list->at(11), nullptr);
  EXPECT_EQ(list->at(-1), nullptr);
}

TEST_F(SmartStrokesStyles, RecipesCarryTheirBrushesColoursAndRadii) {
  // Recipe 1: one pass with the brush's own radius, stored as -65535, not about -1 pixel.
  const SmartStrokesStyle one = Built(1);
  EXPECT_EQ(one.brushRadius[0], -65535);
  EXPECT_EQ(one.loops[0], F(10));
  EXPECT_EQ(one.strokeLength[0], F(5));
  EXPECT_EQ(one.passColor[0].isCloneMode, 1);
  EXPECT_EQ(one.passColor[0].colorOrCloneMode, kPassCloneKeep);

  // Recipe 2: black given in every pass (clone sampling off), radius 4, search 0.1, 0.15, 0.2.
  const SmartStrokesStyle two = Built(2);
  const Fixed search[3] = {6554, 9830, 13107};
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(two.passColor[p].isCloneMode, 0);
    EXPECT_EQ(two.passColor[p].colorOrCloneMode, 0u);
    EXPECT_EQ(two.brushRadius[p], F(4));
    EXPECT_EQ(two.searchFraction[p], search[p]);
  }

  // Recipe 3's last pass switches to its own brush with grey given.
  const SmartStrokesStyle three = Built(3);
  EXPECT_STREQ(three.brushCategory[11], "AutoPainting Brushes");
  EXPECT_STREQ(three.brushVariant[11], "Soft Charcoal");
  EXPECT_EQ(three.passColor[11].isCloneMode, 0);
  EXPECT_EQ(three.passColor[11].colorOrCloneMode, 0x7F7F7Fu);
  EXPECT_EQ(three.loops[11], F(100));
  EXPECT_EQ(three.lengthJitter[11], 0x10000);
  EXPECT_STREQ(three.brushVariant[10], "");  // the passes before keep the brush in force

  // Recipe 6's last pass names its own brush but keeps the brush's clone setting.
  const SmartStrokesStyle six = Built(6);
  EXPECT_STREQ(six.brushVariant[7], "Camel Oil Cloner");
  EXPECT_EQ(six.passColor[7].isCloneMode, 1);
  EXPECT_EQ(six.passColor[7].colorOrCloneMode, kPassCloneKeep);
}

TEST_F(SmartStrokesStyles, TheOilRecipeWithDefaultLoopsWalksLikeThePastelRecipe) {
  const SmartStrokesStyle five = Built(5);
  const SmartStrokesStyle six = Built(6);
  ASSERT_EQ(five.passCount, six.passCount);
  for (int p = 0; p < six.passCount; ++p) {
    EXPECT_EQ(six.loops[p], five.loops[p]) << p;
    EXPECT_EQ(six.searchFraction[p], five.searchFraction[p]) << p;
    EXPECT_EQ(six.strokeLength[p], five.strokeLength[p]) << p;
  }
}

TEST_F(SmartStrokesStyles, ARebuildAfterCleanUpTakesTheLoopCountsOfTheNewBlock) {
  const SmartStrokesStyle before = Built(6);
  smartStrokeStyleAppConfig.oilPaintingLoop7 = F(5);
  smartStrokeStyleAppConfig.penAndInkPaintingLoop0 = F(3);
  smartStrokeStyleAppConfig.penAndInkPaintingLoop1 = F(5);
  smartStrokeStyleAppConfig.penAndInkPaintingLoop2 = F(9);

  // Without a clean-up the list keeps what it was built with.
  EXPECT_EQ(Built(6).loops[7], F(16));

  SmartStrokesStylesList::cleanupMemory();
  const SmartStrokesStyle after = Built(6);
  EXPECT_EQ(SmartStrokesStylesList::instance()->count, 10);
  for (int p = 0; p < 7; ++p) EXPECT_EQ(after.loops[p], before.loops[p]) << p;
  EXPECT_EQ(after.loops[7], F(5));  // only the eighth pass changed
  const SmartStrokesStyle pen = Built(2);
  EXPECT_EQ(pen.loops[0], F(3));
  EXPECT_EQ(pen.loops[1], F(5));
  EXPECT_EQ(pen.loops[2], F(9));
}

TEST_F(SmartStrokesStyles, LoopCountsFromTheBlockAreAtLeastOneSoEveryPassEnds) {
  struct Case {
    Fixed given;
    Fixed stored;
  };
  const Case cases[] = {
      {0, 0x10000},        // "repeat until stopped" would never end the painting
      {0x8000, 0x10000},   // 0.5 rounds to 0
      {0xFFFF, 0x10000},
      {-F(3), 0x10000},
      {0x10000, 0x10000},
      {0x18000, 0x18000},  // 1.5 and up are kept as given
      {F(40), F(40)},
  };
  for (const Case& c : cases) {
    smartStrokeStyleAppConfig.oilPaintingLoop0 = c.given;
    smartStrokeStyleAppConfig.modernPaintingLoop5 = c.given;
    SmartStrokesStylesList::cleanupMemory();
    EXPECT_EQ(Built(6).loops[0], c.stored) << c.given;
    EXPECT_EQ(Built(9).loops[5], c.stored) << c.given;
  }
}

TEST(SmartStrokesStylesListBounds, AFullListRefusesMoreAndIndicesAreOneBased) {
  auto list = std::make_unique<SmartStrokesStylesList>();
  SmartStrokesStyle style;
  for (int i = 0; i < SmartStrokesStylesList::kCapacity; ++i) {
    style.passCount = static_cast<SInt16>(i % 20);
    ASSERT_TRUE(list->append(style)) << i;
  }
  EXPECT_FALSE(list->append(style));
  EXPECT_EQ(list->count, SmartStrokesStylesList::kCapacity);
  ASSERT_NE(list->at(1), nullptr);
  EXPECT_EQ(list->at(1)->passCount, 0);
  EXPECT_EQ(list->at(20)->passCount, 19);
  EXPECT_EQ(list->at(21), nullptr);
}

TEST_F(SmartStrokesStyles, AnIndexOutsideTheListCopiesAnEmptyRecipe) {
  AutoPainting::instance()->ReadSmartStrokesStyles();
  for (SInt16 index : {SInt16(0), SInt16(-1), SInt16(11), SInt16(30)}) {
    SmartStrokesStyle style = Built(2);  // a recipe with passes, to see it replaced
    EXPECT_FALSE(AutoPainting::instance()->GetCurrentSmartStrokesStyle(style, index)) << index;
    EXPECT_EQ(style.passCount, 0) << index;
  }
}

}  // namespace
