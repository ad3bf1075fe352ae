#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>
#include <tuple>
#include <vector>

#include "engine/brush/classes/brush_base.h"
#include "engine/brush/clone/clone_control_points.h"
#include "engine/brushes/bristle/bristle_brush.h"
#include "engine/brushes/bristle/bristle_step_helpers.h"
#include "engine/brushes/tests/bristle_test_support.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/foundation/toolbox/wide_lanes.h"
#include "engine/picture/pixels/pixel_readers.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"

using namespace stroke_test;

namespace {

class BristleBrushTest : public bristle_test::BristleCanvasTest {
 protected:
  static BrushDefinition CamelHair(float radius, float feature) { return Bristles(kDabCamelHair, radius, feature); }
  CBristleBrush* Brush(const BrushDefinition& d) { return Current<CBristleBrush>(d); }
};

TEST_F(BristleBrushTest, TheFactoryMakesABristleBrushForEveryBristleType) {
  CBrush** brushes = *glbTinvolo.fBrushes;
  for (int type : {0, 1, 9, 10, 14, 15}) EXPECT_NE(dynamic_cast<CBristleBrush*>(brushes[type]), nullptr) << type;
  auto* b = dynamic_cast<CBristleBrush*>(brushes[0]);
  ASSERT_NE(b, nullptr);
  // The pattern's mean nearest-neighbour distance, about 0.0284; sqrt(1000) = 31.622776.
  EXPECT_NEAR(b->bristle_set().mean_spacing, 0.0284, 0.001);
  EXPECT_FLOAT_EQ(b->bristle_set().shape_density, 31.622776f);
}

// Feature size 0: spacing 0.1 px, T = 0.1 / 0.0284 = 3.52 px per pattern unit; radius 20 asks for
// (20 / 3.52)^2 pi 1000 = 101,000 bristles, so r shrinks to sqrt(10000 / (1000 pi)) = 1.784 units, about
// 6.28 px, holding about 10,000.
TEST_F(BristleBrushTest, FeatureSizeZeroCapsTheBristlesAtAboutTenThousand) {
  CBristleBrush* b = Brush(CamelHair(20.0f, 0.0f));
  ASSERT_NE(b, nullptr);
  const TSpeckleDef& set = b->bristle_set();
  EXPECT_NEAR(set.count, 10000, 300);
  const double reach = std::sqrt(10000.0 / (1000.0 * std::numbers::pi)) * (0.1 / set.mean_spacing);
  double far = 0;
  for (SInt32 i = 0; i < set.count; ++i)
    far = std::max(far, std::hypot(static_cast<double>(set.bristles[i].dx), set.bristles[i].dy));
  EXPECT_LE(far, reach + 1e-3);
  EXPECT_GT(far, reach - 0.2);
  EXPECT_NEAR(reach, 6.28, 0.1);
}

TEST_F(BristleBrushTest, ATinyRadiusGivesOneCentreBristle) {
  CBristleBrush* b = Brush(CamelHair(0.001f, 3.0f));
  ASSERT_NE(b, nullptr);
  const TSpeckleDef& set = b->bristle_set();
  ASSERT_EQ(set.count, 1);
  const TBristlePoint& p = set.bristles[0];
  EXPECT_EQ(p.dx, 0.0f);
  EXPECT_EQ(p.dy, 0.0f);
  EXPECT_EQ(p.distance, 0.0f);
  EXPECT_GE(p.amount, 0.5f);  // 1 - 0.5 x a uniform draw
  EXPECT_LE(p.amount, 1.0f);
}

TEST_F(BristleBrushTest, TwoSetUpsGiveTheSameLayoutAndLeaveTheRandomStreamsAlone) {
  BrushDefinition d = CamelHair(12.0f, 2.0f);
  d.bristle_random_volume = 0.5f;
  CBristleBrush* b = Brush(d);
  ASSERT_NE(b, nullptr);
  const TSpeckleDef& set = b->bristle_set();
  std::vector<TBristlePoint> first(set.bristles, set.bristles + set.count);
  CRandom* random = (*glbTinvolo.fBrushGlobals)->random;
  const SInt32 crandom = random->GetSeed(), rnd_seed = seed;
  b->SetUp();
  EXPECT_EQ(random->GetSeed(), crandom);
  EXPECT_EQ(seed, rnd_seed);
  ASSERT_EQ(static_cast<size_t>(set.count), first.size());
  bool volume_differs = false;
  for (SInt32 i = 0; i < set.count; ++i) {
    const TBristlePoint& p = set.bristles[i];
    EXPECT_EQ(p.dx, first[i].dx);
    EXPECT_EQ(p.dy, first[i].dy);
    EXPECT_EQ(p.nx, first[i].nx);
    EXPECT_EQ(p.ny, first[i].ny);
    EXPECT_EQ(p.distance, first[i].distance);
    EXPECT_EQ(p.amount, first[i].amount);
    volume_differs |= p.volume != first[i].volume;  // urand advances
  }
  EXPECT_TRUE(volume_differs);
}

// A layout whose hairs' colours the HSV jitter varies with every channel drawing varies them before placing
// the hairs, eight at a time, in the wide lanes where the processor has them: every hair and every generator
// must come out as when each hair's colour is varied as it is placed. Footprints of fewer than eight hairs and
// of counts that are no multiple of eight; amounts past what the lanes take, and a hue that does not draw,
// are left to the one-by-one form.
TEST_F(BristleBrushTest, ALayoutVariesItsColoursInWideLanesAsHairByHair) {
  const WideLanesKept kept;
  if (!WideLanes()) GTEST_SKIP() << "the processor has no wide lanes";
  const struct {
    float radius, feature, h, s, v;
  } cases[] = {{12.0f, 2.0f, 0.1f, 0.2f, 0.3f},  {2.0f, 2.0f, 0.5f, 0.05f, 1.0f}, {30.0f, 1.5f, 3.0f, 2.0f, 0.7f},
               {12.0f, 2.0f, 0.0f, 0.2f, 0.3f},  {12.0f, 2.0f, 64.0f, 0.2f, 0.3f}};
  bool few = false, odd = false;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.radius << " " << k.feature << " " << k.h << " " << k.s << " " << k.v);
    std::vector<TBristlePoint> hairs[2];
    SInt32 seeds[2][3];
    for (int wide = 0; wide < 2; ++wide) {
      SetWideLanes(wide != 0);
      BrushDefinition d = CamelHair(k.radius, k.feature);
      d.color_variability_type = kColorVariabilityHSV;
      d.h_jitter = k.h, d.s_jitter = k.s, d.v_jitter = k.v;
      CBristleBrush* b = Brush(d);
      ASSERT_NE(b, nullptr);
      SeedGenerators();
      b->SetUp();
      const TSpeckleDef& set = b->bristle_set();
      hairs[wide].assign(set.bristles, set.bristles + set.count);
      seeds[wide][0] = seed;
      seeds[wide][1] = eng_seed;
      seeds[wide][2] = (*glbTinvolo.fBrushGlobals)->random->GetSeed();
    }
    few |= hairs[0].size() < 8;
    odd |= hairs[0].size() > 8 && hairs[0].size() % 8 != 0;
    ASSERT_EQ(hairs[0].size(), hairs[1].size());
    for (size_t i = 0; i < hairs[0].size(); ++i)
      ASSERT_EQ(std::memcmp(&hairs[0][i], &hairs[1][i], sizeof(TBristlePoint)), 0) << "hair " << i;
    EXPECT_TRUE(std::any_of(hairs[1].begin(), hairs[1].end(),
                            [&](const TBristlePoint& h) { return h.color.Get() != hairs[1][0].color.Get(); }));
    for (int g = 0; g < 3; ++g) EXPECT_EQ(seeds[0][g], seeds[1][g]) << "generator " << g;
  }
  EXPECT_TRUE(few);
  EXPECT_TRUE(odd);
}

