#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/foundation/toolbox/random.h"
#include "engine/brush/classes/brush_base.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/colour_modifiers.h"
#include "engine/brush/stroke/store_levels.h"
#include "engine/brush/tests/stroke_test_support.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/wide_lanes.h"
#include "engine/picture/raster/colour_mixing.h"

using namespace stroke_test;

namespace {

// A pen of `size` x `size` full bytes with its origin in the middle, in a handle.
struct TestPen {
  explicit TestPen(SInt16 size) : block(sizeof(pen_header) + static_cast<size_t>(size) * size, 255) {
    auto* h = reinterpret_cast<pen_header*>(block.data());
    *h = pen_header{size, size, static_cast<SInt16>(size / 2), static_cast<SInt16>(size / 2)};
    ptr = reinterpret_cast<char*>(block.data());
    handle = &ptr;
  }
  std::vector<UInt8> block;
  char* ptr;
  Handle handle;
};

std::vector<char> calls;
void ColourStore(pen_header*, Point, SInt32*, picture*, BrushStateRec*) { calls.push_back('c'); }
void DepthStore(pen_header*, Point, SInt32*, picture*, BrushStateRec*) { calls.push_back('d'); }
void SomeDepthMethod(VectorBrushMessage*, BrushStateRec*) {}

}  // namespace

TEST(DabOutput, TheSubPixelPenComesFromTheRoundedPhasePosition) {
  const struct {
    SInt16 phases;
    double x, y;
    SInt16 h, v, index;
  } cases[] = {
      {1, 10.3, 5.7, 10, 6, 0},   // one phase: the rounded position
      {4, 10.3, 2.0, 10, 2, 1},   // X = round(41.2) = 41: pixel 10, phase column 1
      {2, -0.3, -0.8, -1, -1, 1}, // X = round(-0.6) = -1, Y = round(-1.6) = -2: toward minus infinity
      {8, 3.99, 0.0, 4, 0, 0},    // X = round(31.92) = 32: the next whole pixel, phase 0
      {4, 7.5, 7.875, 7, 8, 2},   // X = 30 (phase 2), Y = round(31.5) = 32 (phase row 0)
  };
  for (const auto& t : cases) {
    aa_pen pen{};
    pen.nphases = t.phases;
    SInt32 position[2] = {Px(t.x), Px(t.y)};
    Point at{};
    Handle* pens = nullptr;
    EXPECT_EQ(aa_brush_coerce(position, &pen, &at, &pens), t.index) << t.x << "," << t.y;
    EXPECT_EQ(at.h, t.h) << t.x;
    EXPECT_EQ(at.v, t.v) << t.y;
    EXPECT_EQ(pens, &pen.pens[t.index]);
  }
  EXPECT_EQ(longtrueround(-2.5), -2);
  EXPECT_EQ(longtrueround(2.5), 3);
}

TEST_F(StrokeTest, APlacementIsClippedToThePictureOrDropped) {
  storeproc = RecordingStore;
  impastovectorproc = nullptr;
  TestPen pen(10);  // origin (5, 5): covers at - 5 .. at + 4
  const struct {
    SInt16 v, h;
    bool stored;
    Rect rect;
  } cases[] = {
      {100, 100, true, {95, 95, 105, 105}},
      {100, -3, true, {95, 0, 105, 2}},     // just left of the picture, still reaching column 0
      {100, -5, false, {}},                 // right edge 0: misses
      {478, 478, true, {473, 473, 480, 480}},
      {485, 100, false, {}},                // top 480: below the picture
  };
  for (const auto& t : cases) {
    Dabs().clear();
    SInt32 position[2] = {Px(t.h + 0.25), Px(t.v)};
    Rect r{};
    EXPECT_EQ(normal_store(&pen.handle, Point{t.v, t.h}, position, c, &r), t.stored) << t.v << "," << t.h;
    ASSERT_EQ(Dabs().size(), t.stored ? 1u : 0u);
    if (!t.stored) continue;
    ExpectRect(r, t.rect.top, t.rect.left, t.rect.bottom, t.rect.right);
    EXPECT_EQ(pBSR->dab_position[0], position[0]);
    EXPECT_EQ(pBSR->dab_position[1], position[1]);
  }
}

