#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/host/host_tables.h"
#include "engine/foundation/colour/double_to_fixed.h"
#include "engine/foundation/toolbox/dye_pixel.h"
#include "engine/media/common/point3d.h"
#include "engine/media/common/toggle_alpha.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/tests/model_fixture.h"
#include "platform/graphics/image_codec.h"
#include "platform/tests/test_output.h"

namespace {

// --- Shared media helpers ---

TEST(MediaHelpers, DoubleToFixedRoundsToNearestWithTiesToEven) {
  struct Case {
    double value;
    UInt32 expected;
  };
  const Case cases[] = {
      {1.0, 0x10000u},
      {-1.0, 0xFFFF0000u},
      {0.5 / 65536, 0u},          // a tie between 0 and 1: even 0
      {1.5 / 65536, 2u},          // a tie between 1 and 2: even 2
      {2.5 / 65536, 2u},          // a tie between 2 and 3: even 2
      {-1.5 / 65536, 0xFFFFFFFEu},  // -2
      {0.3 / 65536, 0u},
      {0.7 / 65536, 1u},
      {40000.0, static_cast<UInt32>(40000.0 * 65536.0)},  // 2,621,440,000: past 32767 the 16.16 value wraps
      {static_cast<double>(0.1f), 6554u},  // the float 0.1 is 0.100000001490116, x 65536 = 6553.6001
  };
  for (const Case& k : cases) EXPECT_EQ(static_cast<UInt32>(DoubleToFixed(k.value)), k.expected) << k.value;
  EXPECT_EQ(DoubleToFixed(std::nan("")), 0);
  EXPECT_EQ(DoubleToFixed(INFINITY), 0);
}

TEST(MediaHelpers, ToggleAlphaInvertsOnlyTheTopByte) {
  EXPECT_EQ(ToggleAlpha(0x00123456u), 0xFF123456u);
  EXPECT_EQ(ToggleAlpha(0xFF123456u), 0x00123456u);
  EXPECT_EQ(ToggleAlpha(0x40ABCDEFu), 0xBFABCDEFu);
  EXPECT_EQ(ToggleAlpha(ToggleAlpha(0x7F010203u)), 0x7F010203u);
}

TEST(MediaHelpers, DyeWordsLimitAboveAndTakeNegativeAmountsAsLarge) {
  dyePixel d;
  d.StoreLimit(1, 2, 3);
  EXPECT_EQ(d.Get(), 1u << 20 | 2u << 10 | 3u);
  EXPECT_EQ(d.GetCyan(), 1u);
  EXPECT_EQ(d.GetMagenta(), 2u);
  EXPECT_EQ(d.GetYellow(), 3u);
  d.StoreLimitHi(5000, 1023, -1);  // 5000 > 1023, and -1 is 0xFFFFFFFF unsigned: both become 1023
  EXPECT_EQ(d.Get(), 1023u << 20 | 1023u << 10 | 1023u);
  d.StoreLimitLo(1023, 0, 512);
  EXPECT_EQ(d.Get(), 1023u << 20 | 512u);
  EXPECT_EQ(d.Get() >> 30, 0u);
}

TEST(MediaHelpers, VectorsCrossAddScaleAndUnitize) {
  const CVector3D x(1, 0, 0), y(0, 1, 0);
  const CVector3D z = x.Cross(y);  // (0*0 - 1*0, 0*0 - 0*1, 1*1 - 0*0) = (0, 0, 1)
  EXPECT_EQ(z.x, 0.0f);
  EXPECT_EQ(z.y, 0.0f);
  EXPECT_EQ(z.z, 1.0f);
  const CVector3D c = CVector3D(2, 3, 4).Cross(CVector3D(5, 6, 7));  // (21 - 24, 20 - 14, 12 - 15)
  EXPECT_EQ(c.x, -3.0f);
  EXPECT_EQ(c.y, 6.0f);
  EXPECT_EQ(c.z, -3.0f);
  EXPECT_EQ(CVector3D(2, 3, 4).Dot(CVector3D(5, 6, 7)), 56.0f);  // 10 + 18 + 28
  CVector3D v(3, 0, 4);
  EXPECT_EQ(v.Unitize(), 25.0f);
  EXPECT_NEAR(v.x, 0.6f, 1e-6f);
  EXPECT_NEAR(v.z, 0.8f, 1e-6f);
  CVector3D zero(0, 0, 0);
  EXPECT_EQ(zero.Unitize(), 0.0f);
  EXPECT_EQ(zero.x, 0.0f);  // not NaN
  CPoint3D p(1, 1, 1);
  p += (x + y) * 2.0f;
  EXPECT_EQ(p.Dot(CPoint3D(1, 1, 1)), 7.0f);  // (3, 3, 1)
}

// --- Digital watercolour ---

class DigitalWetTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    saved_functions_ = glbFunc;
    saved_post_diffuse_ = bdef.post_diffuse;
    saved_pen_ = bdef.pen_type;
    saved_grain_ = grain_body;
    grain_body = nullptr;  // flat paper unless a test installs one
    reported_.clear();
    glbFunc.output_point_update = [](Rect* r, SInt16, bool) { reported_.push_back(*r); };
  }
  void TearDown() override {
    if (grain_body != nullptr && grain_body != saved_grain_) dispose_grain();
    grain_body = saved_grain_;
    glbFunc = saved_functions_;
    bdef.post_diffuse = saved_post_diffuse_;
    bdef.pen_type = saved_pen_;
    ModelTest::TearDown();
  }

  // A white canvas with a wet plane and its DigitalWet.
  canvas* WetCanvas(SInt16 height, SInt16 width) {
    canvas* c = MakeCanvas(height, width, 0x00FFFFFF);
    c->digital_wet = new DigitalWet(c, 153, false);
    EXPECT_TRUE(c->wet_db.valid());
    return c;
  }
  static void Put(picture* p, int x, int y, UInt32 w) { RIP_pb_put(p->wet_db, static_cast<SInt16>(y), static_cast<SInt16>(x), 1, &w); }
  static UInt32 Wet(picture* p, int x, int y) { return p->wet_db->GetPixel(static_cast<SInt16>(y), static_cast<SInt16>(x)); }
  static UInt32 Pixel(picture* p, int x, int y) { return p->image->GetPixel(static_cast<SInt16>(y), static_cast<SInt16>(x)); }

  static inline std::vector<Rect> reported_;
  TinvoloGlobalFunctions saved_functions_;
  SInt16 saved_post_diffuse_ = 0;
  SInt16 saved_pen_ = 0;
  UInt8** saved_grain_ = nullptr;
};