TEST_F(BristleBrushTest, ALayoutAtAnotherSizeAndBackAgainGivesEachSizeItsOwnFootprint) {
  // The geometry of a layout: count, offsets, normalised offsets and distances.
  auto geometry = [](const TSpeckleDef& set) {
    std::vector<float> g{static_cast<float>(set.count)};
    for (SInt32 i = 0; i < set.count; ++i) {
      const TBristlePoint& p = set.bristles[i];
      g.insert(g.end(), {p.dx, p.dy, p.nx, p.ny, p.distance});
    }
    return g;
  };
  CBristleBrush* b = Brush(CamelHair(12.0f, 2.0f));
  ASSERT_NE(b, nullptr);
  const std::vector<float> small = geometry(b->bristle_set());
  ASSERT_EQ(Brush(CamelHair(20.0f, 2.0f)), b);
  const std::vector<float> large = geometry(b->bristle_set());
  // (20 / 12)^2 = 2.78 times the bristles.
  EXPECT_NEAR(large[0] / small[0], 2.78, 0.2);
  ASSERT_EQ(Brush(CamelHair(12.0f, 2.0f)), b);
  EXPECT_EQ(geometry(b->bristle_set()), small);
  // A feature size that keeps the footprint's size in pattern units keeps its bristles too, scaled.
  ASSERT_EQ(Brush(CamelHair(24.0f, 4.0f)), b);
  const std::vector<float> scaled = geometry(b->bristle_set());
  ASSERT_EQ(scaled.size(), small.size());
  for (size_t i = 1; i < small.size(); i += 5) EXPECT_FLOAT_EQ(scaled[i], 2.0f * small[i]) << i;
}

