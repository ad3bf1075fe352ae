// Rake strokes: the bristle ring, and strokes painted bristle by bristle.
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/bristles.h"
#include "engine/brush/rake/bristle_ring.h"
#include "engine/brush/rake/rake_strokes.h"
#include "engine/brush/tests/stroke_test_support.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/database/row_access.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "platform/tests/test_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

TEST(BristleRing, ARakeWithoutItsBristleArrayPaintsNothing) {
  // As when the array could not be allocated at start-up.
  DisposePtr(bristles);
  bristles = nullptr;
  BrushSavePnt first{0x10000, 0x10000, 0, 0x10000, 0, 0, 0, 0}, next = first;
  next.x += 0x100000;
  SInt32 direction = 0;
  StrokeParams params{0, 0, 0, 0, 0, &direction, 0, 0, 1};
  new_brush_first_point(&first, params);
  new_brush_next_point(&next, params);
  EXPECT_EQ(bristle_array(), nullptr);
}

TEST(BristleRing, BristlesSitEvenlyOnTheRingAndTheirCountIsClamped) {
  ASSERT_TRUE(init_bristles());
  ASSERT_NE(bristle_array(), nullptr);
  BrushDefinition& d = engine_bdef();
  const SInt16 saved = d.njitter;
  struct Case {
    SInt16 njitter;
    int count;
    int index;
    float angle;  // trunc(trunc(i / n × 2^30) × 411776 / 2^30)
  };
  const Case cases[] = {
      {4, 4, 1, 102944.0f},   // 2^28 × 411776 / 2^30 = 102944 (π/2)
      {4, 4, 3, 308832.0f},   // 805306368 × 411776 / 2^30 = 308832 (3π/2)
      {30, 30, 1, 13725.0f},  // trunc(2^30 / 30) = 35791394; × 411776 / 2^30 = 13725.87
      {40, 30, 1, 13725.0f},  // 40 is clamped to 30 bristles
      {40, 30, 29, 398050.0f},  // trunc(29 / 30 × 2^30) = 1037950429; × 411776 / 2^30 = 398050.13
      {0, 1, 0, 0.0f},        // at least one bristle
      {-5, 1, 0, 0.0f},
  };
  for (const auto& c : cases) {
    d.njitter = c.njitter;
    EXPECT_EQ(bristle_count(), c.count) << c.njitter;
    make_bristles();
    EXPECT_EQ(bristle_array()[c.index].ring_angle, c.angle) << c.njitter << " bristle " << c.index;
    // The bristles form a ring of their own: n steps from any of them visit each once.
    std::set<const queue*> seen;
    const queue* q = &bristle_array()[0].ring;
    for (int i = 0; i < c.count; ++i, q = q->next) seen.insert(q);
    EXPECT_EQ(q, &bristle_array()[0].ring) << c.njitter;
    EXPECT_EQ(static_cast<int>(seen.size()), c.count) << c.njitter;
  }
  d.njitter = saved;
}

namespace {

using namespace stroke_test;

constexpr SInt32 kPi = 205888;
constexpr SInt32 kTwoPi = 411776;

// Which bristles touch, by index.
std::set<int> touching() {
  std::set<int> out;
  for (int i = 0; i < bristle_count(); ++i)
    if (bristle_array()[i].cur.contact) out.insert(i);
  return out;
}

// Bristles of a ring of n that touch when the ring has turned by `turned` and the contact angle maps
// onto a quarter turn with the factor k (2.30): |a × k / 2^30| ≤ π/2 with a the ring angle minus the
// turn, brought into −π..π.
std::set<int> expected_touching(int n, SInt32 turned, double k) {
  std::set<int> out;
  for (int i = 0; i < n; ++i) {
    SInt64 a = static_cast<SInt64>(static_cast<SInt64>(static_cast<double>(i) / n * 1073741824.0) * kTwoPi >> 30) - turned;
    while (a < -kPi) a += kTwoPi;
    while (a > kPi) a -= kTwoPi;
    const SInt64 s = static_cast<SInt64>(a * k / 1073741824.0);
    if (s >= -kPi / 2 && s <= kPi / 2) out.insert(i);
  }
  return out;
}

class RakeTest : public StrokeTest {
 protected:
  void SetUp() override {
    StrokeTest::SetUp();
    ASSERT_TRUE(init_bristles());  // the brush engine's start allocates the bristle array
  }