TEST_F(StrokeTest, APlacementOnALandscapePictureIsClippedAtItsWidth) {
  // 640 wide, 200 tall: a dab at column 600 lies inside, clipped only at the right edge, column 640; a dab
  // below the last row is dropped whatever its column.
  storeproc = RecordingStore;
  impastovectorproc = nullptr;
  canvas* wide = MakeCanvas(200, 640, 0x00FFFFFF);
  ASSERT_NE(wide, nullptr);
  TestPen pen(10);
  const struct {
    SInt16 v, h;
    bool stored;
    Rect rect;
  } cases[] = {
      {100, 600, true, {95, 595, 105, 605}},
      {100, 637, true, {95, 632, 105, 640}},
      {196, 300, true, {191, 295, 200, 305}},
      {205, 300, false, {}},
  };
  for (const auto& t : cases) {
    SInt32 position[2] = {Px(t.h), Px(t.v)};
    Rect r{};
    EXPECT_EQ(normal_store(&pen.handle, Point{t.v, t.h}, position, wide, &r), t.stored) << t.v << "," << t.h;
    if (t.stored) ExpectRect(r, t.rect.top, t.rect.left, t.rect.bottom, t.rect.right);
  }
  dispose_picture(wide);
}

TEST_F(StrokeTest, DepthAndColourAreStoredAsTheDrawingMaskAndThePictureAllow) {
  storeproc = ColourStore;
  impastostoreproc = DepthStore;
  impastovectorproc = SomeDepthMethod;
  TestPen pen(4);
  SInt32 position[2] = {Px(50), Px(50)};
  const struct {
    SInt16 mask;
    bool depth_plane;
    std::string calls;
  } cases[] = {
      {kZMaskDrawDepth, false, "c"},  // no depth plane: colour only
      {kZMaskDrawColor, true, "c"},
      {kZMaskDrawDepth, true, "d"},
      {kZMaskDrawDepth | kZMaskDrawColor, true, "cd"},  // colour first
  };
  for (const auto& t : cases) {
    if (t.depth_plane && !c->depth_db.valid()) {
      ASSERT_TRUE(picture_database::new_database(c->depth_db, c, c->width, c->height, 0, tile_data_pixels, true, 0.0,
                                                 4294967295.0));
    }
    bdef.z_drawing_mask = t.mask;
    calls.clear();
    Rect r{};
    EXPECT_TRUE(normal_store(&pen.handle, Point{50, 50}, position, c, &r));
    EXPECT_EQ(std::string(calls.begin(), calls.end()), t.calls) << t.mask << " " << t.depth_plane;
  }
  impastovectorproc = nullptr;
}

TEST_F(StrokeTest, TheModifiersFollowTheColourVariabilityAndTheJitter) {
  const struct {
    SInt16 type;
    float h_jitter;
    SInt8 graduation;
    float jitter;
    ColorModifyProc standard;
    ColorModifyProc installed;
    bool location;
  } cases[] = {
      {kColorVariabilityHSV, 0.0f, kAnimatorNone, 0.0f, jitter_hsvcolor, nullptr, false},
      {kColorVariabilityHSV, 0.1f, kAnimatorNone, 0.0f, jitter_hsvcolor, jitter_hsvcolor, false},
      {kColorVariabilityRGB, 0.0f, kAnimatorPressure, 0.0f, jitter_rgbcolor, gradation_color, false},
      {kColorVariabilityRGB, 0.2f, kAnimatorPressure, 0.0f, jitter_rgbcolor, jitter_rgbcolor, false},
      {kColorVariabilityGradient, 0.0f, kAnimatorNone, 0.0f, jitter_gradient, jitter_gradient, false},
      {kColorVariabilityColorSet, 0.0f, kAnimatorPressure, 0.5f, jitter_color_set, gradation_color, true},  // no set
  };
  for (const auto& t : cases) {
    BrushDefinition d = StrokeBrush(4.0f);
    d.color_variability_type = t.type;
    d.h_jitter = t.h_jitter;
    d.graduation_animator = t.graduation;
    d.jitter = t.jitter;
    bdef = d;
    set_standard_store_level_procs();
    EXPECT_EQ(standard_colormodifyproc, t.standard) << t.type << " " << t.h_jitter;
    EXPECT_EQ(colormodifyproc, t.installed) << t.type << " " << t.h_jitter;
    EXPECT_EQ(locmodifyproc != nullptr, t.location);
  }
}

