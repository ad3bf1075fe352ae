#include "engine/brushes/bristle_blend/bristle_blend_brush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/brush/store/brush_state.h"
#include "engine/brushes/tests/bristle_test_support.h"
#include "engine/picture/selection/masks.h"

using namespace stroke_test;

namespace {

// A blend brush that records the steps it is asked to paint (from x, to x), outer steps and sub-steps
// alike, through the same table the stroke uses.
class RecordingBlend : public CBristleBlendBrush {
 public:
  using CBristleBlendBrush::CBristleBlendBrush;
  void PaintNextPoint(BrushTrackingState* prev, BrushTrackingState* cur, bool flag, CRect& dirty) override {
    steps.emplace_back(prev->point->x / 65536.0, cur->point->x / 65536.0);
    CBristleBlendBrush::PaintNextPoint(prev, cur, flag, dirty);
  }
  TSpeckleDef& bristles() { return set_; }
  std::vector<std::pair<double, double>> steps;
};

class BlendBrushTest : public bristle_test::BristleCanvasTest {
 protected:
  static BrushDefinition Blend(float radius, float feature) {
    BrushDefinition d = Bristles(kDabBlendCamelHair, radius, feature);
    d.oil_load = 0.3f;
    d.oil_viscosity = 0.5f;
    d.oil_blend = 1.0f;
    d.oil_bristling = 1.0f;
    d.oil_clumpiness = 0.0f;
    d.oil_wetness = 0.7f;
    d.oil_trailoff = 0.4f;
    return d;
  }
  // A blend brush of its own (type 19) on the current definition, set up for a stroke on the canvas.
  std::unique_ptr<RecordingBlend> Own(const BrushDefinition& d) {
    Current<CBrush>(d);
    auto b = std::make_unique<RecordingBlend>(19, *glbTinvolo.fBrushGlobals);
    if (!b->Init()) return nullptr;
    b->SetUp();
    b->SetUpStroke(c, c, nullptr);
    return b;
  }
  static void Step(CBrush* b, BrushSavePnt& from, BrushSavePnt& to) {
    BrushTrackingState s0{&from, 0, 0, 0}, s1{&to, 0, 0, 0};
    b->PaintVector(&s0, &s1, false, false, false);
  }
  static void First(CBrush* b, BrushSavePnt& at) {
    BrushTrackingState s{&at, 0, 0, 0};
    b->PaintVector(nullptr, &s, true, false, false);
  }
};

TEST_F(BlendBrushTest, TheFactoryMakesAResettableBlendBrushForBothBlendTypes) {
  CBrush** brushes = *glbTinvolo.fBrushes;
  for (int type : {19, 20}) {
    auto* blend = dynamic_cast<CBristleBlendBrush*>(brushes[type]);
    ASSERT_NE(blend, nullptr) << type;
    EXPECT_NE(dynamic_cast<IRandomInitializer*>(brushes[type]), nullptr) << type;
    EXPECT_EQ(blend->segment_factor, 0.5);
    EXPECT_EQ(blend->noise_seed, 0);
  }
  EXPECT_TRUE(brushes[20]->IsFlat());
}

// A step longer than segment_factor x radius (0.5 x 20 = 10 px) is cut into n = (int)(d / 10 + 0.5) + 1
// sub-steps, each painted through the table: 24 px gives (int)(2.9) + 1 = 3 sub-steps of 8 px, 100 px
// gives 11 of 9.09 px; 10 px is painted directly. With a radius of 0 nothing can be measured and the
// step is painted whole.
TEST_F(BlendBrushTest, ALongStepIsCutIntoSubStepsOfAtMostHalfTheRadius) {
  struct Case {
    float radius;
    double length;
    int sub_steps;  // 0: painted directly
  } cases[] = {{20.0f, 10.0, 0}, {20.0f, 24.0, 3}, {20.0f, 100.0, 11}, {0.0f, 24.0, 0}, {-3.0f, 24.0, 0}};
  for (const Case& k : cases) {
    auto b = Own(Blend(k.radius, 3.0f));
    ASSERT_NE(b, nullptr);
    BrushSavePnt p0 = At(100, 200), p1 = At(100 + k.length, 200);
    First(b.get(), p0);
    Step(b.get(), p0, p1);
    ASSERT_EQ(b->steps.size(), static_cast<size_t>(1 + k.sub_steps)) << k.radius << " " << k.length;
    EXPECT_EQ(b->steps[0], std::make_pair(100.0, 100.0 + k.length));
    for (int i = 1; i <= k.sub_steps; ++i) {
      const double end = 100.0 + k.length * i / k.sub_steps;
      EXPECT_NEAR(b->steps[i].first, end - k.length / k.sub_steps, 2.0 / 65536) << i;
      EXPECT_NEAR(b->steps[i].second, end, 2.0 / 65536) << i;
    }
    const TSpeckleDef& set = b->bristles();
    for (SInt32 i = 0; i < set.count; ++i) ASSERT_TRUE(std::isfinite(set.bristles[i].x0)) << k.radius;
    CRect dirty;
    b->EndStroke(dirty);
  }
}

// The exchange after every line, for a bristle with amount A and load l (a = min(l, 1), r = a / A) over
// canvas paint q (1 on the picture, 0 off it). With "oil-bristling" 1 every RandomMix is the bristle's
// blend bias b. Rates: wet 0.1 x 0.7 = 0.07; viscosity 0.01 x 0.5 = 0.005; trail 0.1 x 0.6^5 + 0.0005
// = 0.008276.
TEST_F(BlendBrushTest, BristlesRefillFromFullerCanvasAndDepositWhereItHoldsLess) {
  enum Expect { kRefill, kDeposit, kSame };
  struct Case {
    const char* what;
    double x;  // the step runs from x to x + 1 at y 200
    float amount, load;
    Expect expect;
  } cases[] = {
      {"an empty bristle on paint refills and takes its colour", 200, 1.0f, 0.0f, kRefill},
      {"a thin bristle on paint refills", 200, 0.8f, 0.3f, kRefill},
      {"a full bristle on paint keeps its load", 200, 0.8f, 2.0f, kSame},
      {"off the picture a bristle deposits at the viscosity rate", -40, 1.0f, 0.5f, kDeposit},
      {"off the picture a nearly empty bristle trails off", -40, 1.0f, 0.1f, kDeposit},
      {"off the picture an empty bristle has nothing to give", -40, 1.0f, 0.0f, kSame},
  };
  Fill(150, 150, 300, 250, 0x00336699);
  for (const Case& k : cases) {
    auto b = Own(Blend(4.0f, 3.0f));
    ASSERT_NE(b, nullptr);
    BrushSavePnt p0 = At(k.x, 200), p1 = At(k.x + 1, 200);
    First(b.get(), p0);
    const TSpeckleDef& set = b->bristles();
    for (SInt32 i = 0; i < set.count; ++i) set.bristles[i].amount = k.amount, set.bristles[i].load = k.load;
    Step(b.get(), p0, p1);
    for (SInt32 i = 0; i < set.count; ++i) {
      const TBristlePoint& p = set.bristles[i];
      const double bias = p.blend_bias, a = std::min(k.load, 1.0f), r = a / k.amount;
      double expected = k.load;
      if (k.expect == kRefill) expected = std::min<double>(k.amount, k.load + k.amount * bias * 0.07);
      if (k.expect == kDeposit) expected = std::max(0.0, k.load - bias * 10.0 * (r < 0.25 ? 0.008276 : 0.005));
      EXPECT_NEAR(p.load, expected, 1e-6) << k.what << " bristle " << i;
      if (k.load == 0.0f && k.expect == kRefill) {
        EXPECT_EQ(p.color.Get(), 0xFF336699u) << k.what;
      }
      // On the picture the pickup has full paint (the lines may have painted there); off it none.
      EXPECT_EQ(p.well_color.Get() >> 24, k.x > 0 ? 0xFFu : 0u) << k.what;
      if (k.load == 0.0f || k.x < 0) {
        EXPECT_EQ(p.well_color.Get() & 0xFFFFFFu, k.x > 0 ? 0x336699u : 0u) << k.what;
      }
    }
    CRect dirty;
    b->EndStroke(dirty);
  }
}

// The paint under a point: 0 off the picture; the canvas pixel with full paint; a layer's pixel with its
// mask toggled to an opacity; below a layer with below-floater pickup, the canvas under the layer with
// the layer's pixel merged on (an empty backdrop when the reader writes nothing); a painted mask as grey;
// the clone source with full paint.
TEST_F(BlendBrushTest, SampleCanvasPaintReadsThePaintUnderThePoint) {
  auto b = Own(Blend(4.0f, 3.0f));
  ASSERT_NE(b, nullptr);
  Fill(0, 0, 480, 480, 0x00102030);
  Fill(25, 35, 26, 36, 0x00ABCDEF);  // canvas (25, 35): under layer pixel (15, 15) of a layer at (10, 20)
  auto point = [](int x, int y) { return At(x + 0.7, y + 0.2); };
  BrushSavePnt p = point(5, 6);
  EXPECT_EQ(b->SampleCanvasPaint(&p, false), 0xFF102030u);
  for (auto [x, y] : {std::pair{-1, 5}, {5, -1}, {480, 5}, {5, 480}}) {
    p = point(x, y);
    EXPECT_EQ(b->SampleCanvasPaint(&p, false), 0u) << x << "," << y;
  }

  layer* item = make_picture_scrap(50, 50, 0xFF000000u);  // wholly transparent
  ASSERT_NE(item, nullptr);
  item->offset_h = 10;
  item->offset_v = 20;
  item->opacity = 65535;
  item->masked = 1;  // the layer's mask bytes take part in its compositing
  UInt32 word = 0x40112233u;
  RIP_pb_put(item->image, 7, 4, 1, &word);
  b->SetUpStroke(item, c, nullptr);
  p = point(4, 7);
  EXPECT_EQ(b->SampleCanvasPaint(&p, false), 0xBF112233u);
  p = point(60, 7);
  EXPECT_EQ(b->SampleCanvasPaint(&p, false), 0u);  // inside the canvas, outside the layer
  BSR.sample_canvas = 1;
  p = point(15, 15);
  EXPECT_EQ(b->SampleCanvasPaint(&p, false), 0xFFABCDEFu);
  const auto reader = glbFunc.pb_get_composited_below_floater;
  glbFunc.pb_get_composited_below_floater = [](canvas*, cruiser*, SInt16, SInt16, SInt16, UInt32*) {};
  EXPECT_EQ(b->SampleCanvasPaint(&p, false), 0xFF000000u);
  glbFunc.pb_get_composited_below_floater = reader;
  BSR.sample_canvas = 0;

  user_mask* m = new_user_mask(c, c, TKdStringUTF8("blend mask"));
  ASSERT_NE(m, nullptr);
  word = 0x40000000u;
  RIP_pb_put_mask(m->plane, 9, 7, 1, &word, 3, false);
  mask_entry entry;
  entry.type = mask_type_user;
  entry.mask = m;
  b->SetUpStroke(c, c, &entry);
  p = point(7, 9);
  EXPECT_EQ(b->SampleCanvasPaint(&p, false), 0xFF404040u);

  canvas* source = MakeCanvas(100, 100, 0x00556677);
  ASSERT_NE(source, nullptr);
  clone_source = source;
  b->SetUpStroke(c, c, nullptr);
  p = point(7, 9);
  EXPECT_EQ(b->SampleCanvasPaint(&p, true), 0xFF556677u);
  clone_source = nullptr;
  dispose_picture(source);
  b->SetUpStroke(c, c, nullptr);
  dispose_picture_scrap(item);
}

// Each stroke reads the noise field 1,000,000 lattice units (about 15.26 cells) further on; Reset sets
// the offset, which wraps as a signed 32-bit value. The noise at (u, v) is SNoise of seed 0 at
// offset + (int)((u + 1) x 4 x 65536 + 0.5) in each coordinate, over 65535.
TEST_F(BlendBrushTest, TheClumpNoiseIsTheSeedZeroFieldShiftedOnEveryStroke) {
  auto b = Own(Blend(10.0f, 3.0f));
  ASSERT_NE(b, nullptr);
  b->Reset(5);
  BrushSavePnt p = At(100, 100);
  First(b.get(), p);
  EXPECT_EQ(b->noise_seed, 1000005);
  const gCRandom field(0);
  // u = 0.25: 1.25 x 262144 = 327680; v = -0.5: 0.5 x 262144 = 131072.
  EXPECT_DOUBLE_EQ(b->GetClumpNoise(0.25, -0.5, 123.0), field.SNoise(1000005 + 327680, 1000005 + 131072) / 65535.0);
  auto again = Own(Blend(10.0f, 3.0f));
  ASSERT_NE(again, nullptr);
  again->Reset(5);
  First(again.get(), p);
  for (double u = -2.0; u < 2.0; u += 0.37)
    EXPECT_EQ(again->GetClumpNoise(u, 1.0 - u, 0), b->GetClumpNoise(u, 1.0 - u, 0));
  b->Reset(std::numeric_limits<SInt32>::max());
  First(b.get(), p);
  EXPECT_EQ(b->noise_seed, std::numeric_limits<SInt32>::min() + 999999);
  for (double u : {-1e12, 1e12, std::nan("")}) {
    const double n = b->GetClumpNoise(u, u, 0);
    EXPECT_TRUE(n >= 0.0 && n <= 1.0) << u;
  }
}

// Clumping moves each tip by radius x k x (N2 - N1, N3 - N4) with k = "oil-clumpiness" + 0.25 and each
// difference capped at 0.01 from above only: at most 0.01 x 1.25 x 20 = 0.25 px toward growing noise,
// further the other way.
TEST_F(BlendBrushTest, ClumpingPullsTipsDownTheNoiseSlopeFurtherThanUpIt) {
  std::vector<std::pair<float, float>> tips[2];
  for (int clumped = 0; clumped < 2; ++clumped) {
    BrushDefinition d = Blend(20.0f, 3.0f);
    d.oil_clumpiness = clumped ? 1.0f : 0.0f;
    auto b = Own(d);
    ASSERT_NE(b, nullptr);
    b->Reset(77);
    BrushSavePnt p0 = At(200, 200), p1 = At(205, 200);
    First(b.get(), p0);
    Step(b.get(), p0, p1);
    const TSpeckleDef& set = b->bristles();
    for (SInt32 i = 0; i < set.count; ++i) tips[clumped].emplace_back(set.bristles[i].x0, set.bristles[i].y0);
    CRect dirty;
    b->EndStroke(dirty);
  }
  ASSERT_EQ(tips[0].size(), tips[1].size());
  int further = 0;
  for (size_t i = 0; i < tips[0].size(); ++i) {
    const float dx = tips[1][i].first - tips[0][i].first, dy = tips[1][i].second - tips[0][i].second;
    EXPECT_LE(dx, 0.25f + 1e-4f) << i;
    EXPECT_LE(dy, 0.25f + 1e-4f) << i;
    further += dx < -0.25f || dy < -0.25f;
  }
  EXPECT_GT(further, 0);
}

// The brush colour map: the colour of the bristle whose footprint position (nx, ny) is nearest to
// (2x - 1, 2y - 1); the first bristle's when none lies within squared distance 10. In dirty mode the
// stroke end hands the 100 x 100 map (cell (i, j) at j x 100 + i, read at (i / 100, j / 100)) to the host
// before the bristles are laid out afresh.
TEST_F(BlendBrushTest, TheBrushColourMapNamesTheNearestBristleAndGoesToTheHostInDirtyMode) {
  BrushDefinition d = Blend(6.0f, 2.0f);
  d.oil_dirty_mode = 1;
  auto b = Own(d);
  ASSERT_NE(b, nullptr);
  BrushSavePnt p = At(100, 100);
  First(b.get(), p);
  const TSpeckleDef& set = b->bristles();
  ASSERT_GT(set.count, 3);
  for (SInt32 i = 0; i < set.count; ++i) set.bristles[i].color.Put(0x00010000u * static_cast<UInt32>(i + 1));
  for (SInt32 i = 0; i < set.count; ++i) {
    const TBristlePoint& q = set.bristles[i];
    EXPECT_EQ(b->GetBrushColor((q.nx + 1.0) / 2.0, (q.ny + 1.0) / 2.0).Get(), q.color.Get()) << i;
  }
  for (auto [x, y] : {std::pair{5.0, 5.0}, {-4.0, 0.5}, {0.5, 3.0}})
    EXPECT_EQ(b->GetBrushColor(x, y).Get(), 0x00010000u) << x << "," << y;

  std::vector<UInt32> expected;
  for (int j = 0; j < 100; ++j)
    for (int i = 0; i < 100; ++i) expected.push_back(b->GetBrushColor(i / 100.0, j / 100.0).Get());
  static std::vector<UInt32> received;
  received.clear();
  const auto hook = glbFunc.store_blend_record;
  glbFunc.store_blend_record = [](void* record) {
    received.assign(static_cast<UInt32*>(record), static_cast<UInt32*>(record) + 10000);
  };
  CRect dirty;
  b->EndStroke(dirty);
  EXPECT_EQ(received, expected);
  d.oil_dirty_mode = 0;
  auto clean = Own(d);
  received.clear();
  First(clean.get(), p);
  clean->EndStroke(dirty);
  EXPECT_TRUE(received.empty());
  glbFunc.store_blend_record = hook;
}

// A blend stroke dragged from the red half of the canvas into the blue half carries red into the blue in
// streaks; far into the blue the brush has taken on blue.
// A blend stroke dragged from the red half of the canvas into the blue half carries red into the blue in
// streaks that fade as the bristles take up blue. A thin load (3 x 0.15 x amount) keeps the lines
// translucent, so the bristles pick up what they cross.
TEST_F(BlendBrushTest, AStrokeFromRedIntoBlueCarriesRedIntoTheBlueInClumpedStreaks) {
  Resize(512);
  Fill(0, 0, 256, 512, 0x00D02020);
  Fill(256, 0, 512, 512, 0x002030D0);
  BrushDefinition d = Blend(26.0f, 2.5f);
  d.oil_load = 0.15f;
  d.oil_blend = 1.0f;
  d.oil_wetness = 0.3f;
  d.oil_clumpiness = 2.0f;
  d.oil_bristling = 0.5f;
  d.foreground_color = 0x00D02020;
  CBristleBlendBrush* b = Current<CBristleBlendBrush>(d);
  ASSERT_NE(b, nullptr);
  (*glbTinvolo.fBrushGlobals)->random->SetSeed(1234);
  seed_eng_rnd(5678);
  b->Reset(0);
  std::vector<BrushSavePnt> path;
  for (int i = 0; i <= 60; ++i) path.push_back(At(100 + 6.0 * i, 256 + 30 * std::sin(i / 60.0 * std::numbers::pi)));
  Stroke(path);
  WritePng("blend_red_into_blue.png");

  // Red minus blue: the blue canvas reads 0x20 - 0xD0 = -176, the red +176.
  auto redness = [&](int x, int y) {
    const UInt32 p = Pixel(x, y);
    return static_cast<int>((p >> 16) & 0xFF) - static_cast<int>(p & 0xFF);
  };
  struct Across {
    int red = 0, crossings = 0;
    double mean = 0;
  };
  auto across = [&](int x) {  // the band around the path, y 236..316
    Across a;
    bool was = false;
    for (int y = 236; y <= 316; ++y) {
      const int r = redness(x, y);
      a.red += r > 0;
      a.crossings += y > 236 && (r > 0) != was;
      was = r > 0;
      a.mean += r / 81.0;
    }
    return a;
  };
  const Across near = across(290), mid = across(320), far = across(420);
  EXPECT_GT(near.red, 15);      // red carried past the edge at x = 256
  EXPECT_GE(mid.crossings, 6);  // in streaks, not one smear
  EXPECT_GT(near.mean, mid.mean);
  EXPECT_GT(mid.mean, far.mean);  // fading as blue is taken up
  // Away from the path the canvas is untouched.
  EXPECT_EQ(Pixel(300, 200), 0x002030D0u);
  EXPECT_EQ(Pixel(200, 350), 0x00D02020u);
}

// A cloning stroke begun at the canvas edge: the bristles whose tips start off the canvas sample nothing
// there, and take the clone source's nearest colour, not black.
TEST_F(BlendBrushTest, ACloningStrokeBegunAtTheEdgeLoadsEveryBristleWithTheSourceColour) {
  canvas* source = MakeCanvas(480, 480, 0x00556677);
  ASSERT_NE(source, nullptr);
  clone_source = source;
  BrushDefinition d = Blend(8.0f, 2.0f);
  d.clone_sample = 1;
  auto b = Own(d);
  ASSERT_NE(b, nullptr);
  BrushSavePnt at = At(2.0, 100.0);
  First(b.get(), at);
  const TSpeckleDef& set = b->bristles();
  int outside = 0;
  for (SInt32 i = 0; i < set.count; ++i) {
    const TBristlePoint& p = set.bristles[i];
    outside += p.x1 < 0.0f;
    EXPECT_EQ(p.color.Get() & 0x00FFFFFFu, 0x00556677u) << "bristle " << i << " at " << p.x1 << "," << p.y1;
  }
  EXPECT_GT(outside, 0) << "the footprint reaches off the canvas";
  clone_source = nullptr;
  dispose_picture(source);
}

}  // namespace