  // A rake of eight bristles on a radius-2 pen, spread 8 pixels, contact angle π/2 (k = 2^30: a bristle
  // touches while it lies within a quarter turn of the ring's front).
  static BrushDefinition Rake(float turn) {
    BrushDefinition d = StrokeBrush(2.0f);
    d.stroke_type = kStrokeRake;
    d.njitter = 8;
    d.bristle_scale = 4.0f;
    d.contact_angle = 1.5707964f;
    d.turn = turn;
    d.grain = 1.0f;
    return d;
  }

  // First point, then each further point with the contact set after it.
  std::vector<std::set<int>> Play(std::vector<BrushSavePnt> points, std::vector<SInt32>* turns = nullptr) {
    StrokeParams params = Params();
    StructuredCloneParams clone{};
    std::vector<std::set<int>> sets;
    BrushEngine_brush_first_point(&points[0], params, clone, false);
    for (size_t i = 1; i < points.size(); ++i) {
      BrushEngine_brush_next_point(&points[i], params, clone, false);
      sets.push_back(touching());
      if (turns) turns->push_back(cur_dir);
    }
    BrushEngine_brush_draw_end();
    return sets;
  }
};

}  // namespace

TEST_F(RakeTest, WithTurnZeroTheSameBristlesTouchForTheWholeStroke) {
  Use(Rake(0.0f));
  // Right, down, left, up: the ring never turns, so bristles 0, 1, 2, 6 and 7 (ring angles 0, ±π/4,
  // ±π/2) touch at every point and 3, 4, 5 never.
  const auto sets = Play({At(100, 100), At(160, 100), At(160, 160), At(100, 160), At(100, 110)});
  const std::set<int> expected{0, 1, 2, 6, 7};
  for (const auto& s : sets) EXPECT_EQ(s, expected);
  EXPECT_EQ(cur_dir, 0);
  EXPECT_FALSE(Dabs().empty());
}

TEST_F(RakeTest, WithTurnOneTheRingTurnsByTheChangeOfDirection) {
  Use(Rake(1.0f));
  std::vector<SInt32> turns;
  const std::vector<BrushSavePnt> points{At(100, 100), At(160, 100), At(160, 160), At(100, 160), At(100, 110)};
  const auto sets = Play(points, &turns);
  ASSERT_EQ(turns.size(), 4u);
  for (size_t i = 0; i < turns.size(); ++i) {
    // The ring has turned from 0 by the direction of the segment (fix(1.0) × change / 65536 = change).
    const SInt32 direction = FixATan2(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y);
    EXPECT_EQ((turns[i] - direction) % kTwoPi, 0) << i << ": " << turns[i] << " vs " << direction;
    EXPECT_EQ(sets[i], expected_touching(8, direction, 1073741824.0)) << i;
  }
  // Four segments a quarter turn apart: the touching bristles are not the same at every point.
  EXPECT_NE(sets[0], sets[2]);
}

TEST_F(RakeTest, TheFirstPointPutsDownNoDab) {
  Use(Rake(0.0f));
  BrushSavePnt first = At(100, 100), next = At(130, 100);
  StrokeParams params = Params();
  StructuredCloneParams clone{};
  BrushEngine_brush_first_point(&first, params, clone, false);
  EXPECT_TRUE(Dabs().empty());
  BrushEngine_brush_next_point(&next, params, clone, false);
  EXPECT_FALSE(Dabs().empty());
  BrushEngine_brush_draw_end();
}

