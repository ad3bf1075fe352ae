#include "engine/autopaint/startup/brush_host.h"
#include "engine/methods/drop/drop.h"

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brush/lifecycle/brush_engine_lifecycle.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/brush/tests/walk_test_support.h"
#include "engine/brush/walk/store_contexts.h"
#include "engine/brush/walk/tile_walk.h"
#include "engine/picture/database/row_access.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "platform/tests/test_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The picture the host functions below serve: image, depth and the canvas under it (layer type 5),
// with a log of what the drop asked for.
struct HostPicture {
  int width = 0, height = 0;
  std::vector<UInt32> image, depth, under;
  std::vector<UInt32>* plane(PictureLayerType type) {
    if (type == kPlaneImage) return &image;
    if (type == kPlaneDepth) return &depth;
    if (type == 5) return &under;
    return nullptr;
  }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// A point the host was asked to sample outside the picture answers this colour.
constexpr UInt32 kOutside = 0x5500FF00;

struct HostLog {
  std::string events;  // 'R' an image or depth read, 'W' a row written
  std::vector<std::pair<SInt32, SInt32>> interpolated, nearest;
  std::vector<std::pair<Rect, SInt16>> touched;
  int marker_moves = 0;
};
HostLog host_log;

HostPicture& host(void* p) { return *static_cast<HostPicture*>(p); }

SInt32 HostSize(void* p, SInt16* rows, SInt16* columns) {
  *rows = static_cast<SInt16>(host(p).height);
  *columns = static_cast<SInt16>(host(p).width);
  return 0;
}
SInt32 HostPixel(void* p, PictureLayerType type, UInt32* out, SInt16 x, SInt16 y) {
  host_log.events += 'R';
  host_log.nearest.emplace_back(x, y);
  *out = host(p).inside(x, y) ? (*host(p).plane(type))[y * host(p).width + x] : kOutside;
  return 0;
}
// Bilinear between pixel centres (at + 0.5), each byte rounded; outside the picture kOutside.
SInt32 HostInterp(void* p, PictureLayerType type, UInt32* out, SInt32 x, SInt32 y) {
  host_log.events += 'R';
  host_log.interpolated.emplace_back(x, y);
  const SInt32 fx = x - 0x8000, fy = y - 0x8000;
  const int x0 = fx >> 16, y0 = fy >> 16;
  HostPicture& h = host(p);
  if (!h.inside(x0, y0) || !h.inside(x0 + 1, y0 + 1)) {
    *out = h.inside(x0, y0) ? (*h.plane(type))[y0 * h.width + x0] : kOutside;
    return 0;
  }
  const double ax = (fx & 0xFFFF) / 65536.0, ay = (fy & 0xFFFF) / 65536.0;
  const auto& v = *h.plane(type);
  UInt32 result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto byte = [&](int dx, int dy) { return double((v[(y0 + dy) * h.width + x0 + dx] >> shift) & 0xFF); };
    const double top = byte(0, 0) + (byte(1, 0) - byte(0, 0)) * ax;
    const double bottom = byte(0, 1) + (byte(1, 1) - byte(0, 1)) * ax;
    result |= static_cast<UInt32>(std::lround(top + (bottom - top) * ay)) << shift;
  }
  *out = result;
  return 0;
}
SInt32 HostGetRow(void* p, PictureLayerType type, SInt16 row, SInt16 x, SInt16 count, UInt32* out) {
  if (type != 5) host_log.events += 'R';
  for (int i = 0; i < count; ++i)
    out[i] = host(p).inside(x + i, row) ? (*host(p).plane(type))[row * host(p).width + x + i]
                                       : (type == 5 ? 0xFF000000u : 0u);
  return 0;
}
SInt32 HostPutRow(void* p, PictureLayerType type, SInt16 row, SInt16 x, SInt16 count, UInt32* in) {
  host_log.events += 'W';
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(host(p).inside(x + i, row)) << "write outside the picture at " << x + i << "," << row;
    if (host(p).inside(x + i, row)) (*host(p).plane(type))[row * host(p).width + x + i] = in[i];
  }
  return 0;
}
SInt32 HostTouchRect(Rect* r, void*, SInt16 flags) {
  host_log.touched.emplace_back(*r, flags);
  return 0;
}
SInt32 HostMarker(Point) {
  ++host_log.marker_moves;
  return 0;
}

