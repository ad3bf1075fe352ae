// Helpers of the widget tests: a window to put widgets in, taps through it, pixels and pictures.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/tests/test_output.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace widget_test {

using namespace platform::ui;
// Named here too: a test that includes the engine's toolbox brings a Point and a Rect at global scope, which the
// names opened above would not hide.
using platform::ui::Point;
using platform::ui::Rect;

// A window with a plain root view, offscreen.
struct Screen {
  explicit Screen(Size size = {480, 360}) : window(size), root(std::make_shared<View>(Rect(Point{}, size))) {
    root->setBackgroundColor(Color::white());
    window.setRootView(root);
  }
  void tap(Point p) {
    window.touchDown(p);
    window.touchUp(p);
  }
  void drag(Point from, Point to, int steps = 4) {
    window.touchDown(from);
    for (int i = 1; i <= steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      window.touchMoved(Point{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    window.touchUp(to);
  }
  // Composes the window and writes it to the test output folder.
  void save(char const* name) { saveWindow(window, name); }
  static void saveWindow(Window& window, char const* name) {
    window.display();
    window.writePng(outputPath(name));
  }
  uint32_t pixel(int x, int y) {
    window.display();
    return pixelOf(window, x, y);
  }
  static uint32_t pixelOf(Window const& window, int x, int y) {
    cairo_surface_t* s = window.surface();
    cairo_surface_flush(s);
    auto const* row = reinterpret_cast<uint32_t const*>(cairo_image_surface_get_data(s) +
                                                        static_cast<size_t>(y) * cairo_image_surface_get_stride(s));
    return row[x] & 0x00FFFFFFu;
  }
  static std::filesystem::path outputPath(char const* name) { return fixture::TestOutputPath(name); }

  Window window;
  std::shared_ptr<View> root;
};

}  // namespace widget_test