// Damping g lags each tip along each axis: x1 += (x0 - x1) g, y1 += (y0 - y1) g; 1.0 means 0.99. A move of
// 10 pixels right and 4 down leaves the tip 10 (1 - g) right and 4 (1 - g) down from where it was.
TEST_F(BristleBrushTest, DampingLagsTheTipsAndOneMeansPointNineNine) {
  struct Case {
    float damping;
    float moved;  // of the 10-pixel move in x; y moves 0.4 of it
  } cases[] = {{0.0f, 10.0f}, {0.5f, 5.0f}, {1.0f, 0.1f}};
  for (const Case& k : cases) {
    BrushDefinition d = CamelHair(6.0f, 3.0f);
    d.damping = k.damping;
    CBristleBrush* b = Brush(d);
    ASSERT_NE(b, nullptr);
    b->SetUpStroke(c, c, nullptr);
    BrushSavePnt p0 = At(100, 100), p1 = At(110, 104);
    BrushTrackingState s0{&p0, 0, 0, 0}, s1{&p1, 0, 0, 0};
    b->PaintVector(nullptr, &s0, true, false, false);
    const float start_x = b->bristle_set().bristles[0].x0, start_y = b->bristle_set().bristles[0].y0;
    b->PaintVector(&s0, &s1, false, false, false);
    EXPECT_NEAR(b->bristle_set().bristles[0].x0 - start_x, k.moved, 1e-3) << "damping " << k.damping;
    EXPECT_NEAR(b->bristle_set().bristles[0].y0 - start_y, 0.4f * k.moved, 1e-3) << "damping " << k.damping;
    CRect dirty;
    b->EndStroke(dirty);
  }
}

// Angle animator None: ox = -dx S, oy = dy S (mirrored in x, not turned). A non-None animator whose
// fraction is 0 turns by a = pi: c = -1, s = 0, the same tips.
TEST_F(BristleBrushTest, AngleAnimatorNoneMirrorsTheLayoutInX) {
  for (SInt8 animator : {SInt8{kAnimatorNone}, SInt8{4}}) {  // None; Pressure at pressure 0
    BrushDefinition d = CamelHair(10.0f, 3.0f);
    d.angle_animator = animator;
    CBristleBrush* b = Brush(d);
    ASSERT_NE(b, nullptr);
    BrushSavePnt p = At(200, 150, 0);
    BrushTrackingState s{&p, 0, 0, 0};
    b->ComputeBristles(nullptr, &s, false);
    const TSpeckleDef& set = b->bristle_set();
    for (SInt32 i = 0; i < set.count; ++i) {
      EXPECT_NEAR(set.bristles[i].x1, 200.0f - set.bristles[i].dx, 1e-3) << i;
      EXPECT_NEAR(set.bristles[i].y1, 150.0f + set.bristles[i].dy, 1e-3) << i;
    }
  }
}

// "Flat": across the stroke the offsets stay dx x min-radius-fraction; only dy follows the size.
TEST_F(BristleBrushTest, AFlatBrushKeepsItsWidthWhileItsLengthFollowsTheSize) {
  BrushDefinition d = CamelHair(10.0f, 2.0f);
  d.dab_type = kDabFlat;
  d.radius_animator = 4;  // Pressure
  d.min_radius_fraction = 0.3f;
  CBristleBrush* b = Brush(d);
  ASSERT_NE(b, nullptr);
  const TSpeckleDef& set = b->bristle_set();
  for (Fixed pressure : {Fixed{0}, Fixed{0x8000}, Fixed{0x10000}}) {
    BrushSavePnt p = At(100, 100, pressure);
    BrushTrackingState s{&p, 0, 0, 0};
    b->ComputeBristles(nullptr, &s, false);
    const float S = 0.3f + 0.7f * static_cast<float>(pressure) / 65536.0f;
    for (SInt32 i = 0; i < set.count; i += 7) {
      EXPECT_NEAR(set.bristles[i].x1, 100.0f - set.bristles[i].dx * 0.3f, 1e-3);
      EXPECT_NEAR(set.bristles[i].y1, 100.0f + set.bristles[i].dy * S, 1e-3);
    }
  }
}

// The S-curve: x = 80 + 352 t, y = 256 - 130 sin(2 pi t), 40 points.
std::vector<BrushSavePnt> SCurve() {
  std::vector<BrushSavePnt> points;
  for (int i = 0; i < 40; ++i) {
    const double t = i / 39.0;
    points.push_back(At(80 + 352 * t, 256 - 130 * std::sin(2 * std::numbers::pi * t)));
  }
  return points;
}