TEST_F(RakeTest, ASegmentShorterThanTheResidueOnlyShortensIt) {
  Use(Rake(0.0f));
  BrushSavePnt first = At(100, 100);
  StrokeParams params = Params();
  StructuredCloneParams clone{};
  BrushEngine_brush_first_point(&first, params, clone, false);
  bristle& b = bristle_array()[0];
  b.spacing_started = 1;
  b.residue = 10.0f * 65536.0f;
  b.prev.x = Px(100);
  b.prev.y = Px(100);
  b.cur = b.prev;
  b.cur.x = Px(105);  // 5 pixels on
  bristle_next_point(&b, params);
  EXPECT_TRUE(Dabs().empty());
  EXPECT_EQ(b.residue, 5.0f * 65536.0f);  // 10 − 5 pixels
  EXPECT_EQ(b.prev.x, Px(100));           // no dab: the bristle has not moved on
}

TEST_F(RakeTest, AContactAngleOfZeroSaturatesTheFactor) {
  // k = 0x7FFFFFFF ≈ 2 × 2^30: bristles within about π/4 of the front touch: 0, 1 (π/4 × k / 2^30 =
  // 102943, under π/2 = 102944) and 7 (−π/4).
  for (const bool zero_pressure : {false, true}) {
    BrushDefinition d = Rake(0.0f);
    if (zero_pressure)
      d.contact_angle = 1.0f;  // scaled by a pressure of 0 ("pressure-radius" clear)
    else
      d.contact_angle = 0.0f;
    Use(d);
    const Fixed pressure = zero_pressure ? 0 : 0x10000;
    const auto sets = Play({At(100, 100, pressure), At(140, 100, pressure)});
    EXPECT_EQ(sets[0], (std::set<int>{0, 1, 7})) << zero_pressure;
    EXPECT_EQ(sets[0], expected_touching(8, 0, 2147483647.0)) << zero_pressure;
  }
}

TEST_F(RakeTest, FortyBristlesAreClampedToThirty) {
  BrushDefinition d = Rake(0.0f);
  d.njitter = 40;
  Use(d);
  const auto sets = Play({At(100, 100), At(160, 100)});
  EXPECT_EQ(bristle_count(), 30);
  // A ring of 30 at contact angle π/2: the bristles within a quarter turn of the front.
  EXPECT_EQ(sets[0], expected_touching(30, 0, 1073741824.0));
  EXPECT_EQ(sets[0].size(), 15u);
}

TEST_F(RakeTest, ARakeStrokePaintsParallelTracks) {
  // Eight bristles, contact angle π/2: five tracks (bristles at 0, ±π/4, ±π/2 of the ring) beside the
  // stroke centre, spread 8 pixels per radian: offsets 0, ±6.28 and ±12.57 pixels.
  BrushDefinition d = Rake(0.0f);
  Use(d, false);
  fore_rgb_color = 0x00204080;
  set_brush_state_cur_color(0x00204080);
  Play({At(60, 240), At(200, 240), At(340, 240), At(420, 240)});
  platform::PixelBuffer buffer(480, 480);
  for (int y = 0; y < 480; ++y) {
    RIP_pb_get(c->image, static_cast<SInt16>(y), 0, 480, buffer.Row(y));
    for (int x = 0; x < 480; ++x) buffer.Row(y)[x] &= 0x00FFFFFF;
  }
  const platform::Image image(std::move(buffer));
  platform::WritePngFile(image, fixture::TestOutputPath("rake_stroke.png"));
  // Down a column in the middle of the stroke: painted rows form separate tracks with white between them.
  int tracks = 0;
  bool in_track = false;
  for (int y = 200; y < 280; ++y) {
    const bool painted = image.Row(y)[240] != 0x00FFFFFFu;
    if (painted && !in_track) ++tracks;
    in_track = painted;
  }
  EXPECT_EQ(tracks, 5);
  // Nothing beyond the spread: 12.57 pixels of offset plus a 2-pixel pen.
  for (int y : {200, 225, 255, 280}) EXPECT_EQ(image.Row(y)[240], 0x00FFFFFFu) << y;
}
