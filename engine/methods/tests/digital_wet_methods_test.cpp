#include <gtest/gtest.h>

#include <vector>

#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/methods/pixel/wet_methods.h"
#include "engine/methods/tests/pixel_span_fixture.h"

namespace {

using pixel_test::full_grain;
using pixel_test::full_state;
using pixel_test::PixelMethodTest;
using pixel_test::Span;

// A one-pixel span of wet word w over picture pixel `pixel`, dab byte d, grain g.
struct WetSpan {
  Span span;
  std::vector<UInt32> pixels;
  WetSpan(UInt32 w, UInt8 d, UInt8 g, UInt16 mode = 1, UInt32 pixel = 0x00FFFFFF, UInt32 mask = 0)
      : span(1, w, d, mode), pixels(1, pixel) {
    span.grain[0] = g;
    span.mask[0] = mask;
    span.msg.wet = pixels.data();
  }
  UInt32 run(VectorProc method, BrushStateRec& s) {
    method(&span.msg, &s);
    return span.dst[0];
  }
};

class DigitalWetMethods : public PixelMethodTest {
 protected:
  void SetUp() override {
    PixelMethodTest::SetUp();
    saved_pen_ = bdef.pen_type;
    saved_post_diffuse_ = bdef.post_diffuse;
    bdef.pen_type = kPenGrainDigitalWetSubtractive;
    bdef.post_diffuse = 0;
  }
  void TearDown() override {
    bdef.pen_type = saved_pen_;
    bdef.post_diffuse = saved_post_diffuse_;
    canvas_.digital_wet = nullptr;
    PixelMethodTest::TearDown();
  }
  SInt16 saved_pen_ = 0, saved_post_diffuse_ = 0;
};

TEST(GrainEffect, FullAmountGivesTheGrainNoneGivesWhiteAndLargeAmountsWrap) {
  struct Case {
    UInt8 g;
    SInt32 amount;
    UInt8 expected;
  };
  const Case cases[] = {
      {0, 0, 255},         {77, 0, 255},  {200, 0x10000, 200}, {0, 0x10000, 0},
      {55, 0x8000, 155},   // 255 - ((200 x 0x8000) >> 16) = 255 - 100
      {55, 0x20000, 111},  // (200 x 2) = 400, & 0xFF = 144: 255 - 144
  };
  for (const Case& k : cases) EXPECT_EQ(grain_effect(k.g, k.amount), k.expected) << int(k.g) << " " << k.amount;
}

TEST(DwrdMix, KeepsTheAbsorptionByTheFactor) {
  const SInt16* a = Renderer::getAbsorptionTable();
  const UInt8* d = Renderer::getDensityTable();
  SInt16 r, g, b;
  dwrd_mix(r, g, b, 0x41000080, 0xFFFF, a, d);  // keep ~1: each channel back through the tables
  EXPECT_EQ(r, d[(0xFFFFu * 1024 + 0x8000) >> 16]);  // red 0: absorption 1024, (67,107,840 + 32,768) >> 16 = 1024
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, d[(0xFFFFu * static_cast<UInt32>(a[0x80]) + 0x8000) >> 16]);
  dwrd_mix(r, g, b, 0x41000080, 0x8000, a, d);  // half the absorption: red D[512]
  EXPECT_EQ(r, d[512]);
  dwrd_mix(r, g, b, 0x41000080, 0, a, d);  // nothing kept: white
  EXPECT_EQ(r, 255);
  EXPECT_EQ(b, 255);
}

TEST_F(DigitalWetMethods, DabCodeKeepsOddCodesFromBeingRaised) {
  struct Case {
    UInt32 word;  // the stored word (its top byte the code)
    UInt8 dab;
    UInt8 diffuse_mark;
    UInt32 code;  // the stored code byte
  };
  const Case cases[] = {
      {0, 0x81, 0, 0x81},           // empty: the dab byte
      {0, 0x83, 0, 0x81},           // bit 1 replaced by the diffuse mark
      {0, 0x81, 2, 0x83},
      {0x40FFFFFF, 0x31, 0, 0x31},  // even code, odd dab: the dab
      {0x40FFFFFF, 0x60, 0, 0x60},  // even code, even dab: the larger
      {0x40FFFFFF, 0x20, 0, 0x40},
      {0x41FFFFFF, 0x60, 0, 0x41},  // odd code, even dab: kept
      {0x41FFFFFF, 0x31, 0, 0x31},  // odd code, odd dab: the smaller
      {0x31FFFFFF, 0x41, 0, 0x31},
  };
  for (VectorProc method : {grain_digital_wet_subtractive, digital_wet_diffuse_subtractive}) {
    for (const Case& k : cases) {
      BrushStateRec s = full_state(0x00FFFFFF);
      s.wet_flag_bits = k.diffuse_mark;
      WetSpan w(k.word, k.dab, 128);
      EXPECT_EQ(w.run(method, s) >> 24, k.code) << std::hex << k.word << " " << int(k.dab);
    }
  }
}

