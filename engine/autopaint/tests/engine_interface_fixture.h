// The application's side of the engine interface for tests: an allocation arena released after each
// painting (as the application's pool is), recorders for every callback, the application's default style
// block and one whole call sequence (init, set view, open, paint, clean-up).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/autopaint/interface/engine_interface.h"
#include "engine/autopaint/startup/engine_startup.h"
#include "engine/core/engine_globals.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "platform/core/bundle.h"
#include "platform/graphics/image.h"

// A photograph with broad shapes, laid out in proportion to its size: a sky gradient, a warm disc and a
// dark diagonal band.
inline platform::Image ShapesPhoto(int width, int height) {
  const double k = width / 256.0;
  const double cx = 170.0 * k, cy = 80.0 * height / 192.0;
  platform::PixelBuffer b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int r = 90 + y / 2, g = 140 + y / 3, bl = 230 - y / 3;
      if (std::hypot(x - cx, y - cy) < 45.0 * k) r = 240, g = 170, bl = 40;
      if (std::abs((x - 2 * y) + 60.0 * k) < 25.0 * k) r = 40, g = 60, bl = 30;
      b.Row(y)[x] = platform::MakePixel(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(bl));
    }
  return platform::Image(std::move(b));
}

class EngineInterfaceTest : public ::testing::Test {
 protected:
  static inline std::vector<void*> arena;
  static inline std::vector<float> progress;
  static inline std::vector<platform::Image> completed;
  static inline std::vector<std::string> lines;
  static inline int resizes = 0;

  static void* Allocate(SInt32 size) {
    void* p = std::calloc(1, static_cast<size_t>(size));
    if (p) arena.push_back(p);
    return p;
  }
  static void ReleaseArena() {
    for (void* p : arena) std::free(p);
    arena.clear();
  }
  static void UpdateView(const platform::Image&, PaintViewRect, float) {}
  static void Progress(float p) { progress.push_back(p); }
  static void Completed(const platform::Image& image) { completed.push_back(image); }
  static void Resize(float, float) { ++resizes; }
  static void Line(const char* line) { lines.emplace_back(line); }

  // The slideshow screen's defaults: loop counts as 16.16 values, 0.3 and 0.01 for every refresh pair.
  static PaintingStyleConfig AppStyleBlock() {
    const int loops[31] = {1, 1, 1, 2, 4, 7, 11, 16, 1, 1, 1, 2, 4, 7, 2, 1,
                           1, 2, 4, 7, 11, 16, 4, 2, 1, 2, 4, 7, 6, 12, 24};
    PaintingStyleConfig c{};
    Fixed* loop = &c.oilPaintingLoop0;
    for (int i = 0; i < 31; ++i) loop[i] = loops[i] << 16;
    float* pair = &c.oilPaintingBatchStart;
    for (int i = 0; i < 10; i += 2) pair[i] = 0.3f, pair[i + 1] = 0.01f;
    return c;
  }

  static std::string ResourcePath() {
    const char* env = std::getenv("TINVOLO_RESOURCES");
    return env && *env ? env : std::string(TINVOLO_SOURCE_ROOT) + "/resources";
  }

  // A uniform image of one colour.
  static platform::Image Uniform(int width, int height, uint32_t colour) {
    platform::PixelBuffer b(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) b.Row(y)[x] = colour;
    return platform::Image(std::move(b));
  }

  void SetUp() override {
    progress.clear();
    completed.clear();
    lines.clear();
    resizes = 0;
    set_diagnostic_sink(&Line);
  }

  void TearDown() override {
    set_startup_step_hook(nullptr);
    set_stop_alert_hook(nullptr);
    set_diagnostic_sink(nullptr);
    dozov_StopPlayback = 0;
    ReleaseArena();
    platform::SetMainBundlePath(std::string());
  }

  int Init(ResizePaintViewProc resize = nullptr) {
    return dozovInitAutoTinvolo(&UpdateView, resize, nullptr, &Completed, &Progress, &Allocate, nullptr,
                                resource_path.c_str(), 0, AppStyleBlock());
  }

  static void SetView() {
    const Rect view{0, 0, 96, 128};  // top, left, bottom, right
    dozovSetViewRect(view, view);
  }

  // One painting as the application makes it, the view the size of the photograph (so the finished image
  // has its size), with the given view and progress callbacks. Answers the paint result, or -1 when the
  // engine did not start or did not open the image.
  int PaintWhole(const platform::Image& photo, int style, UpdatePaintViewProc update_view, SetProgressProc set_progress) {
    int result = -1;
    if (dozovInitAutoTinvolo(update_view, nullptr, nullptr, &Completed, set_progress, &Allocate, nullptr,
                             resource_path.c_str(), 0, AppStyleBlock()) == 0) {
      const Rect view{0, 0, static_cast<SInt16>(photo.height()), static_cast<SInt16>(photo.width())};
      dozovSetViewRect(view, view);
      if (dozovAutoTinvoloOpenImage(style, &photo) == 1) result = dozovAutoTinvoloPaintImage();
    }
    dozovCleanupAutotinvoloLibrary();
    ReleaseArena();
    return result;
  }

  // The application's call sequence: paint only when the open succeeded, clean up always. Answers the
  // paint result (-1 when not painted).
  int Cycle(const platform::Image& image, int style = 1) {
    Init();
    SetView();
    int painted = -1;
    if (dozovAutoTinvoloOpenImage(style, &image) == 1) painted = dozovAutoTinvoloPaintImage();
    dozovCleanupAutotinvoloLibrary();
    ReleaseArena();
    return painted;
  }

  std::string resource_path = ResourcePath();
};
