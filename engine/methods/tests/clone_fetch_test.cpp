#include "engine/brush/clone/clone_fetch.h"

#include "engine/methods/tests/clone_fixture.h"

namespace {

constexpr UInt32 kUntouched = 0x5A5A5A5Au;

class CloneFetch : public CloneTest {
 protected:
  std::vector<UInt32> Buffer(int n, UInt32 fill = kUntouched) { return std::vector<UInt32>(n, fill); }

  // A pattern of `columns` × `rows` coded pixels tiling by `mode` with `offset`.
  layer* Pattern(SInt16 rows, SInt16 columns, SInt16 mode, SInt16 offset) {
    layer* p = CodedPicture(rows, columns);
    p->wraps = 1;
    p->wrap_type = mode;
    p->wrap_offset = offset;
    clone_source = p;
    return p;
  }
  void TearDown() override {
    clone_source = nullptr;
    for (picture* p : made) dispose_picture(p);
    made.clear();
    CloneTest::TearDown();
  }
  template <class P>
  P* Keep(P* p) {
    made.push_back(p);
    return p;
  }
  std::vector<picture*> made;
};

TEST_F(CloneFetch, OffsetRunIsClippedToTheSourceAndLeavesTheRestUntouched) {
  clone_source = Keep(CodedPicture(4, 5));
  // Column -3, length 10 over 5 columns: columns 0 to 4 land in dst[3..7].
  auto dst = Buffer(10);
  clone_get_composited(2, -3, 10, dst.data());
  for (int i = 0; i < 10; ++i) {
    const UInt32 expected = (i >= 3 && i <= 7) ? Coded(i - 3, 2) : kUntouched;
    EXPECT_EQ(dst[i], expected) << i;
  }
  // Rows outside the source and runs wholly beside it write nothing.
  const struct {
    int y, x, n;
  } outside[] = {{-1, 0, 5}, {4, 0, 5}, {0, -5, 5}, {0, 5, 3}};
  for (const auto& c : outside) {
    auto row = Buffer(5);
    clone_get_composited(static_cast<SInt16>(c.y), static_cast<SInt16>(c.x), static_cast<SInt16>(c.n), row.data());
    for (UInt32 v : row) EXPECT_EQ(v, kUntouched) << c.y << "," << c.x;
  }
}

TEST_F(CloneFetch, CanvasSourceIsReadComposited) {
  canvas* source = Keep(CodedCanvas(6, 8));
  clone_source = source;
  auto dst = Buffer(4);
  clone_get_composited(3, 2, 4, dst.data());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dst[i] & 0x00FFFFFF, Coded(2 + i, 3)) << i;
}