TEST_F(DigitalWetTest, ANewRecordMakesTheWetPlaneAndStartsDry) {
  canvas* c = WetCanvas(300, 500);
  EXPECT_EQ(c->wet_db->GetXTiles(), 3);
  EXPECT_EQ(c->wet_db->GetYTiles(), 2);
  EXPECT_TRUE(c->digital_wet->AllDry());
  EXPECT_EQ(c->digital_wet->effects_pending, 0);
  EXPECT_EQ(c->digital_wet->hook_id, 153);
  ExpectRect(*c->digital_wet->GetWetRect(), 0, 0, 0, 0);
  EXPECT_FALSE(c->marker_db.valid());
  // A second record on the same picture finds the paint already there.
  Put(c, 10, 20, 0x41102030);
  DigitalWet again(c, 153, false);
  EXPECT_FALSE(again.AllDry());
  ExpectRect(*again.GetWetRect(), 20, 10, 20, 10);
  dispose_picture(c);
}

TEST_F(DigitalWetTest, AMarkerBrushGetsTheMarkerPlaneOfTheWholeTileGrid) {
  bdef.pen_type = kPenGrainMarkerOpacity;
  ASSERT_TRUE(bdef.is_marker_brush());
  canvas* c = MakeCanvas(300, 500, 0x00FFFFFF);
  DigitalWet marker(c, 153, false);
  ASSERT_TRUE(c->marker_db.valid());
  EXPECT_FALSE(c->wet_db.valid());
  EXPECT_EQ(c->marker_db->GetXTiles(), 3);  // 720 = 240 x 3 columns
  EXPECT_EQ(c->marker_db->GetYTiles(), 2);
  DigitalWet forced(c, 153, true);  // force_wet adds the wet plane
  EXPECT_TRUE(c->wet_db.valid());
  dispose_picture(c);
}

