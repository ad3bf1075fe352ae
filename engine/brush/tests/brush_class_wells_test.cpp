// The stroke services of the brush-class base: tracking-state conversion and the paint well.
#include "engine/brush/tests/brush_engine_fixture.h"
#include "engine/brush/tests/inert_brush.h"

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brush/stroke/animator_fraction.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/toolbox/wide_lanes.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/masks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using WellBrush = brush_test::InertBrush;

constexpr float kPi = std::numbers::pi_v<float>;

TEST(BrushTrackingConversionTest, ScalesEveryInputAndTakesOffTheViewRotation) {
  WellBrush brush;
  // x 1.5, y -0.5, pressure 0.5, tilt 1.0, bearing a quarter turn, wheel 0.25, rotation three quarters.
  BrushSavePnt point{0x18000, -0x8000, 0, 0x8000, 0x10000, 0x4000, 0x4000, 0xC000};
  BrushTrackingState state{&point, 0x50000, 0x10000, 0};
  CStrokeData d;
  brush.ConvertTrackingState(&state, &d);
  EXPECT_FLOAT_EQ(d.x, 1.5f);
  EXPECT_FLOAT_EQ(d.y, -0.5f);
  EXPECT_FLOAT_EQ(d.pressure, 0.5f);
  EXPECT_FLOAT_EQ(d.pressure_cubed, 0.125f);   // 0.5^3
  EXPECT_FLOAT_EQ(d.bearing, kPi / 2);          // 0.25 x 2 pi
  EXPECT_FLOAT_EQ(d.rotation, 3 * kPi / 2);     // 0.75 x 2 pi
  EXPECT_FLOAT_EQ(d.tilt, kPi / 2);             // 1.0 x pi / 2
  EXPECT_FLOAT_EQ(d.wheel, 0.25f);

  // A view rotation of pi / 2 in 16.16 radians (102944 / 65536 = 1.5708008, a hair above the bearing):
  // the bearing wraps to just below 2 pi, the rotation becomes 3 pi / 2 - pi / 2 = pi.
  canvas view;
  view.rotation = 102944;
  brush.buffer = &view;
  brush.ConvertTrackingState(&state, &d);
  EXPECT_GE(d.bearing, 0.0f);
  EXPECT_LT(d.bearing, 2 * kPi);
  EXPECT_GT(d.bearing, 2 * kPi - 1e-4f);
  EXPECT_NEAR(d.rotation, kPi, 1e-5f);

  // A bearing of 0 under a rotation of a hair above 0 still stays below 2 pi in float.
  point.bearing = 0;
  view.rotation = 1;
  brush.ConvertTrackingState(&state, &d);
  EXPECT_LT(d.bearing, 2 * kPi);
  EXPECT_GT(d.bearing, 6.28f);
  brush.buffer = nullptr;

  // A null state leaves the data alone.
  CStrokeData untouched;
  untouched.x = 7;
  brush.ConvertTrackingState(nullptr, &untouched);
  EXPECT_EQ(untouched.x, 7);
}

// Host readers that answer from the coordinates they are asked, so a test sees where the well read.
struct Reads {
  std::vector<const char*> calls;
  SInt32 last_x = 0, last_y = 0;
  UInt32 cubic = 0;
  UInt32 mask_value = 0;
  UInt32 composite = 0;
  static Reads* current;
};
Reads* Reads::current = nullptr;

UInt32 tag(SInt32 h, SInt32 v) { return static_cast<UInt32>(h & 0xFFF) << 12 | static_cast<UInt32>(v & 0xFFF); }