using Pen = walk_test::TestPen;

Pen Solid(int rows, int columns) {
  return Pen(rows, columns, rows / 2, columns / 2, [](int, int) { return 255; });
}

// A distinct colour per position, with mask byte `mask`.
UInt32 Mark(int x, int y, UInt32 mask = 0) { return mask << 24 | static_cast<UInt32>(y) << 8 | static_cast<UInt32>(x); }

constexpr SInt32 kOne = 0x10000;

// The stroke direction and brush radius the drop reads (16.16), through the host's slots when set.
void SetDirection(SInt32 d) {
  stroke_direc = d;
  if (glbTinvolo.stroke_direc) *glbTinvolo.stroke_direc = d;
}
void SetRadius(Fixed r) {
  cur_radius = r;
  if (glbTinvolo.cur_radius) *glbTinvolo.cur_radius = r;
}

class DropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitBrushEngine();
    saved_functions_ = glbFunc;
    glbFunc.fdcGetPictureSize = HostSize;
    glbFunc.fdcGetPicturePixel = HostPixel;
    glbFunc.fdcGetPicturePixelInterp = HostInterp;
    glbFunc.fdcGetPictureRow = HostGetRow;
    glbFunc.fdcPutPictureRow = HostPutRow;
    glbFunc.fdcTouchRect = HostTouchRect;
    glbFunc.clone_screen_update = HostMarker;
    host_log = HostLog{};
    allocate_store_contexts();
    saved_h_ = clone_buf_height;
    saved_w_ = clone_buf_width;
    clone_buf_height = clone_buf_width = 64;
    ASSERT_TRUE(allocate_brush_buffers());
    state = BrushStateRec{};
    state.mask_mode = 1;
    state.grain = kOne;
    SetDirection(0);
    SetRadius(10 * kOne);
    bdef.pen_type = kPenHardDrop;
  }
  void TearDown() override {
    SetDirection(0);
    SetRadius(0);
    clone_buf_height = saved_h_;
    clone_buf_width = saved_w_;
    allocate_brush_buffers();
    dispose_store_contexts();
    bdef = BrushDefinition{};
    glbFunc = saved_functions_;
  }
  // A picture whose pixel (x, y) is Mark(x, y, mask) and whose depth is 0x8000 + x.
  static HostPicture Marked(int width, int height, UInt32 mask = 0) {
    HostPicture p;
    p.width = width;
    p.height = height;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        p.image.push_back(Mark(x, y, mask));
        p.depth.push_back(0x8000u + static_cast<UInt32>(x));
        p.under.push_back(0);
      }
    return p;
  }
  static void Opacity(BrushStateRec& s, SInt32 o) {
    s.opacity = o;
    s.opacity_x257 = static_cast<SInt16>((static_cast<SInt64>(o) * 257 + 0x8000) >> 16);
    s.opacity_x258 = static_cast<SInt16>((static_cast<SInt64>(o) * 258 + 0x8000) >> 16);
  }
  void Dab(Pen& pen, HostPicture& p, int x, int y, StoreProc store = drop_store) {
    store(pen.get(), Point{static_cast<SInt16>(y), static_cast<SInt16>(x)}, nullptr, reinterpret_cast<picture*>(&p),
          &state);
  }

  BrushStateRec state;

 private:
  TinvoloGlobalFunctions saved_functions_;
  SInt16 saved_h_ = 0, saved_w_ = 0;
};

TEST_F(DropTest, TheFirstDabOfAStrokeChangesNothing) {
  // Direction 100.0 (0x640000): no direction yet.
  for (SInt16 code : {kPenDrop, kPenGrainDrop, kPenHardDrop, kPenHardGrainDrop}) {
    bdef.pen_type = code;
    HostPicture p = Marked(40, 40);
    const HostPicture before = p;
    SetDirection(0x640000);
    Pen pen = Solid(9, 9);
    Dab(pen, p, 20, 20);
    Dab(pen, p, 20, 20, drop_depth_store);
    EXPECT_EQ(p.image, before.image) << code;
    EXPECT_EQ(p.depth, before.depth) << code;
    EXPECT_TRUE(host_log.events.empty()) << code;
    EXPECT_TRUE(host_log.touched.empty()) << code;
  }
}