TEST_F(DigitalWetTest, WetRectangleIsTheInclusiveBoxOfTheWetPixels) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> wet;  // (x, y)
    Rect expected;
    bool dry;
  };
  const Case cases[] = {
      {"nothing wet", {}, Rect{0, 0, 0, 0}, true},
      {"one pixel at (10, 20)", {{10, 20}}, Rect{20, 10, 20, 10}, false},
      {"(10, 20) and (30, 25)", {{10, 20}, {30, 25}}, Rect{20, 10, 25, 30}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    canvas* c = WetCanvas(100, 100);
    for (auto [x, y] : k.wet) Put(c, x, y, 0x41000000);
    c->digital_wet->SetWetRect(c);
    const Rect& r = *c->digital_wet->GetWetRect();
    ExpectRect(r, k.expected.top, k.expected.left, k.expected.bottom, k.expected.right);
    EXPECT_EQ(c->digital_wet->AllDry(), k.dry);
    dispose_picture(c);
  }
}

TEST_F(DigitalWetTest, RowReadsRepeatTheEdgesAndWritesAreClipped) {
  canvas* c = WetCanvas(50, 60);
  for (int x = 0; x < 60; ++x) Put(c, x, 0, 0x41000000u | static_cast<UInt32>(x + 1));
  UInt32 row[5];
  DigitalWet::xpb_get_wet(c, -3, -2, 5, row);  // row -3 reads row 0; columns -2 and -1 repeat column 0
  const UInt32 expected[5] = {0x41000001, 0x41000001, 0x41000001, 0x41000002, 0x41000003};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(row[i], expected[i]) << i;
  DigitalWet::xpb_get_wet(c, 0, 57, 5, row);  // columns 60 and 61 repeat column 59
  EXPECT_EQ(row[2], 0x4100003Cu);
  EXPECT_EQ(row[4], 0x4100003Cu);

  const UInt32 span[4] = {1, 2, 3, 4};
  DigitalWet::xpb_put(c, 5, -2, 4, span);  // the first two elements fall left of the picture
  EXPECT_EQ(Wet(c, 0, 5), 3u);
  EXPECT_EQ(Wet(c, 1, 5), 4u);
  DigitalWet::xpb_put(c, 6, 58, 4, span);  // cut at the width
  EXPECT_EQ(Wet(c, 58, 6), 1u);
  EXPECT_EQ(Wet(c, 59, 6), 2u);
  EXPECT_EQ(Wet(c, 60, 6), 0u) << "the plane's tile grid beyond the picture stays untouched";
  DigitalWet::xpb_put(c, 50, 0, 4, span);  // the row below the picture: nothing
  DigitalWet::xpb_put(c, -1, 0, 4, span);
  EXPECT_EQ(Wet(c, 0, 49), 0u);

  UInt32 words[3] = {0, 5, 0};
  DigitalWet::normalize_outside_data(words, 3);
  EXPECT_EQ(words[0], 0xFFFFFFFFu);
  EXPECT_EQ(words[1], 5u);
  dispose_picture(c);
}

