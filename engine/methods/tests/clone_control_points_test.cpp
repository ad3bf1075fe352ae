/*
 * Drives the global clone control-point state directly and checks how setting a type, resetting,
 * adding a destination point, picking a source's corners and switching to a pattern change it.
 * Source and destination points are each held twice, as integers per axis and as interleaved
 * doubles, and both copies have to agree wherever positions are whole. The tests follow the number
 * of pairs a type needs, the number set and the number still awaited, then the six-value map
 * computed from the pairs. All of this is shared global state, so a test that makes a source
 * picture detaches it from the globals before disposing of it.
 */
#include "engine/brush/clone/clone_control_points.h"

#include "engine/methods/tests/clone_fixture.h"

namespace {

using CloneControlPoints = CloneTest;

// Checks only as many points as the list holds. The interleaved array keeps h at 2i and v at 2i +
// 1. One integer is compared with both copies, so this suits whole-number positions only; a scaled
// pattern corner such as 13.5, stored as 14 in the integer copy, needs separate checks.
void ExpectSourcePoints(std::initializer_list<std::pair<int, int>> points) {
  int i = 0;
  for (auto [h, v] : points) {
    EXPECT_EQ(clone_org_h[i], h) << "point " << i;
    EXPECT_EQ(clone_org_v[i], v) << "point " << i;
    EXPECT_EQ(clone_src[2 * i], h) << "point " << i;
    EXPECT_EQ(clone_src[2 * i + 1], v) << "point " << i;
    ++i;
  }
}

TEST_F(CloneControlPoints, CloneTypeSetsThePointCountAndOutOfRangeBecomesNone) {
  layer* source = CodedPicture(20, 30);
  clone_source = source;
  const struct {
    SInt32 type;
    UInt8 stored;
    SInt16 pairs;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 2}, {4, 4, 2}, {5, 5, 2},
               {6, 6, 3}, {7, 7, 4}, {8, 8, 4}, {9, 0, 0}, {255, 0, 0}};
  // Types 9 and 255 lie past the last valid type and must be stored as 0 with no pairs.
  for (const auto& c : cases) {
    set_clone_type(c.type, true, true);
    EXPECT_EQ(bdef.clone_type, c.stored) << c.type;
    EXPECT_EQ(clone_max, c.pairs) << c.type;
    EXPECT_EQ(clone_cnt, c.pairs) << c.type << ": corners set, the set is complete";
    EXPECT_EQ(clone_awaiting, 0) << c.type;
  }
  // Detached first, so the global never points at a disposed picture.
  clone_source = nullptr;
  dispose_picture(source);
}

TEST_F(CloneControlPoints, NewPointCountPutsBothPointSetsOnTheSourceCorners) {
  layer* source = CodedPicture(20, 30);
  clone_source = source;
  set_clone_type(6, true, true);
  // The picture has 20 rows and 30 columns, so the last column is 29 and the last row 19. The
  // corners run from top left to top right, bottom right and bottom left, and all four are filled
  // although type 6 uses three pairs.
  ExpectSourcePoints({{0, 0}, {29, 0}, {29, 19}, {0, 19}});
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(clone_dest_h[i], clone_org_h[i]);
    EXPECT_EQ(clone_dest_v[i], clone_org_v[i]);
    EXPECT_EQ(clone_dest[2 * i], clone_src[2 * i]);
    EXPECT_EQ(clone_dest[2 * i + 1], clone_src[2 * i + 1]);
  }
  // Destination on the source corners: the affine map is the identity.
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(clone_lxf[i], identity[i], 1e-12);
  clone_source = nullptr;
  dispose_picture(source);
}

TEST_F(CloneControlPoints, SameTypeWithoutForceKeepsPointsOffsetsAndMapButEndsTracing) {
  // Destination points come first, then source points.
  SetPoints(2, {{0, 0}, {10, 0}}, {{50, 50}, {50, 70}});
  double before[6];
  std::copy(clone_lxf, clone_lxf + 6, before);
  clone_delta_h = 4;
  master_clone_delta_v = -6;
  clone_tracing = 1;
  set_clone_type(2, true, false);
  EXPECT_EQ(clone_delta_h, 4);
  EXPECT_EQ(master_clone_delta_v, -6);
  EXPECT_EQ(clone_dest_h[1], 10);
  // Compared exactly rather than with a tolerance, because the map must keep the very same values.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(clone_lxf[i], before[i]);
  EXPECT_EQ(clone_tracing, 0) << "tracing goes off for types 2 to 8";

  // Types 0 and 1 keep the tracing view.
  SetPoints(1, {{0, 0}}, {{5, 5}});
  clone_tracing = 1;
  set_clone_type(1, true, false);
  EXPECT_EQ(clone_tracing, 1);
}

