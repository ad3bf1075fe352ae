/*
 * Paints a category one variant at a time through a single engine instance, then copies the
 * finished rows beside their labels. paint_category looks the category up, builds a PreviewEngine
 * and gets one PreviewRow back per variant; compose_sheet needs only those rows, not the engine.
 * PreviewEngine works through process-wide globals such as the main buffer, the clone source and
 * the stroke array, so two must not be alive together. Sample strokes are computed in pixels,
 * converted to fixed point and replayed as recorded strokes.
 */
#include "tools/brushpreview/preview_sheet.h"

#include "tools/brushpreview/sheet_font.h"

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
#include "engine/core/app_callbacks.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/media/digital_watercolour/digital_wet.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/raster/colour_mixing.h"
#include "engine/picture/tiles/tile_manager.h"
#include "engine/picture/views/document_window.h"
#include "engine/picture/views/edit_area.h"
#include "engine/picture/views/view_operations.h"
#include "platform/core/bundle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

namespace brushpreview {
namespace {

// The application's allocation service: blocks the preview frees when it is done, as the application does
// after a painting.
std::vector<void*>& app_blocks() {
  static std::vector<void*> blocks;
  return blocks;
}
// Blocks come back zeroed. A failed allocation is returned as null and not recorded, so the list
// holds only blocks that must be freed.
void* allocate_for_engine(SInt32 size) {
  void* p = std::calloc(1, static_cast<size_t>(size));
  if (p != nullptr) app_blocks().push_back(p);
  return p;
}

void quiet(char const*) {}

// Converts to 16.16 fixed point, rounding to the nearest step: 0.5 becomes 32768 and 1.0 becomes
// 65536.
Fixed fixed(double v) { return static_cast<Fixed>(std::lround(v * 65536.0)); }

// Builds each row in memory and writes it with one call. The colour function receives x, y, width
// and height and returns 0xRRGGBB; the alpha byte is forced to opaque here.
void fill(picture* p, uint32_t (*colour)(int, int, int, int)) {
  std::vector<UInt32> row(static_cast<size_t>(p->width));
  for (SInt16 y = 0; y < p->height; ++y) {
    for (int x = 0; x < p->width; ++x) row[static_cast<size_t>(x)] = 0xFF000000u | colour(x, y, p->width, p->height);
    RIP_pb_put(p->image, y, 0, p->width, row.data());
  }
}

uint32_t white(int, int, int, int) { return 0xFFFFFF; }

// The engine, one canvas of a row's size and the clone source, for one preview run.
class PreviewEngine {
 public:
  explicit PreviewEngine(std::string const& bundle) {
    set_diagnostic_sink(&quiet);
    // Set before the start-up calls below, so that blocks requested during start-up are recorded
    // too.
    dozovAllocateMemoryFromApp = &allocate_for_engine;
    platform::SetMainBundlePath(bundle);
    if (!ITileManager::instance()->init_tiles()) throw std::runtime_error("the tile pool cannot be set up");
    Ombrix::Tinvolo::Utility::String::Table::instance()->initialize();
    dozov_gAppWindowLocalRect = TKdRect(0, 0, 1024, 768);
    InitBrushEngine();
    if (!brush_init()) throw std::runtime_error("the brush engine cannot be started");
    if (!install_default_grain()) throw std::runtime_error("the paper grain cannot be installed");
    // Height comes before width in this call: the canvas is 120 rows of 720 pixels, the area
    // paint() reads back.
    canvas_ = make_picture(kRowHeight, kStrokeAreaWidth, TKdStringUTF8("Brush preview"), 0xFFFFFFFF, true);
    if (canvas_ == nullptr || !make_edit_window(canvas_, false, nullptr))
      throw std::runtime_error("the canvas cannot be made");
    canvas::main_buffer = canvas_;
    canvas_->paper_color = 0xFFFFFF;
    source_ = make_picture_scrap(kRowHeight, kStrokeAreaWidth, 0);
    if (source_ == nullptr) throw std::runtime_error("the clone source cannot be made");
    // The source has the canvas's size, so the ramp spans the whole stroke area.
    fill(source_, &colour_ramp);
    source_->attributes |= kCruiserCloneSource;
    clone_source = source_;
    if (!set_drawing_buffer()) throw std::runtime_error("the canvas cannot be painted");
    // Sized once and never grown afterwards, because stroke_array keeps a raw pointer into this
    // vector.
    points_.resize(kStrokeArrayPoints);
    stroke_array = points_.data();
  }
  // Clears the globals that point at the points, the clone source and the canvas, and shuts the
  // engine down before the recorded blocks are freed, so the shutdown calls never run on freed
  // blocks. The allocation hook is removed last but one, once the list is empty.
  ~PreviewEngine() {
    stroke_array = nullptr;
    nstroke = 0;
    clone_source = nullptr;
    dispose_picture(source_);
    canvas_->GetEditArea()->GetDocWindow()->Dispose();
    canvas::main_buffer = nullptr;
    dispose_brush();
    dispose_grain();
    brush_terminate();
    ITileManager::finalize();
    for (void* p : app_blocks()) std::free(p);
    app_blocks().clear();
    dozovAllocateMemoryFromApp = nullptr;
    set_diagnostic_sink(nullptr);
  }
  // A copy would dispose the same pictures twice and shut the engine down twice.
  PreviewEngine(PreviewEngine const&) = delete;
  PreviewEngine& operator=(PreviewEngine const&) = delete;

