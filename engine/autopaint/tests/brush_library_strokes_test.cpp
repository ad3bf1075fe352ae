// The shipped brush library through the playback path of the automatic painting: every variant's stroke
// changes the canvas along its path and leaves it alone far from it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/autopaint/output/stroke_output.h"
#include "engine/autopaint/playback/stroke_playback.h"
#include "engine/autopaint/startup/brush_engine_startup.h"
#include "engine/autopaint/startup/brush_host.h"
#include "engine/brush/catalogue/variant_catalogue.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/grain/paper_grain.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/host/host_variables.h"
#include "engine/brush/lifecycle/brush_engine_lifecycle.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/store/brush_state.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/picture/raster/colour_mixing.h"
#include "engine/picture/tests/view_fixture.h"

namespace {

constexpr SInt16 kHeight = 160;
constexpr SInt16 kWidth = 320;
constexpr int kPathY = 80;
constexpr int kPathStart = 60;
constexpr int kPathEnd = 260;
// Grey paper: painting, subtracting and erasing to white all show.
constexpr UInt32 kGrey = 0x808080;

// A colour ramp for the clone source: red rises across, green down, blue is fixed.
UInt32 Ramp(int y, int x) { return static_cast<UInt32>(x * 255 / (kWidth - 1)) << 16 | (y * 255 / (kHeight - 1)) << 8 | 0x30; }

class BrushLibraryStrokes : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    InitBrushEngine();
    ASSERT_TRUE(brush_init());
    ASSERT_TRUE(install_default_grain());
    c = MakeCanvas(kHeight, kWidth);
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(make_edit_window(c, false, nullptr));
    canvas::main_buffer = c;
    c->paper_color = 0xFFFFFF;
    source = make_picture_scrap(kHeight, kWidth, 0);
    ASSERT_NE(source, nullptr);
    Fill(source, [](int y, int x) { return Ramp(y, x); });
    source->attributes |= kCruiserCloneSource;
    clone_source = source;
    ASSERT_TRUE(set_drawing_buffer());
    points.resize(kStrokeArrayPoints);
    stroke_array = points.data();
  }
  void TearDown() override {
    stroke_array = nullptr;
    nstroke = 0;
    stroke_playback = 0;
    clone_source = nullptr;
    dispose_picture(source);
    dispose_brush();
    dispose_grain();
    brush_terminate();
    bdef = built_bdef = BrushDefinition{};
    BSR = BrushStateRec{};
    ViewTest::TearDown();
  }

  template <typename F>
  static void Fill(picture* p, F colour) {
    std::vector<UInt32> row(static_cast<size_t>(p->width));
    for (SInt16 y = 0; y < p->height; ++y) {
      for (int x = 0; x < p->width; ++x) row[static_cast<size_t>(x)] = 0xFF000000u | colour(y, x);
      RIP_pb_put(p->image, y, 0, p->width, row.data());
    }
  }
  UInt32 At(int y, int x) const {
    return c->image->GetPixel(static_cast<SInt16>(y), static_cast<SInt16>(x)) & 0xFFFFFF;
  }

  // A horizontal stroke at full pressure, a point every two pixels, played as the automatic painting
  // plays its strokes.
  void PlayLine() {
    int n = 0;
    for (int x = kPathStart; x <= kPathEnd; x += 2, ++n) {
      points[static_cast<size_t>(n)] = BrushSavePnt{};
      points[static_cast<size_t>(n)].x = x * 65536;
      points[static_cast<size_t>(n)].y = kPathY * 65536;
      points[static_cast<size_t>(n)].pressure = 65536;
      points[static_cast<size_t>(n)].wheel = 65536;
    }
    nstroke = static_cast<SInt16>(n);
    stroke_playback = 1;
    draw_in_output_point = 1;
    replay_stroke(0, 0, 0, 0, BSR.cur_color, false, 1, 0);
    stroke_playback = 0;
    // Digital watercolour stays in the wet plane until it dries, as at the end of a painting.
    if (c->digital_wet != nullptr) c->digital_wet->DryAll(c, global_wet_fringe);
  }

  canvas* c = nullptr;
  layer* source = nullptr;
  std::vector<BrushSavePnt> points;
};

TEST_F(BrushLibraryStrokes, EveryVariantPaintsAlongItsPathAndNowhereFarFromIt) {
  struct Result {
    std::string name;
    int changed = 0;                 // pixels that differ from the paper
    int far = 0;                     // of those, beyond the reach of the brush
    std::vector<int> empty_segments;  // 40-pixel pieces of the path with no change near them
  };
  std::vector<Result> results;
  for (CatalogueCategory const& category : kBrushCatalogue) {
    for (int i = 0; i < category.count; ++i) {
      Result r;
      r.name = std::string(category.key) + " / " + category.variants[i];
      Fill(c, [](int, int) { return kGrey; });
      EXPECT_TRUE(goto_brush_by_key(category.key, category.variants[i])) << r.name;
      // Brushes that do not sample the photograph paint in their own foreground colour, the host's
      // foreground colour (both forms, as the colour variability reads them).
      BSR.cur_color = fore_rgb_color = bdef.foreground_color;
      fore_hsv_color = rgb2hsv(fore_rgb_color);
      // Reach: the largest radius, plus jitter of up to `jitter` radii either way, plus anti-aliasing. A
      // palette knife's blade runs back from the pen two radii long, at any angle.
      const bool knife = bdef.dab_type == kDabPaletteKnife || bdef.dab_type == kDabLiquidInkPaletteKnife ||
                         bdef.dab_type == kDabWaterColorPaletteKnife;
      const double radius = knife ? 2.0 * bdef.radius : bdef.radius;
      const double reach = radius * (1.0 + 2.0 * bdef.jitter) + 3.0;
      const double band = radius * (1.0 + bdef.jitter) + 1.0;  // where the path's own marks are looked for
      PlayLine();
      std::vector<int> per_segment((kPathEnd - kPathStart) / 40, 0);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          if (At(y, x) == kGrey) continue;
          ++r.changed;
          const double dx = x < kPathStart ? kPathStart - x : x > kPathEnd ? x - kPathEnd : 0;
          const double dy = std::abs(y - kPathY);
          if (std::hypot(dx, dy) > reach) ++r.far;
          if (dy <= band && x >= kPathStart && x < kPathEnd) ++per_segment[static_cast<size_t>((x - kPathStart) / 40)];
        }
      for (size_t s = 0; s < per_segment.size(); ++s)
        if (per_segment[s] == 0) r.empty_segments.push_back(static_cast<int>(s));
      results.push_back(r);
    }
  }
  ASSERT_EQ(results.size(), 30u);
  for (Result const& r : results) {
    SCOPED_TRACE(r.name);
    EXPECT_GT(r.changed, 0);
    EXPECT_EQ(r.far, 0);
    EXPECT_TRUE(r.empty_segments.empty()) << "first empty piece of the path: " << r.empty_segments.front();
  }
}

}  // namespace