TEST_F(DropTest, HardDropMovesAFullDabByOneRadiusReadingOnlyPixelsFromBeforeTheDab) {
  // Grain 1.0, radius 10, direction 0 (cos 1.0, sin 0): amount = 655360; dispX = trunc(655360 / 65280 *
  // 65536) = 657930; a full dab byte weighs 255 * 256 = 65280, so the source lies 65280 * 657930 / 65536 =
  // 655359 (truncated) to the left: ((x << 16) - 655359 + 0x8000) >> 16 = x - 10. The pen is 21 wide, so
  // columns 30..40 take columns 20..30, which the same dab moves: they must come from before the dab.
  HostPicture p = Marked(64, 40);
  const HostPicture before = p;
  Pen pen = Solid(5, 21);  // columns 20..40, rows 18..22 at (30, 20)
  Dab(pen, p, 30, 20);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool covered = x >= 20 && x <= 40 && y >= 18 && y <= 22;
      ASSERT_EQ(p.image[y * 64 + x], covered ? Mark(x - 10, y) : before.image[y * 64 + x]) << x << "," << y;
    }
  const size_t first_write = host_log.events.find('W');
  ASSERT_NE(first_write, std::string::npos);
  EXPECT_EQ(host_log.events.find('R', first_write), std::string::npos) << "a read after the first write";
  ASSERT_EQ(host_log.touched.size(), 1u);
  EXPECT_EQ(host_log.touched[0].second, 0);
  EXPECT_EQ(host_log.touched[0].first.left, 20);
  EXPECT_EQ(host_log.touched[0].first.right, 41);
}

TEST_F(DropTest, HardGrainDropWeighsTheDisplacementByThePaperGrain) {
  // Code 27, mode 1: w = h * g, D = 65025, dispX = trunc(655360 / 65025 * 65536) = 660511; the source lies
  // trunc(w * 660511 / 65536) to the left, rounded to the nearest column: g = 255 gives the full 10 columns,
  // g = 0 none. Each grain byte is the paper's at that pixel.
  ASSERT_TRUE(install_default_grain());
  bdef.pen_type = kPenHardGrainDrop;
  HostPicture p = Marked(64, 40);
  Pen pen = Solid(1, 21);  // columns 20..40 of row 20
  Dab(pen, p, 30, 20);
  update_grain_offsets();
  const UInt8* g = brush_get_grain(20, 20, 21);
  std::set<int> grains;
  for (int i = 0; i < 21; ++i) {
    const int x = 20 + i;
    const SInt32 back = static_cast<SInt32>(255.0 * g[i] * 660511 / 65536);
    const int source = ((x << 16) - back + 0x8000) >> 16;
    EXPECT_EQ(p.image[20 * 64 + x], Mark(source, 20)) << x << " grain " << int(g[i]);
    grains.insert(g[i]);
  }
  EXPECT_GT(grains.size(), 3u) << "the paper varies along the row";
  dispose_grain();
}

TEST_F(DropTest, SoftDropSamplesTheInterpolatedPointBehindEachPixel) {
  // Code 17 at full weight: source x = (x << 16) + 0x8000 - 655359, y = (20 << 16) + 0x8000. A dab byte of
  // 128 weighs 128 * 256 = 32768: 32768 * 657930 / 65536 = 328965 back.
  bdef.pen_type = kPenDrop;
  HostPicture p = Marked(64, 40);
  Pen pen(1, 2, 0, 0, [](int, int c) { return c == 0 ? 255 : 128; });
  Dab(pen, p, 30, 20);
  ASSERT_EQ(host_log.interpolated.size(), 2u);
  EXPECT_EQ(host_log.interpolated[0], std::make_pair((30 << 16) + 0x8000 - 655359, (20 << 16) + 0x8000));
  EXPECT_EQ(host_log.interpolated[1], std::make_pair((31 << 16) + 0x8000 - 328965, (20 << 16) + 0x8000));
  EXPECT_TRUE(host_log.nearest.empty());
}