class BrushWellTest : public brush_test::BrushEngineTest {
 protected:
  void SetUp() override {
    BrushEngineTest::SetUp();
    saved_ = glbFunc;
    saved_source_ = clone_source;
    Reads::current = &reads_;
    glbFunc.GetOrgX = [](cruiser*) -> SInt16 { return 7; };
    glbFunc.GetOrgY = [](cruiser*) -> SInt16 { return 3; };
    glbFunc.load_pixel = [](picture*, SInt16 h, SInt16 v) {
      Reads::current->calls.push_back("load_pixel");
      return tag(h, v);
    };
    glbFunc.load_pixel_composited = [](canvas*, SInt16 h, SInt16 v) {
      Reads::current->calls.push_back("load_pixel_composited");
      return tag(h, v) | 0x01000000u;
    };
    glbFunc.pb_get_cubic_tmap_alpha = [](picture*, SInt32 x, SInt32 y) {
      Reads::current->calls.push_back("cubic");
      Reads::current->last_x = x;
      Reads::current->last_y = y;
      return Reads::current->cubic;
    };
    glbFunc.load_pixel_mask = [](picture*, user_mask*, SInt16, SInt16) {
      Reads::current->calls.push_back("mask");
      return Reads::current->mask_value;
    };
    glbFunc.pb_get_tmap_composited_below_floater = [](canvas*, cruiser*, SInt32 x, SInt32 y) {
      Reads::current->calls.push_back("below");
      Reads::current->last_x = x;
      Reads::current->last_y = y;
      return Reads::current->composite;
    };
    glbFunc.pixel_combine = [](layer*, UInt32*, UInt32*) { Reads::current->calls.push_back("combine"); };
    BSR.sample_canvas = 0;
    BSR.into_layer = 0;
    brush_.pic = &pic_;
    brush_.buffer = &buffer_;
  }
  void TearDown() override {
    glbFunc = saved_;
    clone_source = saved_source_;
    Reads::current = nullptr;
    BrushEngineTest::TearDown();
  }

  Reads reads_;
  WellBrush brush_;
  picture pic_;
  canvas buffer_;
  // First point (10.5, 20.25): whole pixel (10, 20).
  BrushSavePnt first_{0xA8000, 0x144000, 0, 0x10000, 0, 0, 0, 0};

 private:
  TinvoloGlobalFunctions saved_;
  picture* saved_source_ = nullptr;
};

TEST_F(BrushWellTest, CloneColourReadsTheSourceAtTheWholePixelPlusTheOrigin) {
  clone_source = nullptr;
  EXPECT_EQ(brush_.WellStrokeInitialize(&first_, 0x00FF0000u, true, false), 1u);  // no source
  EXPECT_TRUE(reads_.calls.empty());

  picture source;
  clone_source = &source;
  // The picture is not the buffer: (10 + 7, 20 + 3).
  EXPECT_EQ(brush_.WellStrokeInitialize(&first_, 0, true, false), tag(17, 23));
  // Painting the buffer itself: no origin offset.
  brush_.pic = &buffer_;
  EXPECT_EQ(brush_.WellStrokeInitialize(&first_, 0, true, false), tag(10, 20));
  // A canvas source is read composited.
  canvas composited;
  composited.is_canvas = 1;  // as the canvas maker marks it
  clone_source = &composited;
  EXPECT_EQ(brush_.WellStrokeInitialize(&first_, 0, true, false), tag(10, 20) | 0x01000000u);
  EXPECT_EQ(reads_.calls, (std::vector<const char*>{"load_pixel", "load_pixel", "load_pixel_composited"}));
}

// The clone colour settled once for a stroke's hairs reads where the well reads, from the reader it uses:
// no source, a picture, a canvas, with and without the origin, at points on either side of zero.
TEST_F(BrushWellTest, SettledCloneStartColourReadsAsTheWell) {
  picture plain;
  canvas composited;
  composited.is_canvas = 1;
  picture* const sources[] = {nullptr, &plain, &composited};
  picture* const targets[] = {&pic_, &buffer_};
  const BrushSavePnt points[] = {first_, {-0x38000, 0x7FFF0000, 0, 0x10000, 0, 0, 0, 0},
                                 {0x7FFFFFFF, -0x7FFFFFFF - 1, 0, 0x10000, 0, 0, 0, 0}};
  for (picture* source : sources)
    for (picture* target : targets) {
      clone_source = source;
      brush_.pic = target;
      const CloneStartColour settled(brush_);
      for (BrushSavePnt point : points) {
        reads_.calls.clear();
        const UInt32 expected = brush_.WellStrokeInitialize(&point, 0x00FF0000u, true, false);
        const std::vector<const char*> calls = reads_.calls;
        reads_.calls.clear();
        EXPECT_EQ(settled(point), expected) << point.x << ", " << point.y;
        EXPECT_EQ(reads_.calls, calls);
      }
    }
}

