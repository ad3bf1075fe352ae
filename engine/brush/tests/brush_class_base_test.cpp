// The services of the brush-class base: mixing, gradient lookup, colour jitter, wrap-around aliases and
// damage reporting.
#include "engine/brush/tests/brush_engine_fixture.h"
#include "engine/brush/tests/inert_brush.h"

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/classes/brush_colour_mix.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/foundation/toolbox/wide_lanes.h"
#include "engine/picture/model/picture_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using BrushClassTest = brush_test::BrushEngineTest;

TEST_F(BrushClassTest, ColourMixFollowsTheMaskModeAndKeepsTheMaskByte) {
  struct Case {
    UInt8 mask_mode;
    UInt32 destination;
    SInt32 amount;
    UInt32 expected;
  };
  const Case cases[] = {
      // Mode 1, half the amount: red 0 + ((200 - 0) x 32768 + 32768) >> 16 = 100; green and blue already agree.
      {1, 0x40006432u, 32768, 0x40646432u},
      // Mode 2, mask byte 255: t = (255 x 65536 + (255 x 65536 >> 8)) >> 8 = 65535: all but 1/65536.
      {2, 0xFF000000u, 65536, 0xFFC86432u},
      // Mode 2, mask byte 0: t = 0, nothing changes.
      {2, 0x00102030u, 65536, 0x00102030u},
      // Mode 3 scales by 255 - m: m = 0 applies the full amount.
      {3, 0x00102030u, 65536, 0x00C86432u},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mask_mode));
    BSR.into_layer = 0;
    BSR.mask_mode = c.mask_mode;
    EXPECT_EQ(NewBrushMix(0x00C86432u, c.destination, c.amount, false), c.expected);
  }
}

TEST_F(BrushClassTest, DepthMixRaisesOrLowersTheHeightAndClamps) {
  BSR.depth_smoothing = 0;
  BSR.depth_amount_8 = 256;
  BSR.z_drawing_mask = 0;
  // Amount 0: unchanged.
  EXPECT_EQ(NewBrushMix(0, 0xABCD1234u, 0, true), 0xABCD1234u);
  // e = (256 x 65536) >> 15 = 512.
  EXPECT_EQ(NewBrushMix(0, 1000, 65536, true), 1512u);
  EXPECT_EQ(NewBrushMix(0, 65400, 65536, true), 65535u);
  BSR.z_drawing_mask = kZMaskSubtract;
  EXPECT_EQ(NewBrushMix(0, 1000, 65536, true), 488u);
  EXPECT_EQ(NewBrushMix(0, 300, 65536, true), 0u);
}

