#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/autopaint/media_layer_drop.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/store/brush_state.h"
#include "engine/foundation/colour/mixing_tables.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/toolbox/random_buffer.h"
#include "engine/media/tests/watercolour_fixture.h"
#include "engine/media/watercolour/water_color_layer.h"
#include "engine/methods/pixel/wet_methods.h"
#include "engine/picture/database/row_access.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"

namespace {

// --- Random ring ---

TEST(RandomRing, ARingOfThreeHandsOutTheFirstValueTwiceAtEveryWrap) {
  RandomBuffer::Dispose();
  const SInt32 saved = eng_seed;
  // The ring's three values are the next three urand draws from a known state.
  urand();  // the first draw seeds the generator from the clock; the state is set after it
  eng_seed = 12345;
  const float a = static_cast<float>(urand()), b = static_cast<float>(urand()), c = static_cast<float>(urand());
  eng_seed = 12345;
  RandomBuffer::Init(3);
  ASSERT_EQ(RandomBuffer::Count(), 3);
  const float expected[] = {a, b, c, a, a, b, c, a, a, b};
  for (float e : expected) EXPECT_EQ(RandomBuffer::Next(), e);
  RandomBuffer::Init(5);
  EXPECT_EQ(RandomBuffer::Count(), 3) << "a second Init does nothing";

  // Reset(4) refills from seed 4 and starts at index 4 mod 3 = 1; -2 starts at index 1 as well (-2 + 3).
  eng_seed = 4;
  const float r0 = static_cast<float>(urand()), r1 = static_cast<float>(urand()), r2 = static_cast<float>(urand());
  RandomBuffer::Reset(4);
  EXPECT_EQ(eng_seed, 4);
  EXPECT_EQ(RandomBuffer::Next(), r1);
  EXPECT_EQ(RandomBuffer::Next(), r2);
  EXPECT_EQ(RandomBuffer::Next(), r0);
  sWaterColorRandomBufferReseter.Reset(-2);
  EXPECT_EQ(RandomBuffer::Count(), 3);

  RandomBuffer::Dispose();
  eng_seed = saved;
  RandomBuffer::Init(10000);
}

// --- Direction table and transfer ---

class WaterColourRules : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = bdef;
    bdef = BrushDefinition{};
    water_color_layer::diffuse_direc_ready = false;
  }
  void TearDown() override {
    bdef = saved;
    water_color_layer::diffuse_direc_ready = false;
  }
  BrushDefinition saved;
};

TEST_F(WaterColourRules, TheDirectionTableSplitsTheBonusBetweenTheTwoDirectionsAroundIt) {
  struct Case {
    float direction;
    bool accurate;
    int i, j;
    float wi;  // table[i]; table[j] = 1 - wi
  };
  // 0: sector 0..1 with w = 1. pi/4: sector 1..2, lying on its far edge, w = 0. pi/8 between direction 0
  // (angle 0) and 1 (atan2(1, 2) = 0.4636): w = 1 - 0.3927 / 0.4636 = 0.153. Accurate, pi/8 between
  // 0 and 2 (pi/4): w = 1 - 0.3927 / 0.7854 = 0.5.
  const Case cases[] = {{0.0f, false, 0, 1, 1.0f},
                        {0.78539816f, false, 1, 2, 0.0f},
                        {0.39269908f, false, 0, 1, 0.153f},
                        {0.39269908f, true, 0, 2, 0.5f}};
  for (const Case& k : cases) {
    bdef.diffuse_direction = k.direction;
    bdef.diffuse_accurate = k.accurate;
    water_color_layer::use_directional_diffusion_tables();
    for (int d = 0; d < 16; ++d) {
      const float expected = d == k.i ? k.wi : d == k.j ? 1.0f - k.wi : 0.0f;
      EXPECT_NEAR(water_color_layer::diffuse_direc_table[d], expected, 0.001f) << k.direction << " d=" << d;
    }
  }
}

