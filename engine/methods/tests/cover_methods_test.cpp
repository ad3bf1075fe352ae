#include "engine/core/engine_globals.h"
#include "engine/methods/pixel/cover_methods.h"
#include "engine/methods/tests/pixel_span_fixture.h"
#include "engine/picture/compositing/random_data.h"
#include "engine/picture/model/picture_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Opacity 1.0 as the brush-state setter fills it.
BrushStateRec full_opacity_state(UInt32 colour) { return pixel_test::full_state(colour); }

// One span: destination pixels, dab bytes, grain bytes and a separate mask row.
struct CoverSpan {
  std::vector<UInt32> dst;
  std::vector<UInt8> dab, grain;
  std::vector<UInt32> mask;
  VectorBrushMessage msg{};

  CoverSpan(std::vector<UInt32> pixels, std::vector<UInt8> coverage, UInt16 mode)
      : dst(std::move(pixels)), dab(std::move(coverage)), grain(dst.size(), 255), mask(dst.size(), 0) {
    msg.mode = mode;
    msg.count = static_cast<SInt16>(dst.size());
    msg.dst = dst.data();
    msg.dab = dab.data();
    msg.grain = grain.data();
    msg.mask = mask.data();
  }
};

class CoverMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    main_drawing_picture = nullptr;
    main_drawing_buffer = nullptr;
  }
  void TearDown() override {
    main_drawing_picture = nullptr;
    main_drawing_buffer = nullptr;
  }
  // Strokes paint into a layer of the canvas.
  void paint_into_layer() {
    main_drawing_buffer = &canvas_;
    main_drawing_picture = &layer_;
  }
  canvas canvas_;
  picture layer_;
};

TEST_F(CoverMethods, FlatOverwriteTurnsBlackIntoTheBrushColourUnderAnyCoverage) {
  // w = 0xFFFF >> 1 = 32767: red (32767 * 255 + 16384) >> 15 = 255, green (32767 * 128 + 16384) >> 15 = 128,
  // blue (32767 * 64 + 16384) >> 15 = 64. The mask byte is kept; coverage 0 leaves the pixel.
  BrushStateRec s = full_opacity_state(0x00FF8040);
  CoverSpan span({0x00000000, 0x7F000000, 0x00000000, 0x00123456}, {1, 128, 255, 0}, 1);
  flat_overwrite(&span.msg, &s);
  EXPECT_EQ(span.dst, (std::vector<UInt32>{0x00FF8040, 0x7FFF8040, 0x00FF8040, 0x00123456}));
}

TEST_F(CoverMethods, PenOpacityAtFullCoverageReachesWhiteWhateverTheDitherToken) {
  // w = (255 * 16447 + 64) >> 7 = 32766; even the smallest token lifts (32766 * 255 + 5461) >> 15 to 255.
  BrushStateRec s = full_opacity_state(0x00FFFFFF);
  CoverSpan span(std::vector<UInt32>(2 * RIP::RRandomData::kTokenCount, 0), std::vector<UInt8>(2 * 191, 255), 1);
  pen_opacity(&span.msg, &s);
  for (UInt32 p : span.dst) ASSERT_EQ(p, 0x00FFFFFFu);
}