double DistanceToPath(double x, double y, const std::vector<BrushSavePnt>& path) {
  double best = 1e9;
  for (size_t i = 1; i < path.size(); ++i) {
    const double ax = path[i - 1].x / 65536.0, ay = path[i - 1].y / 65536.0;
    const double bx = path[i].x / 65536.0, by = path[i].y / 65536.0;
    const double vx = bx - ax, vy = by - ay, l2 = vx * vx + vy * vy;
    const double t = l2 > 0 ? std::clamp(((x - ax) * vx + (y - ay) * vy) / l2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(x - ax - t * vx, y - ay - t * vy));
  }
  return best;
}

TEST_F(BristleBrushTest, ACamelHairSCurveShowsBristleStreaksAndStaysWithinItsRadius) {
  Resize(512);
  ASSERT_NE(Brush(CamelHair(20.0f, 3.0f)), nullptr);
  const std::vector<BrushSavePnt> path = SCurve();
  Stroke(path);
  WritePng("bristle_s_curve.png");
  // Nothing beyond radius + 2 px of the path.
  int painted = 0, stray = 0;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x) {
      if (Pixel(x, y) == 0xFFFFFFu) continue;
      ++painted;
      // Pixel centres lie half a pixel from the line's coordinates.
      if (DistanceToPath(x + 0.5, y + 0.5, path) > 22.0 + 0.75) ++stray;
    }
  EXPECT_GT(painted, 5000);
  EXPECT_EQ(stray, 0);
  // Across the stroke at the first crest (t = 0.25: x = 168, y = 126, tangent horizontal), the paint is
  // in streaks: count the local minima of the red channel separated by a rise of at least 20.
  int minima = 0;
  int low = 256, high = -1;
  bool falling = true;
  for (int y = 104; y <= 148; ++y) {
    const int v = static_cast<int>((Pixel(168, y) >> 16) & 0xFF);
    if (falling) {
      low = std::min(low, v);
      if (v > low + 20) {
        ++minima;
        falling = false;
        high = v;
      }
    } else {
      high = std::max(high, v);
      if (v < high - 20) {
        falling = true;
        low = v;
      }
    }
  }
  if (falling && low < high - 20) ++minima;
  EXPECT_GE(minima, 5);
}

// A depth-only stroke on a picture whose depth raster is given directly changes depth and not colour.
TEST_F(BristleBrushTest, ADepthOnlyStrokeChangesTheDepthRasterAndNotTheColour) {
  ASSERT_TRUE(picture_database::new_database(c->depth_db, c, c->width, c->height, 0x8000, tile_data_depth, true, 0, 0));
  BrushDefinition d = CamelHair(10.0f, 3.0f);
  d.z_drawing_mask = kZMaskDrawDepth;
  d.depth = 1.0f;
  ASSERT_NE(Brush(d), nullptr);
  Stroke({At(100, 100), At(140, 110), At(180, 120), At(220, 130)});
  int changed = 0;
  for (int y = 90; y < 140; ++y) {
    for (UInt32 v : Row(c->depth_db, y)) changed += v != 0x8000;
    for (int x = 80; x < 240; ++x) ASSERT_EQ(Pixel(x, y), 0xFFFFFFu) << x << "," << y;
  }
  EXPECT_GT(changed, 100);
}

// A bleeding bristle takes the canvas colour under its segment into its well, but bare paper (the canvas's
// paper colour) holds no paint: over the white paper of a canvas whose paper is white a single hair's well
// keeps its colour, while over the same white taken as paint it pales half way toward it (bleed 0.5).
TEST_F(BristleBrushTest, BarePaperBleedsNothingIntoTheWells) {
  const struct {
    UInt32 paper, well;
    double y;
  } cases[] = {{0x00FFFFFF, 0x00203070, 200}, {0x00000000, 0x008F97B7, 300}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.paper);
    c->paper_color = k.paper;
    BrushDefinition d = CamelHair(0.001f, 3.0f);  // one hair
    d.bleed = 0.5f;
    CBristleBrush* b = Brush(d);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->bristle_set().count, 1);
    b->SetUpStroke(c, c, nullptr);
    BrushSavePnt p0 = At(100, k.y), p1 = At(130, k.y);
    BrushTrackingState s0{&p0, 0, 0, 0}, s1{&p1, 0, 0, 0};
    pBSR->paper_color = k.paper;  // as the stroke driver sets it at a stroke's first point
    b->PaintVector(nullptr, &s0, true, false, false);
    b->PaintVector(&s0, &s1, false, false, false);
    const UInt32 well = b->bristle_set().bristles[0].well_color.Get() & 0x00FFFFFF;
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(static_cast<int>((well >> shift) & 0xFF), static_cast<int>((k.well >> shift) & 0xFF), 1) << shift;
    CRect dirty;
    b->EndStroke(dirty);
  }
}