TEST_F(DigitalWetTest, CostPrefersLighterNeighboursAndHigherGrain) {
  // White against (100, 150, 200): max(155, 105, 55) = 155, equal grain adds 0.
  EXPECT_EQ(wet_diffusion::COST(0xFFFFFFFF, 100, 100, 150, 200, 100), 155);
  // Grain 40 higher adds 20; 41 lower takes (-41 >> 1) = -21 (arithmetic shift).
  EXPECT_EQ(wet_diffusion::COST(0x41646464, 140, 100, 100, 100, 100), 20);
  EXPECT_EQ(wet_diffusion::COST(0x41646464, 59, 100, 100, 100, 100), -21);
  // A darker neighbour repels: its largest difference is still negative.
  EXPECT_EQ(wet_diffusion::COST(0x41102030, 0, 200, 200, 200, 0), 48 - 200);
}

TEST_F(DigitalWetTest, StoreMovesSixSixteenthsOfTheDensityDifference) {
  // Identity tables (absorption i, density i up to 255) show the arithmetic plainly.
  static SInt16 absorption[256];
  static UInt8 density[10000];
  for (int i = 0; i < 256; ++i) absorption[i] = static_cast<SInt16>(i);
  for (int i = 0; i < 10000; ++i) density[i] = static_cast<UInt8>(std::min(i, 255));
  // Centre read 200, target read 40: difference 160, (160 x 6) >> 4 = 60 moves. The target's written 16
  // becomes 16 + 60 = 76, the centre's written 200 becomes 140; both with wetness 0x41.
  UInt32 p = 0x41101010, q = 0x41C8C8C8;
  wet_diffusion::STORE(0x41C8C8C8, p, 0xFF282828, q, absorption, density);
  EXPECT_EQ(p, 0x414C4C4Cu);
  EXPECT_EQ(q, 0x418C8C8Cu);
  // A darker target: the difference counts as 0, yet both words are rewritten through the tables.
  p = 0x10101010;
  q = 0x11202020;
  wet_diffusion::STORE(0x41202020, p, 0x41C0C0C0, q, absorption, density);
  EXPECT_EQ(p, 0x41101010u);
  EXPECT_EQ(q, 0x41202020u);
  // An empty written target starts from the density of 255.
  p = 0;
  q = 0x41C8C8C8;
  wet_diffusion::STORE(0x41C8C8C8, p, 0xFF282828, q, absorption, density);
  EXPECT_EQ(p, 0x41FFFFFFu);  // 255 + 60, held at 255 by the table
}

// One pass over a lone unsettled centre whose neighbours are settled (they are read, never moved): the
// centre's paint goes where the winning neighbour says.
TEST_F(DigitalWetTest, DiagonalWinsOnlyWhenFourTimesItsCostBeatsFiveTimesTheAxis) {
  struct Case {
    const char* what;
    int up_grey;        // the neighbour above at distance 2; the centre is grey 100
    int up_right_grey;  // the diagonal neighbour up and right
    int receiver_x, receiver_y;
    UInt32 receiver, centre;  // their words after the pass
  };
  // Costs are grey - 100 with flat grain. 4 x 50 = 200 > 5 x 39 = 195: the diagonal wins and, the grain
  // being flat, the second knight's-move pixel (x + 2, y - 1) receives. It was empty (read as white):
  // difference A[100] - A[255] = 139 - 0, (139 x 6) >> 4 = 52 moves; it becomes D[0 + 52] = 180 and the
  // centre D[139 - 52] = D[87] = 142.
  // 200 = 5 x 40: the axis neighbour (grey 140, settled) receives itself: difference A[100] - A[140] =
  // 139 - 89 = 50, (50 x 6) >> 4 = 18; it becomes D[89 + 18] = 124 (its settled mark gone, wetness 0x41),
  // the centre D[139 - 18] = 113.
  const Case cases[] = {
      {"diagonal 50 against axis 39", 139, 150, 32, 29, 0x41B4B4B4u, 0x418E8E8Eu},
      {"diagonal 50 against axis 40", 140, 150, 30, 28, 0x417C7C7Cu, 0x41717171u},
  };
  bdef.post_diffuse = 1;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    canvas* c = WetCanvas(60, 60);
    const int x = 30, y = 30;
    for (int dy = -2; dy <= 2; dy += 2)
      for (int dx = -2; dx <= 2; dx += 2) Put(c, x + dx, y + dy, kWetSettled | 0x41646464);
    Put(c, x, y - 2, kWetSettled | 0x41000000u | static_cast<UInt32>(k.up_grey) * 0x010101u);
    Put(c, x + 2, y - 2, kWetSettled | 0x41000000u | static_cast<UInt32>(k.up_right_grey) * 0x010101u);
    Put(c, x, y, 0x41646464);
    Rect r{static_cast<SInt16>(y), static_cast<SInt16>(x), static_cast<SInt16>(y + 1), static_cast<SInt16>(x + 1)};
    c->digital_wet->wet_diffuse(c, c, &r, 1, true, false);
    ExpectRect(r, y - 2, x - 2, y + 3, x + 3);  // grown by 2 x 1 on every side
    EXPECT_EQ(Wet(c, k.receiver_x, k.receiver_y), k.receiver);
    EXPECT_EQ(Wet(c, x, y), k.centre);
    EXPECT_EQ(Wet(c, x + 1, y - 2), k.receiver_x == x + 1 ? k.receiver : 0u) << "the first knight's move";
    dispose_picture(c);
  }
}