TEST_F(CoverMethods, PenOpacityRoundsEachBlendedPixelWithTheNextToken) {
  // Coverage 128: w = (128 * 16447 + 64) >> 7 = 16447. From 0 toward 100: (16447 * 100 + k) >> 15 is 50 for
  // k < 26,404 and 51 above, so the token shows. Pixels under coverage 0 draw no token.
  auto* dither = RIP::RRandomData::instance();
  dither->Reset(77);
  std::vector<SInt32> tokens;
  for (int i = 0; i < 60; ++i) tokens.push_back(dither->get_airrand_token());
  dither->Reset(77);

  BrushStateRec s = full_opacity_state(0x00646464);
  std::vector<UInt8> coverage(120);
  for (size_t i = 0; i < coverage.size(); ++i) coverage[i] = i % 2 ? 128 : 0;
  CoverSpan span(std::vector<UInt32>(120, 0), coverage, 1);
  pen_opacity(&span.msg, &s);
  bool saw_50 = false, saw_51 = false;
  for (int i = 0; i < 120; ++i) {
    if (i % 2 == 0) {
      ASSERT_EQ(span.dst[i], 0u);
      continue;
    }
    const UInt32 c = static_cast<UInt32>((16447 * 100 + tokens[i / 2]) >> 15);
    ASSERT_EQ(span.dst[i], c << 16 | c << 8 | c) << i;
    saw_50 |= c == 50;
    saw_51 |= c == 51;
  }
  EXPECT_TRUE(saw_50 && saw_51);
}

TEST_F(CoverMethods, GrainFlatOpacityLetsThePaperAloneSetTheStrength) {
  // Grain 0 leaves the pixel under full coverage; grain 255 gives w = (255 * 16447 + 64) >> 7 = 32766 and
  // (32766 * 255 + 16384) >> 15 = 255; grain 128 gives w = 16447 and (16447 * 255 + 16384) >> 15 = 128.
  BrushStateRec s = full_opacity_state(0x00FFFFFF);
  CoverSpan span({0, 0, 0, 0}, {255, 255, 255, 0}, 1);
  span.grain = {0, 255, 128, 255};
  span.msg.grain = span.grain.data();
  grain_flat_opacity(&span.msg, &s);
  EXPECT_EQ(span.dst, (std::vector<UInt32>{0, 0x00FFFFFF, 0x00808080, 0}));
}

TEST_F(CoverMethods, GrainPenOpacityScalesTheGrainDepthByTheGrainAmount) {
  BrushStateRec s = full_opacity_state(0x00FFFFFF);
  // G = 0: g2 = 255 whatever the grain, w = (255 * 255 * 516 + 512) >> 10 = 32767: white.
  s.grain = 0;
  CoverSpan plain({0, 0}, {255, 255}, 1);
  plain.grain = {0, 200};
  plain.msg.grain = plain.grain.data();
  grain_pen_opacity(&plain.msg, &s);
  EXPECT_EQ(plain.dst, (std::vector<UInt32>{0x00FFFFFF, 0x00FFFFFF}));
  // G = 1.0, grain 100: g2 = 255 - ((155 * 65536) >> 16) = 100, w = (255 * 100 * 516 + 512) >> 10 = 12850,
  // (12850 * 255 + 16384) >> 15 = 100.
  s.grain = 0x10000;
  CoverSpan deep({0}, {255}, 1);
  deep.grain = {100};
  deep.msg.grain = deep.grain.data();
  grain_pen_opacity(&deep.msg, &s);
  EXPECT_EQ(deep.dst[0], 0x00646464u);
  // Mode 2, m = d = g2 = 255: 255 * 255 * 255 * 257 = 4,261,473,375 needs unsigned arithmetic;
  // >> 17 = 32512, and (32512 * 255 + 16384) >> 15 = 253.
  s.grain = 0;
  CoverSpan masked({0xFF000000}, {255}, 2);
  grain_pen_opacity(&masked.msg, &s);
  EXPECT_EQ(masked.dst[0], 0xFFFDFDFDu);
}

TEST_F(CoverMethods, MaskModesScaleByTheDestinationMaskOnTheCanvas) {
  BrushStateRec s = full_opacity_state(0x00FFFFFF);
  struct Case {
    UInt16 mode;
    UInt32 pixel;
    UInt32 expected;
  } cases[] = {
      {2, 0x00000000, 0x00000000},  // mode 2 over mask 0: w = 0
      {3, 0xFF000000, 0xFF000000},  // mode 3 over mask 255: w = 0
      {2, 0xFF000000, 0xFFFFFFFF},  // w = (255 * 257) >> 1 = 32767
      {3, 0x00000000, 0x00FFFFFF},
      // w = (128 * 257) >> 1 = 16448; (16448 * 255 + 16384) >> 15 = 128.
      {2, 0x80000000, 0x80808080},
      {3, 0x7F000000, 0x7F808080},
  };
  for (const Case& c : cases) {
    CoverSpan span({c.pixel}, {255}, c.mode);
    span.mask = {0x80000000};  // on the canvas the mask row is not read
    span.msg.mask = span.mask.data();
    flat_overwrite(&span.msg, &s);
    EXPECT_EQ(span.dst[0], c.expected) << "mode " << c.mode << " pixel " << std::hex << c.pixel;
  }
}