TEST_F(StrokeTest, GradationMovesTowardTheFarColourByTheAnimatorFraction) {
  BrushDefinition d = StrokeBrush(4.0f);
  d.graduation_animator = kAnimatorPressure;
  bdef = d;
  gradation_far_color = 0x00204060;
  const struct {
    Fixed pressure;
    UInt32 expected;
  } cases[] = {
      {0x10000, 0x00C86400},  // f = 1: the colour itself
      {0, 0x00204060},        // f = 0: the far colour
      // f = 0.5: far + (c - far) / 2 rounded half up: 0x20 + 84 = 0x74, 0x40 + 18 = 0x52, 0x60 - 48 = 0x30
      {0x8000, 0x00745230},
  };
  for (const auto& t : cases) {
    BrushSavePnt p = At(0, 0, t.pressure);
    BrushTrackingState state{&p, 0, 0, 0};
    UInt32 colour = 0x00C86400;
    EXPECT_TRUE(gradation_color(kColorModifyApply, &state, &colour));
    EXPECT_EQ(colour, t.expected) << t.pressure;
  }
  gradation_far_color = 0;
}

TEST_F(StrokeTest, HsvJitterMovesOnlyTheJitteredChannels) {
  // The jitter draws from the engine's generator, which earlier cases leave where they left it (a seed of
  // 0 or 2^31 - 1 is a fixed point of its step and would draw the same value 20 times): this case starts it
  // from a seed of its own and gives back the one it found.
  const SInt32 saved_seed = seed;
  const bool saved_going = random_going;
  seed = 12345;
  random_going = true;
  BrushDefinition d = StrokeBrush(4.0f);
  d.h_jitter = 1.0f;
  bdef = d;
  int hue_changed = 0;
  for (int i = 0; i < 20; ++i) {
    UInt32 hsv = 0x80C0A0FF;  // H 128, S 192, V 160, a mask byte
    EXPECT_TRUE(jitter_hsvcolor(kColorModifyApply, nullptr, &hsv));
    EXPECT_EQ(hsv & 0x00FFFFFF, 0x00C0A000u);  // S and V kept, the low byte cleared
    hue_changed += (hsv >> 24) != 0x80;
  }
  EXPECT_GE(hue_changed, 15);
  UInt32 untouched = 0x12345678;
  bdef.h_jitter = 0.0f;
  EXPECT_FALSE(jitter_hsvcolor(kColorModifyIsActive, nullptr, nullptr));
  EXPECT_FALSE(jitter_rgbcolor(kColorModifyApply, nullptr, &untouched));
  EXPECT_EQ(untouched, 0x12345678u);
  seed = saved_seed;
  random_going = saved_going;
}

// A hair's pickup is varied by one call where the procedure takes three messages: both draw the same
// numbers in the same order and give the same pixel, for each channel's amount alone and all together, and
// the pixel (its mask byte too) stays as it is when no amount is set; the amounts converted once give what
// converting them at each call gives, and so does the form for all three channels drawing.
TEST_F(StrokeTest, HsvJitterOfAPixelIsTheProcedureThroughHsv) {
  const SInt32 saved_seed = seed;
  const bool saved_going = random_going;
  const ColorModifyProc saved_proc = standard_colormodifyproc;
  random_going = true;
  const struct {
    float h, s, v;
  } amounts[] = {{0.0f, 0.0f, 0.0f}, {0.3f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f},
                 {0.0f, 0.0f, 1.0f}, {0.1f, 0.2f, 0.05f}, {1.0f, 1.0f, 1.0f}};
  const UInt32 pixels[] = {0x00000000, 0x00FFFFFF, 0x00C83214, 0xFF123456, 0x00808080, 0x7F00FF00, 0x0014C832};
  for (const auto& a : amounts) {
    BrushDefinition d = StrokeBrush(4.0f);
    d.h_jitter = a.h;
    d.s_jitter = a.s;
    d.v_jitter = a.v;
    bdef = d;
    for (UInt32 pixel : pixels) {
      for (SInt32 start : {1, 12345, 0x7FFFFFFE}) {
        SCOPED_TRACE(::testing::Message() << a.h << " " << a.s << " " << a.v << " " << std::hex << pixel << " " << start);
        seed = start;
        UInt32 expected = pixel;
        if (jitter_hsvcolor(kColorModifyIsActive, nullptr, &expected)) {
          UInt32 hsv = rgb2hsv(pixel);
          EXPECT_TRUE(jitter_hsvcolor(kColorModifyApply, nullptr, &hsv));
          expected = hsv2rgb(hsv);
        }
        const SInt32 seed_after = seed;
        seed = start;
        EXPECT_EQ(jitter_pixel_hsv(pixel), expected);
        EXPECT_EQ(seed, seed_after);
        seed = start;
        standard_colormodifyproc = jitter_hsvcolor;
        EXPECT_EQ(GetRandomColor(pixel).Get(), expected);
        EXPECT_EQ(seed, seed_after);
        // The settled form, made before the draws, answers as GetRandomColor for every procedure.
        for (ColorModifyProc proc : {jitter_hsvcolor, jitter_rgbcolor, ColorModifyProc{nullptr}}) {
          standard_colormodifyproc = proc;
          const RandomColour vary;
          seed = start;
          const UInt32 general = GetRandomColor(pixel).Get();
          const SInt32 general_after = seed;
          seed = start;
          EXPECT_EQ(vary(pixel), general);
          EXPECT_EQ(seed, general_after);
          // So does the form for one colour varied again and again, its channels found before the draws.
          const RandomColour::Repeated vary_pixel(vary, pixel);
          seed = start;
          EXPECT_EQ(vary_pixel(), general);
          EXPECT_EQ(seed, general_after);
          // The form that asks about no channel is offered exactly when the HSV jitter draws all three.
          EXPECT_EQ(vary.all_hsv(), proc == jitter_hsvcolor && a.h > 0.0f && a.s > 0.0f && a.v > 0.0f);
          if (vary.all_hsv()) {
            seed = start;
            EXPECT_EQ(vary.AllHsv(pixel), general);
            EXPECT_EQ(seed, general_after);
          }
          // The form that leaves the pixel as it is, drawing nothing, is offered exactly when the HSV jitter
          // draws no channel.
          EXPECT_EQ(vary.unvaried(), proc == jitter_hsvcolor && a.h == 0.0f && a.s == 0.0f && a.v == 0.0f);
          if (vary.unvaried()) {
            EXPECT_EQ(general, pixel);
            EXPECT_EQ(general_after, start);
          }
        }
        standard_colormodifyproc = saved_proc;
      }
    }
  }
  seed = saved_seed;
  random_going = saved_going;
}