TEST_F(DigitalWetMethods, GrainDigitalWetMovesTheStoredColourTowardTheBrushColour) {
  BrushStateRec s = full_state(0x00000000);  // black: absorption 1024 in each channel
  full_grain(s);
  // Grain 128 under grain amount 1.0: g' = 128, s = ((0 x 256) + 0x10000) >> 8 = 256 (strength 1.0).
  // Over an empty word (white, absorption 0): a' = 0 + ((1024 x 32767 + 0x4000) >> 15) = 1024, so each
  // channel is D[(256 x 1024) >> 8] = D[1024] = 0.
  WetSpan empty(0, 0x81, 128);
  EXPECT_EQ(empty.run(grain_digital_wet_subtractive, s), 0x81000000u);
  // At half opacity (opacity_clamped 0x8000, x257 129) over a white word: (129 x 0x8000) >> 16 = 64, so
  // s = (0 + 0x10000) >> 8 = 256; a' = 0 + ((1024 x 0x4000 + 0x4000) >> 15) = 512, each channel D[512].
  s.opacity_clamped = 0x8000;
  s.opacity_x257 = 129;
  WetSpan white(0x41FFFFFF, 0x41, 128);
  const UInt32 half = Renderer::getDensityTable()[512];
  EXPECT_EQ(white.run(grain_digital_wet_subtractive, s), 0x41000000u | half << 16 | half << 8 | half);
  // A dab byte of 0 never changes a word.
  WetSpan none(0x41FFFFFF, 0, 128);
  EXPECT_EQ(none.run(grain_digital_wet_subtractive, s), 0x41FFFFFFu);
}

TEST_F(DigitalWetMethods, DiffuseSubtractiveAddsTheBrushColoursAbsorption) {
  BrushStateRec s = full_state(0x00FF80FF);  // absorptions 0, A[0x80], 0
  full_grain(s);
  // g' = 128: w = 0x10000 >> 8 = 256, h = (256 x 0xFFFF) >> 16 = 255. Green: D[A[0xFF] + ((A[0x80] x 255) >> 8)].
  const SInt16* a = Renderer::getAbsorptionTable();
  const UInt8* d = Renderer::getDensityTable();
  const UInt32 green = d[(a[0x80] * 255) >> 8];
  WetSpan w(0x41FFFFFF, 0x41, 128);
  EXPECT_EQ(w.run(digital_wet_diffuse_subtractive, s), 0x41FF00FFu | green << 8);
}

TEST_F(DigitalWetMethods, RemoveDensityNeverTouchesAnEmptyWordAndReachesWhite) {
  BrushStateRec s = full_state(0x00000000);
  s.wet_flag_bits = 2;
  WetSpan empty(0, 255, 128);
  EXPECT_EQ(empty.run(digital_wet_remove_density, s), 0u);
  // Full opacity, dab 255: x = (255 x 257 x 0xFFFF) >> 16 = 65,534, keep 1: D[(A + 0x8000) >> 16] = D[0].
  // The code byte 0x81 keeps its other bits and takes the diffuse mark.
  WetSpan dark(0x81102030, 255, 128);
  EXPECT_EQ(dark.run(digital_wet_remove_density, s), 0x83FFFFFFu);
  // No layer gate: an empty-looking transparent layer pixel does not stop it.
  paint_into_layer();
  WetSpan layered(0x41000000, 255, 128, 1, 0xFF000000);
  EXPECT_EQ(layered.run(digital_wet_remove_density, s), 0x43FFFFFFu);
}

TEST_F(DigitalWetMethods, InALayerEmptyWordsOverTransparentPixelsStayEmpty) {
  struct Case {
    bool layer;
    UInt8 into_layer;
    UInt32 word;
    UInt32 pixel;
    bool painted;
  };
  const Case cases[] = {
      {true, 0, 0, 0xFF000000, false},          // all four conditions: gated
      {false, 0, 0, 0xFF000000, true},          // on the canvas
      {true, 1, 0, 0xFF000000, true},           // paint_transparency set
      {true, 0, 0xFFFFFFFF, 0xFF000000, true},  // the word holds (white) paint
      {true, 0, 0, 0xFE000000, true},           // the pixel is not fully transparent
  };
  for (VectorProc method : {grain_digital_wet_subtractive, digital_wet_diffuse_subtractive, grain_marker_opacity}) {
    for (const Case& k : cases) {
      if (k.layer) paint_into_layer();
      else paint_into_canvas();
      BrushStateRec s = full_state(0x00000000);
      full_grain(s);
      s.into_layer = k.into_layer;
      WetSpan w(k.word, 0x41, 128, 1, k.pixel);
      EXPECT_EQ(w.run(method, s) != k.word, k.painted) << k.layer << int(k.into_layer) << std::hex << k.word << k.pixel;
    }
  }
}