TEST_F(BrushWellTest, PickUpFollowsTheMaskTheCanvasAndTheLayer) {
  mask_entry painted;
  painted.type = 2;
  user_mask* const some_mask = reinterpret_cast<user_mask*>(&painted);  // only passed on to the fake reader
  struct Case {
    const char* what;
    float resat;
    bool with_mask;
    UInt8 sample_canvas;
    UInt8 into_layer;
    UInt32 cubic;
    UInt32 expected;
    std::vector<const char*> calls;
  };
  const std::vector<Case> cases = {
      // resat exactly 1: the brush colour, nothing read.
      {"resat 1", 1.0f, false, 0, 0, 0x00ABCDEFu, 0x00C8C8C8u, {}},
      // resat 0: the picture's own sample, unmixed.
      {"plain", 0.0f, false, 0, 0, 0x00ABCDEFu, 0x00ABCDEFu, {"cubic"}},
      // resat 0.5 toward 200 from 0: 0 + ((16384 x 200 + 0x3FFF) >> 15) = 100 per channel.
      {"mixed", 0.5f, false, 0, 0, 0x00000000u, 0x00646464u, {"cubic"}},
      // A painted mask: its value 0x80 as a grey.
      {"mask", 0.0f, true, 0, 0, 0x00ABCDEFu, 0x00808080u, {"mask"}},
      // Sampling the canvas where the picture is not opaque: the composite below it.
      {"below", 0.0f, false, 1, 0, 0x40ABCDEFu, 0x00123456u, {"cubic", "below", "combine"}},
      // Opaque there: the picture's own sample.
      {"opaque", 0.0f, false, 1, 0, 0x00ABCDEFu, 0x00ABCDEFu, {"cubic"}},
      // Into a layer, mask 64: each channel over white, 255 - (((255 - s) x 191 x 257 + 0x8000) >> 16):
      // 10 -> 255 - 184 = 71, 20 -> 255 - 176 = 79, 30 -> 255 - 169 = 86; the mask byte dropped.
      {"layer", 0.0f, false, 0, 1, 0x400A141Eu, 0x00474F56u, {"cubic"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    reads_.calls.clear();
    reads_.cubic = c.cubic;
    reads_.mask_value = 0x80FFFFFFu;
    reads_.composite = 0x00123456u;
    bdef.resat = c.resat;
    built_bdef.resat = c.resat;
    painted.mask = c.with_mask ? some_mask : nullptr;
    brush_.mask = c.with_mask ? &painted : nullptr;
    BSR.sample_canvas = c.sample_canvas;
    BSR.into_layer = c.into_layer;
    EXPECT_EQ(brush_.WellStrokeInitialize(&first_, 0x00C8C8C8u, false, false), c.expected);
    EXPECT_EQ(reads_.calls, c.calls);
  }
  // The cubic sample is taken at the 16.16 first point; the composite below at the point plus the
  // origin in 16.16: (0xA8000 + 7 x 65536, 0x144000 + 3 x 65536).
  bdef.resat = built_bdef.resat = 0.0f;
  brush_.mask = nullptr;
  BSR.into_layer = 0;
  BSR.sample_canvas = 0;
  reads_.cubic = 0;
  brush_.WellStrokeInitialize(&first_, 0, false, false);
  EXPECT_EQ(reads_.last_x, 0xA8000);
  EXPECT_EQ(reads_.last_y, 0x144000);
  BSR.sample_canvas = 1;
  reads_.cubic = 0xFF000000u;
  brush_.WellStrokeInitialize(&first_, 0, false, false);
  EXPECT_EQ(reads_.last_x, 0xA8000 + 7 * 65536);
  EXPECT_EQ(reads_.last_y, 0x144000 + 3 * 65536);
  // Without a picture (no stroke set up) the colour stays.
  brush_.pic = nullptr;
  EXPECT_EQ(brush_.WellStrokeInitialize(&first_, 0x00C8C8C8u, false, false), 0x00C8C8C8u);
}

TEST_F(BrushWellTest, ResaturationAndBleedWeighTheAnimatorFraction) {
  BrushSavePnt point{0, 0, 0, 0x8000, 0, 0, 0, 0};  // pressure 0.5
  BrushTrackingState state{&point, 0, 0, 0};
  for (BrushDefinition* d : {&bdef, &built_bdef}) {
    d->resat_animator = kAnimatorPressure;
    d->bleed_animator = kAnimatorPressure;
    d->behavior_flags &= ~(kBehaviorResaturationInvert | kBehaviorBleedInvert);
  }
  struct Case {
    float resat;
    Fixed pressure;
    bool invert;
    UInt32 expected;
  };
  // carried 0 toward brush 200 by w: 0 + ((w x 32768 x 200 + 0x3FFF) >> 15).
  const Case pre[] = {
      {1.0f, 0x8000, false, 0x00C8C8C8u},  // exactly 1: the brush colour
      {0.5f, 0x8000, false, 0x00323232u},  // w = 0.5 x 0.5 = 0.25 -> 50
      {4.0f, 0x8000, false, 0x00C8C8C8u},  // w = 2, clamped to 1 -> 200
      {0.5f, 0x4000, false, 0x00191919u},  // w = 0.25 x 0.5 = 0.125 -> 25
      {0.5f, 0x4000, true, 0x004B4B4Bu},   // inverted: w = 0.75 x 0.5 = 0.375 -> 75
  };
  for (Case const& c : pre) {
    SCOPED_TRACE(c.resat);
    point.pressure = c.pressure;
    for (BrushDefinition* d : {&bdef, &built_bdef}) {
      d->behavior_flags = c.invert ? d->behavior_flags | kBehaviorResaturationInvert
                                   : d->behavior_flags & ~kBehaviorResaturationInvert;
    }
    EXPECT_EQ(WellBrush().WellPreprocess(0x00C8C8C8u, 0x00000000u, c.resat, &state), c.expected);
  }

  // Bleed: the dab colour toward the canvas colour by fraction x bleed.
  struct Bleed {
    float bleed;
    Fixed pressure;
    UInt32 expected;
  };
  const Bleed post[] = {
      {0.0f, 0x8000, 0x7F000000u},  // no bleed: the dab colour, mask byte and all
      {0.5f, 0, 0x7F000000u},       // weight 0: the dab colour unmixed
      {0.5f, 0x8000, 0x00323232u},  // w = 0.25: 0 -> 50
  };
  for (Bleed const& c : post) {
    SCOPED_TRACE(c.bleed);
    point.pressure = c.pressure;
    bdef.bleed = built_bdef.bleed = c.bleed;
    EXPECT_EQ(WellBrush().WellPostprocess(0x7F000000u, 0x00C8C8C8u, &state), c.expected);
  }
}

// A step's hairs share one state: the settled resaturation gives what WellPreprocess gives call by call,
// drawing the same numbers and moving the velocity's slew alike, whether the animator's answer can be kept
// (None, Pressure) or changes from call to call (Random draws, Velocity slews by 1024 a call).
TEST_F(BrushWellTest, ResaturationOfAStepAnswersAsEachCallWould) {
  BrushSavePnt point{0, 0, 0, 0x6000, 0, 0, 0, 0};
  BrushTrackingState state{&point, 0x8000, 0, 0};  // half the speed scale: the velocity fraction slews
  const SInt32 saved_seed = seed;
  const bool saved_going = random_going;
  const Fixed saved_velocity = last_velocity;
  random_going = true;
  const UInt32 brushes[] = {0x00C8C8C8u, 0x00FF0000u, 0x00204060u, 0x00FFFFFFu, 0x000A0B0Cu};
  const UInt32 carried[] = {0x00000000u, 0x0000FF00u, 0x00FFFFFFu, 0x00123456u, 0x00C0C0C0u};
  for (SInt8 source : {kAnimatorNone, kAnimatorPressure, kAnimatorRandom, kAnimatorVelocity}) {
    for (BrushDefinition* d : {&bdef, &built_bdef}) {
      d->resat_animator = source;
      d->use_brush_tracking = 1;
      d->brush_tracking_vscale = 1.0f;
      d->brush_tracking_vpower = 1.0f;
      d->velocity_bias = 1.0f;
    }
    for (float resat : {1.0f, 0.4f, 0.0f}) {
      SCOPED_TRACE(::testing::Message() << int{source} << " " << resat);
      seed = 4242;
      last_velocity = kFixedOne;
      UInt32 expected[5];
      for (int i = 0; i < 5; ++i) expected[i] = WellBrush().WellPreprocess(brushes[i], carried[i], resat, &state);
      const SInt32 seed_after = seed;
      const Fixed velocity_after = last_velocity;
      seed = 4242;
      last_velocity = kFixedOne;
      WellResaturation resaturate(resat, &state);
      for (int i = 0; i < 5; ++i) EXPECT_EQ(resaturate(brushes[i], carried[i]), expected[i]) << i;
      EXPECT_EQ(seed, seed_after);
      EXPECT_EQ(last_velocity, velocity_after);
    }
  }
  seed = saved_seed;
  random_going = saved_going;
  last_velocity = saved_velocity;
}

#if defined(__SSE2__)
// The kept resaturation of eight pairs in the wide lanes.
__attribute__((target("avx2"))) void WideKeptLanes(const WellResaturation& lanes, const UInt32* brushes,
                                                   const UInt32* carried, UInt32* out) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      lanes.KeptLanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(brushes)),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(carried))));
}