TEST_F(WaterColourRules, DiffuseMovesWaterByTheAmountAndDyeInProportionToTheSourceWater) {
  bdef.diffusion_amount = 0.5f;
  // Equal water: flow 0, nothing moves.
  UInt32 src = 512u << 20, dst = 0;
  float sw = 4.0f, dw = 4.0f;
  water_color_layer::diffuse(src, 4.0f, src, sw, 4.0f, dst, dw);
  EXPECT_EQ(src, 512u << 20);
  EXPECT_EQ(sw, 4.0f);
  // No dye: only water moves. flow = (4 - 2) * 0.5 = 1.
  src = dst = 0;
  sw = 4.0f;
  dw = 2.0f;
  water_color_layer::diffuse(0, 4.0f, src, sw, 2.0f, dst, dw);
  EXPECT_EQ(sw, 3.0f);
  EXPECT_EQ(dw, 3.0f);
  EXPECT_EQ(src | dst, 0u);
  // flow = (4 - 0) * 0.5 = 2, f = 2 / 4 = 0.5: cyan 512 moves 256, magenta 100 moves 50, yellow 1000 moves
  // 500, onto a destination of (0, 1000, 1000): magenta 1050 and yellow 1500 are limited to 1023.
  src = 512u << 20 | 100u << 10 | 1000u;
  dst = 1000u << 10 | 1000u;
  sw = 4.0f;
  dw = 0.0f;
  water_color_layer::diffuse(src, 4.0f, src, sw, 0.0f, dst, dw);
  EXPECT_EQ(src, 256u << 20 | 50u << 10 | 500u);
  EXPECT_EQ(dst, 256u << 20 | 1023u << 10 | 1023u);
  // An amount above 1 would take more than the source holds: the source stops at 0 and no field spills.
  bdef.diffusion_amount = 3.0f;
  src = 100u << 20 | 7u;
  dst = 0;
  sw = 1.0f;
  dw = 0.0f;
  water_color_layer::diffuse(src, 1.0f, src, sw, 0.0f, dst, dw);
  EXPECT_EQ(src, 0u);
  EXPECT_EQ(dst, 300u << 20 | 21u);
}

// --- The step on a layer ---

class WaterColourStep : public WaterColourCanvasTest {
 protected:
  WaterColourStep() : WaterColourCanvasTest(120, 160) {}
  void SetUp() override {
    WaterColourCanvasTest::SetUp();
    bdef.diffusion_amount = 0.5f;
    bdef.capillary_factor = 0.01f;
    l = water_color_layer::Create(c, false);
    ASSERT_NE(l, nullptr);
    RandomBuffer::Init(10000);
  }

  static float Water(water_color_layer* l, int y, int x) {
    float w = 0;
    l->sus_water_get(static_cast<SInt16>(y), static_cast<SInt16>(x), 1, &w);
    return w;
  }
  // Total cyan over both dye planes around (cy, cx), and the number of pixels that hold any.
  SInt64 TotalCyan(int cy, int cx, int* spread = nullptr) {
    SInt64 total = 0;
    int n = 0;
    for (int y = cy - 30; y <= cy + 30; ++y)
      for (int x = cx - 30; x <= cx + 30; ++x) {
        const UInt32 a = dye_word::cyan(Word(l->depth_db, y, x)) + dye_word::cyan(Word(l->wet_db, y, x));
        total += a;
        n += a != 0;
      }
    if (spread) *spread = n;
    return total;
  }
  // A wet dot: dye and water on a 3 x 3 square centred at (y, x), the wet area around it.
  void Dot(int y, int x, UInt32 dye, float water) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        PutWord(l->wet_db, y + dy, x + dx, dye);
        float w = water;
        RIP_pb_put(l->second_db, static_cast<SInt16>(y + dy), static_cast<SInt16>(x + dx), 1,
                   reinterpret_cast<UInt32*>(&w));
      }
    l->is_dry = 0;
    l->wet_area = Rect{static_cast<SInt16>(y - 1), static_cast<SInt16>(x - 1), static_cast<SInt16>(y + 2),
                       static_cast<SInt16>(x + 2)};
  }

  water_color_layer* l = nullptr;
};