TEST_F(DigitalWetMethods, MaskModesNeedAMaskWeight) {
  BrushStateRec s = full_state(0x00000000);
  full_grain(s);
  // Mode 2 with M = 0 and mode 3 with M = 255 leave the word; the opposite values paint.
  WetSpan m2_off(0, 0x41, 128, 2, 0x00FFFFFF, 0x00000000), m2_on(0, 0x41, 128, 2, 0x00FFFFFF, 0xFF000000);
  WetSpan m3_off(0, 0x41, 128, 3, 0x00FFFFFF, 0xFF000000), m3_on(0, 0x41, 128, 3, 0x00FFFFFF, 0x00000000);
  EXPECT_EQ(m2_off.run(grain_digital_wet_subtractive, s), 0u);
  EXPECT_EQ(m3_off.run(grain_digital_wet_subtractive, s), 0u);
  // Mw = 255: n = (255 x 256) >> 8 = 255, each channel D[(255 x 1024) >> 8] = D[1020] = 0.
  EXPECT_EQ(m2_on.run(grain_digital_wet_subtractive, s), 0x41000000u);
  EXPECT_EQ(m3_on.run(grain_digital_wet_subtractive, s), 0x41000000u);
}

TEST_F(DigitalWetMethods, TheMarkerNeverLightensWhatItHasLaid) {
  bdef.pen_type = kPenGrainMarkerOpacity;
  BrushStateRec s = full_state(0x00808080);
  full_grain(s);
  // Grain 255 under grain amount 1.0: g' = 255, q = ((-1 x 0xFFFF) >> 16) + 256 = 255, (255 x 0xFFFF) >> 16
  // = 254, x 257 = 65,278, dab 255: (255 x 65,278) >> 8 = 65,023. Each channel D[(A[0x80] x 65,023) >> 16].
  const SInt16* a = Renderer::getAbsorptionTable();
  const UInt32 grey = Renderer::getDensityTable()[(static_cast<UInt32>(a[0x80]) * 65023u) >> 16];
  const UInt32 laid = grey << 24 | grey << 16 | grey << 8 | grey;  // brightness (3 x grey) / 3
  WetSpan empty(0, 255, 255);
  EXPECT_EQ(empty.run(grain_marker_opacity, s), laid) << "an empty word is always written";
  WetSpan darker(0x10101010, 255, 255);
  EXPECT_EQ(darker.run(grain_marker_opacity, s), 0x10101010u) << "a darker stored colour stays";
  WetSpan lighter(0xF0F0F0F0, 255, 255);
  EXPECT_EQ(lighter.run(grain_marker_opacity, s), laid) << "a lighter stored colour is darkened";
  WetSpan same(laid, 255, 255);
  EXPECT_EQ(same.run(grain_marker_opacity, s), laid) << "equal brightness writes";
}

TEST_F(DigitalWetMethods, ABlackMarkerIsNotStoredAsAnEmptyWord) {
  BrushStateRec s = full_state(0x00000000);
  full_grain(s);
  // Black at full strength: every channel D[(1024 x 65,023) >> 16] = D[1015] = 0, brightness 0, stored as 1.
  WetSpan w(0, 255, 255);
  EXPECT_EQ(w.run(grain_marker_opacity, s), 0x01000000u);
}

TEST_F(DigitalWetMethods, DigitalWetPaintAsksForPostDiffusionWhenTheBrushHasIt) {
  DigitalWet wet;
  canvas_.digital_wet = &wet;
  struct Case {
    SInt16 pen;
    SInt16 post_diffuse;
    VectorProc method;
    UInt8 pending;
  };
  const Case cases[] = {
      {kPenGrainDigitalWetSubtractive, 0, grain_digital_wet_subtractive, 0},
      {kPenGrainDigitalWetSubtractive, 3, grain_digital_wet_subtractive, 1},
      {kPenDigitalWetRemoveDensity, 3, digital_wet_remove_density, 1},
      {kPenDigitalWetDiffuseSubtractive, 3, digital_wet_diffuse_subtractive, 1},
      {kPenGrainMarkerSubtractive, 3, grain_digital_wet_subtractive, 0},  // the marker plane is not diffused
      {kPenGrainMarkerOpacity, 3, grain_marker_opacity, 0},
  };
  for (const Case& k : cases) {
    bdef.pen_type = k.pen;
    bdef.post_diffuse = k.post_diffuse;
    wet.effects_pending = 0;
    BrushStateRec s = full_state(0x00000000);
    WetSpan w(0x41FFFFFF, 0x41, 128);
    w.run(k.method, s);
    EXPECT_EQ(wet.effects_pending, k.pending) << k.pen << " " << k.post_diffuse;
  }
}

}  // namespace