// A hair takes the photograph's colour over the span it covers: with a spread of a pixel or more the
// pickup is the mean of the tip and the points `spread` to either side across and down, so a one-pixel
// white line on black is dimmed, while a broad area keeps its colour.
TEST_F(BristleBrushTest, AHairPicksUpTheColourOfTheSpanItCovers) {
  canvas* source = MakeCanvas(64, 64, 0x00000000);
  ASSERT_NE(source, nullptr);
  std::vector<UInt32> white(64, 0x00FFFFFF);
  RIP_pb_put(source->image, 20, 0, 64, white.data());  // a white row on black
  for (int y = 40; y < 64; ++y) RIP_pb_put(source->image, static_cast<SInt16>(y), 0, 64, white.data());
  clone_source = source;
  const struct {
    float x, y, spread;
    UInt32 colour;
  } cases[] = {
      {10.5f, 20.5f, 0.0f, 0x00FFFFFF},  // a point read: the line itself
      {10.5f, 20.5f, 0.5f, 0x00FFFFFF},  // below a pixel: still a point read
      {10.5f, 20.5f, 2.0f, 0x00999999},  // along the line three reads of five are white: (3 x 255 + 2) / 5 = 153
      {10.5f, 50.5f, 3.0f, 0x00FFFFFF},  // inside the white area every read is white
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.spread);
    EXPECT_EQ(bristle_step::clone_pickup(k.x, k.y, k.spread) & 0x00FFFFFFu, k.colour);
  }
  clone_source = nullptr;
  dispose_picture(source);
}

// A step's pickups read a plain canvas source straight from its tiles; every read must equal the
// composited reader's, at tile seams, at the grid's and the picture's edges and beyond them included.
TEST_F(BristleBrushTest, PickupsReadTheSameColoursAsTheCompositedReaderEverywhere) {
  ASSERT_EQ(glbFunc.pb_get_tmap_composited, &pb_get_tmap_composited);
  canvas* source = MakeCanvas(250, 500, 0x00000000);  // 250 rows of 500 pixels
  ASSERT_NE(source, nullptr);
  std::vector<UInt32> row(500);
  for (int y = 0; y < 250; ++y) {
    for (int x = 0; x < 500; ++x) row[x] = static_cast<UInt32>((x * 37 + y * 101) * 2654435761u) & 0x00FFFFFFu;
    RIP_pb_put(source->image, static_cast<SInt16>(y), 0, 500, row.data());
  }
  clone_source = source;
  const bristle_step::ClonePickup pickup;
  const float xs[] = {-3.0f, 0.0f, 0.3f, 5.5f, 238.4f, 239.5f, 239.9f, 240.2f, 241.6f, 479.7f, 480.5f, 498.9f, 499.6f, 503.0f};
  const float ys[] = {-2.0f, 0.2f, 7.7f, 238.6f, 239.5f, 240.0f, 240.8f, 248.9f, 249.5f, 252.0f};
  for (float x : xs)
    for (float y : ys) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const UInt32 read = pb_get_tmap_composited(source, bristle_step::to_fixed(x), bristle_step::to_fixed(y));
      EXPECT_EQ(pickup(x, y, 0.0f) & 0x00FFFFFFu, read & 0x00FFFFFFu);
    }
  // A spread pickup is the rounded mean of five such reads, at the tip and the spread to either side across
  // and down, through the identity map and through an offset map (which keeps the five a cross).
  const auto mean_of_reads = [&](float x, float y, float spread, SInt32 dh, SInt32 dv) {
    const float at[5][2] = {{x, y}, {x - spread, y}, {x + spread, y}, {x, y - spread}, {x, y + spread}};
    UInt32 mean = 0;
    for (int shift : {16, 8, 0}) {
      UInt32 sum = 0;
      for (const auto& p : at)
        sum += (pb_get_tmap_composited(source, bristle_step::to_fixed(p[0]) + dh * 65536,
                                       bristle_step::to_fixed(p[1]) + dv * 65536) >> shift) & 0xFF;
      mean |= ((sum + 2) / 5) << shift;
    }
    return mean;
  };
  const SInt16 saved_max = clone_max, saved_h = clone_delta_h, saved_v = clone_delta_v;
  for (SInt16 offset : {0, 1}) {
    clone_max = offset;
    clone_delta_h = offset != 0 ? 3 : 0;
    clone_delta_v = offset != 0 ? -2 : 0;
    const bristle_step::ClonePickup mapped;  // a step's pickups settle the map when they are made
    for (float spread : {1.0f, 2.5f, 7.0f})
      for (float x : xs)
        for (float y : ys) {
          SCOPED_TRACE(testing::Message() << x << ", " << y << " by " << spread << " offset " << offset);
          EXPECT_EQ(mapped(x, y, spread) & 0x00FFFFFFu, mean_of_reads(x, y, spread, clone_delta_h, clone_delta_v));
        }
#if defined(__SSE2__)
    // A step's means of many tips, four at a time or, where the processor has them, eight at a time in the
    // wide lanes, are each tip's own cross mean: over the tips above and tips and spreads whose positions leave
    // 32 bits (converted as the single tip converts them), for counts of whole eights and with one, three, four
    // and seven over.
    std::vector<float> tips;  // x and y of each
    for (float x : xs)
      for (float y : ys) tips.insert(tips.end(), {x, y});
    for (float far : {40000.0f, -65537.3f, 1e30f, -3.4e38f}) tips.insert(tips.end(), {far, 10.0f, 120.25f, far});
    const SInt32 count = static_cast<SInt32>(tips.size() / 2);
    const SInt32 whole_eights = (count / 8 - 1) * 8;
    tips.resize((tips.size() + 7) & ~size_t{7}, 0.0f);
    const WideLanesKept kept;
    for (const bool wide : {false, true}) {
      SetWideLanes(wide);
      if (wide && !WideLanes()) continue;  // the processor has no wide lanes
      for (const SInt32 n : {whole_eights, whole_eights + 1, whole_eights + 3, whole_eights + 4, whole_eights + 7})
        for (float spread : {1.0f, 2.5f, 7.0f, 1e36f}) {
          std::vector<SInt32> means(tips.size() / 2, -1);
          mapped.UsualMeans(tips.data(), spread, n, means.data());
          for (SInt32 i = 0; i < n; ++i) {
            const float x = tips[2 * i], y = tips[2 * i + 1];
            SCOPED_TRACE(testing::Message() << x << ", " << y << " by " << spread << " offset " << offset << " of "
                                            << n << (wide ? " wide" : " narrow"));
            EXPECT_EQ(static_cast<UInt32>(means[i]) & 0x00FFFFFFu, mapped(x, y, spread) & 0x00FFFFFFu);
          }
          for (SInt32 i = n; i < count; ++i) EXPECT_EQ(means[i], -1) << "past the count: " << i;
        }
    }
#endif
  }
  clone_max = saved_max;
  clone_delta_h = saved_h;
  clone_delta_v = saved_v;
  clone_source = nullptr;
  dispose_picture(source);
}