TEST_F(CloneControlPoints, TwoPointTypeToAnotherTwoPointTypeKeepsThePointsAndClearsTheOffsets) {
  layer* source = CodedPicture(20, 30);
  clone_source = source;
  SetPoints(2, {{3, 4}, {13, 4}}, {{7, 8}, {17, 9}});
  // Non-zero offsets make the clearing visible below.
  clone_delta_h = master_clone_delta_h = 5;
  clone_delta_v = master_clone_delta_v = 6;
  // Types 2 and 5 both need two pairs, so the points survive while the map has to be worked out
  // again for the new type.
  set_clone_type(5, true, false);
  EXPECT_EQ(bdef.clone_type, 5);
  EXPECT_EQ(clone_max, 2);
  ExpectSourcePoints({{7, 8}, {17, 9}});
  EXPECT_EQ(clone_dest_h[0], 3);
  EXPECT_EQ(clone_dest_h[1], 13);
  EXPECT_EQ(clone_delta_h, 0);
  EXPECT_EQ(master_clone_delta_h, 0);
  EXPECT_EQ(clone_delta_v, 0);
  EXPECT_EQ(master_clone_delta_v, 0);
  // Recomputed as a mirror map: D0 = (3, 4) still lands on S0 = (7, 8).
  EXPECT_NEAR(3 * clone_lxf[0] + 4 * clone_lxf[2] + clone_lxf[4], 7, 1e-9);
  EXPECT_NEAR(3 * clone_lxf[1] + 4 * clone_lxf[3] + clone_lxf[5], 8, 1e-9);
  clone_source = nullptr;
  dispose_picture(source);
}

TEST_F(CloneControlPoints, CornersOfAOnePixelWideSourceCoincide) {
  // Five rows by one column: the last column is also column 0, so left and right corners share h =
  // 0 and only v differs, 0 or 4.
  layer* source = CodedPicture(5, 1);
  clone_source = source;
  clone_max = 2;
  set_clone_src_cp_to_corners();
  EXPECT_EQ(clone_cnt, 2);
  ExpectSourcePoints({{0, 0}, {0, 0}, {0, 4}, {0, 4}});
  clone_source = nullptr;
  dispose_picture(source);
}

TEST_F(CloneControlPoints, CornersWithoutASourceResetThePoints) {
  clone_max = 3;
  clone_cnt = 3;
  clone_delta_h = master_clone_delta_h = 9;
  set_clone_src_cp_to_corners();
  EXPECT_EQ(clone_cnt, 0);
  EXPECT_EQ(clone_awaiting, 3);
  EXPECT_EQ(clone_delta_h, 0);
  EXPECT_EQ(master_clone_delta_h, 0);
}

TEST_F(CloneControlPoints, AwaitedDestinationPointsStartOnTheCorners) {
  layer* source = CodedPicture(20, 30);
  clone_source = source;
  clone_max = 4;
  clone_awaiting = 2;
  // A marker value that the bottom left corner has to replace.
  clone_dest_h[3] = 77;
  set_clone_src_cp_to_corners();
  EXPECT_EQ(clone_awaiting, 0);
  EXPECT_EQ(clone_dest_h[3], 0);
  EXPECT_EQ(clone_dest_v[3], 19);
  // Entries 6 and 7 are h and v of point 3.
  EXPECT_EQ(clone_dest[6], 0.0);
  EXPECT_EQ(clone_dest[7], 19.0);
  clone_source = nullptr;
  dispose_picture(source);
}

TEST_F(CloneControlPoints, FourDestinationPointsCompleteASetAndAFifthStartsTheNext) {
  bdef.clone_type = 7;
  clone_max = 4;
  reset_clone_cp();
  const Point placed[5] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};  // (v, h)
  const SInt16 awaiting_after[5] = {3, 2, 1, 0, 3};
  for (int k = 0; k < 5; ++k) {
    // The slot filled is 4 minus the number awaited: the first call has 4 awaited and fills point
    // 0, the fourth has 1 awaited and fills point 3. With none awaited, the next call starts again
    // at point 0 and leaves 3.
    add_clone_dest_cp(placed[k]);
    EXPECT_EQ(clone_awaiting, awaiting_after[k]) << "call " << k + 1;
  }
  // The fifth call replaced point 0; points 1 to 3 stay from the first set.
  EXPECT_EQ(clone_dest_h[0], 10);
  EXPECT_EQ(clone_dest_v[0], 9);
  EXPECT_EQ(clone_dest[0], 10.0);
  EXPECT_EQ(clone_dest[1], 9.0);
  EXPECT_EQ(clone_dest_h[3], 8);
  EXPECT_EQ(clone_dest_v[3], 7);
}