TEST_F(WaterColourStep, ADyeDotSpreadsOver20StepsAndTotalDyeNeverIncreases) {
  for (bool accurate : {false, true}) {
    SCOPED_TRACE(accurate ? "eight neighbours" : "sixteen directions");
    bdef.diffuse_accurate = accurate;
    const int cx = accurate ? 130 : 50, cy = 60;
    Dot(cy, cx, 600u << 20, 8.0f);
    int spread0 = 0;
    SInt64 total = TotalCyan(cy, cx, &spread0);
    EXPECT_EQ(total, 9 * 600);
    Rect before = l->wet_area;
    Rect out;
    ASSERT_TRUE(l->suspension_loop(&out));
    // The changed rectangle holds the wet area the step started from.
    Rect u;
    UnionRect(&before, &out, &u);
    ExpectRect(u, out.top, out.left, out.bottom, out.right);
    for (int step = 1; step < 20; ++step) {
      if (!l->suspension_loop(&out)) break;
      const SInt64 now = TotalCyan(cy, cx);
      ASSERT_LE(now, total) << "step " << step;
      total = now;
    }
    int spread = 0;
    TotalCyan(cy, cx, &spread);
    EXPECT_GT(spread, spread0 + 8) << "the dye has flowed beyond the dot";
    EXPECT_GT(total, 9 * 600 / 2) << "most of the dye is still there";
  }
}

TEST_F(WaterColourStep, WaterEvaporatesUntilTheLayerIsDryAndItsDyeHasSettled) {
  // Water 8 kept at 0.9 per step drops below 0.05 after n steps with 8 * 0.9^n < 0.05: n = 49. The
  // flow only lowers the largest amount, so the layer is dry within 49 deposit steps plus the last call.
  Dot(30, 40, 300u << 10, 8.0f);
  Rect out;
  int steps = 0;
  while (l->suspension_loop(&out)) ASSERT_LT(++steps, 60);
  EXPECT_GE(steps, 10);
  EXPECT_EQ(l->is_dry, 1);
  ExpectRect(l->wet_area, 32767, 32767, -32768, -32768);
  SInt64 suspended = 0, paper = 0;
  for (int y = 20; y < 41; ++y)
    for (int x = 30; x < 51; ++x) {
      suspended += Word(l->wet_db, y, x);
      paper += dye_word::magenta(Word(l->depth_db, y, x));
      ASSERT_EQ(Water(l, y, x), 0.0f);
    }
  EXPECT_EQ(suspended, 0) << "all suspended dye has settled";
  EXPECT_GT(paper, 0);
  EXPECT_LE(paper, 9 * 300);
}

// --- Wet methods ---

class WetMethods : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = bdef;
    saved_state = BSR;
    bdef = BrushDefinition{};
    state = BrushStateRec{};
    state.absorption_table = ColorConverter::GetRGB2CMYTable();
    state.density_table = ColorConverter::GetCMY2RGBTable();
    state.opacity_x257 = 257;
    state.opacity_clamped = 65535;
    state.grain_x257 = 257;
    bdef.wetness = 1.0f;
    bdef.opacity = 1.0f;
  }
  void TearDown() override { bdef = saved; }

  // One pixel: dab c, grain g, mode 1, destination word d, water w.
  struct Pixel {
    UInt32 dst;
    float water;
  };
  Pixel Run(void (*method)(VectorBrushMessage*, BrushStateRec*), UInt8 c, UInt8 g, UInt32 d, float w,
            UInt16 mode = 1, UInt32 mask = 0) {
    UInt32 dst = d, mask_word = mask;
    float water = w;
    UInt8 dab = c, grain = g;
    VectorBrushMessage m{};
    m.mode = static_cast<UInt16>(mode | kVbmGrainSupplied | kVbmWetSupplied);
    m.count = 1;
    m.dst = &dst;
    m.dab = &dab;
    m.grain = &grain;
    m.wet = reinterpret_cast<UInt32*>(&water);
    m.mask = &mask_word;
    method(&m, &state);
    return {dst, water};
  }

  BrushDefinition saved;
  BrushStateRec saved_state;
  BrushStateRec state;
};