TEST_F(CloneFetch, PatternRunsWrapByTheTilingMode) {
  // Expected (column, row) of the source for each pixel of the run, from the tiling rules.
  const struct Case {
    const char* name;
    SInt16 rows, columns, mode, offset;
    int y, x, n;
    std::vector<std::pair<int, int>> expected;
  } cases[] = {
      // Mode 1, 4 columns, run of 10 from x = 2: columns 2, 3, one full row 0-3, its copy, then 0, 1? No:
      // 2 + 4 + 4 = 10 pixels: 2, 3 | 0 1 2 3 | 0 1 2 3.
      {"plain", 5, 4, 1, 0, 1, 2, 10, {{2, 1}, {3, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}},
      {"plain, negative", 5, 4, 1, 0, -1, -3, 6, {{1, 4}, {2, 4}, {3, 4}, {0, 4}, {1, 4}, {2, 4}}},
      // Mode 2, R = 10, O = 3: row -1 is tile row -1, shifted by +3 (x' = (x + 3) mod 8); row 10 is tile
      // row 1, shifted by -3.
      {"rows shifted, row -1", 10, 8, 2, 3, -1, 0, 2, {{3, 9}, {4, 9}}},
      {"rows shifted, row 10", 10, 8, 2, 3, 10, 0, 1, {{5, 0}}},
      // From x' = 1: 7 pixels to the tile edge, then fewer than 8 remain, read from column 0.
      {"rows shifted, leaving the tile", 10, 8, 2, 3, 10, 4, 10,
       {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {0, 0}, {1, 0}, {2, 0}}},
      // Mode 3, C = 4, R = 10, O = 3: each column of tiles sits 3 rows lower, so row 0 reads source row 0,
      // then (0 - 3) mod 10 = 7, then 4.
      {"columns shifted", 10, 4, 3, 3, 0, 2, 8, {{2, 0}, {3, 0}, {0, 7}, {1, 7}, {2, 7}, {3, 7}, {0, 4}, {1, 4}}},
      {"columns shifted, inside a tile", 10, 4, 3, 3, 0, -3, 2, {{1, 3}, {2, 3}}},
  };
  for (const Case& c : cases) {
    layer* p = Keep(Pattern(c.rows, c.columns, c.mode, c.offset));
    auto dst = Buffer(c.n);
    clone_get_composited(static_cast<SInt16>(c.y), static_cast<SInt16>(c.x), static_cast<SInt16>(c.n), dst.data());
    for (int i = 0; i < c.n; ++i)
      EXPECT_EQ(dst[i], Coded(c.expected[i].first, c.expected[i].second)) << c.name << " pixel " << i;
    // clone_get reads the same way for an offset-free clone.
    auto same = Buffer(c.n);
    clone_get(static_cast<SInt16>(c.y), static_cast<SInt16>(c.x), static_cast<SInt16>(c.n), same.data());
    EXPECT_EQ(same, dst) << c.name;
    p->wraps = 0;
  }
}

TEST_F(CloneFetch, UnknownPatternModeWritesNothing) {
  Keep(Pattern(4, 4, 0, 0));
  auto dst = Buffer(3);
  clone_get_composited(0, 0, 3, dst.data());
  for (UInt32 v : dst) EXPECT_EQ(v, kUntouched);
}

TEST_F(CloneFetch, CloneGetAppliesTheOffsetAndFillsBeyondTheSource) {
  canvas* source = Keep(CodedCanvas(6, 8));
  source->paper_color = 0x00C0FFEE;
  clone_source = source;
  SetPoints(1, {{0, 0}}, {{2, 1}});  // offset (2, 1)
  auto dst = Buffer(9);
  clone_get(0, -4, 9, dst.data());  // source row 1, columns -2 to 6
  for (int i = 0; i < 9; ++i) {
    const int column = i - 2;
    EXPECT_EQ(dst[i], column < 0 ? 0x00C0FFEEu : Coded(column, 1)) << i;
  }
  // A whole run off the source: all paper colour; a plain picture gives white.
  auto off = Buffer(3);
  clone_get(20, 0, 3, off.data());
  for (UInt32 v : off) EXPECT_EQ(v, 0x00C0FFEEu);
  clone_source = Keep(CodedPicture(6, 8));
  clone_get(0, 7, 3, off.data());  // columns 9, 10, 11
  for (UInt32 v : off) EXPECT_EQ(v, 0xFFFFFFFFu);
}

TEST_F(CloneFetch, AffineSpanLeftOfTheSourceKeepsItsColourAndBecomesTransparent) {
  clone_source = Keep(CodedPicture(4, 10));
  clone_max = 2;  // identity affine map
  auto dst = Buffer(5, 0x00123456);
  get_affine_clone_span(-2, 1, 5, dst.data());
  // Pixel centres -1.5 and -0.5 lie left of the source: colour kept, mask 255. Centres 0.5 to 2.5 sit on
  // source pixel centres: fractions 0, the pixels themselves.
  EXPECT_EQ(dst[0], 0xFF123456u);
  EXPECT_EQ(dst[1], 0xFF123456u);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(dst[i], Coded(i - 2, 1)) << i;
}

TEST_F(CloneFetch, AffineSpanStepsInFixedPointAndInterpolates) {
  // Half scale: pixel x has source centre u = (x + 0.5) / 2; the neighbourhood steps back half a pixel,
  // so the value is 16·max(u - 0.5, 0) in a source whose blue channel is 16·column: 0, 4, 12, 20.
  layer* source = Keep(make_picture_scrap(2, 8, 0));
  std::vector<UInt32> row(8);
  for (int x = 0; x < 8; ++x) row[x] = static_cast<UInt32>(16 * x);
  for (SInt16 y = 0; y < 2; ++y) RIP_pb_put(source->image, y, 0, 8, row.data());
  clone_source = source;
  clone_max = 2;
  const double half[6] = {0.5, 0, 0, 0.5, 0, 0};
  std::copy(half, half + 6, clone_lxf);
  auto dst = Buffer(4, 0);
  get_affine_clone_span(0, 0, 4, dst.data());
  const UInt32 expected[4] = {0, 4, 12, 20};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dst[i], expected[i]) << i;
}