#if defined(__SSE2__)
// A step may draw its pickups' HSV moves first and vary the colours four at a time in lanes: that must give
// AllHsv's pixel for every colour (greys, each hue sector and its edges, light and dark, the mask byte
// ignored) and move the generator alike. Amounts of 64 or more are left to the scalar form.
TEST_F(StrokeTest, HsvJitterInLanesAnswersAsEachPixel) {
  const SInt32 saved_seed = seed;
  const bool saved_going = random_going;
  const ColorModifyProc saved_proc = standard_colormodifyproc;
  random_going = true;
  standard_colormodifyproc = jitter_hsvcolor;
  std::vector<UInt32> pixels;
  for (UInt32 r = 0; r < 256; r += 17)
    for (UInt32 g = 0; g < 256; g += 5)
      for (UInt32 b = 0; b < 256; b += 3) pixels.push_back((r * 0x9E3779B9u & 0xFF000000u) | r << 16 | g << 8 | b);
  for (UInt32 v = 0; v < 256; ++v) pixels.push_back(v * 0x010101u);
  for (UInt32 p :
       {0x00FF0000u, 0x00FFFF00u, 0x0000FF00u, 0x0000FFFFu, 0x000000FFu, 0x00FF00FFu, 0x00FE0001u, 0x0001FE00u})
    pixels.push_back(p);
  while (pixels.size() % 4 != 0) pixels.push_back(0x00808081u);
  const struct {
    float h, s, v;
    bool exact;
  } amounts[] = {{0.1f, 0.2f, 0.05f, true},   {1.0f, 1.0f, 1.0f, true},   {0.002f, 3.0f, 0.5f, true},
                 {63.9f, 63.9f, 63.9f, true}, {64.0f, 0.5f, 0.5f, false}, {0.5f, 0.5f, 1000.0f, false}};
  for (const auto& a : amounts) {
    SCOPED_TRACE(::testing::Message() << a.h << " " << a.s << " " << a.v);
    BrushDefinition d = StrokeBrush(4.0f);
    d.h_jitter = a.h;
    d.s_jitter = a.s;
    d.v_jitter = a.v;
    bdef = d;
    const HsvJitter jitter;
    EXPECT_EQ(jitter.lanes_exact(), a.exact);
    // Every draw moves each channel as fixed_product moves it.
    const Fixed fixed_amounts[3] = {brush_fixed(a.h), brush_fixed(a.s), brush_fixed(a.v)};
    for (SInt32 d0 = 0; d0 < 65536; d0 += 4) {
      const __m128i four = _mm_setr_epi32(d0, d0 + 1, d0 + 2, d0 + 3);
      for (int k = 0; k < 3; ++k) {
        alignas(16) SInt32 moved[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(moved), jitter.MoveLanes(four, k));
        for (SInt32 j = 0; j < 4; ++j)
          ASSERT_EQ(moved[j], fixed_product(fixed_amounts[k], 2 * (d0 + j) - kFixedOne)) << k << " " << d0 + j;
      }
    }
    if (!a.exact) continue;
    const RandomColour vary;
    ASSERT_TRUE(vary.all_hsv());
    seed = 0x5EED;
    std::vector<UInt32> expected;
    for (UInt32 p : pixels) expected.push_back(vary.AllHsv(p));
    const SInt32 seed_after = seed;
    seed = 0x5EED;
    std::vector<SInt32> draws[3];
    {
      FixRandRun draw;
      for (size_t i = 0; i < pixels.size(); ++i) {
        SInt32 m[3];
        HsvJitter::DrawAll<false>(draw, m[0], m[1], m[2]);
        for (int k = 0; k < 3; ++k) draws[k].push_back(m[k]);
      }
    }
    EXPECT_EQ(seed, seed_after);
    const auto load = [](const auto* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    for (size_t i = 0; i < pixels.size(); i += 4) {
      alignas(16) UInt32 out[4];
      const __m128i lanes =
          HsvJitter::AllLanes(load(&pixels[i]), jitter.MoveLanes(load(&draws[0][i]), 0),
                              jitter.MoveLanes(load(&draws[1][i]), 1), jitter.MoveLanes(load(&draws[2][i]), 2));
      _mm_store_si128(reinterpret_cast<__m128i*>(out), lanes);
      for (size_t k = 0; k < 4; ++k) ASSERT_EQ(out[k], expected[i + k]) << std::hex << pixels[i + k];
    }
  }
  standard_colormodifyproc = saved_proc;
  seed = saved_seed;
  random_going = saved_going;
}
#endif

#if defined(__SSE2__)
// The lanes' two conversions over (nearly) every input: each pixel unmoved (every red and blue, every third
// green, mask bytes ignored) gives what the channel code gives without draws, and moves from black reach
// every hue, lightness and many saturations, each turned back to a pixel as hsl_to_rgb_channels turns it.
TEST(HsvJitterLanes, ConvertEveryColourAsTheChannelCode) {
  using namespace hsv_jitter_detail;
  const auto lanes_of = [](const UInt32* pixels, const SInt32* h, const SInt32* s, const SInt32* v, UInt32* out) {
    const auto load = [](const auto* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), HsvJitter::AllLanes(load(pixels), load(h), load(s), load(v)));
  };
  static constexpr bool kNone[3] = {false, false, false};
  static constexpr Fixed kZero[3] = {0, 0, 0};
  const SInt32 still[4] = {0, 0, 0, 0};
  for (UInt32 r = 0; r < 256; ++r)
    for (UInt32 g = 0; g < 256; g += 3)
      for (UInt32 b = 0; b < 256; b += 4) {
        UInt32 pixels[4], out[4];
        for (UInt32 k = 0; k < 4; ++k) pixels[k] = (r * 0x01000193u & 0xFF000000u) | r << 16 | g << 8 | (b + k);
        lanes_of(pixels, still, still, still, out);
        for (int k = 0; k < 4; ++k) {
          const UInt32 expected = jitter_to_pixel(
              kNone, kZero, rgb_to_hsl_channels(byte_of(pixels[k], 16), byte_of(pixels[k], 8), byte_of(pixels[k], 0)));
          ASSERT_EQ(out[k], expected) << std::hex << pixels[k];
        }
      }
  const UInt32 black[4] = {0, 0, 0, 0};
  for (SInt32 sat : {0, 1, 2, 3, 63, 64, 127, 128, 129, 200, 253, 254, 255})
    for (SInt32 light = 0; light < 256; ++light)
      for (SInt32 hue = 0; hue < 256; hue += 4) {
        SInt32 h[4], s[4], v[4];
        UInt32 out[4];
        for (int k = 0; k < 4; ++k) h[k] = (hue + k) * 256, s[k] = sat * 257, v[k] = light * 257;
        lanes_of(black, h, s, v, out);
        for (int k = 0; k < 4; ++k) {
          const RgbChannels c = hsl_to_rgb_channels(hue + k, sat, light);
          const UInt32 expected =
              static_cast<UInt32>(c.r) << 16 | static_cast<UInt32>(c.g) << 8 | static_cast<UInt32>(c.b);
          ASSERT_EQ(out[k], expected) << hue + k << " " << sat << " " << light;
        }
      }
}