TEST_F(WetMethods, GrainWetSubtractiveMovesDyeTowardTheColoursAbsorption) {
  const SInt16* a = ColorConverter::GetRGB2CMYTable();
  state.cur_color = 0x0080FF00;  // red 128, green 255, blue 0
  const SInt32 kr = a[0x80], kg = a[0xFF], kb = a[0];
  // Grain 128: gf = (0 * 257 + 65536) >> 8 = 256; v = (257 * 255 * 256) >> 16 = 255:
  // d' = d + ((255 * (K - d)) >> 8) from d = 200 on each channel.
  auto step = [](SInt32 d, SInt32 k, SInt32 v) {
    const SInt32 n = d + ((v * (k - d)) >> 8);
    return n < 0 ? 0 : n > 1023 ? 1023 : n;
  };
  const UInt32 d = 200u << 20 | 200u << 10 | 200u;
  Pixel p = Run(grain_wet_subtractive, 255, 128, d, 0.0f);
  EXPECT_EQ(p.dst, dye_word::limit_lo(step(200, kr, 255), step(200, kg, 255), step(200, kb, 255)));
  // Water grows by 255 * (1 * 1/255 * 1) = 1.
  EXPECT_NEAR(p.water, 1.0f, 1e-6f);
  // Grain 129: gf = (257 + 65536) >> 8 = 257, v = (257 * 255 * 257) >> 16 = 256: the amounts become K.
  p = Run(grain_wet_subtractive, 255, 129, d, 0.0f);
  EXPECT_EQ(p.dst, dye_word::limit_lo(kr, kg, kb));
  // Grain 255: gf = (127 * 257 + 65536) >> 8 = 383, v = 383; from 1000 toward blue's K of yellow... a
  // white colour has absorption 0 everywhere: 1000 + ((383 * -1000) >> 8) = 1000 - 1497 < 0, kept at 0.
  state.cur_color = 0x00FFFFFF;
  p = Run(grain_wet_subtractive, 255, 255, 1000u << 20 | 1000u << 10 | 1000u, 0.0f);
  EXPECT_EQ(p.dst, 0u) << "an undershoot stores no dye, not full dye";
}

TEST_F(WetMethods, WetSubtractiveAddsDyeAndWaterFollowsTheDefinitionsOpacity) {
  const SInt16* a = ColorConverter::GetRGB2CMYTable();
  state.cur_color = 0x00204060;
  // v = 255 at grain 128: each amount grows by (255 * K) >> 8.
  Pixel p = Run(wet_subtractive, 255, 128, 0, 2.0f);
  EXPECT_EQ(p.dst, dye_word::limit_hi((255 * a[0x20]) >> 8, (255 * a[0x40]) >> 8, (255 * a[0x60]) >> 8));
  EXPECT_NEAR(p.water, 3.0f, 1e-6f);
  // Brush-state opacity 0: v = 0, dye unchanged; the water still grows (definition opacity 1, wetness 2:
  // 255 * 2/255 = 2).
  state.opacity_x257 = 0;
  bdef.wetness = 2.0f;
  p = Run(wet_subtractive, 255, 128, 123u, 0.0f);
  EXPECT_EQ(p.dst, 123u);
  EXPECT_NEAR(p.water, 2.0f, 1e-5f);
  // Mode 2 with mask byte 0 touches nothing; mode 3 with 255 neither.
  p = Run(wet_subtractive, 255, 128, 123u, 0.0f, 2, 0x00FFFFFF);
  EXPECT_EQ(p.dst, 123u);
  EXPECT_EQ(p.water, 0.0f);
  p = Run(wet_subtractive, 255, 128, 123u, 0.0f, 3, 0xFF000000);
  EXPECT_EQ(p.water, 0.0f);
}