TEST_F(DigitalWetTest, SettlingMarksTheTilesTheRectangleReaches) {
  canvas* c = WetCanvas(720, 720);  // 3 x 3 tiles
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) Put(c, column * 240 + 5, row * 240 + 5, 0x41123456);
  Put(c, 6, 6, 0);
  const Rect r{0, 0, 240, 240};  // rows and columns [0, (240 + 238) / 240 + 1) = [0, 2)
  c->digital_wet->RestoreWetMask(c, &r);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const bool marked = row < 2 && column < 2;
      EXPECT_EQ(Wet(c, column * 240 + 5, row * 240 + 5), marked ? 0x43123456u : 0x41123456u) << row << "," << column;
    }
  }
  EXPECT_EQ(Wet(c, 6, 6), 0u) << "an empty pixel stays empty";
  dispose_picture(c);
}

TEST_F(DigitalWetTest, WithoutPostDiffusionTheEffectsOnlyReportAndStayPending) {
  canvas* c = WetCanvas(100, 100);
  Put(c, 50, 50, 0x41646464);
  c->digital_wet->effects_pending = 1;
  bdef.post_diffuse = 0;
  c->digital_wet->ApplyEffects(c, c, Rect{40, 40, 60, 60}, true, true, false);
  EXPECT_EQ(c->digital_wet->effects_pending, 1);
  EXPECT_EQ(Wet(c, 50, 50), 0x41646464u) << "nothing diffused or settled";
  ASSERT_EQ(reported_.size(), 1u);
  ExpectRect(reported_[0], 40, 40, 60, 60);
  ExpectRect(*c->digital_wet->GetWetRect(), 40, 40, 60, 60);
  EXPECT_FALSE(c->digital_wet->AllDry());
  // A second report unites with the wet rectangle.
  c->digital_wet->ApplyEffects(c, c, Rect{10, 70, 20, 80}, true, true, false);
  ExpectRect(*c->digital_wet->GetWetRect(), 10, 40, 60, 80);
  dispose_picture(c);
}