TEST_F(DropTest, WithoutDisplacementTheHardCodesKeepThePixelsAndTheSoftOnesSampleTheCentres) {
  // Grain 0 gives amount 0: every covered pixel is fetched at its own position, nearest for 26 and 27, at
  // (x + 0.5, y + 0.5) interpolated for 17 and 25; without opacity the picture stays as it was.
  ASSERT_TRUE(install_default_grain());
  state.grain = 0;
  for (SInt16 code : {kPenDrop, kPenGrainDrop, kPenHardDrop, kPenHardGrainDrop}) {
    bdef.pen_type = code;
    host_log = HostLog{};
    HostPicture p = Marked(40, 40, 0x20);
    const HostPicture before = p;
    Pen pen = Solid(3, 3);
    Dab(pen, p, 10, 10);
    EXPECT_EQ(p.image, before.image) << code;
    std::set<std::pair<SInt32, SInt32>> expected, got;
    const bool soft = code == kPenDrop || code == kPenGrainDrop;
    for (int y = 9; y <= 11; ++y)
      for (int x = 9; x <= 11; ++x)
        expected.emplace(soft ? std::make_pair((x << 16) + 0x8000, (y << 16) + 0x8000) : std::make_pair(x, y));
    const auto& log = soft ? host_log.interpolated : host_log.nearest;
    // A grain byte of 0 weighs nothing and skips nothing: it is still sampled at its own position.
    got.insert(log.begin(), log.end());
    EXPECT_EQ(got, expected) << code;
  }
  dispose_grain();
}

TEST_F(DropTest, WithOpacityTheDabTintsTowardTheCurrentColourEvenWithoutDisplacement) {
  // Codes 17 and 26: t = opacity_x257 * h. Opacity 1.0, h = 255: t = 65535, the current colour exactly.
  // Opacity 0.5: opacity_x257 = (0x8000 * 257 + 0x8000) >> 16 = 129, t = 32895, 15-bit 16447: black toward
  // white gives (16447 * 255 + 0x3FFF) >> 15 = 128. The sample's mask byte stays (0x20 here).
  state.grain = 0;
  state.cur_color = 0x00FFFFFF;
  struct Case {
    SInt16 code;
    SInt32 opacity;
    UInt32 expected;
  } cases[] = {{kPenHardDrop, kOne, 0x20FFFFFF}, {kPenDrop, kOne, 0x20FFFFFF}, {kPenHardDrop, 0x8000, 0x20808080},
               {kPenDrop, 0x8000, 0x20808080}};
  for (const Case& k : cases) {
    bdef.pen_type = k.code;
    Opacity(state, k.opacity);
    HostPicture p = Marked(20, 20, 0x20);
    for (UInt32& v : p.image) v = 0x20000000;
    Pen pen = Solid(1, 1);
    Dab(pen, p, 5, 5);
    EXPECT_EQ(p.image[5 * 20 + 5], k.expected) << k.code << " opacity " << k.opacity;
    EXPECT_EQ(p.image[5 * 20 + 6], 0x20000000u);
  }
}

TEST_F(DropTest, TheMaskByteIsKeptUnlessTheLayerPaintsItsTransparency) {
  // Column x carries mask byte x; the pixel at 30 samples column 20 (mask 20).
  HostPicture p = Marked(64, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) p.image[y * 64 + x] = Mark(x, y, static_cast<UInt32>(x));
  for (UInt8 into : {0, 1}) {
    HostPicture q = p;
    state.into_layer = into;
    Pen pen = Solid(1, 1);
    Dab(pen, q, 30, 20);
    EXPECT_EQ(q.image[20 * 64 + 30], into ? Mark(20, 20, 20) : Mark(20, 20, 30)) << int(into);
  }
}