TEST_F(WetMethods, ADabByteOfZeroChangesNothing) {
  state.cur_color = 0x00102030;
  for (auto method : {grain_wet_subtractive, wet_subtractive, wet_remove_density})
    for (UInt16 mode : {1, 2, 3}) {
      Pixel p = Run(method, 0, 128, 500u << 20 | 7u, 1.5f, mode, 0x80000000);
      EXPECT_EQ(p.dst, 500u << 20 | 7u);
      EXPECT_EQ(p.water, 1.5f);
    }
}

TEST_F(WetMethods, WetRemoveDensityScalesBothDyeWords) {
  // Full opacity, c = 255, mode 1: x = 255 * 257 * 65535 = 4294901775, x >> 16 = 65534, h = 1: all amounts
  // (1 * d) >> 16 = 0. The paper dye word rides in the second row.
  UInt32 dst = 1023u << 20 | 512u, paper = 300u << 10;
  UInt8 dab = 255, grain = 0;
  VectorBrushMessage m{};
  m.mode = 1;
  m.count = 1;
  m.dst = &dst;
  m.dab = &dab;
  m.grain = &grain;
  m.wet = &paper;
  wet_remove_density(&m, &state);
  EXPECT_EQ(dst, 0u);
  EXPECT_EQ(paper, 0u);
  // Half opacity (O16 = 32768), c = 255: x = 255 * 257 * 32768 = 2147450880, x >> 16 = 32767,
  // h = 32768: amounts halve. 1023 -> 511, 512 -> 256, 300 -> 150.
  state.opacity_clamped = 32768;
  dst = 1023u << 20 | 512u;
  paper = 300u << 10;
  wet_remove_density(&m, &state);
  EXPECT_EQ(dst, 511u << 20 | 256u);
  EXPECT_EQ(paper, 150u << 10);
}

// --- A watercolour stroke dropped onto the canvas ---

class WaterColourPainting : public WaterColourStep {};

// Lays a soft round stroke from (x0, y) to (x1, y) into the layer with wet_subtractive, dab by dab, as the
// wet store hands the method its rows.
void Stroke(water_color_layer* l, UInt32 colour, int y, int x0, int x1, int radius) {
  BSR.cur_color = colour;
  BrushStateRec state = BSR;
  state.absorption_table = ColorConverter::GetRGB2CMYTable();
  state.density_table = ColorConverter::GetCMY2RGBTable();
  state.opacity_x257 = 40;  // light dabs that build up
  state.grain_x257 = 128;
  std::vector<UInt32> dye(static_cast<size_t>(2 * radius + 1)), water(dye.size());
  std::vector<UInt8> dab(dye.size()), grain(dye.size());
  for (int cx = x0; cx <= x1; cx += 3)
    for (int dy = -radius; dy <= radius; ++dy) {
      const SInt16 row = static_cast<SInt16>(y + dy - l->offset_v);
      const SInt16 left = static_cast<SInt16>(cx - radius - l->offset_h);
      const SInt16 n = static_cast<SInt16>(dye.size());
      l->sus_dye_get(row, left, n, dye.data());
      l->sus_water_get(row, left, n, reinterpret_cast<float*>(water.data()));
      for (int i = 0; i < n; ++i) {
        const double r = std::hypot(i - radius, dy) / radius;
        dab[i] = static_cast<UInt8>(r >= 1.0 ? 0 : 255.0 * (1.0 - r * r));
        grain[i] = grain_body ? grain_load_pixel(static_cast<SInt16>(left + i + l->offset_h), static_cast<SInt16>(row + l->offset_v)) : 128;
      }
      VectorBrushMessage m{};
      m.mode = 1 | kVbmGrainSupplied | kVbmWetSupplied;
      m.count = n;
      m.dst = dye.data();
      m.dab = dab.data();
      m.grain = grain.data();
      m.wet = water.data();
      m.mask = water.data();
      wet_subtractive(&m, &state);
      l->put_extended(l->wet_db, row, left, n, dye.data());
      l->put_extended(l->second_db, row, left, n, water.data());
      Rect r{row, left, static_cast<SInt16>(row + 1), static_cast<SInt16>(left + n)};
      if (l->is_dry) {
        l->wet_area = r;
        l->is_dry = 0;
      } else {
        UnionRect(&l->wet_area, &r, &l->wet_area);
      }
    }
}