  // Resets the shared canvas to white first, so no strokes carry over from the previous variant.
  // If the variant cannot be selected, nothing is painted and the row comes back white with
  // selected false.
  PreviewRow paint(std::string const& category, std::string const& variant) {
    PreviewRow row;
    row.variant = variant;
    fill(canvas_, &white);
    row.selected = goto_brush_by_key(category.c_str(), variant.c_str());
    if (row.selected) {
      // Brushes that do not sample the photograph paint in their own foreground colour, the host's
      // foreground colour (both forms, as the colour variability reads them).
      BSR.cur_color = fore_rgb_color = bdef.foreground_color;
      fore_hsv_color = rgb2hsv(fore_rgb_color);
      // The same jitter on every run, so that sheets can be compared.
      seed = 0x2468ACE;
      random_going = true;
      for (SampleStroke s : {SampleStroke::kLine, SampleStroke::kSCurve, SampleStroke::kFadingSpiral}) play(s);
      // Digital watercolour stays in the wet plane until it dries, as at the end of a painting.
      if (canvas_->digital_wet != nullptr) canvas_->digital_wet->DryAll(canvas_, global_wet_fringe);
    }
    row.pixels.resize(static_cast<size_t>(kStrokeAreaWidth) * kRowHeight);
    // Row y starts at entry y * 720 of the packed array, so row 2 begins at 1440 and the whole
    // area takes 86400 entries.
    for (SInt16 y = 0; y < kRowHeight; ++y)
      RIP_pb_get(canvas_->image, y, 0, kStrokeAreaWidth, row.pixels.data() + static_cast<size_t>(y) * kStrokeAreaWidth);
    // Drops the alpha byte, leaving 0x00RRGGBB as PreviewRow promises.
    for (uint32_t& p : row.pixels) p &= 0xFFFFFF;
    return row;
  }

 private:
  void play(SampleStroke which) {
    const std::vector<SamplePoint> points = sample_stroke(which);
    // A stroke longer than the shared array is cut off at its end rather than written past it.
    const size_t count = std::min(points.size(), points_.size());
    for (size_t i = 0; i < count; ++i) {
      BrushSavePnt& p = points_[i];
      // Clears every field first, since the slot may still hold a point of an earlier stroke.
      p = BrushSavePnt{};
      p.x = fixed(points[i].x);
      p.y = fixed(points[i].y);
      p.pressure = fixed(points[i].pressure);
      p.wheel = 65536;
    }
    nstroke = static_cast<SInt16>(count);
    // Playback is flagged only around the replay call, which reads the nstroke points now in
    // stroke_array.
    stroke_playback = 1;
    draw_in_output_point = 1;
    replay_stroke(0, 0, 0, 0, BSR.cur_color, false, 1, 0);
    stroke_playback = 0;
  }