TEST_F(CoverMethods, MaskModesReadTheMaskRowInALayer) {
  paint_into_layer();
  BrushStateRec s = full_opacity_state(0x00FFFFFF);
  CoverSpan span({0x00000000, 0x00000000}, {255, 255}, 2);
  span.mask = {0x00000000, 0xFF000000};
  span.msg.mask = span.mask.data();
  flat_overwrite(&span.msg, &s);
  EXPECT_EQ(span.dst, (std::vector<UInt32>{0x00000000, 0x00FFFFFF}));
}

TEST_F(CoverMethods, ModeWordsOutsideOneToThreeChangeNothing) {
  BrushStateRec s = full_opacity_state(0x00FFFFFF);
  for (UInt16 mode : {0, 4, 5, 9, 15, 0x8000, 0xC00F}) {
    for (auto method : {flat_overwrite, pen_opacity, grain_flat_opacity, grain_pen_opacity}) {
      CoverSpan span({0x80123456, 0}, {255, 255}, mode);
      method(&span.msg, &s);
      EXPECT_EQ(span.dst, (std::vector<UInt32>{0x80123456, 0})) << "mode " << mode;
    }
  }
}

TEST_F(CoverMethods, TransparentLayersAreOpenedAndClosedThroughTheCodec) {
  paint_into_layer();
  BrushStateRec s = full_opacity_state(0x00FFFFFF);
  s.into_layer = 1;
  // A weight below 128 is coverage 0: colour and transparency stay. opacity_clamped 255 gives w = 127.
  s.opacity_clamped = 255;
  CoverSpan faint({0x80000000}, {255}, 1);
  flat_overwrite(&faint.msg, &s);
  EXPECT_EQ(faint.dst[0], 0x80000000u);
  // w = 128 is coverage 1. Load: the pixel decodes to mask 128 over white 128, 128, 128; the mask becomes
  // 255 - (1 + ((254 * 127 * 257 + 0x8000) >> 16)) = 127. Blend: 128 + ((128 * 127 + 16384) >> 15) = 128.
  // Store: f = 0x7F8000 / 128 = 65280, each channel (65280 * 1 + 16384) >> 15 = 2: 0x7F020202.
  s.opacity_clamped = 256;
  CoverSpan just({0x80000000}, {255}, 1);
  flat_overwrite(&just.msg, &s);
  EXPECT_EQ(just.dst[0], 0x7F020202u);
  // Full strength black on a fully transparent pixel: coverage 255 makes it opaque, and the colour goes
  // from white to 255 + ((32767 * -255 + 16384) >> 15) = 0.
  s = full_opacity_state(0x00000000);
  s.into_layer = 1;
  CoverSpan clear({0xFF000000}, {255}, 1);
  flat_overwrite(&clear.msg, &s);
  EXPECT_EQ(clear.dst[0], 0x00000000u);
}

TEST_F(CoverMethods, MaskedModesOnTheCanvasNeverTakeTheTransparencyPath) {
  BrushStateRec s = full_opacity_state(0x00FFFFFF);
  s.into_layer = 1;
  CoverSpan span({0xFF000000}, {255}, 2);
  flat_overwrite(&span.msg, &s);
  EXPECT_EQ(span.dst[0], 0xFFFFFFFFu);  // the canvas mask byte is kept, the colour blended plainly
}

}  // namespace