namespace {

// The four-lane and the wide (eight-lane) HSV moves of eight draws, and colours of eight pixels.
void FourLaneMoves(const HsvJitter& jitter, const SInt32* draws, int channel, SInt32* out) {
  for (int half = 0; half < 8; half += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + half),
                     jitter.MoveLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(draws + half)), channel));
}
__attribute__((target("avx2"))) void WideMoves(const HsvJitter& jitter, const SInt32* draws, int channel,
                                               SInt32* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      jitter.MoveLanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(draws)), channel));
}
void FourLaneColours(const UInt32* pixels, const SInt32* h, const SInt32* s, const SInt32* v, UInt32* out) {
  const auto load = [](const auto* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  for (int half = 0; half < 8; half += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + half),
                     HsvJitter::AllLanes(load(pixels + half), load(h + half), load(s + half), load(v + half)));
}
__attribute__((target("avx2"))) void WideColours(const UInt32* pixels, const SInt32* h, const SInt32* s,
                                                 const SInt32* v, UInt32* out) {
  const auto* lanes = reinterpret_cast<const __m256i*>(pixels);
  const auto* moves = reinterpret_cast<const __m256i*>(h);
  const auto* sats = reinterpret_cast<const __m256i*>(s);
  const auto* values = reinterpret_cast<const __m256i*>(v);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      HsvJitter::AllLanes(_mm256_loadu_si256(lanes), _mm256_loadu_si256(moves),
                                          _mm256_loadu_si256(sats), _mm256_loadu_si256(values)));
}

}  // namespace

