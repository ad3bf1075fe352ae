// Helpers of the view layer's tests: views that draw what a test tells them, pixels read back from a
// window, and the folder test pictures are written to.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/tests/test_output.h"
#include "platform/ui/drawing.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace ui_test {

using namespace platform::ui;

// A view whose drawRect runs the test's function, counting the calls and keeping the dirty rectangles.
class PaintView : public View {
 public:
  using Paint = std::function<void(cairo_t*, Rect)>;
  explicit PaintView(Rect frame, Paint paint = {}) : View(frame), paint_(std::move(paint)) {}

  void setPaint(Paint paint) { paint_ = std::move(paint); }
  void drawRect(cairo_t* cr, Rect dirty) override {
    dirties.push_back(dirty);
    if (paint_) paint_(cr, dirty);
  }

  std::vector<Rect> dirties;

 private:
  Paint paint_;
};

// A view that fills its bounds with one colour in drawRect.
inline std::shared_ptr<PaintView> solid(Rect frame, Color color) {
  // Far past the bounds: what lands is what the clip lets through.
  return std::make_shared<PaintView>(frame,
                                     [color](cairo_t* cr, Rect) { fillRect(cr, Rect(-1e5f, -1e5f, 2e5f, 2e5f), color); });
}

// The window pixel at (x, y) as 0x00RRGGBB.
inline uint32_t pixel(Window const& window, int x, int y) {
  cairo_surface_t* s = window.surface();
  cairo_surface_flush(s);
  auto const* row = reinterpret_cast<uint32_t const*>(cairo_image_surface_get_data(s) +
                                                      static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
  return row[x] & 0x00FFFFFFu;
}

inline int red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int blue(uint32_t p) { return static_cast<int>(p & 0xFF); }

// TEST_OUTPUT_DIR, else build/test-out of the source tree.
inline std::filesystem::path outputPath(char const* name) { return fixture::TestOutputPath(name); }

}  // namespace ui_test