TEST_F(WaterColourPainting, AStrokeSoftensAndTwoColoursMixSubtractivelyOnTheCanvas) {
  ASSERT_TRUE(install_default_grain());
  bdef.wetness = 1.0f;
  bdef.opacity = 1.0f;
  bdef.diffusion_amount = 0.4f;
  bdef.capillary_factor = 0.02f;
  eng_seed = 99;
  RandomBuffer::Reset(99);
  // A hidden clone-source copy stays where it is.
  layer* hidden = make_picture_scrap(10, 10, 0x00FF0000);
  ASSERT_NE(hidden, nullptr);
  hidden->attributes |= kCruiserHidden | kCruiserCloneSource;
  insqueue(&c->children, &hidden->link);

  Stroke(l, 0x000060C0, 45, 20, 120, 14);   // blue
  Stroke(l, 0x00E0B000, 66, 40, 140, 14);   // yellow, overlapping the blue by 10 rows
  Stroke(l, 0x00C02020, 60, 70, 90, 10);    // red across both
  Rect out;
  for (int i = 0; i < 12 && l->suspension_loop(&out); ++i) {
  }
  ASSERT_EQ(drop_media_layers(c), 1);
  EXPECT_EQ(owner_of<cruiser>(c->children.next), hidden) << "only the hidden layer is left";
  EXPECT_EQ(c->children.next->next, &c->children);
  l = nullptr;

  platform::PixelBuffer out_pixels(c->width, c->height);
  for (int y = 0; y < c->height; ++y)
    RIP_pb_get(c->image, static_cast<SInt16>(y), 0, c->width, out_pixels.Row(y));
  for (int y = 0; y < c->height; ++y)
    for (int x = 0; x < c->width; ++x) out_pixels.Row(y)[x] &= 0x00FFFFFF;
  const platform::Image image(std::move(out_pixels));
  std::filesystem::create_directories(std::string(TINVOLO_SOURCE_ROOT) + "/build/test-out");
  platform::WritePngFile(image, std::string(TINVOLO_SOURCE_ROOT) + "/build/test-out/watercolour_stroke.png");

  // The same, three times larger, for looking at.
  platform::PixelBuffer large(c->width * 3, c->height * 3);
  for (int y = 0; y < large.height(); ++y)
    for (int x = 0; x < large.width(); ++x) large.Row(y)[x] = image.Row(y / 3)[x / 3];
  platform::WritePngFile(platform::Image(std::move(large)),
                         std::string(TINVOLO_SOURCE_ROOT) + "/build/test-out/watercolour_stroke_x3.png");

  auto px = [&](int y, int x) { return image.Row(y)[x]; };
  // Paper far from the strokes stays white.
  EXPECT_EQ(px(5, 5), 0x00FFFFFFu);
  // The blue stroke's centre is bluish: its blue channel above its red.
  const UInt32 blue = px(45, 30), yellow = px(70, 130), both = px(56, 110);
  EXPECT_GT(platform::PixelBlue(blue), platform::PixelRed(blue));
  EXPECT_GT(platform::PixelRed(yellow), platform::PixelBlue(yellow));
  // Where the strokes overlap, dye adds: every channel is at most the lighter of what either colour gives.
  EXPECT_LT(platform::PixelRed(both) + platform::PixelGreen(both) + platform::PixelBlue(both),
            platform::PixelRed(yellow) + platform::PixelGreen(yellow) + platform::PixelBlue(yellow));
  // Soft: the edge fades; a pixel near the rim is lighter than the centre.
  const UInt32 rim = px(45 - 12, 70), centre = px(45, 70);
  EXPECT_GT(platform::PixelRed(rim) + platform::PixelGreen(rim), platform::PixelRed(centre) + platform::PixelGreen(centre));
  dispose_grain();
}

}  // namespace
