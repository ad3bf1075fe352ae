// Liquid-ink metaballs: the record, the falloff, the five effects, the mask weight, spacing along a bristle
// segment and the ink types.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "engine/autopaint/startup/brush_host.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brushes/bristle/bristle_set.h"
#include "engine/media/liquid_ink/liquid_ink_layer.h"
#include "engine/media/tests/watercolour_fixture.h"

namespace {

constexpr float kNoInk = -0.5f;

// A 400 x 300 canvas (its layer 720 x 480) with a liquid-ink layer selected, unmasked strokes, and an ink
// brush of smoothness 0.5 and volume 1.
class LiquidInkMetaballTest : public WaterColourCanvasTest {
 protected:
  LiquidInkMetaballTest() : WaterColourCanvasTest(300, 400) {}

  void SetUp() override {
    WaterColourCanvasTest::SetUp();
    InitBrushEngine();
    do_new_liquid_ink_layer(true, false);
    l = dynamic_cast<liquid_ink_layer*>(c->current_floater);
    ASSERT_NE(l, nullptr);
    BSR.mask_mode = 1;
    BSR.opacity = 0x10000;
    bdef.liquid_ink_type = kInkOnly;
    bdef.smoothness = 0.5f;
    bdef.volume = 1.0f;
    bdef.volume_animator = kAnimatorNone;
  }
  void TearDown() override {
    BSR.mask_mode = 0;
    WaterColourCanvasTest::TearDown();
  }

  float Height(int y, int x) { return std::bit_cast<float>(Word(l->depth_db, y, x)); }
  void SetHeight(int y, int x, float h) { PutWord(l->depth_db, y, x, std::bit_cast<UInt32>(h)); }
  UInt32 Colour(int y, int x) { return Word(l->second_db, y, x); }
  metaball Ball(float x, float y, float radius, float smoothness, float volume) {
    metaball m;
    m.x = x;
    m.y = y;
    m.radius = radius;
    m.smoothness = smoothness;
    m.volume = volume;
    l->Synchronize(&m);
    return m;
  }
  Rect Ink(float x, float y, float radius, SInt16 type, UInt32 colour = 0x000000FF, float amount = 1.0f) {
    bdef.liquid_ink_type = type;
    Rect dirty{};
    l->RenderLiquidInk(x, y, radius, colour, amount, dirty);
    return dirty;
  }