TEST_F(CloneFetch, QuadSpansSampleThroughTheMapOrThePixelCentresWhileIncomplete) {
  layer* source = Keep(make_picture_scrap(12, 12, 0));
  std::vector<UInt32> row(12);
  for (int x = 0; x < 12; ++x) row[x] = static_cast<UInt32>(16 * x);
  for (SInt16 y = 0; y < 12; ++y) RIP_pb_put(source->image, y, 0, 12, row.data());
  clone_source = source;
  for (UInt8 type : {UInt8{7}, UInt8{8}}) {
    // Canvas square (0,0)-(5,5) onto source square (0,0)-(10,10): u = 2x. Pixel 1's centre 1.5 → 3.0,
    // minus half a pixel 2.5 → 16·2.5 = 40; pixel 2 → 5.0 - 0.5 → 72.
    SetPoints(type, {{0, 0}, {5, 0}, {5, 5}, {0, 5}}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    auto dst = Buffer(3, 0);
    clone_get_composited(1, 1, 2, dst.data());
    EXPECT_EQ(dst[0], 40u) << int{type};
    EXPECT_EQ(dst[1], 72u) << int{type};
    // Three points awaited: the identity, each pixel its own source pixel.
    reset_clone_cp();
    clone_cnt = 4;
    clone_awaiting = 3;
    refigure_clone_mapping();
    clone_get_composited(1, 1, 3, dst.data());
    EXPECT_EQ(dst[0], 16u) << int{type};
    EXPECT_EQ(dst[1], 32u) << int{type};
    EXPECT_EQ(dst[2], 48u) << int{type};
  }
}

TEST_F(CloneFetch, MappedSpansStartFromThePaperColourOfTheActiveCanvas) {
  clone_source = Keep(CodedPicture(4, 4));
  clone_max = 2;
  auto dst = Buffer(6);
  // Columns 1 to 6: 1 and 2 are source pixels; the centre of column 3 has no right neighbour, so the
  // clamped neighbourhood gives a value just short of it, opaque; 4 to 6 lie beyond the source.
  clone_get_composited(0, 1, 6, dst.data());
  EXPECT_EQ(dst[0], Coded(1, 0));
  EXPECT_EQ(dst[1], Coded(2, 0));
  EXPECT_EQ(dst[2] & kPixelMaskByte, 0u);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(dst[i], 0xFFFFFFFFu) << "no active canvas: white, transparent";

  canvas* active = Keep(MakeCanvas(4, 4));
  active->paper_color = 0x00102030;
  canvas::main_buffer = active;
  clone_get(0, 1, 6, dst.data());
  EXPECT_EQ(dst[0], Coded(1, 0));
  for (int i = 3; i < 6; ++i) EXPECT_EQ(dst[i], 0xFF102030u);
  canvas::main_buffer = nullptr;
}

TEST_F(CloneFetch, WarpProcedureFillsTheSourceRowOverTheCanvasColour) {
  clone_source = Keep(CodedPicture(4, 6));
  SetPoints(7, {{0, 0}, {5, 0}, {5, 3}, {0, 3}}, {{0, 0}, {5, 0}, {5, 3}, {0, 3}});  // identity quad
  std::vector<UInt32> canvas_row(6, 0x00ABCDEF), source_row(6, kUntouched);
  VectorBrushMessage message{};
  message.count = 6;
  message.dst = canvas_row.data();
  message.src = source_row.data();
  message.x = 2;
  message.y = 1;
  for (auto warp : {&bilinear_warpproc, &perspective_warpproc}) {
    std::fill(source_row.begin(), source_row.end(), kUntouched);
    warp(&message, &BSR);
    EXPECT_EQ(source_row[0], Coded(2, 1));
    EXPECT_EQ(source_row[1], Coded(3, 1));
    EXPECT_EQ(source_row[2], Coded(4, 1));
    for (int i = 4; i < 6; ++i)
      EXPECT_EQ(source_row[i], 0xFFABCDEFu) << "beyond the source: the canvas colour, transparent";
    EXPECT_EQ(canvas_row[0], 0x00ABCDEFu) << "the canvas row is not written";
  }
}

TEST_F(CloneFetch, SampleOnALayerReadsTheSourceAtTheCanvasPosition) {
  canvas* source = Keep(CodedCanvas(50, 50));
  clone_source = source;
  layer* drawing = Keep(make_picture_scrap(10, 10, 0));
  drawing->offset_h = 20;
  drawing->offset_v = 30;
  main_drawing_picture = drawing;
  const SInt32 dab[2] = {(5 << 16) + 0x8000, 7 << 16};  // layer (5.5, 7) → canvas (25, 37)
  clone_sample_color(dab);
  EXPECT_EQ(BSR.cur_color & 0x00FFFFFF, Coded(25, 37));
  EXPECT_EQ(fore_rgb_color, BSR.cur_color);

  main_drawing_picture = source;  // painting the canvas itself: no origin added
  clone_sample_color(dab);
  EXPECT_EQ(BSR.cur_color & 0x00FFFFFF, Coded(5, 7));
  main_drawing_picture = nullptr;
}

TEST_F(CloneFetch, SampleFromAPlainPictureIsAveragedNotBlack) {
  layer* source = Keep(make_picture_scrap(20, 20, 0x00405060));
  clone_source = source;
  const SInt32 dab[2] = {10 << 16, 10 << 16};
  // One pixel below 1.5 pixels of radius; the five-point average above (all equal here).
  for (Fixed radius : {Fixed{0}, Fixed{0x40000}}) {
    cur_radius = radius;
    BSR.cur_color = 0;
    clone_sample_color(dab);
    EXPECT_EQ(BSR.cur_color & 0x00FFFFFF, 0x405060u) << radius;
  }
  // Five different pixels: centre 10, left 0, right 40, above 20, below 30 in blue → (100 + 3) / 5 = 20.
  const UInt32 values[5][3] = {{10, 10, 10}, {8, 10, 0}, {12, 10, 40}, {10, 8, 20}, {10, 12, 30}};
  for (const auto& v : values) RIP_pb_put(source->image, static_cast<SInt16>(v[1]), static_cast<SInt16>(v[0]), 1,
                                          const_cast<UInt32*>(&v[2]));
  cur_radius = 0x40000;  // d = (2 + 0.5) → 2 pixels
  clone_sample_color(dab);
  EXPECT_EQ(BSR.cur_color, 20u);
}

TEST_F(CloneFetch, NothingIsWrittenWithoutACloneSource) {
  auto dst = Buffer(4);
  clone_get_composited(0, 0, 4, dst.data());
  clone_get(0, 0, 4, dst.data());
  get_affine_clone_span(0, 0, 4, dst.data());
  get_bilinear_clone_span(0, 0, 4, dst.data());
  get_perspective_clone_span(0, 0, 4, dst.data());
  for (UInt32 v : dst) EXPECT_EQ(v, kUntouched);
  BSR.cur_color = 7;
  const SInt32 dab[2] = {0, 0};
  clone_sample_color(dab);
  EXPECT_EQ(BSR.cur_color, 7u);
}

}  // namespace
