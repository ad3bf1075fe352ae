#include "engine/brush/clone/clone_mapping.h"

#include <cmath>

#include "engine/foundation/toolbox/random.h"
#include "engine/methods/tests/clone_fixture.h"

namespace {

using CloneMapping = CloneTest;

Point MapShort(int x, int y) {
  Point out{-1, -1};
  map_clone_short(static_cast<SInt16>(x), static_cast<SInt16>(y), &out);
  return out;
}

TEST_F(CloneMapping, OnePairGivesTheOffsetFromDestinationToSource) {
  // S0 (100, 50), D0 (10, 20): offsets (90, 30), and canvas (0, 0) reads source (90, 30).
  SetPoints(1, {{10, 20}}, {{100, 50}});
  EXPECT_EQ(clone_delta_h, 90);
  EXPECT_EQ(clone_delta_v, 30);
  EXPECT_EQ(master_clone_delta_h, 90);
  EXPECT_EQ(master_clone_delta_v, 30);
  const Point p = MapShort(0, 0);
  EXPECT_EQ(p.h, 90);
  EXPECT_EQ(p.v, 30);
  const SInt32 in[2] = {0x18000, -0x10000};
  SInt32 out[2];
  map_clone_fixed(in, out);
  EXPECT_EQ(out[0], 0x18000 + (90 << 16));
  EXPECT_EQ(out[1], -0x10000 + (30 << 16));
  // The short form wraps at 16 bits.
  EXPECT_EQ(MapShort(32767, 0).h, static_cast<SInt16>(32767 + 90));
}

TEST_F(CloneMapping, FirstDabPlacesTheDestinationOfAOnePointClone) {
  // The source point is set, the destination awaited: the next dab (of any method) places it, at its
  // canvas position, here a layer at (20, 30).
  layer* drawing = make_picture_scrap(10, 10, 0);
  drawing->offset_h = 20;
  drawing->offset_v = 30;
  main_drawing_picture = drawing;
  bdef.clone_type = 1;
  clone_max = 1;
  clone_cnt = 1;
  clone_awaiting = 1;
  clone_org_h[0] = 100;
  clone_org_v[0] = 50;
  update_clone_offsets(Point{5, 7}, false);  // dab at (7, 5) of the layer = canvas (27, 35)
  EXPECT_EQ(clone_awaiting, 0);
  EXPECT_EQ(clone_dest_h[0], 27);
  EXPECT_EQ(clone_dest_v[0], 35);
  EXPECT_EQ(clone_delta_h, 73);
  EXPECT_EQ(clone_delta_v, 15);
  main_drawing_picture = nullptr;
  dispose_picture(drawing);
}

TEST_F(CloneMapping, AwaitedPointsOfTypeZeroAreDroppedAtTheDab) {
  bdef.clone_type = 0;
  clone_awaiting = 1;
  clone_cnt = 1;
  clone_delta_h = master_clone_delta_h = 4;
  update_clone_offsets(Point{0, 0}, false);
  EXPECT_EQ(clone_awaiting, 0);
  EXPECT_EQ(clone_cnt, 0);
  EXPECT_EQ(clone_delta_h, 0);
  EXPECT_EQ(master_clone_delta_h, 0);
}

TEST_F(CloneMapping, TwoAndThreePairTypesBuildTheirAffineMaps) {
  // Expected maps u = x·l0 + y·l2 + l4, v = x·l1 + y·l3 + l5 derived from the type's triangles.
  const struct Case {
    const char* name;
    UInt8 type;
    std::initializer_list<std::pair<int, int>> D, S;
    double l[6];
  } cases[] = {
      // D1 - D0 = (10, 0), S1 - S0 = (0, 20): a quarter turn and scale 2, so u = 50 - 2y, v = 50 + 2x.
      {"rotate-scale", 2, {{0, 0}, {10, 0}}, {{50, 50}, {50, 70}}, {0, 2, -2, 0, 50, 50}},
      // dd = (3, 4), Ld = 5; ds = (0, 10), Ls = 10: scale Ls/Ld = 2 about D0 → S0, no rotation:
      // u = 2(x - 10) + 100, v = 2(y - 10) + 100.
      {"scale", 3, {{10, 10}, {13, 14}}, {{100, 100}, {100, 110}}, {2, 0, 0, 2, 80, 80}},
      // Rotation of dd = (10, 0) onto ds = (0, 20) without scale: u = 50 - y, v = 50 + x.
      {"rotate", 4, {{0, 0}, {10, 0}}, {{50, 50}, {50, 70}}, {0, 1, -1, 0, 50, 50}},
      // S = D: a mirror about the line through D0 along dd (y = 10): u = x, v = 20 - y.
      {"mirror", 5, {{10, 10}, {20, 10}}, {{10, 10}, {20, 10}}, {1, 0, 0, -1, 0, 20}},
      // (0,0)→(5,5), (1,0)→(7,6), (0,1)→(4,8): u = 2x - y + 5, v = x + 3y + 5.
      {"general", 6, {{0, 0}, {1, 0}, {0, 1}}, {{5, 5}, {7, 6}, {4, 8}}, {2, 1, -1, 3, 5, 5}},
  };
  for (const Case& c : cases) {
    SetPoints(c.type, c.D, c.S);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(clone_lxf[i], c.l[i], 1e-9) << c.name << " l" << i;
  }
}

TEST_F(CloneMapping, ScaleTypeMapsTheSecondDestinationAlongItsOwnDirection) {
  // Ls = 2·Ld: D1 goes to S0 + 2·dd = (100 + 6, 100 + 8), not to S1 = (100, 110).
  SetPoints(3, {{10, 10}, {13, 14}}, {{100, 100}, {100, 110}});
  const SInt32 in[2] = {13 << 16, 14 << 16};
  SInt32 out[2];
  map_clone_fixed(in, out);
  EXPECT_NEAR(out[0], 106 << 16, 1);
  EXPECT_NEAR(out[1], 108 << 16, 1);
}

TEST_F(CloneMapping, CoincidentOrShortControlVectorsNeverGiveNonFiniteMaps) {
  const struct {
    UInt8 type;
    std::initializer_list<std::pair<int, int>> D, S;
  } cases[] = {
      {2, {{5, 5}, {5, 5}}, {{9, 9}, {9, 9}}},
      {3, {{5, 5}, {5, 5}}, {{9, 9}, {12, 9}}},
      {4, {{5, 5}, {6, 5}}, {{9, 9}, {9, 9}}},
      {5, {{5, 5}, {5, 5}}, {{9, 9}, {9, 9}}},
      {6, {{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {4, 0}, {0, 4}}},
  };
  for (const auto& c : cases) {
    SetPoints(c.type, c.D, c.S);
    for (double l : clone_lxf) EXPECT_TRUE(std::isfinite(l)) << int{c.type};
    const Point p = MapShort(100, 200);
    EXPECT_GE(p.h, -32768);  // a defined value, whatever the map
    SInt32 out[2];
    const SInt32 in[2] = {100 << 16, 200 << 16};
    map_clone_fixed(in, out);
  }
  // Three collinear destination points have no affine map: the identity is kept.
  SetPoints(6, {{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {4, 0}, {0, 4}});
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(clone_lxf[i], identity[i]);
}

TEST_F(CloneMapping, ShortAffineMappingClampsAt16Bits) {
  clone_max = 2;
  const double far[6] = {1, 0, 0, 1, 40000, -40000};
  std::copy(far, far + 6, clone_lxf);
  const Point p = MapShort(3, 4);
  EXPECT_EQ(p.h, 32767);
  EXPECT_EQ(p.v, -32768);
}

TEST_F(CloneMapping, QuadMapsRoundInFixedPointAndTruncateInPixels) {
  // Canvas square (0,0)-(2,2) onto source square (0,0)-(1,1): half scale, exact in binary. The 16.16 point
  // (3, 5) raw maps to (1.5, 2.5) raw, rounded to (2, 3); the pixel (3, 5) maps to (1.5, 2.5), truncated
  // to (1, 2).
  for (UInt8 type : {UInt8{7}, UInt8{8}}) {
    SetPoints(type, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    const SInt32 in[2] = {3, 5};
    SInt32 out[2];
    map_clone_fixed(in, out);
    EXPECT_EQ(out[0], 2) << int{type};
    EXPECT_EQ(out[1], 3) << int{type};
    const Point p = MapShort(3, 5);
    EXPECT_EQ(p.h, 1) << int{type};
    EXPECT_EQ(p.v, 2) << int{type};
  }
}

TEST_F(CloneMapping, IncompleteFourPointSetMapsAsTheIdentity) {
  // Before any set: the quad coefficients are zero, which would send every pixel to (0, 0).
  bdef.clone_type = 8;
  clone_max = 4;
  clone_cnt = 4;
  clone_awaiting = 2;
  refigure_clone_mapping();
  EXPECT_EQ(MapShort(37, 12).h, 37);
  EXPECT_EQ(MapShort(37, 12).v, 12);

  // After a complete half-scale set, placing one new point leaves three awaited: identity again, not the
  // earlier map.
  SetPoints(7, {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EXPECT_EQ(MapShort(40, 40).h, 20);
  add_clone_dest_cp(Point{0, 0});
  EXPECT_EQ(clone_awaiting, 3);
  const Point p = MapShort(40, -6);
  EXPECT_EQ(p.h, 40);
  EXPECT_EQ(p.v, -6);
  const SInt32 in[2] = {-0x28000, 0x10001};
  SInt32 out[2];
  map_clone_fixed(in, out);
  EXPECT_EQ(out[0], in[0]);
  EXPECT_EQ(out[1], in[1]);
}

TEST_F(CloneMapping, TilingQuadMapsWrapIntoTheSourceQuad) {
  // Canvas square (0,0)-(10,10) onto source square (0,0)-(4,4), tiling: canvas (25, 13) is square point
  // (2.5, 1.3), wrapped to (0.5, 0.3): source (2, 1.2).
  bdef.clone_flags = kClone4PtTiling;
  SetPoints(8, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  const Point p = MapShort(25, 13);
  EXPECT_EQ(p.h, 2);
  EXPECT_EQ(p.v, 1);
  bdef.clone_flags = 0;
  const Point q = MapShort(25, 13);
  EXPECT_EQ(q.h, 10);
  EXPECT_EQ(q.v, 5);
}

TEST_F(CloneMapping, CloneFollowingTrailsTheDabAgainstTheStrokeDirection) {
  // Amount 10.0: -((trunc(cos·65536 · 10·65536 / 65536) + 32768) >> 16) = -10 along the direction.
  const struct {
    Fixed direction;
    SInt16 h, v;
  } cases[] = {
      {0, -10, 0},
      {0x19220, 0, -10},   // π/2
      {0x3243F, 10, 0},    // π
      {-0x19220, 0, 10},   // -π/2
  };
  clone_following = 1;
  clone_following_amount = 10 << 16;
  for (const auto& c : cases) {
    stroke_direc = c.direction;
    update_clone_offsets(Point{0, 0}, true);
    EXPECT_EQ(clone_delta_h, c.h) << c.direction;
    EXPECT_EQ(clone_delta_v, c.v) << c.direction;
  }
  // Stores that do not clone leave the offset alone.
  clone_delta_h = 3;
  update_clone_offsets(Point{0, 0}, false);
  EXPECT_EQ(clone_delta_h, 3);
}

TEST_F(CloneMapping, JitterIsDrawnOncePerThresholdAndReplacesFollowing) {
  SetPoints(1, {{0, 0}}, {{40, 20}});
  bdef.clone_jitter_amount = 10;
  bdef.clone_jitter_time_threshold = 5;
  clone_following = 1;
  clone_following_amount = 10 << 16;

  // Expected draws: three FixRand values, the first for h and the third for v, each ((A·r) >> 16) - A/2.
  const SInt32 start = 12345;
  seed = start;
  random_going = true;
  const UInt16 r1 = FixRand();
  FixRand();
  const UInt16 r3 = FixRand();
  const SInt16 jh = static_cast<SInt16>(((10 * r1) >> 16) - 5);
  const SInt16 jv = static_cast<SInt16>(((10 * r3) >> 16) - 5);
  seed = start;

  clock_seconds = 1000.9;
  update_clone_offsets(Point{0, 0}, true);
  EXPECT_EQ(last_clone_jitter_time, 1000u);
  EXPECT_EQ(clone_delta_h, 40 + jh) << "one point: the master offset plus the jitter";
  EXPECT_EQ(clone_delta_v, 20 + jv);
  const SInt32 after_draws = seed;

  // 1005 is not past 1000 + 5: following applies instead.
  clock_seconds = 1005.0;
  update_clone_offsets(Point{0, 0}, true);
  EXPECT_EQ(clone_delta_h, -10);
  EXPECT_EQ(clone_delta_v, 0);
  EXPECT_EQ(seed, after_draws) << "no value drawn";

  // 1006 is: jitter again, for a two-point map without the master offset.
  clone_max = 2;
  seed = start;
  clock_seconds = 1006.0;
  update_clone_offsets(Point{0, 0}, true);
  EXPECT_EQ(last_clone_jitter_time, 1006u);
  EXPECT_EQ(clone_delta_h, jh);
  EXPECT_EQ(clone_delta_v, jv);
  EXPECT_GE(clone_delta_h, -5);
  EXPECT_LE(clone_delta_h, 4);
}

}  // namespace