// The wide forms of the lanes give, lane by lane, what the four-lane forms give: every draw's move for small,
// whole-turn and near-limit amounts; every colour (every red, every third green, every fourth blue, mask
// bytes ignored) still and moved both ways past the ends of each channel; and black moved to every hue and
// lightness at many saturations.
TEST_F(StrokeTest, HsvJitterInWideLanesAnswersAsInFourLanes) {
  const WideLanesKept kept;
  if (!WideLanes()) GTEST_SKIP() << "the processor has no wide lanes";
  for (const float amount : {0.002f, 0.1f, 1.0f, 3.0f, 63.9f}) {
    BrushDefinition d = StrokeBrush(4.0f);
    d.h_jitter = amount;
    d.s_jitter = amount * 0.5f;
    d.v_jitter = amount * 0.25f;
    bdef = d;
    const HsvJitter jitter;
    ASSERT_TRUE(jitter.lanes_exact());
    for (SInt32 d0 = 0; d0 < 65536; d0 += 8) {
      const SInt32 draws[8] = {d0, d0 + 1, d0 + 2, d0 + 3, d0 + 4, d0 + 5, d0 + 6, d0 + 7};
      for (int k = 0; k < 3; ++k) {
        SInt32 four[8], wide[8];
        FourLaneMoves(jitter, draws, k, four);
        WideMoves(jitter, draws, k, wide);
        for (int j = 0; j < 8; ++j) ASSERT_EQ(wide[j], four[j]) << amount << " " << k << " " << d0 + j;
      }
    }
  }
  // Moves of nothing, a little, a whole turn and past it either way (the largest the lanes take).
  const SInt32 moves[8] = {0, 1, -1, 40000, -40000, 65536, -(1 << 22) + 1, (1 << 22) - 1};
  for (UInt32 r = 0; r < 256; ++r)
    for (UInt32 g = 0; g < 256; g += 3)
      for (UInt32 b = 0; b < 256; b += 8) {
        UInt32 pixels[8], four[8], wide[8];
        SInt32 h[8], s[8], v[8];
        for (UInt32 k = 0; k < 8; ++k) {
          pixels[k] = (r * 0x01000193u & 0xFF000000u) | r << 16 | g << 8 | (b + k);
          h[k] = moves[(k + r) % 8], s[k] = moves[(k + g) % 8], v[k] = moves[(k + b / 8 + r) % 8];
        }
        FourLaneColours(pixels, h, s, v, four);
        WideColours(pixels, h, s, v, wide);
        for (int k = 0; k < 8; ++k) ASSERT_EQ(wide[k], four[k]) << std::hex << pixels[k];
      }
  const UInt32 black[8] = {};
  for (SInt32 sat : {0, 1, 2, 3, 63, 64, 127, 128, 129, 200, 253, 254, 255})
    for (SInt32 light = 0; light < 256; ++light)
      for (SInt32 hue = 0; hue < 256; hue += 8) {
        SInt32 h[8], s[8], v[8];
        UInt32 four[8], wide[8];
        for (int k = 0; k < 8; ++k) h[k] = (hue + k) * 256, s[k] = sat * 257, v[k] = light * 257;
        FourLaneColours(black, h, s, v, four);
        WideColours(black, h, s, v, wide);
        for (int k = 0; k < 8; ++k) ASSERT_EQ(wide[k], four[k]) << hue + k << " " << sat << " " << light;
      }
}
#endif