#if defined(__SSE2__)
// A tip's lag and jitter with x and y in lanes moves it, bit for bit, as the scalar step does with the same
// generator, and leaves the generator where the scalar step leaves it: ordinary, far, infinite and NaN tips,
// no lag or jitter and huge ones.
TEST(BristleStepTest, TipsStepInLanesAsOneByOne) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  const float tips[][4] = {{10.25f, 20.5f, 13.75f, 18.0f},
                           {-3.0f, 0.0f, 0.1f, -0.1f},
                           {1e7f, -1e7f, 1e7f + 8.0f, 3.0f},
                           {inf, 1.0f, 2.0f, -inf},
                           {nan, 5.0f, 6.0f, nan},
                           {3.4e38f, -3.4e38f, -3.4e38f, 3.4e38f}};
  const float factors[][2] = {{0.35f, 2.5f}, {0.99f, 0.0f}, {0.0f, 40.0f}, {1.0f, 1e30f}};
  for (SInt32 seed : {1, 12345, 0x7FFFFFFE})
    for (const auto& f : factors) {
      bristle_step::StepFactors step{};
      step.lags = step.jitters = true;
      step.lag = f[0];
      step.jitter = f[1];
      CRandom scalar, lanes;
      scalar.SetSeed(seed);
      lanes.SetSeed(seed);
      SInt32 state = lanes.fSeed;
      for (const auto& t : tips) {
        SCOPED_TRACE(testing::Message() << seed << " " << f[0] << " " << f[1] << " " << t[0] << " " << t[1]);
        TBristlePoint one{}, two{};
        one.x0 = two.x0 = t[0], one.y0 = two.y0 = t[1], one.x1 = two.x1 = t[2], one.y1 = two.y1 = t[3];
        bristle_step::lag_and_jitter<true>(one, step, &scalar);
        const __m128 moved = bristle_step::lag_and_jitter_steady_pair(
            two, _mm_set1_ps(step.lag), _mm_set1_ps(step.jitter), _mm_set1_ps(lanes.fScale), state);
        alignas(16) float out[4];
        _mm_store_ps(out, moved);
        EXPECT_EQ(std::bit_cast<UInt32>(two.x1), std::bit_cast<UInt32>(one.x1));
        EXPECT_EQ(std::bit_cast<UInt32>(two.y1), std::bit_cast<UInt32>(one.y1));
        EXPECT_EQ(std::bit_cast<UInt32>(out[0]), std::bit_cast<UInt32>(one.x1));
        EXPECT_EQ(std::bit_cast<UInt32>(out[1]), std::bit_cast<UInt32>(one.y1));
        EXPECT_EQ(state, scalar.fSeed);
      }
    }
}
#endif