  liquid_ink_layer* l = nullptr;
};

// Radius 10, smoothness 0.5: inner 10 x 0.5 = 5, outer 10 x 1.5 = 15; the pixel rectangle takes the floor
// of 80.25 - 15 and 100.5 - 15 and the ceiling of 80.25 + 15 and 100.5 + 15.
TEST_F(LiquidInkMetaballTest, SynchronizeDerivesTheExtentFromRadiusAndSmoothness) {
  const metaball m = Ball(100.5f, 80.25f, 10.0f, 0.5f, 1.0f);
  EXPECT_EQ(m.inner, 5.0f);
  EXPECT_EQ(m.outer, 15.0f);
  EXPECT_EQ(m.inner2, 25.0f);
  EXPECT_EQ(m.outer2, 225.0f);
  EXPECT_FLOAT_EQ(m.inv_width, 0.1f);
  EXPECT_EQ(m.left, 85.5f);
  EXPECT_EQ(m.bottom, 95.25f);
  ExpectRect(m.bounds, 65, 85, 96, 116);
  ExpectRect(m.clip, 0, 0, 480, 720);
  EXPECT_EQ(Ball(0, 0, 10.0f, 1.5f, 1.0f).inner, 0.0f) << "the core never goes below 0";
}

// Weight 1 in the core; at 10, t = (10 - 5) / 10 = 0.5 and w = 1 - (3 - 1) x 0.25 = 0.5; at 15 (the outer
// radius) t = 1 and w = 0; at 16 outside.
TEST_F(LiquidInkMetaballTest, AnInkMetaballFallsOffSmoothlyFromItsCoreToItsOuterRadius) {
  metaball m = Ball(200, 200, 10.0f, 0.5f, 1.0f);
  l->AddHeightMetaball(&m);
  EXPECT_EQ(Height(200, 200), 0.5f);
  EXPECT_EQ(Height(200, 203), 0.5f);
  EXPECT_EQ(Height(200, 210), 0.0f);
  EXPECT_EQ(Height(200, 215), kNoInk);
  EXPECT_EQ(Height(200, 216), kNoInk);
  EXPECT_EQ(Height(191, 200), Height(209, 200)) << "round";
}

// Fresh ink is -0.5: ink of volume 1 leaves -0.5 + 1 = 0.5 at the core, resist -0.5 - 1 = -1.5; erasing
// with volume 1 moves 0.5 all the way back to -0.5, with volume 0.5 half way, to 0.
TEST_F(LiquidInkMetaballTest, InkResistAndEraseMoveTheCoreHeightByTheirVolume) {
  Ink(100, 100, 6, kInkOnly);
  EXPECT_EQ(Height(100, 100), 0.5f);
  Ink(200, 100, 6, kInkResist);
  EXPECT_EQ(Height(100, 200), -1.5f);

  Ink(100, 100, 6, kInkErase);
  EXPECT_EQ(Height(100, 100), kNoInk);
  Ink(300, 100, 6, kInkOnly);
  Ink(300, 100, 6, kInkErase, 0, 0.5f);
  EXPECT_EQ(Height(100, 300), 0.0f);
}

// With smoothness 0 the edge has no width: everything from the core's edge on is outside, and no height
// anywhere becomes a NaN. A metaball of radius 0 changes nothing.
TEST_F(LiquidInkMetaballTest, WithoutASoftEdgeTheCoreEdgeIsOutsideAndNoHeightBecomesNaN) {
  metaball m = Ball(200, 200, 5.0f, 0.0f, 1.0f);
  l->AddHeightMetaball(&m);
  EXPECT_EQ(Height(200, 204), 0.5f);
  EXPECT_EQ(Height(200, 205), kNoInk) << "d2 = 25 = inner2";
  EXPECT_EQ(Height(203, 204), kNoInk) << "d2 = 9 + 16 = 25";
  metaball dot = Ball(300, 300, 0.0f, 0.0f, 1.0f);
  l->AddHeightMetaball(&dot);
  l->AddSoftenMetaball(&dot, 4.0f);
  EXPECT_EQ(Height(300, 300), kNoInk);
  for (int y = 190; y <= 210; ++y)
    for (int x = 190; x <= 210; ++x) ASSERT_TRUE(std::isfinite(Height(y, x))) << y << "," << x;
}

TEST_F(LiquidInkMetaballTest, AMetaballOutsideTheLayerChangesNothingButReportsItsRectangle) {
  const Rect dirty = Ink(-100, -100, 10, kInkPlusColor);
  ExpectRect(dirty, -115, -115, -85, -85);
  EXPECT_EQ(Height(0, 0), kNoInk);
  EXPECT_EQ(Colour(0, 0), 0xFF000000u);
}

// Colour is measured from pixel centres: pixel (200, 200) is at the core of a metaball at (200.5, 200.5)
// and takes the colour whole (strength 1), opaque. A resist metaball mixes no colour.
TEST_F(LiquidInkMetaballTest, AColourMetaballMixesItsColourInUnlessItResists) {
  Ink(200.5f, 200.5f, 4, kInkColorOnly, 0x00FF0000);
  EXPECT_EQ(Colour(200, 200), 0x00FF0000u);
  EXPECT_EQ(Height(200, 200), kNoInk);
  EXPECT_EQ(Colour(200, 220), 0xFF000000u);

  metaball m = Ball(300.5f, 200.5f, 4.0f, 0.5f, 1.0f);
  m.resist = true;
  const Rect before = m.bounds;
  l->AddColorMetaball(&m, 0x00FF0000, 1.0f);
  EXPECT_EQ(Colour(200, 300), 0xFF000000u);
  EXPECT_EQ(m.radius, 4.0f);
  ExpectRect(m.bounds, before.top, before.left, before.bottom, before.right);
}

// 30,000 words hold two planes of at most 121 x 121: floor(sqrt(15000)) - 1 = 121, half 60. A soften
// metaball of outer radius 80 (radius 40, smoothness 1) is shrunk to outer 60 (radius 30): it blurs exactly
// as a metaball of radius 30 does, and a pixel 70 from its centre stays as it was.
TEST_F(LiquidInkMetaballTest, ASoftenMetaballTooLargeForTheSoftenAreaIsShrunkToOuterRadiusSixty) {
  auto step = [&] {
    for (int y = 100; y < 300; ++y)
      for (int x = 100; x < 300; ++x) SetHeight(y, x, x < 200 ? 1.0f : kNoInk);
  };
  auto area = [&] {
    std::vector<float> v;
    for (int y = 100; y < 300; ++y)
      for (int x = 100; x < 300; ++x) v.push_back(Height(y, x));
    return v;
  };
  step();
  metaball big = Ball(200, 200, 40.0f, 1.0f, 1.0f);
  l->AddSoftenMetaball(&big, 8.0f);
  const std::vector<float> shrunk = area();
  EXPECT_EQ(big.outer, 80.0f) << "the caller's record keeps its radius";
  ExpectRect(big.bounds, 120, 120, 280, 280);
  EXPECT_EQ(Height(270, 199), 1.0f) << "70 from the centre";
  EXPECT_LT(Height(230, 199), 1.0f) << "30 from the centre";

  step();
  metaball small = Ball(200, 200, 30.0f, 1.0f, 1.0f);
  l->AddSoftenMetaball(&small, 8.0f);
  EXPECT_EQ(area(), shrunk);
}

// Mode 1 ignores the canvas mask; mode 2 weighs by the mask byte / 255 (0 blocks), mode 3 by (255 - mask
// byte) / 255 (255 blocks). The layer's pixel (200, 200) lies over canvas pixel (150, 150).
TEST_F(LiquidInkMetaballTest, TheCanvasMaskWeighsTheChangeByMaskMode) {
  struct Case {
    UInt8 mode;
    UInt32 mask_byte;
    float height;
  };
  const std::vector<Case> cases = {{1, 0x00, 0.5f},  {2, 0x00, kNoInk}, {2, 0xFF, 0.5f},
                                   {3, 0xFF, kNoInk}, {3, 0x00, 0.5f},   {2, 0x80, kNoInk + 128.0f / 255.0f}};
  for (const Case& k : cases) {
    BSR.mask_mode = k.mode;
    PutWord(c->image, 150, 150, k.mask_byte << 24 | 0x00FFFFFF);
    SetHeight(200, 200, kNoInk);
    metaball m = Ball(200, 200, 3.0f, 0.5f, 1.0f);
    l->AddHeightMetaball(&m);
    EXPECT_FLOAT_EQ(Height(200, 200), k.height) << int(k.mode) << " " << k.mask_byte;
  }
}

// Bristle radius 1 x 1 x 1 = 1, spacing "advance" 3 x 1, smoothness 0: each metaball inks only the pixel at
// its centre. From x = 10 with 2 left: metaballs at 12, 15, 18, and 20 - 18 = 2 of the next 3 used, 1 left.
// A segment of 0.5 places none and leaves 0.5; from 20.5 to 30: 21, 24, 27, leaving 3 - 3 = 0.
TEST_F(LiquidInkMetaballTest, MetaballsAreSpacedAlongBristleSegmentsAndTheSpacingCarriesOver) {
  bdef.smoothness = 0.0f;
  bdef.bristle_fraction = 1.0f;
  bdef.feature_size = 1.0f;
  bdef.advance = 3.0f;
  bdef.random_size = 0.0f;
  bdef.random_volume = 0.0f;
  bdef.min_volume = 0.0f;
  bdef.liquid_ink_type = kInkOnly;
  TBristlePoint bristle{};
  bristle.width = 1.0f;
  bristle.volume = 1.0f;
  TVectorizationState vs{10.0f, 20.0f, 1.0f, 0.0f, 0.0f, 0.0f, 2.0f};
  auto segment_to = [&](double x) {
    BrushSavePnt p{static_cast<Fixed>(x * 65536), 20 << 16, 0, 0x10000, 0x2000, 0x4000, 0x100, 0};
    BrushTrackingState at{&p, 0, 0, 0};
    Rect dirty{};
    l->RenderLiquidInkVector(&vs, &at, &bristle, 0.0f, 0.0f, 0.0f, 0x000000FF, &dirty);
    return dirty;
  };

  ExpectRect(segment_to(20.0), 19, 11, 21, 19);
  EXPECT_EQ(vs.width, 1.0f);
  EXPECT_EQ(vs.x, 20.0f);
  EXPECT_EQ(vs.tilt, 0.125f);
  EXPECT_EQ(vs.bearing, 0.25f);

  ExpectRect(segment_to(20.5), 32767, 32767, -32768, -32768);
  EXPECT_EQ(vs.width, 0.5f);
  segment_to(30.0);
  EXPECT_EQ(vs.width, 0.0f);
  // A segment of no length places nothing.
  ExpectRect(segment_to(30.0), 32767, 32767, -32768, -32768);
  EXPECT_EQ(vs.width, 0.0f);

  for (int x = 8; x <= 32; ++x) {
    const bool inked = x == 12 || x == 15 || x == 18 || x == 21 || x == 24 || x == 27;
    EXPECT_EQ(Height(20, x), inked ? 0.5f : kNoInk) << x;
  }
}

// What each ink type does to fresh ink at a metaball's core: height up or down, colour changed. Softening
// fresh (even) ink changes no height, but blurred colour is mixed in opaque (the blur's mask byte is not
// used). An unknown type changes nothing and reports no rectangle.
TEST_F(LiquidInkMetaballTest, EachInkTypeRunsItsOperations) {
  struct Case {
    SInt16 type;
    int height;  // sign of the change
    bool colour;
  };
  const std::vector<Case> cases = {{kInkPlusColor, 1, true},          {kInkOnly, 1, false},
                                   {kInkColorOnly, 0, true},          {kInkSoftenInkPlusColor, 0, true},
                                   {kInkSoftenInkOnly, 0, false},     {kInkSoftenColorOnly, 0, true},
                                   {kInkResist, -1, false},           {kInkErase, 0, false},
                                   {kInkPresoftenedInkPlusColor, 1, true}, {10, 0, false}};
  float x = 30.5f;
  for (const Case& k : cases) {
    const Rect dirty = Ink(x, 100.5f, 6.0f, k.type);
    const float h = Height(100, static_cast<int>(x));
    EXPECT_EQ(h > kNoInk ? 1 : h < kNoInk ? -1 : 0, k.height) << k.type;
    EXPECT_EQ(Colour(100, static_cast<int>(x)) != 0xFF000000u, k.colour) << k.type;
    if (k.type == 10) ExpectRect(dirty, 32767, 32767, -32768, -32768);
    else EXPECT_LT(dirty.top, dirty.bottom) << k.type;
    x += 40.0f;
  }
}

// On a canvas that tiles seamlessly a metaball also lands one canvas width (400) to the right.
TEST_F(LiquidInkMetaballTest, OnATilingCanvasEveryMetaballHasItsWrapAroundCopies) {
  c->wraps = 1;
  c->wrap_type = 1;
  main_drawing_buffer = c;
  const Rect dirty = Ink(60, 100, 3.0f, kInkOnly);
  EXPECT_EQ(Height(100, 60), 0.5f);
  EXPECT_EQ(Height(100, 460), 0.5f);
  EXPECT_GE(dirty.right, 464);
  EXPECT_LE(dirty.left, 55);
}

}  // namespace