TEST(BrushColourMixerTest, MixesEveryChannelPairAsThePlainColourRule) {
  // The rule written out: each channel d + ((s - d) x amount + 32768) >> 16 (arithmetic shift), held to
  // 0..255; the destination's mask byte kept.
  auto rule = [](UInt32 source, UInt32 destination, SInt32 amount) {
    UInt32 out = destination & 0xFF000000u;
    for (int shift : {16, 8, 0}) {
      const int64_t s = (source >> shift) & 0xFF, d = (destination >> shift) & 0xFF;
      const int64_t v = std::clamp<int64_t>(d + (((s - d) * amount + 32768) >> 16), 0, 255);
      out |= static_cast<UInt32>(v) << shift;
    }
    return out;
  };
  // Every coverage x 257 the rasterisers hand over lies in 0..65535 (the fast lanes); the rest take the
  // scalar rule: full amount, negative and over-full amounts.
  const SInt32 amounts[] = {0, 1, 257, 255 * 128, 32767, 32768, 32769, 128 * 257, 65534, 65535,
                            65536, 65537, 70000, -1, -65536, 1 << 24};
  for (SInt32 amount : amounts) {
    SCOPED_TRACE(amount);
    int wrong = 0;
    for (UInt32 s = 0; s < 256; ++s) {
      for (UInt32 d = 0; d < 256; ++d) {
        // Every (s, d) pair in each channel, with a different mask byte on each side.
        const UInt32 source = 0x5A000000u | s << 16 | d << 8 | (s ^ 0x3Cu);
        const UInt32 destination = (d ^ s) << 24 | d << 16 | s << 8 | (d ^ 0xC3u);
        const BrushColourMixer mixer(source);
        const UInt32 expected = rule(source, destination, amount);
        if (mixer.Mix(destination, amount) != expected || NewBrushMixColour(source, destination, amount) != expected)
          ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(BrushColourMixerTest, MixesTwoPixelsAsTwoSingleMixesAndTouchesNothingBetween) {
  // Neighbouring words (step 1, one 64-bit access) and words further apart; each amount paired with
  // another, both in the fast lanes, one or both outside them.
  const SInt32 amounts[] = {0, 1, 257, 32767, 32768, 32769, 65535, 65536, 65792, -1};
  constexpr UInt32 kUntouched = 0xDEADBEEFu;
  for (std::ptrdiff_t step : {1, 3, 240}) {
    for (size_t i = 0; i < std::size(amounts); ++i) {
      const SInt32 first = amounts[i], second = amounts[(i + 3) % std::size(amounts)];
      SCOPED_TRACE(testing::Message() << "step " << step << " amounts " << first << ", " << second);
      int wrong = 0;
      std::vector<UInt32> words(static_cast<size_t>(step) + 2);
      for (UInt32 s = 0; s < 256; s += 3) {
        for (UInt32 d = 0; d < 256; ++d) {
          const UInt32 source = 0x5A000000u | s << 16 | d << 8 | (s ^ 0x3Cu);
          const UInt32 d0 = (d ^ s) << 24 | d << 16 | s << 8 | (d ^ 0xC3u);
          const UInt32 d1 = (d + 7) << 24 | (255 - d) << 16 | (d ^ 0x5Au) << 8 | s;
          std::fill(words.begin(), words.end(), kUntouched);
          words[0] = d0;
          words[static_cast<size_t>(step)] = d1;
          const BrushColourMixer mixer(source);
          mixer.Mix2(words.data(), step, first, second);
          bool ok = words[0] == mixer.Mix(d0, first) && words[static_cast<size_t>(step)] == mixer.Mix(d1, second) &&
                    words.back() == kUntouched;
          for (std::ptrdiff_t k = 1; k < step; ++k) ok = ok && words[static_cast<size_t>(k)] == kUntouched;
          if (!ok) ++wrong;
        }
      }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(BrushColourMixerTest, MixesTwoPixelsAsThePlainColourRuleForEveryAmountInTheFastLanes) {
  // The two-pixel lanes take the product of a channel's difference and the amount as a signed high half,
  // corrected for amounts of 32768 and more, and round by its low half: every amount 0..65535 (the second
  // pixel's amount runs the other way) against every difference -255..255, six a call, neighbours and
  // words far apart.
  auto channel = [](int64_t s, int64_t d, int64_t amount) {
    return static_cast<UInt32>(d + (((s - d) * amount + 32768) >> 16));
  };
  for (std::ptrdiff_t step : {1, 240}) {
    SCOPED_TRACE(step);
    std::vector<UInt32> words(static_cast<size_t>(step) + 1);
    int wrong = 0;
    for (SInt32 amount = 0; amount <= 0xFFFF; ++amount) {
      const SInt32 other = 0xFFFF - amount;
      for (int first = -255; first <= 255; first += 6) {
        UInt32 source = 0x5A000000u, d0 = 0x11000000u, d1 = 0xEE000000u;
        UInt32 want0 = d0, want1 = d1;
        for (int j = 0; j < 3; ++j) {
          // A source both destinations fit below or above; it moves with the amount.
          const int diff0 = std::min(first + j, 255), diff1 = std::min(first + j + 3, 255);
          const int lo = std::max({0, diff0, diff1}), hi = std::min(255, 255 + std::min(diff0, diff1));
          const int sv = lo + (amount * 7 + j * 31) % (hi - lo + 1);
          const int shift = 16 - 8 * j;
          source |= static_cast<UInt32>(sv) << shift;
          d0 |= static_cast<UInt32>(sv - diff0) << shift;
          d1 |= static_cast<UInt32>(sv - diff1) << shift;
          want0 |= channel(sv, sv - diff0, amount) << shift;
          want1 |= channel(sv, sv - diff1, other) << shift;
        }
        words[0] = d0;
        words[static_cast<size_t>(step)] = d1;
        BrushColourMixer(source).Mix2(words.data(), step, amount, other);
        if (words[0] != want0 || words[static_cast<size_t>(step)] != want1) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

#if defined(__SSE2__)
TEST(BrushColourMixerTest, TheWidePairMixesAsMixPair) {
  // Neighbours, two and a tile row apart; every pixel with its own source and amounts (a mask lane 0 keeps
  // the mask byte), the amounts over 0..65535 and both ends of it; the words between left alone.
  if (!WideLanes()) GTEST_SKIP() << "no AVX2";
  constexpr UInt32 kUntouched = 0xDEADBEEFu;
  for (std::ptrdiff_t step : {1, 2, 240}) {
    SCOPED_TRACE(step);
    std::vector<UInt32> narrow(static_cast<size_t>(step) + 2), wide(narrow.size());
    int wrong = 0;
    UInt32 seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 20000; ++round) {
      std::fill(narrow.begin(), narrow.end(), kUntouched);
      narrow[0] = next();
      narrow[static_cast<size_t>(step)] = next();
      wide = narrow;
      const UInt32 s0 = next(), s1 = next(), a = next(), b = next();
      const __m128i source = _mm_unpacklo_epi8(_mm_setr_epi32(static_cast<int>(s0), static_cast<int>(s1), 0, 0),
                                               _mm_setzero_si128());
      const auto amount = [&](UInt32 bits, int lane) {
        return static_cast<short>(round % 7 == 0 ? (bits & 1 ? 0xFFFF : 0) : (bits >> (lane * 4)) & 0xFFFF);
      };
      const short mask_a = round % 3 == 0 ? 0 : amount(a, 3), mask_b = round % 3 == 0 ? 0 : amount(b, 3);
      const __m128i amounts = _mm_setr_epi16(amount(a, 0), amount(a, 1), amount(a, 2), mask_a, amount(b, 0),
                                             amount(b, 1), amount(b, 2), mask_b);
      BrushColourMixer::MixPair(narrow.data(), step, source, amounts);
      BrushColourMixer::WideMixPair(wide.data(), step, source, amounts);
      if (narrow != wide) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
}

// BrushColourMixer::WideMixed on four pixels of one source, each pixel's colour lanes by `amount`.
__attribute__((target("avx2"))) void WideMixFour(UInt32* pixels, UInt32 source, SInt32 amount) {
  const __m256i s16 = _mm256_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(source)));
  const __m256i d16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)));
  const short a = static_cast<short>(amount);
  const __m256i amounts = _mm256_set_epi16(0, a, a, a, 0, a, a, a, 0, a, a, a, 0, a, a, a);
  const __m256i out = _mm256_packus_epi16(BrushColourMixer::WideMixed(s16, d16, amounts), _mm256_setzero_si256());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels), _mm256_castsi256_si128(out));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(pixels + 2), _mm256_extracti128_si256(out, 1));
}

TEST(BrushColourMixerTest, ThePaperRuleCoversOnlyAPixelOfThePaperColourInEveryPath) {
  // With the paper rule on, a pixel whose three colour channels all equal the paper's takes the paint
  // whole; one that matches the paper in fewer channels mixes as usual. Pixels matching the paper in 0, 1, 2
  // and 3 channels (the mask byte never counts), on a white and a tinted paper, each mixed one by one by
  // the scalar rule and by the 128-bit lanes (one, two and four pixels at a time) and, where the processor
  // has them, by the 256-bit lanes (four at a time).
  struct Paper {
    UInt32 paper;
    std::vector<UInt32> pixels;
  };
  const Paper papers[] = {
      {0x00FFFFFFu,
       {0x00102030u, 0x00FF2030u, 0x0010FF30u, 0x001020FFu, 0x00FFFFC8u, 0x00FF20FFu, 0x0010FFFFu, 0x00FFFFFFu,
        0x7FFFFFFFu, 0x80FFFF00u, 0xFF000000u, 0x3CFFFFFFu}},
      {0x00F8F4ECu,
       {0x00F8F4EDu, 0x00F9F4ECu, 0x00F8F5ECu, 0x0000F4ECu, 0x00F8F400u, 0x00F8F4ECu, 0xC3F8F4ECu, 0x00ECF4F8u}},
  };
  const UInt32 sources[] = {0x00FF0000u, 0x5A204080u};
  const SInt32 amounts[] = {0, 1, 0x4000, 0x8000, 0xFFFF};
  const auto hex = [](const std::vector<UInt32>& pixels) {
    std::string text;
    char word[10];
    for (UInt32 pixel : pixels) text.append(word, static_cast<size_t>(std::snprintf(word, sizeof word, "%08X ", pixel)));
    return text;
  };
  const WideLanesKept kept;
  const bool wide = WideLanes();
  for (const Paper& p : papers) {
    set_paper_cover(true, p.paper);
    for (UInt32 source : sources) {
      for (SInt32 amount : amounts) {
        SCOPED_TRACE(testing::Message() << std::hex << "paper " << p.paper << " source " << source << " amount "
                                        << amount);
        const size_t n = p.pixels.size();
        std::vector<UInt32> want(n), one(n), scalar(n), two = p.pixels, four = p.pixels, wide_four = p.pixels;
        const BrushColourMixer mixer(source);
        for (size_t i = 0; i < n; ++i) {
          const UInt32 d = p.pixels[i];
          const bool paper = ((d ^ p.paper) & 0xFFFFFFu) == 0 && amount > 0;
          set_paper_cover(false, 0);
          want[i] = NewBrushMixColour(source, d, paper ? 0x10000 : amount);
          set_paper_cover(true, p.paper);
          scalar[i] = NewBrushMixColour(source, d, amount);
          one[i] = mixer.Mix(d, amount);
        }
        const __m128i source16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(source)), _mm_setzero_si128());
        const short a = static_cast<short>(amount);
        const __m128i lanes = _mm_setr_epi16(a, a, a, 0, a, a, a, 0);
        for (size_t i = 0; i + 1 < n; i += 2) mixer.Mix2(two.data() + i, 1, amount, amount);
        for (size_t i = 0; i + 3 < n; i += 4) {
          UInt32* const at[4] = {&four[i + 2], &four[i], &four[i + 3], &four[i + 1]};
          BrushColourMixer::MixFour(at, source16, lanes, source16, lanes);
          if (wide) WideMixFour(wide_four.data() + i, source, amount);
        }
        EXPECT_EQ(hex(scalar), hex(want));
        EXPECT_EQ(hex(one), hex(want));
        EXPECT_EQ(hex(two), hex(want));
        EXPECT_EQ(hex(four), hex(want));
        if (wide) {
          EXPECT_EQ(hex(wide_four), hex(want));
        }
      }
    }
  }
  set_paper_cover(false, 0);
  // Red paint at a quarter over light yellow on white paper: a light salmon, the paper rule left aside.
  set_paper_cover(true, 0x00FFFFFFu);
  UInt32 pair[2] = {0x00FFFFC8u, 0x00FFFFC8u};
  BrushColourMixer(0x00FF0000u).Mix2(pair, 1, 0x4000, 0x4000);
  set_paper_cover(false, 0);
  EXPECT_EQ(pair[0], 0x00FFBF96u);
  EXPECT_EQ(pair[1], 0x00FFBF96u);
}
#endif

TEST(BrushMaskMixTest, MovesTheByteByTheAmount) {
  // 10 + ((32768 x 190 + 32768) >> 16) = 10 + 95 = 105; downwards (-190 x 32768 + 32768) >> 16 = -95.
  EXPECT_EQ(NewBrushMaskMix(200, 10, 32768), 105);
  EXPECT_EQ(NewBrushMaskMix(10, 200, 32768), 105);
  EXPECT_EQ(NewBrushMaskMix(255, 0, 65536), 255);
  EXPECT_EQ(NewBrushMaskMix(255, 7, 0), 7);
}

TEST_F(BrushClassTest, GradientLookupIndexesTheRampBySixteenths) {
  std::vector<UInt32> ramp(4097);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<UInt32>(i);
  void* const saved = sample_ramp;
  sample_ramp = nullptr;
  EXPECT_EQ(GradientLookup(0.5f).Get(), 0u);  // no ramp
  sample_ramp = ramp.data();
  // 1.0 -> 65536 >> 4 = 4096; 0.5 -> 32768 >> 4 = 2048; below 0 -> 0; above 1 -> 4096.
  for (auto [position, entry] : std::vector<std::pair<float, UInt32>>{{1.0f, 4096}, {0.5f, 2048}, {-0.25f, 0}, {3.0f, 4096}}) {
    EXPECT_EQ(GradientLookup(position).Get(), entry) << position;
  }
  sample_ramp = saved;
}

TEST_F(BrushClassTest, RandomColourGoesThroughTheActiveModifyProcedureOnly) {
  ColorModifyProc const saved = standard_colormodifyproc;
  standard_colormodifyproc = nullptr;
  EXPECT_EQ(GetRandomColor(0x00123456u).Get(), 0x00123456u);
  // Active, RGB: the procedure inverts the colour.
  standard_colormodifyproc = [](SInt16 message, BrushTrackingState*, UInt32* colour) {
    if (message == 3) *colour ^= 0x00FFFFFFu;
    return message == 2;
  };
  EXPECT_EQ(GetRandomColor(0x00123456u).Get(), 0x00EDCBA9u);
  // Not active: unchanged.
  standard_colormodifyproc = [](SInt16 message, BrushTrackingState*, UInt32* colour) {
    if (message == 3) *colour = 0;
    return false;
  };
  EXPECT_EQ(GetRandomColor(0x00123456u).Get(), 0x00123456u);
  standard_colormodifyproc = saved;
}

TEST(WrapAroundAliasTest, NineCopiesForEachTilingModeAndNoneOtherwise) {
  picture pic;
  pic.width = 100;
  pic.height = 50;
  pic.wrap_offset = 10;
  short index = 0;
  float x = 0, y = 0;
  EXPECT_FALSE(CBrush::NextWrapAroundAlias(index, x, y, &pic));  // not tiling: painted once
  EXPECT_EQ(index, 0);
  pic.wraps = 1;
  using P = std::pair<float, float>;
  struct Case {
    SInt16 mode;
    std::vector<P> places;  // after each true result, from the start (0, 0)
  };
  const std::vector<Case> cases = {
      {1, {{100, 0}, {100, 50}, {0, 50}, {-100, 50}, {-100, 0}, {-100, -50}, {0, -50}, {100, -50}}},
      {2, {{100, 0}, {110, 50}, {10, 50}, {-90, 50}, {-100, 0}, {-110, -50}, {-10, -50}, {90, -50}}},
      {3, {{0, 50}, {100, 60}, {100, 10}, {100, -40}, {0, -50}, {-100, -60}, {-100, -10}, {-100, 40}}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.mode);
    pic.wrap_type = c.mode;
    index = 0;
    x = y = 0;
    std::vector<P> places;
    while (CBrush::NextWrapAroundAlias(index, x, y, &pic)) places.emplace_back(x, y);
    EXPECT_EQ(places, c.places);
    EXPECT_EQ(index, 8);
  }
  for (SInt16 mode : {0, 4, -1}) {
    pic.wrap_type = mode;
    index = 0;
    EXPECT_FALSE(CBrush::NextWrapAroundAlias(index, x, y, &pic)) << mode;
    EXPECT_EQ(index, 0);
  }
}

struct Damage {
  std::vector<Rect> rects;
  int touches = 0;
  static Damage* current;
};
Damage* Damage::current = nullptr;

using NullBrush = brush_test::InertBrush;

TEST_F(BrushClassTest, UpdateReportsOnlyNonEmptyDamage) {
  auto const saved_update = glbFunc.output_point_update;
  auto const saved_touch = glbFunc.fdcTouchCanvas;
  Damage damage;
  Damage::current = &damage;
  glbFunc.output_point_update = [](Rect* r, SInt16, bool) { Damage::current->rects.push_back(*r); };
  glbFunc.fdcTouchCanvas = []() -> SInt32 {
    ++Damage::current->touches;
    return 0;
  };
  NullBrush brush(3);
  CRect empty;
  empty.Nullify();
  brush.Update(empty, false);
  EXPECT_TRUE(damage.rects.empty());
  CRect r(5, 10, 20, 40);  // top, left, bottom, right
  brush.Update(r, true);
  ASSERT_EQ(damage.rects.size(), 1u);
  EXPECT_EQ(damage.rects[0].top, 5);
  EXPECT_EQ(damage.rects[0].left, 10);
  EXPECT_EQ(damage.rects[0].bottom, 20);
  EXPECT_EQ(damage.rects[0].right, 40);
  EXPECT_EQ(damage.touches, 1);
  glbFunc.output_point_update = saved_update;
  glbFunc.fdcTouchCanvas = saved_touch;
}

}  // namespace