TEST_F(BristleBrushTest, GetColorIsTheAmountWeightedMeanOfTheBristleColours) {
  CBristleBrush* b = Brush(CamelHair(8.0f, 2.0f));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetColor().Get(), 0x00203070u);  // every bristle carries the foreground colour
}

}  // namespace

namespace {

// Degenerate definitions still give a bounded, finite layout.
TEST_F(BristleBrushTest, DegenerateSizesGiveABoundedFiniteLayout) {
  struct Case {
    float radius;
    float feature;
  } cases[] = {{2000.0f, 0.0f}, {std::nanf(""), 3.0f}, {20.0f, -3.0f}, {0.0f, 3.0f}};
  for (const Case& k : cases) {
    CBristleBrush* b = Brush(CamelHair(k.radius, k.feature));
    ASSERT_NE(b, nullptr);
    const TSpeckleDef& set = b->bristle_set();
    EXPECT_GE(set.count, 1) << k.radius << " " << k.feature;
    EXPECT_LE(set.count, 10500) << k.radius << " " << k.feature;
    for (SInt32 i = 0; i < set.count; ++i) {
      ASSERT_TRUE(std::isfinite(set.bristles[i].dx) && std::isfinite(set.bristles[i].dy)) << k.radius;
      ASSERT_TRUE(std::isfinite(set.bristles[i].amount)) << k.radius;
    }
  }
}

}  // namespace

namespace {

// A liquid-ink bristle brush whose stroke target is not a liquid-ink layer paints nothing; a stroke of
// the plain brush paints, and its end lays the bristles out afresh with the lines gone.
TEST_F(BristleBrushTest, LiquidInkOffItsLayerPaintsNothingAndEveryStrokeEndsWithAFreshLayout) {
  BrushDefinition d = CamelHair(10.0f, 3.0f);
  d.dab_type = kDabLiquidInkCamelHair;
  CBristleBrush* ink = Brush(d);
  ASSERT_NE(ink, nullptr);
  EXPECT_TRUE(ink->IsLiquidInkBristleBrush());
  Stroke({At(100, 100), At(150, 120), At(200, 140)});
  for (int y = 80; y < 160; ++y)
    for (int x = 80; x < 220; ++x) ASSERT_EQ(Pixel(x, y), 0xFFFFFFu) << x << "," << y;

  CBristleBrush* plain = Brush(CamelHair(10.0f, 3.0f));
  ASSERT_NE(plain, nullptr);
  Stroke({At(100, 300), At(150, 320), At(200, 340)});
  EXPECT_NE(Pixel(150, 320), 0xFFFFFFu);
  EXPECT_EQ(plain->GetLine(), nullptr);  // the stroke's lines are put aside at its end
  EXPECT_GT(plain->bristle_set().count, 1);
}

}  // namespace