TEST_F(StrokeTest, RgbJitterMovesEachChannelByItsOwnAmount) {
  // "h-jitter" jitters red, "s-jitter" green and "v-jitter" blue; each alone leaves the other two channels and
  // the mask byte as they were.
  const struct {
    float h, s, v;
    int shift;  // of the channel that moves
  } cases[] = {{0.5f, 0.0f, 0.0f, 16}, {0.0f, 0.5f, 0.0f, 8}, {0.0f, 0.0f, 0.5f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shift);
    BrushDefinition d = StrokeBrush(4.0f);
    d.h_jitter = c.h;
    d.s_jitter = c.s;
    d.v_jitter = c.v;
    bdef = d;
    const UInt32 colour = 0x7F205080u;  // red 0x20, green 0x50, blue 0x80 apart, so a swap shows
    int moved = 0;
    for (int i = 0; i < 20; ++i) {
      UInt32 jittered = colour;
      EXPECT_TRUE(jitter_rgbcolor(kColorModifyApply, nullptr, &jittered));
      const UInt32 kept = ~(0xFFu << c.shift);
      EXPECT_EQ(jittered & kept, colour & kept) << std::hex << jittered;
      moved += ((jittered >> c.shift) & 0xFF) != ((colour >> c.shift) & 0xFF);
    }
    EXPECT_GE(moved, 15);
  }
}

TEST_F(StrokeTest, AnimatorFractionsFollowTheirSources) {
  BrushDefinition d = StrokeBrush(4.0f);
  bdef = d;
  BrushSavePnt p = At(0, 0, 0x4000);
  p.bearing = 0x4000;  // a quarter turn
  const struct {
    SInt32 source;
    bool invert;
    float reference;
    SInt32 treatment;
    Fixed dx, dy;
    SInt32 controller;
    Fixed expected;
  } cases[] = {
      {kAnimatorNone, false, 0, 0, 0, 0, 7, 0x10000},
      {kAnimatorNone, true, 0, 0, 0, 0, 7, 0},
      {kAnimatorPressure, false, 0, 0, 0, 0, 7, 0x4000},
      {kAnimatorPressure, true, 0, 0, 0, 0, 7, 0xC000},
      // Squared cosine to the reference: along it 1, across it 0.
      {kAnimatorAngle, false, 0.0f, 0, 0x10000, 0, 3, 0x10000},
      {kAnimatorAngle, false, 0.0f, 0, 0, 0x10000, 3, 0},
      // Modulo half a turn: pi / 2 and -pi / 2 give t = +-32768, both 1 - t = 0.5 after the reduction.
      {kAnimatorAngle, false, 0.0f, 1, 0, 0x10000, 3, 0x8000},
      {kAnimatorAngle, false, 0.0f, 1, 0, -0x10000, 3, 0x8000},
      // Modulo a full turn: pi / 2 is a quarter, 1 - 0.25 = 0.75.
      {kAnimatorAngle, false, 0.0f, 2, 0, 0x10000, 3, 0xC000},
      {kAnimatorAngle, false, 0.0f, 4, 0, 0x10000, 3, 0x10000},
      // Bearing as the size: (1 + sin(-pi / 4)) * 65536 = 0.29289 * 65536 = 19195.03, rounded.
      {kAnimatorBearing, false, 0, 0, 0, 0, kControllerSize, 19195},
      {kAnimatorBearing, false, 0, 1, 0, 0, 7, 0x8000},  // doubled
      {kAnimatorSequential, false, 0, 0, 0, 0, 7, 0x10000},
  };
  for (const auto& t : cases) {
    BrushTrackingState state{&p, 0, t.dx, t.dy};
    EXPECT_EQ(get_animation_fraction(t.source, t.invert, t.reference, t.treatment, &state, t.controller), t.expected)
        << t.source << " treatment " << t.treatment << " dy " << t.dy;
  }
  p.pressure = 0x18000;
  BrushTrackingState over{&p, 0, 0, 0};
  EXPECT_EQ(get_animation_fraction(kAnimatorPressure, false, 0, 0, &over, 7), 0x10000);  // clamped
}

