// The spatter brush: droplets sprayed from the nozzle cone along each segment, landing as pixels,
// particles, streaks, watercolour or liquid ink.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/autopaint/media_layer_drop.h"
#include "engine/brushes/lines/anti_aliased_line.h"
#include "engine/brushes/spatter/spatter_brush.h"
#include "engine/brushes/tests/nozzle_test_support.h"
#include "engine/foundation/toolbox/pixel_bucket.h"
#include "engine/media/colour/colormix_tables.h"
#include "engine/media/liquid_ink/liquid_ink_layer.h"
#include "engine/media/watercolour/water_color_layer.h"
#include "engine/picture/raster/colour_mixing.h"

using namespace stroke_test;
using nozzle_test::Pen;
using nozzle_test::Radians;

namespace {

class SpatterTest : public nozzle_test::NozzleCanvasTest {
 protected:
  // A black spatter brush of the dab type: cone disc radius `radius`, half-angle `spread` (radians), flat
  // droplet weight, `flow` droplets a segment.
  static BrushDefinition Spatter(SInt32 dab_type, float radius, double spread, float flow) {
    BrushDefinition d = StrokeBrush(radius);
    d.dab_type = dab_type;
    d.spread = static_cast<float>(spread);
    d.profile = kProfileTrapezoid;
    d.flow = flow;
    d.min_flow = 1.0f;
    d.jitter = 0.0f;
    d.feature_size = 1.0f;
    d.opacity = 1.0f;
    d.brush_source = kSourceColor;
    d.foreground_color = 0x00000000;
    return d;
  }
  CSpatterBrush* Brush(const BrushDefinition& d) { return Current<CSpatterBrush>(d); }
  // A new watercolour layer of the canvas as the drawing picture.
  water_color_layer* WaterColourLayer() {
    do_new_water_color_layer(true, false);
    auto* l = dynamic_cast<water_color_layer*>(c->current_floater);
    if (l != nullptr) main_drawing_picture = l;
    return l;
  }
  // One segment from a to b into picture p.
  CRect Segment(CSpatterBrush* s, BrushSavePnt a, BrushSavePnt b, picture* p = nullptr) {
    BrushTrackingState s0{&a, 0, 0, 0}, s1{&b, 0, 0, 0};
    s->SetUpStroke(p != nullptr ? p : c, c, nullptr);
    s->PaintVector(nullptr, &s0, true, false, false);
    CRect r;
    s->RenderAirbrushLine(&s0, &s1, false, r, false);
    CRect end;
    s->EndStroke(end);
    return r;
  }
  std::vector<std::pair<int, int>> PaintedPixels(int x0, int y0, int x1, int y1) {
    std::vector<std::pair<int, int>> out;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (Pixel(x, y) != 0xFFFFFFu) out.emplace_back(x, y);
    return out;
  }
};

TEST_F(SpatterTest, TheFactoryMakesASpatterBrushForItsFiveTypes) {
  for (int type : {2, 3, 8, 13, 18}) EXPECT_NE(dynamic_cast<CSpatterBrush*>((*glbTinvolo.fBrushes)[type]), nullptr) << type;
}

// A disc of radius 0.01 px puts each droplet on its nozzle point: droplet i of N lies at i / (N + 1) of the
// segment from x = 100 to 160. N = "flow" rounded half to even.
TEST_F(SpatterTest, TheDropletCountRoundsHalfToEvenAndSpacesTheDropletsAlongTheSegment) {
  struct Case {
    float flow;
    std::vector<int> columns;
  } cases[] = {{0.5f, {}},
                {1.0f, {100}},
                {1.5f, {100, 120}},  // N = 2: 60 / 3 = 20 apart
                {2.5f, {100, 120}},
                {3.5f, {100, 112, 124, 136}}};  // N = 4: 60 / 5 = 12 apart
  for (const Case& k : cases) {
    Fill(0, 0, 480, 480, 0x00FFFFFF);
    CSpatterBrush* s = Brush(Spatter(kDabPixelAirbrush, 0.01f, Radians(30), k.flow));
    ASSERT_NE(s, nullptr);
    Segment(s, Pen(100, 100.3), Pen(160, 100.3));
    std::vector<int> columns;
    for (auto [x, y] : PaintedPixels(80, 90, 180, 110)) {
      EXPECT_EQ(y, 100);
      columns.push_back(x);
    }
    EXPECT_EQ(columns, k.columns) << "flow " << k.flow;
  }
}

// Tilt 80 deg toward -x with spread 30 deg: the cone spans 50 to 110 deg from the vertical, so some draws
// point upward. Every direction kept has dir.x < 0 and lands ahead of the nozzle; a kept upward draw would
// land behind it (k < 0).
TEST_F(SpatterTest, OnlyDownwardDirectionsLandSoATiltedPenSpraysAheadOnly) {
  CSpatterBrush* s = Brush(Spatter(kDabPixelAirbrush, 6.0f, Radians(30), 400.0f));
  ASSERT_NE(s, nullptr);
  Segment(s, Pen(400, 240, 80), Pen(401, 240, 80));
  const auto painted = PaintedPixels(0, 0, 480, 480);
  EXPECT_GT(painted.size(), 50u);
  for (auto [x, y] : painted) ASSERT_LE(x, 400) << x << "," << y;
}

// Degenerate cones: no opening, a cone turned over, a pen past the horizon, a spread that is not a number.
// Each returns at once with nothing painted and an empty rectangle.
TEST_F(SpatterTest, DegenerateConesNeverHangOrPaint) {
  struct Case {
    double spread, tilt;
  } cases[] = {{0.0, 0.0}, {Radians(95), 0.0}, {Radians(120), 0.0}, {Radians(10), 112.5}, {std::nan(""), 0.0}};
  for (SInt32 dab : {kDabPixelAirbrush, kDabAirbrush, kDabLineAirbrush})
    for (const Case& k : cases) {
      CSpatterBrush* s = Brush(Spatter(dab, 8.0f, k.spread, 50.0f));
      ASSERT_NE(s, nullptr);
      const CRect r = Segment(s, Pen(240, 240, k.tilt), Pen(260, 240, k.tilt));
      EXPECT_FALSE(r.right > r.left && r.bottom > r.top) << dab << " spread " << k.spread << " tilt " << k.tilt;
      ASSERT_TRUE(PaintedPixels(0, 0, 480, 480).empty()) << dab << " spread " << k.spread << " tilt " << k.tilt;
    }
}

TEST_F(SpatterTest, PixelAndParticleRectanglesAtThePicturesEdges) {
  CSpatterBrush* s = Brush(Spatter(kDabAirbrush, 8.0f, Radians(30), 1.0f));
  ASSERT_NE(s, nullptr);
  struct PixelCase {
    float x, y;
    CRect expected;  // (top, left, bottom, right)
  } pixels[] = {{-0.5f, 10.0f, CRect(10, 0, 11, 1)},      // -0.5 + 0.5 = 0: column 0
                {479.5f, 10.0f, CRect(0, 0, 0, 0)},       // column 480: outside
                {-0.51f, 10.0f, CRect(0, 0, 0, 0)},       // column -1
                {12.49f, 477.5f, CRect(478, 12, 479, 13)}};
  for (const PixelCase& k : pixels) {
    CRect r;
    s->PixelRect(c, k.x, k.y, r);
    EXPECT_EQ(r, k.expected) << k.x << "," << k.y;
  }
  struct ParticleCase {
    float x, y, size;
    CRect expected;
  } particles[] = {{-2.5f, 10.0f, 4.0f, CRect(0, 0, 0, 0)},      // right edge -0.5: touches from outside
                   {10.0f, -2.1f, 4.0f, CRect(0, 0, 0, 0)},      // bottom -0.1
                   {-1.0f, 10.0f, 4.0f, CRect(8, 0, 12, 1)},     // l = -3 clips to 0, r = 1
                   {10.5f, 478.0f, 4.0f, CRect(476, 9, 480, 13)},  // b = 480 reaches the height
                   {481.0f, 10.0f, 4.0f, CRect(8, 479, 12, 480)},  // l = 479
                   {482.0f, 10.0f, 4.0f, CRect(0, 0, 0, 0)}};    // l = 480: outside
  for (const ParticleCase& k : particles) {
    CRect r;
    s->ParticleRect(c, k.x, k.y, k.size, r);
    EXPECT_EQ(r, k.expected) << k.x << "," << k.y;
  }
}

// Particles painted into a mask byte: m = (a x 255 + 32768) >> 16 for a 16.16 amount a; at the centre r = 0.
TEST_F(SpatterTest, TheFalloffCodesAtTheCentreAndTheFlatDiscWithItsOnePixelRim) {
  CSpatterBrush* s = Brush(Spatter(kDabAirbrush, 8.0f, Radians(30), 1.0f));
  ASSERT_NE(s, nullptr);
  std::vector<UInt32> words(240 * 240);
  CPicture tile;
  tile.Init(240, 240, words.data());
  CPixel white;
  white.Put(0xFF);
  struct Case {
    SInt16 code;
    float diameter;
    int centre;
  } cases[] = {{1, 4, 255}, {2, 4, 255}, {3, 4, 255}, {4, 4, 255}, {6, 4, 255},
               {6, 1, 128},  // half the diameter, 0.5: (32768 x 255 + 32768) >> 16 = 128
               {5, 4, 0}};
  for (const Case& k : cases) {
    std::fill(words.begin(), words.end(), 0u);
    CRect out;
    s->RenderParticle(&tile, true, false, false, 20.0f, 20.0f, white, k.diameter, 1.0f, k.code, out, 0, 0, nullptr, false);
    EXPECT_EQ(static_cast<int>(words[20 * 240 + 20] >> 24), k.centre) << "code " << k.code;
  }
  // Code 6 with radius 5: f = (1 - r) x 5 capped at 1; full out to 4 px, half at 4.5 px, nothing at 5.
  std::fill(words.begin(), words.end(), 0u);
  CRect out;
  s->RenderParticle(&tile, true, false, false, 50.0f, 50.0f, white, 10.0f, 1.0f, 6, out, 0, 0, nullptr, false);
  for (int dx = 0; dx <= 4; ++dx) EXPECT_EQ(words[50 * 240 + 50 + dx] >> 24, 255u) << dx;
  EXPECT_EQ(words[50 * 240 + 55] >> 24, 0u);
  EXPECT_EQ(out, CRect(45, 45, 55, 55));
  s->RenderParticle(&tile, true, false, false, 100.5f, 50.0f, white, 10.0f, 1.0f, 6, out, 0, 0, nullptr, false);
  EXPECT_NEAR(static_cast<int>(words[50 * 240 + 105] >> 24), 128, 1) << "4.5 px out: (1 - 0.9) x 5 = 0.5";
}

// A type-18 particle in a watercolour layer adds dye (through the absorption table) and water (times
// "wetness") with one coverage a: at the centre a = 65536 x amount.
TEST_F(SpatterTest, AWatercolourParticleAddsDyeAndWaterWithOneCoverage) {
  water_color_layer* l = WaterColourLayer();
  ASSERT_NE(l, nullptr);
  BrushDefinition d = Spatter(kDabWaterColorAirbrush, 8.0f, Radians(30), 1.0f);
  d.wetness = 0.5f;
  d.foreground_color = 0x002060C0;
  CSpatterBrush* s = Brush(d);
  ASSERT_NE(s, nullptr);
  const SInt16* saved_table = BSR.absorption_table;
  ASSERT_TRUE(load_colormix_tables());
  ASSERT_NE(pBSR->absorption_table, nullptr);
  s->SetUpStroke(l, c, nullptr);
  CPixel colour;
  colour.Put(0x002060C0);
  CRect r;
  // Layer pixel (150, 120); the walk takes layer coordinates.
  s->PictureRenderParticle(150.0f, 120.0f, colour, 3.0f, 0.5f, 2, r, false);
  EXPECT_EQ(r, CRect(117, 147, 123, 153));
  UInt32 dye = 0;
  float water = 0;
  l->sus_dye_get(120, 150, 1, &dye);
  l->sus_water_get(120, 150, 1, &water);
  const SInt32 a = 32768;
  const SInt16* table = pBSR->absorption_table;
  const UInt32 expected = static_cast<UInt32>((table[0x20] * a) >> 16) << 20 |
                          static_cast<UInt32>((table[0x60] * a) >> 16) << 10 | static_cast<UInt32>((table[0xC0] * a) >> 16);
  EXPECT_EQ(dye, expected);
  EXPECT_FLOAT_EQ(water, 0.25f) << "0.5 x wetness 0.5";
  // Off the centre both fall by the same cubic: r = 2/3 gives f = (4/3 - 3) x 4/9 + 1 = 0.259.
  l->sus_water_get(120, 152, 1, &water);
  EXPECT_NEAR(water, 0.5 * 0.259259 * 0.5, 1e-4);
  UInt32 image = 0;
  RIP_pb_get(l->image, 120, 150, 1, &image);
  EXPECT_EQ(image, 0xFFFFFFFFu) << "the layer's image waits for the redraw";
  BSR.absorption_table = saved_table;
}

// With colour switched off (a depth-only stroke) a type-18 brush still deposits, once.
TEST_F(SpatterTest, AWatercolourSprayDepositsEvenWithColourOff) {
  water_color_layer* l = WaterColourLayer();
  ASSERT_NE(l, nullptr);
  BrushDefinition d = Spatter(kDabWaterColorAirbrush, 10.0f, Radians(30), 60.0f);
  d.wetness = 1.0f;
  CSpatterBrush* s = Brush(d);
  ASSERT_NE(s, nullptr);
  cbrush_do_color = 0;
  const CRect r = Segment(s, Pen(200, 200), Pen(240, 200), l);
  EXPECT_TRUE(r.right > r.left && r.bottom > r.top);
  float total = 0;
  std::vector<float> row(l->width);
  for (int y = 180; y < 220; ++y) {
    l->sus_water_get(static_cast<SInt16>(y), 0, l->width, row.data());
    for (float w : row) total += w;
  }
  EXPECT_GT(total, 1.0f);
}

// A depth-only particle spray: every droplet sets the depth amount q = d x round("depth" x 65536) / 65536,
// the animator fraction d being 65536 without an animator (depth 0.5: q = 32768, its 8-bit copy 128), and
// raises the depth raster where it lands without touching the colour.
TEST_F(SpatterTest, ADepthSprayRaisesTheDepthRasterWithTheDepthAmount) {
  ASSERT_TRUE(picture_database::new_database(c->depth_db, c, c->width, c->height, 0x8000, tile_data_depth, true, 0, 0));
  BrushDefinition d = Spatter(kDabAirbrush, 10.0f, Radians(30), 60.0f);
  d.depth = 0.5f;
  CSpatterBrush* s = Brush(d);
  ASSERT_NE(s, nullptr);
  cbrush_do_color = 0;
  cbrush_do_depth = 1;
  Segment(s, Pen(200, 200), Pen(240, 200));
  EXPECT_EQ(pBSR->depth_amount, 32768);
  EXPECT_EQ(pBSR->depth_amount_8, 128);
  int raised = 0;
  for (int y = 185; y < 215; ++y)
    for (UInt32 v : Row(c->depth_db, y)) raised += v > 0x8000;
  EXPECT_GT(raised, 30);
  EXPECT_TRUE(PaintedPixels(180, 180, 260, 220).empty());
}

// A type-13 brush drops its ink only into a liquid-ink layer: on the canvas it paints nothing.
TEST_F(SpatterTest, ALiquidInkSprayOffItsLayerPaintsNothing) {
  CSpatterBrush* s = Brush(Spatter(kDabLiquidInkAirbrush, 10.0f, Radians(30), 40.0f));
  ASSERT_NE(s, nullptr);
  Segment(s, Pen(200, 200), Pen(240, 200));
  EXPECT_EQ(s->ink_layer(), nullptr);
  EXPECT_TRUE(PaintedPixels(150, 150, 300, 250).empty());
}

// A type-13 stroke into a liquid-ink layer drops one metaball per droplet; dropped onto the canvas the ink
// lies around the stroke's path and nowhere else.
TEST_F(SpatterTest, ALiquidInkSprayDropsInkIntoItsLayer) {
  do_new_liquid_ink_layer(true, false);
  auto* l = dynamic_cast<liquid_ink_layer*>(c->current_floater);
  ASSERT_NE(l, nullptr);
  main_drawing_picture = l;
  BrushDefinition d = Spatter(kDabLiquidInkAirbrush, 16.0f, Radians(30), 30.0f);
  d.liquid_ink_type = kInkPlusColor;
  d.feature_size = 3.0f;
  d.smoothness = 0.8f;
  d.volume = 0.6f;
  d.foreground_color = 0x00142A78;
  CSpatterBrush* s = Brush(d);
  ASSERT_NE(s, nullptr);
  // The layer's pixels lie 50 up and left of the canvas's: canvas y 200 is layer y 250.
  std::vector<BrushSavePnt> points;
  for (int i = 0; i <= 12; ++i) points.push_back(Pen(130 + 20 * i, 250));
  Stroke(points);
  EXPECT_EQ(s->ink_layer(), l);
  EXPECT_EQ(drop_media_layers(c), 1);
  WritePng("spatter_liquid_ink.png");
  const int near = static_cast<int>(PaintedPixels(60, 176, 340, 224).size());
  EXPECT_GT(near, 300);
  EXPECT_TRUE(PaintedPixels(0, 0, 480, 160).empty());
  EXPECT_TRUE(PaintedPixels(0, 240, 480, 480).empty());
}

// The streak's coverage is a tent: 2p up to the middle, 2 - 2p after it, times the droplet's amount.
TEST_F(SpatterTest, TheStreakCoverageIsATentOverItsLength) {
  BrushDefinition d = Spatter(kDabLineAirbrush, 10.0f, Radians(30), 1.0f);
  ASSERT_NE(Brush(d), nullptr);
  CSpatterBrush::Streak streak;
  streak.amount = 0x8000;
  streak.colour.Put(0x00123456);
  struct Case {
    SInt32 position, amount;
  } cases[] = {{0, 0}, {0x4000, 0x4000}, {0x7FFF, 0x7FFF}, {0x8000, 0x8000}, {0xC000, 0x4000}, {0x10000, 0}};
  for (const Case& k : cases) {
    CPixel colour;
    SInt32 amount = -1;
    CSpatterBrush::GradientProc(&streak, k.position, colour, amount, false);
    EXPECT_EQ(amount, k.amount) << std::hex << k.position;
    EXPECT_EQ(colour.Get(), 0x00123456u);
  }
}

// With a user mask being edited, pixel droplets and particles go into the mask's 8-bit raster (the
// colour's blue byte) and not into the colour pixels.
TEST_F(SpatterTest, EditingAUserMaskTakesTheDropletsIntoItsEightBitRaster) {
  user_mask* m = EditUserMask();
  ASSERT_NE(m, nullptr);
  const UInt32 blank = load_pixel_mask(c, m, 100, 100) >> 24;
  CPixel colour;
  colour.Put(0x00FFFF80);
  CSpatterBrush* s = Brush(Spatter(kDabPixelAirbrush, 8.0f, Radians(30), 1.0f));
  ASSERT_NE(s, nullptr);
  s->SetUpStroke(c, c, nullptr);
  CRect r;
  s->PictureRenderPixel(100.2f, 100.4f, colour, 1.0f, r, false);
  EXPECT_EQ(r, CRect(100, 100, 101, 101));
  s->PictureRenderParticle(300.0f, 300.0f, colour, 3.0f, 1.0f, 2, r, false);
  main_drawing_mask = nullptr;
  EXPECT_EQ(load_pixel_mask(c, m, 100, 100) >> 24, 0x80u);
  EXPECT_EQ(load_pixel_mask(c, m, 101, 100) >> 24, blank);
  EXPECT_EQ(load_pixel_mask(c, m, 300, 300) >> 24, 0x80u) << "the particle's centre takes the whole amount";
  EXPECT_TRUE(PaintedPixels(90, 90, 310, 310).empty());
}

// Pictures: an upright pixel spray, particles and streaks along lines. Across a line the droplets thin out
// away from the axis (a disc crossed by its chords, weighted by the Cusp profile).
TEST_F(SpatterTest, SpatterLinesShowADotDensityThatFallsAwayFromTheAxis) {
  Resize(400);
  struct Line {
    SInt32 dab;
    double y;
    float flow;
  } lines[] = {{kDabPixelAirbrush, 60, 400.0f}, {kDabAirbrush, 160, 120.0f}, {kDabLineAirbrush, 270, 60.0f}};
  for (const Line& k : lines) {
    BrushDefinition d = Spatter(k.dab, 30.0f, Radians(30), k.flow);
    d.profile = kProfileCusp;
    d.feature_size = 2.0f;
    d.foreground_color = 0x00183060;
    ASSERT_NE(Brush(d), nullptr);
    std::vector<BrushSavePnt> points;
    for (int i = 0; i <= 15; ++i) points.push_back(Pen(50 + 20 * i, k.y));
    Stroke(points);
  }
  WritePng("spatter_lines.png");
  // Darkness per row of the pixel line, in bands of 6 rows from the axis outward.
  auto band = [&](int y0) {
    double dark = 0;
    for (int y = y0; y < y0 + 6; ++y)
      for (int x = 80; x < 320; ++x) dark += 255 - static_cast<int>((Pixel(x, y) >> 16) & 0xFF);
    return dark;
  };
  const double centre = band(57), middle = band(72), outer = band(83);
  EXPECT_GT(centre, 1.5 * middle);
  EXPECT_GT(middle, outer);
  EXPECT_GT(outer, 0.0);
  EXPECT_EQ(band(95) + band(20), 0.0) << "nothing beyond the 30 px disc";
}

}  // namespace