TEST_F(CloneControlPoints, DestinationPointOfTypeZeroClearsTheOffsetsInstead) {
  bdef.clone_type = 0;
  clone_delta_h = master_clone_delta_h = clone_delta_v = master_clone_delta_v = 12;
  // Starts at 1, as does the pair count, so that dropping to 0 is a real change.
  clone_awaiting = 1;
  clone_cnt = 1;
  clone_dest_h[0] = 55;
  add_clone_dest_cp(Point{3, 4});
  EXPECT_EQ(clone_delta_h, 0);
  EXPECT_EQ(master_clone_delta_v, 0);
  EXPECT_EQ(clone_awaiting, 0);
  EXPECT_EQ(clone_cnt, 0);
  EXPECT_EQ(clone_dest_h[0], 55) << "nothing stored";
}

TEST_F(CloneControlPoints, DestinationPointWithoutPointPairsWritesNothingOutOfRange) {
  // A brush whose type was stored without set_clone_type: no pairs, so no point can be placed.
  bdef.clone_type = 7;
  clone_max = 0;
  clone_awaiting = 0;
  add_clone_dest_cp(Point{3, 4});
  // The count must not drop below zero when there is no pair to place.
  EXPECT_EQ(clone_awaiting, 0);
  EXPECT_EQ(clone_dest_h[0], 0);
}

TEST_F(CloneControlPoints, ResetForgetsThePointsButNotTheMap) {
  // Ten source columns over five destination columns give a map that differs from the identity, so
  // the later return to 1.0 shows a recomputation.
  SetPoints(3, {{0, 0}, {5, 0}}, {{10, 10}, {20, 10}});
  clone_delta_h = 3;
  const double scale = clone_lxf[0];
  reset_clone_cp();
  EXPECT_EQ(clone_cnt, 0);
  EXPECT_EQ(clone_awaiting, 2);
  EXPECT_EQ(clone_delta_h, 0);
  EXPECT_EQ(clone_lxf[0], scale) << "left for the next recomputation";
  refigure_clone_mapping();
  EXPECT_EQ(clone_lxf[0], 1.0);
}

TEST_F(CloneControlPoints, PatternBecomesTheTilingSourceButNoPatternChangesNothing) {
  layer* photo = CodedPicture(20, 30);
  layer* pattern = CodedPicture(8, 6);
  clone_source = photo;
  clone_max = 2;
  clone_tracing = 1;
  // A null pattern must leave both the source and the tracing view as they were.
  set_clone_to_pattern(nullptr);
  EXPECT_EQ(clone_source, photo);
  EXPECT_EQ(clone_tracing, 1);

  set_clone_to_pattern(pattern);
  EXPECT_EQ(clone_source, pattern);
  EXPECT_EQ(pattern->wraps, 1);
  EXPECT_EQ(clone_tracing, 0);
  ExpectSourcePoints({{0, 0}, {5, 0}, {5, 7}, {0, 7}});
  clone_source = nullptr;
  dispose_picture(pattern);
  // Replacing the source did not dispose of the photo; the test still owns both pictures.
  dispose_picture(photo);
}

TEST_F(CloneControlPoints, LibraryPatternCornersFollowThePatternScaleButNeverDivideByZero) {
  layer* pattern = CodedPicture(20, 30);
  current_library_pattern = pattern;
  clone_max = 2;

  // A scale of 0 is treated as unscaled, giving the plain corners.
  current_library_pattern_scale = 0;
  set_clone_to_pattern(pattern);
  ExpectSourcePoints({{0, 0}, {29, 0}, {29, 19}, {0, 19}});

  // Scale 2.0: X = 29·65536 = 1900544, X' = trunc(X / 131072 · 65536) = 950272; the short corner is
  // ((950272 + 0x8000) >> 16) - 1 = 14 and the double 950272 / 65536 - 1 = 13.5. Rows: Y = 19·65536,
  // Y' = 622592, short ((622592 + 0x8000) >> 16) - 1 = 9, double 9.5 - 1 = 8.5.
  current_library_pattern_scale = 0x20000;
  set_clone_src_cp_to_corners();
  EXPECT_EQ(clone_org_h[1], 14);
  EXPECT_EQ(clone_org_h[2], 14);
  EXPECT_EQ(clone_org_v[2], 9);
  EXPECT_EQ(clone_org_v[3], 9);
  // The integer copy rounds while the double keeps the half: 14.5 rounds to 15, less 1 is 14,
  // against 13.5 here.
  EXPECT_EQ(clone_src[2], 13.5);
  EXPECT_EQ(clone_src[4], 13.5);
  EXPECT_EQ(clone_src[5], 8.5);
  EXPECT_EQ(clone_src[7], 8.5);
  clone_source = nullptr;
  current_library_pattern = nullptr;
  dispose_picture(pattern);
}

}  // namespace