namespace {

// A step whose pickups read a source apart from the picture steps every hair before drawing any; it must
// paint the same pixels and leave every hair, and the generators, as the step drawn hair by hair, with its
// colours worked out and its lines set up four hairs at a time and, where the processor has them, eight at
// a time in the wide lanes (the first point's varied clone colours too), and with pickups other than the usual
// cross (a hue that does not draw, hairs less than a pixel apart). Each step reports the same damage too. The
// source holds greys, black, white and every hue, and the stroke runs off its edges; the hair count is not a
// multiple of four (nor of eight).
std::vector<Rect> damage_reports;

TEST_F(BristleBrushTest, SteppingEveryHairBeforeDrawingPaintsAsDrawingHairByHair) {
  ASSERT_EQ(glbFunc.pb_get_tmap_composited, &pb_get_tmap_composited);
  canvas* source = MakeCanvas(200, 260, 0x00000000);
  ASSERT_NE(source, nullptr);
  std::vector<UInt32> row(260);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 260; ++x) {
      const UInt32 v = static_cast<UInt32>(x + y) & 0xFF;
      const UInt32 hash = static_cast<UInt32>(x * 7919 + y * 104729) * 2654435761u;
      row[x] = y < 40 ? v << 16 | v << 8 | v : y < 60 ? (x < 130 ? 0u : 0x00FFFFFFu) : hash >> 8;
    }
    RIP_pb_put(source->image, static_cast<SInt16>(y), 0, 260, row.data());
  }
  struct Case {
    float resat;
    SInt8 resat_animator;
    float h, s, v;         // the HSV jitter amounts
    float jitter;          // of the tips
    float feature = 2.5f;  // the hairs' spacing: below a pixel the pickup reads one point, not a cross
    float radius = 14.0f;
  } cases[] = {
      {1.0f, kAnimatorNone, 0.1f, 0.2f, 0.3f, 0.15f},              // the pickup as it is
      {0.4f, kAnimatorNone, 0.05f, 0.5f, 0.25f, 0.15f},            // one resaturation weight for the step
      {0.4f, kAnimatorRandom, 0.2f, 0.1f, 0.1f, 0.15f},            // a weight drawn for every hair
      {0.7f, kAnimatorPressure, 3.0f, 2.0f, 1.5f, 0.15f},          // amounts past a whole turn
      {0.6f, kAnimatorNone, 0.04f, 0.15f, 0.12f, 0.0f},            // tips that lag only
      {1.0f, kAnimatorNone, 0.0f, 0.15f, 0.12f, 0.0f},             // a hue that does not draw
      {0.5f, kAnimatorRandom, 0.0f, 0.15f, 0.12f, 0.15f},          // the same with jittered tips
      {0.8f, kAnimatorNone, 0.1f, 0.2f, 0.3f, 0.15f, 0.8f, 4.0f},  // one point read
  };
  const std::vector<BrushSavePnt> path = {At(-4, 30), At(40, 45), At(90, 70), At(150, 120), At(230, 190), At(262, 205)};
  // The wide lanes are compared where the processor has them.
  const WideLanesKept kept;
  const int ways = WideLanes() ? 3 : 2;
  auto* const saved_update = glbFunc.output_point_update;
  glbFunc.output_point_update = [](Rect* r, SInt16, bool) { damage_reports.push_back(*r); };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.resat << " " << int{k.resat_animator} << " " << k.h << " " << k.jitter << " "
                                    << k.feature);
    // Hair by hair, then stepping every hair first in narrow lanes, then in wide ones.
    std::vector<UInt32> pixels[3];
    std::vector<TBristlePoint> hairs[3];
    std::vector<Rect> damage[3];
    SInt32 seeds[3][2];
    for (int way = 0; way < ways; ++way) {
      const bool split = way != 0;
      SetWideLanes(way == 2);
      Resize(256);
      BrushDefinition d = CamelHair(k.radius, k.feature);
      d.clone_sample = 1;
      d.jitter = k.jitter;
      d.damping = 0.3f;
      d.resat = k.resat;
      d.resat_animator = k.resat_animator;
      d.color_variability_type = kColorVariabilityHSV;
      d.h_jitter = k.h, d.s_jitter = k.s, d.v_jitter = k.v;
      CBristleBrush* b = Brush(d);
      ASSERT_NE(b, nullptr);
      SeedGenerators();
      b->SetUp();
      ASSERT_NE(b->bristle_set().count % 4, 0) << b->bristle_set().count;
      b->SetStepThenDraw(split);
      clone_source = source;
      std::vector<BrushSavePnt> points = path;
      StrokeParams params = Params();
      StructuredCloneParams clone{};
      damage_reports.clear();
      BrushEngine_brush_first_point(&points[0], params, clone, false);
      for (size_t i = 1; i < points.size(); ++i) BrushEngine_brush_next_point(&points[i], params, clone, false);
      damage[way] = damage_reports;
      const TSpeckleDef& set = b->bristle_set();
      hairs[way].assign(set.bristles, set.bristles + set.count);
      seeds[way][0] = seed;
      seeds[way][1] = (*glbTinvolo.fBrushGlobals)->random->GetSeed();
      BrushEngine_brush_draw_end();
      clone_source = nullptr;
      b->SetStepThenDraw(true);
      for (int y = 0; y < 256; ++y) {
        const std::vector<UInt32> r = Row(c->image, y);
        pixels[way].insert(pixels[way].end(), r.begin(), r.end());
      }
    }
    EXPECT_NE(std::count(pixels[0].begin(), pixels[0].end(), 0x00FFFFFFu),
              static_cast<std::ptrdiff_t>(pixels[0].size()));  // the stroke painted
    for (int way = 1; way < ways; ++way) {
      SCOPED_TRACE(way == 1 ? "narrow" : "wide");
      EXPECT_EQ(pixels[0], pixels[way]);
      ASSERT_EQ(damage[0].size(), damage[way].size());
      const auto sides = [](const Rect& r) { return std::make_tuple(r.top, r.left, r.bottom, r.right); };
      for (size_t i = 0; i < damage[0].size(); ++i)
        EXPECT_EQ(sides(damage[0][i]), sides(damage[way][i])) << "report " << i;
      ASSERT_EQ(hairs[0].size(), hairs[way].size());
      for (size_t i = 0; i < hairs[0].size(); ++i)
        ASSERT_EQ(std::memcmp(&hairs[0][i], &hairs[way][i], sizeof(TBristlePoint)), 0) << "hair " << i;
      EXPECT_EQ(seeds[0][0], seeds[way][0]);
      EXPECT_EQ(seeds[0][1], seeds[way][1]);
    }
    EXPECT_FALSE(damage[0].empty());
  }
  glbFunc.output_point_update = saved_update;
  dispose_picture(source);
}

}  // namespace