// A step that mixes its hairs' colours four at a time readies the resaturation first: it can when the
// animator's answer is kept (None, Pressure) or there is nothing to mix (resaturation 1), and then the
// lanes give what each call gives, whatever the bytes (the mask bytes ignored); so do the wide lanes, eight
// at a time, where the processor has them.
TEST_F(BrushWellTest, KeptResaturationInLanesAnswersAsEachCall) {
  const bool allowed = SetWideLanes(true);
  const bool wide = WideLanes();
  SetWideLanes(allowed);
  BrushSavePnt point{0, 0, 0, 0x6000, 0, 0, 0, 0};
  BrushTrackingState state{&point, 0x8000, 0, 0};
  const SInt32 saved_seed = seed;
  const bool saved_going = random_going;
  random_going = true;
  std::vector<UInt32> brushes, carried;
  for (UInt32 i = 0; i < 4096; ++i) {
    brushes.push_back((i * 2654435761u) ^ (i << 7));
    carried.push_back((i * 40503u + 0x00FF00FFu) * 2246822519u);
  }
  for (UInt32 edge : {0x00000000u, 0x00FFFFFFu, 0xFF00FF00u, 0x0000FFFFu}) {
    brushes.push_back(edge);
    carried.push_back(~edge);
  }
  for (SInt8 source : {kAnimatorNone, kAnimatorPressure, kAnimatorRandom, kAnimatorVelocity}) {
    for (BrushDefinition* d : {&bdef, &built_bdef}) d->resat_animator = source;
    for (float resat : {1.0f, 0.4f, 0.999f, 0.0f}) {
      SCOPED_TRACE(::testing::Message() << int{source} << " " << resat);
      seed = 4242;
      WellResaturation each(resat, &state), lanes(resat, &state);
      const bool keeps = resat == 1.0f || source == kAnimatorNone || source == kAnimatorPressure;
      ASSERT_EQ(lanes.Keep(), keeps);
      if (!keeps) continue;
      EXPECT_EQ(seed, 4242);
      const auto load = [](const UInt32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
      for (size_t i = 0; i < brushes.size(); i += 4) {
        alignas(16) UInt32 out[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(out), lanes.KeptLanes(load(&brushes[i]), load(&carried[i])));
        for (size_t k = 0; k < 4; ++k) ASSERT_EQ(out[k], each(brushes[i + k], carried[i + k])) << i + k;
      }
      // The wide lanes, eight at a time (the last group of four padded), give what the four give.
      if (wide) {
        for (size_t i = 0; i < brushes.size(); i += 8) {
          UInt32 four[8], eight[8];
          UInt32 brush_group[8] = {}, carried_group[8] = {};
          for (size_t k = 0; k < 8 && i + k < brushes.size(); ++k)
            brush_group[k] = brushes[i + k], carried_group[k] = carried[i + k];
          for (size_t half = 0; half < 8; half += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(four + half),
                             lanes.KeptLanes(load(brush_group + half), load(carried_group + half)));
          WideKeptLanes(lanes, brush_group, carried_group, eight);
          for (size_t k = 0; k < 8; ++k) ASSERT_EQ(eight[k], four[k]) << i + k;
        }
      }
    }
  }
  seed = saved_seed;
  random_going = saved_going;
}
#endif

}  // namespace