TEST_F(DropTest, MaskedModesSkipPixelsTheMaskHidesAndMoveFullyVisibleOnesByTheFullAmount) {
  // Mode 2, the destination's own mask bytes: k = 0 skips; k = 255 weighs 255 * 255 = 65025 = D, the full
  // 10 columns (trunc(655360 / 65025 * 65536) = 660511, 65025 * 660511 / 65536 = 655359). Mode 3 the other
  // way round. From the canvas (mask_from_canvas) the mask bytes come from layer type 5 instead.
  struct Case {
    UInt8 mode, from_canvas;
    UInt32 own, under;
    bool moves;
  } cases[] = {{2, 0, 0x00, 0, false}, {2, 0, 0xFF, 0, true},    {3, 0, 0xFF, 0, false},
               {3, 0, 0x00, 0, true},  {2, 1, 0x00, 0xFF, true}, {2, 1, 0xFF, 0x00, false}};
  for (const Case& k : cases) {
    state.mask_mode = k.mode;
    state.mask_from_canvas = k.from_canvas;
    HostPicture p = Marked(64, 40, k.own);
    for (UInt32& v : p.under) v = k.under << 24;
    Pen pen = Solid(1, 1);
    Dab(pen, p, 30, 20);
    EXPECT_EQ(p.image[20 * 64 + 30], k.moves ? Mark(20, 20, k.own) : Mark(30, 20, k.own))
        << "mode " << int(k.mode) << " canvas " << int(k.from_canvas) << " mask " << k.own;
  }
}

TEST_F(DropTest, ADabIsClippedToThePictureAndOutsideSourcesGoToTheHostUnchanged) {
  // Pen columns -2..6 at x = 2: only 0..6 are read and written; pixel 0 samples column -10, which the
  // host answers (kOutside) and the drop keeps with the destination's mask byte.
  HostPicture p = Marked(30, 30, 0x11);
  Pen pen = Solid(3, 9);
  Dab(pen, p, 2, 10);
  EXPECT_EQ(p.image[10 * 30 + 0], (kOutside & 0x00FFFFFF) | 0x11000000);
  EXPECT_EQ(p.image[10 * 30 + 6], (kOutside & 0x00FFFFFF) | 0x11000000);
  EXPECT_EQ(p.image[10 * 30 + 7], Mark(7, 10, 0x11));
  std::set<int> columns;
  for (const auto& [x, y] : host_log.nearest) columns.insert(x);
  EXPECT_EQ(columns, (std::set<int>{-10, -9, -8, -7, -6, -5, -4}));
  // Wholly outside: nothing is touched, read or written.
  host_log = HostLog{};
  for (Point at : {Point{10, -10}, Point{10, 40}, Point{-10, 10}, Point{40, 10}}) {
    Dab(pen, p, at.h, at.v);
  }
  EXPECT_TRUE(host_log.events.empty());
  EXPECT_TRUE(host_log.touched.empty());
}

TEST_F(DropTest, ADabLargerThanTheBrushBufferIsNotPainted) {
  clone_buf_height = clone_buf_width = 4;
  ASSERT_TRUE(allocate_brush_buffers());
  HostPicture p = Marked(30, 30);
  const HostPicture before = p;
  Pen pen = Solid(5, 5);
  Dab(pen, p, 15, 15);
  EXPECT_EQ(p.image, before.image);
  EXPECT_TRUE(host_log.events.empty());
}

TEST_F(DropTest, CloneSamplingMovesTheMarkerOncePerDab) {
  state.clone_sample = 1;
  HostPicture p = Marked(30, 30);
  Pen pen = Solid(3, 3);
  Dab(pen, p, 15, 15);
  EXPECT_EQ(host_log.marker_moves, 1);
}

TEST_F(DropTest, TheDepthTwinMovesTheDepthPlaneAndLeavesTheImage) {
  // Depth x is 0x8000 + x; the hard code moves 10 columns; flags 4 on the touched rectangle.
  HostPicture p = Marked(64, 40);
  const HostPicture before = p;
  Pen pen = Solid(3, 5);
  Dab(pen, p, 30, 20, drop_depth_store);
  EXPECT_EQ(p.image, before.image);
  for (int x = 28; x <= 32; ++x) EXPECT_EQ(p.depth[20 * 64 + x], 0x8000u + x - 10) << x;
  EXPECT_EQ(p.depth[20 * 64 + 33], 0x8000u + 33);
  ASSERT_EQ(host_log.touched.size(), 1u);
  EXPECT_EQ(host_log.touched[0].second, 4);
}

TEST_F(DropTest, CloneDropTilesChangeNothing) {
  tileinfo tile;
  drop_clone_tile(nullptr, Point{0, 0}, &tile, nullptr, &state);
  EXPECT_TRUE(host_log.events.empty());
}