TEST_F(StrokeTest, TheVelocitySourceSlewsAtMost1024AndABiasOfZeroGivesOne) {
  BrushDefinition d = StrokeBrush(4.0f);
  d.velocity_bias = 1.0f;
  bdef = d;
  BrushSavePnt p = At(0, 0);
  // 100 pixels against k = vscale 4.0 x bias 1.0: the ratio saturates at 1.0, 1 - 1 ** vpower = 0, but the
  // fraction only moves 1024 per evaluation from 1.0.
  BrushTrackingState fast{&p, Px(100), 0, 0};
  last_velocity = 0x10000;
  EXPECT_EQ(get_animation_fraction(kAnimatorVelocity, false, 0, 0, &fast, 7), 0x10000 - 1024);
  EXPECT_EQ(get_animation_fraction(kAnimatorVelocity, false, 0, 0, &fast, 7), 0x10000 - 2048);
  // At rest the ratio is 0: 1 - 0 ** vpower = 1, climbing back 1024 at a time.
  BrushTrackingState still{&p, 0, 0, 0};
  EXPECT_EQ(get_animation_fraction(kAnimatorVelocity, false, 0, 0, &still, 7), 0x10000 - 1024);
  bdef.velocity_bias = 0.0f;
  last_velocity = 0x10000;
  EXPECT_EQ(get_animation_fraction(kAnimatorVelocity, false, 0, 0, &fast, 7), 0x10000);
}

TEST_F(StrokeTest, ThePressureAnimatedRadiusPicksItsPenStep) {
  BrushDefinition d = StrokeBrush(20.0f);
  d.min_radius_fraction = 0.2f;
  d.radius_log = 1.2f;
  d.radius_animator = kAnimatorPressure;
  Use(d);
  const SInt32 n = n_rad_steps;
  ASSERT_GT(n, 2);
  aa_pen** pens = pen_entries();
  const struct {
    Fixed pressure;
    SInt32 index;
  } cases[] = {
      {0, 0},
      {0x10000, n - 1},
      // ((n - 1) x 0.5 + 0.5) >> 16: the middle step, halves rounded up.
      {0x8000, static_cast<SInt32>((SInt64{n - 1} * 0x8000 + 32768) >> 16)},
      {0x4000, static_cast<SInt32>((SInt64{n - 1} * 0x4000 + 32768) >> 16)},
  };
  for (const auto& t : cases) {
    Dabs().clear();
    Stroke({At(100, 100, t.pressure)});
    ASSERT_EQ(Dabs().size(), 1u);
    EXPECT_EQ(Dabs()[0].radius, pens[t.index]->radius) << t.pressure;
  }
}

TEST_F(StrokeTest, NozzlesFollowTheirRankAnimatorsAndTheItemSize) {
  BrushDefinition d = StrokeBrush(10.0f);
  d.stroke_type = kStrokeImageHose;
  d.rank1_animator = kAnimatorSequential;
  d.rank2_animator = kAnimatorPressure;
  d.rank3_animator = kAnimatorNone;
  d.min_radius_fraction = 1.0f;
  bdef = d;
  StructuredCloneParams clone{};
  clone.item_width = 8;
  clone.item_height = 12;
  BrushSavePnt p = At(0, 0, 0x8000);
  BrushTrackingState state{&p, 0, 0, 0};
  ih_data ih{};
  ih.clone = &clone;
  ASSERT_TRUE(compute_image_hose_animators(&state, &ih));
  EXPECT_EQ(ih.rank1, static_cast<SInt32>(0x80000000u));
  EXPECT_EQ(ih.rank2, 0x8000);
  EXPECT_EQ(ih.rank3, 65535);  // exactly 1.0 becomes 65535
  EXPECT_EQ(ih.scale, 0x20000);  // 2 x radius 10 / mean item side 10
  EXPECT_EQ(ih.angle, 0);
  clone.item_width = clone.item_height = 0;
  ASSERT_TRUE(compute_image_hose_animators(&state, &ih));
  EXPECT_EQ(ih.scale, 0x10000);  // an item below one pixel: scale 1.0
  bdef.rank3_animator = kAnimatorAngle;
  state.velocity = 655360;
  EXPECT_FALSE(compute_image_hose_animators(&state, &ih));
  bdef.base_angle = 1.5707964f;  // a quarter turn
  bdef.rank3_animator = kAnimatorNone;
  EXPECT_EQ(compute_animation_angle(&state), 16384);
}