TEST_F(DigitalWetTest, DryingCompositesThePaintAndClearsThePlane) {
  canvas* c = WetCanvas(300, 300);
  Put(c, 3, 4, 0x41000000);    // black paint over white: D[A[255] + A[0]] = D[0 + 1024] = 0
  Put(c, 250, 260, 0x41FFFFFF);  // white paint leaves white
  c->digital_wet->effects_pending = 1;
  c->digital_wet->ApplyEffects(c, c, Rect{0, 0, 10, 10}, false, true, false);
  EXPECT_FALSE(c->digital_wet->AllDry());
  int recorded = 0;
  static int* counter = nullptr;
  counter = &recorded;
  glbFunc.rec_dry = [] { ++*counter; };
  c->digital_wet->DryAll(c, 0);
  EXPECT_EQ(Pixel(c, 3, 4), 0x00000000u);
  EXPECT_EQ(Pixel(c, 250, 260), 0x00FFFFFFu);
  EXPECT_EQ(Pixel(c, 4, 4), 0x00FFFFFFu);
  EXPECT_EQ(Wet(c, 3, 4), 0u);
  EXPECT_TRUE(c->digital_wet->AllDry());
  EXPECT_EQ(c->digital_wet->effects_pending, 0);
  ExpectRect(*c->digital_wet->GetWetRect(), 0, 0, 0, 0);
  EXPECT_EQ(recorded, 1);
  dispose_picture(c);
}

TEST_F(DigitalWetTest, MarkerDryingUsesFullStrengthAndKeepsTheFlags) {
  bdef.pen_type = kPenGrainMarkerOpacity;
  canvas* c = MakeCanvas(100, 100, 0x00FFFFFF);
  DigitalWet marker(c, 153, false);
  ASSERT_TRUE(c->marker_db.valid());
  const UInt32 word = 0x10000000;  // brightness byte 0x10, black: wet fraction 256 at fringe 0
  RIP_pb_put(c->marker_db, 7, 8, 1, const_cast<UInt32*>(&word));
  marker.effects_pending = 1;
  marker.DryMarker(c);
  EXPECT_EQ(Pixel(c, 8, 7), 0x00000000u);
  EXPECT_EQ(c->marker_db->GetPixel(7, 8), 0u);
  EXPECT_EQ(marker.effects_pending, 1);
  dispose_picture(c);
}

TEST_F(DigitalWetTest, PostDiffusionSpreadsADotIntoAGrainShapedBlot) {
  ASSERT_TRUE(install_default_grain());
  grain_x_offset = grain_y_offset = 0;
  canvas* c = WetCanvas(120, 160);
  // A five-pixel dot of deep blue wet paint.
  const int cx = 80, cy = 60;
  for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) Put(c, cx + dx, cy + dy, 0x41203080);
  bdef.post_diffuse = 4;
  c->digital_wet->effects_pending = 1;
  c->digital_wet->ApplyEffects(c, c, Rect{cy - 1, cx - 1, cy + 2, cx + 2}, true, true, false);
  EXPECT_EQ(c->digital_wet->effects_pending, 0);
  ASSERT_EQ(reported_.size(), 1u);
  ExpectRect(reported_[0], cy - 9, cx - 9, cy + 10, cx + 10);  // grown by 2 x 4

  // Every wet pixel is settled and lies inside the grown rectangle; paint reached beyond the dot.
  int wet = 0;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      const UInt32 w = Wet(c, x, y);
      if (w == 0) continue;
      ++wet;
      EXPECT_NE(w & kWetSettled, 0u) << x << "," << y;
      EXPECT_TRUE(y >= cy - 9 && y < cy + 10 && x >= cx - 9 && x < cx + 10) << x << "," << y;
    }
  }
  EXPECT_GT(wet, 5);

  c->digital_wet->DryAll(c, 0);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) ASSERT_EQ(Wet(c, x, y), 0u) << x << "," << y;
  int tinted = 0;
  // Written four times enlarged, so that the blot's pixels can be seen.
  platform::PixelBuffer out(640, 480);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      const UInt32 p = Pixel(c, x, y) & 0x00FFFFFF;
      for (int k = 0; k < 16; ++k) out.Row(y * 4 + k / 4)[x * 4 + k % 4] = p;
      if (p != 0x00FFFFFF) ++tinted;
    }
  }
  EXPECT_GT(tinted, 5) << "the dried paint covers more than the dot";
  EXPECT_LE(tinted, wet);
  platform::WritePngFile(platform::Image(std::move(out)),
                         fixture::TestOutputPath("digital_wet_blot.png"));
  dispose_picture(c);
}

}  // namespace