  canvas* canvas_ = nullptr;
  layer* source_ = nullptr;
  std::vector<BrushSavePnt> points_;
};

}  // namespace

std::vector<SamplePoint> sample_stroke(SampleStroke which) {
  std::vector<SamplePoint> out;
  constexpr double kPi = std::numbers::pi;
  switch (which) {
    case SampleStroke::kLine:  // a rising straight line at full pressure
      // Runs from (25, 92) to (215, 28) in 101 points; each step is about 2.0 pixels long.
      for (int i = 0; i <= 100; ++i) out.push_back({25.0 + 1.9 * i, 92.0 - 0.64 * i, 1.0});
      break;
    case SampleStroke::kSCurve:  // one wave, pressing hardest in the middle
      for (int i = 0; i <= 110; ++i) {
        const double t = i / 110.0;
        // Crosses x from 260 to 460. With y pointing down, the curve peaks at y = 28 a quarter of
        // the way along and dips to y = 92 at three quarters; pressure goes from 0.35 to 1.0 and
        // back.
        out.push_back({260.0 + 200.0 * t, 60.0 - 32.0 * std::sin(2.0 * kPi * t), 0.35 + 0.65 * std::sin(kPi * t)});
      }
      break;
    case SampleStroke::kFadingSpiral:  // two and a half turns inward, lifting the pen as it goes
      // The radius shrinks from 48 to 8 while the angle covers 5 pi. The stroke starts at (648,
      // 60), passes (600, 88) halfway at pressure 0.575 and ends at (592, 60) at 0.15. Equal angle
      // steps make the points crowd together towards the centre.
      for (int i = 0; i <= 400; ++i) {
        const double t = i / 400.0;
        const double angle = 5.0 * kPi * t;
        const double r = 48.0 - 40.0 * t;
        out.push_back({600.0 + r * std::cos(angle), 60.0 + r * std::sin(angle), 1.0 - 0.85 * t});
      }
      break;
  }
  return out;
}

uint32_t colour_ramp(int x, int y, int width, int height) {
  // Hue from red through the spectrum back to red across; value from 1.0 at the top to 0.45 at the bottom.
  const double h = 6.0 * x / std::max(width, 1);
  // The bottom row is y = height - 1, so that is the divisor; the lower limit of 1 avoids dividing
  // by zero for a one-pixel height.
  const double v = 1.0 - 0.55 * y / std::max(height - 1, 1);
  const double f = h - std::floor(h);
  double r = 0, g = 0, b = 0;
  // The whole part of h picks one of six hue sections and f is the position inside it. For x = 180
  // of 720, h is 1.5, so section 1 gives r = 0.5, g = 1, b = 0, which on the top row becomes
  // 0x93FF26.
  switch (static_cast<int>(h) % 6) {
    case 0: r = 1, g = f, b = 0; break;
    case 1: r = 1 - f, g = 1, b = 0; break;
    case 2: r = 0, g = 1, b = f; break;
    case 3: r = 0, g = 1 - f, b = 1; break;
    case 4: r = f, g = 0, b = 1; break;
    default: r = 1, g = 0, b = 1 - f; break;
  }
  // Lifts each channel to at least 15 percent before the value is applied, so the ramp has no
  // fully saturated colours.
  auto byte = [v](double c) { return static_cast<uint32_t>(std::lround(255.0 * v * (0.15 + 0.85 * c))); };
  return byte(r) << 16 | byte(g) << 8 | byte(b);
}

// The lookup comes first, so an unknown category throws before the engine is started. All variants
// share one engine, which is torn down on return.
std::vector<PreviewRow> paint_category(std::string const& category, std::string const& bundle) {
  CatalogueCategory const* c = find_catalogue_category(category);
  if (c == nullptr) throw std::runtime_error("no brush category \"" + category + "\"");
  PreviewEngine engine(bundle);
  std::vector<PreviewRow> rows;
  for (int i = 0; i < c->count; ++i) rows.push_back(engine.paint(category, c->variants[i]));
  return rows;
}

platform::Image compose_sheet(std::string const& category, std::vector<PreviewRow> const& rows) {
  constexpr int kLabelWidth = 290;
  constexpr int kTitleHeight = 40;
  constexpr int kGap = 4;
  constexpr uint32_t kInk = 0x202020;
  // Each row takes 124 pixels including its gap: three rows give 40 + 3 * 124 = 412.
  const int height = kTitleHeight + static_cast<int>(rows.size()) * (kRowHeight + kGap);
  platform::PixelBuffer sheet(kLabelWidth + kStrokeAreaWidth, height);
  for (int y = 0; y < sheet.height(); ++y) std::fill_n(sheet.Row(y), sheet.width(), 0xE8E8E8u);
  draw_text(sheet, 12, 12, category, 2, kInk);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int top = kTitleHeight + static_cast<int>(i) * (kRowHeight + kGap);
    PreviewRow const& row = rows[i];
    // At scale 2 a glyph is 14 pixels tall, so starting 7 above the middle centres the name in the
    // row.
    draw_text(sheet, 12, top + kRowHeight / 2 - kGlyphHeight, row.variant, 2, kInk);
    if (!row.selected) draw_text(sheet, 12, top + kRowHeight / 2 + 12, "(not installed)", 1, 0xB00000);
    // Copied for uninstalled variants too, which show as a white band. Each row must hold the full
    // 720 x 120 pixels.
    for (int y = 0; y < kRowHeight; ++y)
      std::copy_n(row.pixels.data() + static_cast<size_t>(y) * kStrokeAreaWidth, kStrokeAreaWidth,
                  sheet.Row(top + y) + kLabelWidth);
  }
  return platform::Image(std::move(sheet));
}

}  // namespace brushpreview