// A stroke of soft round dabs dragged across a photograph, written to look at.
TEST_F(DropTest, SmearedStrokesOverAPhotograph) {
  const std::filesystem::path photo = std::filesystem::path(TINVOLO_SOURCE_ROOT) / "resources/demo/chelsea.png";
  ASSERT_TRUE(std::filesystem::exists(photo)) << "no photograph at " << photo;
  const platform::Image image = platform::DecodeImageFile(photo);
  HostPicture p;
  p.width = image.width();
  p.height = image.height();
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.image.push_back(image.Pixel(x, y) & 0x00FFFFFF);
  p.depth.assign(p.image.size(), 0x8000);
  p.under.assign(p.image.size(), 0);
  const int r = 14;
  Pen pen(2 * r + 1, 2 * r + 1, r, r, [&](int y, int x) {
    const double d = std::hypot(x - r, y - r) / r;
    return d >= 1 ? 0 : static_cast<int>(255 * (1 - d * d));
  });
  SetRadius(r * kOne);
  const SInt16 codes[] = {kPenDrop, kPenHardDrop, kPenDrop};
  for (int s = 0; s < 3; ++s) {
    bdef.pen_type = codes[s];
    const double angle = s == 2 ? 0.6 : 0.0;
    SetDirection(static_cast<SInt32>(angle * 65536));
    const int y0 = p.height / 4 + s * p.height / 4;
    for (int i = 0; i < 80; ++i) {
      const int x = p.width / 8 + i * 3;
      const int y = y0 + static_cast<int>(i * 3 * std::tan(angle));
      Dab(pen, p, x, y);
    }
  }
  platform::PixelBuffer out(p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) out.Row(y)[x] = p.image[y * p.width + x] & 0x00FFFFFF;
  platform::WritePngFile(platform::Image(std::move(out)), fixture::TestOutputPath("drop_smear.png"));
}

// --- Through the engine's own host callbacks on a canvas ---

class DropCanvasTest : public walk_test::WalkTest {
 protected:
  void SetUp() override {
    WalkTest::SetUp();
    saved_h_ = clone_buf_height;
    saved_w_ = clone_buf_width;
    clone_buf_height = clone_buf_width = 32;
    ASSERT_TRUE(allocate_brush_buffers());
    bdef.pen_type = kPenHardDrop;
    state.grain = 0x10000;
    SetDirection(0);
    SetRadius(10 << 16);
  }
  void TearDown() override {
    SetDirection(0);
    SetRadius(0);
    clone_buf_height = saved_h_;
    clone_buf_width = saved_w_;
    WalkTest::TearDown();
  }
  // A canvas whose pixel (x, y) is y << 8 | x.
  canvas* Marked(SInt16 height, SInt16 width) {
    canvas* c = Canvas(height, width);
    std::vector<UInt32> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) row[x] = static_cast<UInt32>(y) << 8 | static_cast<UInt32>(x);
      RIP_pb_put(c->image, static_cast<SInt16>(y), 0, width, row.data());
    }
    return c;
  }
  SInt16 saved_h_ = 0, saved_w_ = 0;
};

TEST_F(DropCanvasTest, AHardDropMovesTheCanvasTenColumnsAtItsRightEdge) {
  // Grain 1.0, radius 10, direction 0: a full dab takes the pixel 10 columns to its left (see drop.h). The
  // pen (columns 90..104 of rows 48..52 at (97, 50)) is clipped at the canvas's right edge, column 99.
  canvas* c = Marked(100, 100);
  UInt32 probe = 0;
  glbFunc.fdcGetPicturePixel(c, kPlaneImage, &probe, 5, 7);
  ASSERT_EQ(probe & 0x00FFFFFF, 7u << 8 | 5u) << "the host's single-pixel reader reads the canvas";
  Pen pen(5, 15, 2, 7, [](int, int) { return 255; });
  drop_store(pen.get(), Point{50, 97}, nullptr, c, &state);
  for (int y = 46; y < 55; ++y)
    for (int x = 80; x < 100; ++x) {
      const bool covered = y >= 48 && y <= 52 && x >= 90;
      const UInt32 expected = static_cast<UInt32>(y) << 8 | static_cast<UInt32>(covered ? x - 10 : x);
      ASSERT_EQ(Pixel(c, x, y) & 0x00FFFFFF, expected) << x << "," << y;
    }
}

}  // namespace
