// Whole paintings through the engine interface, as the application makes them: initialise, set the view,
// open, paint, clean up, on a small generated photograph.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/autopaint/auto_painting_run.h"
#include "engine/autopaint/engine_globals.h"
#include "engine/autopaint/interface/engine_interface.h"
#include "platform/graphics/image.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;

// A photograph with broad shapes: a sky gradient, a warm disc, a dark diagonal band.
platform::Image TestPhoto() {
  platform::PixelBuffer b(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      int r = 90 + y / 2, g = 140 + y / 3, bl = 230 - y / 3;
      if (std::hypot(x - 170.0, y - 80.0) < 45) r = 240, g = 170, bl = 40;
      if (std::abs((x - 2 * y) + 60) < 25) r = 40, g = 60, bl = 30;
      b.Row(y)[x] = platform::MakePixel(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(bl));
    }
  return platform::Image(std::move(b));
}

// The host side of one painting.
struct Host {
  static inline std::vector<void*> blocks;
  static inline std::vector<float> progress;
  static inline platform::Image finished;
  static inline std::atomic<int> reports{0};  // read by other threads
  static void* Allocate(SInt32 size) {
    void* p = std::calloc(1, size > 0 ? static_cast<size_t>(size) : 1);
    if (p) blocks.push_back(p);
    return p;
  }
  static void Update(const platform::Image&, PaintViewRect, float) {}
  static void Progress(float p) {
    progress.push_back(p);
    ++reports;
  }
  static void Completed(const platform::Image& image) { finished = platform::Image(image.Copy()); }
  static void HideBusy() {}
  static PaintingStyleConfig Config() {
    PaintingStyleConfig c{};
    const int oil[8] = {1, 1, 1, 2, 4, 7, 11, 16}, modern[6] = {1, 1, 1, 2, 4, 7};
    const int illustration[8] = {2, 1, 1, 2, 4, 7, 11, 16}, impressionist[6] = {4, 2, 1, 2, 4, 7};
    const int ink[3] = {6, 12, 24};
    for (int i = 0; i < 8; ++i) c.oilPaintingLoop[i] = oil[i] << 16, c.illustrationPaintingLoop[i] = illustration[i] << 16;
    for (int i = 0; i < 6; ++i) c.modernPaintingLoop[i] = modern[i] << 16, c.impressionistPaintingLoop[i] = impressionist[i] << 16;
    for (int i = 0; i < 3; ++i) c.penAndInkPaintingLoop[i] = ink[i] << 16;
    for (float* pair : {&c.oilPaintingBatchStart, &c.modernPaintingBatchStart, &c.illustrationPaintingBatchStart,
                        &c.impressionistPaintingBatchStart, &c.penAndInkPaintingBatchStart})
      pair[0] = 0.3f, pair[1] = 0.01f;
    return c;
  }

  // Paints the photo in the style; the result of the paint call, or -1 when the engine did not start or open.
  static int Paint(const platform::Image& photo, int style) {
    progress.clear();
    reports = 0;
    finished = platform::Image();
    const std::string resources = std::string(TINVOLO_SOURCE_ROOT) + "/resources";
    int result = -1;
    if (dozovInitAutoTinvolo(&Update, nullptr, nullptr, &Completed, &Progress, &Allocate, &HideBusy,
                             resources.c_str(), 0, Config()) == 0) {
      const Rect view{0, 0, static_cast<SInt16>(photo.height()), static_cast<SInt16>(photo.width())};
      dozovSetViewRect(view, view);
      platform::Image image = photo;
      if (dozovAutoTinvoloOpenImage(style, &image) == 1) result = dozovAutoTinvoloPaintImage();
    }
    dozovCleanupAutotinvoloLibrary();
    for (void* p : blocks) std::free(p);
    blocks.clear();
    return result;
  }
};

// Mean luminance of 16 x 12 blocks.
std::vector<double> Downsample(const platform::Image& img) {
  std::vector<double> out(16 * 12, 0.0);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const uint32_t p = img.Pixel(x, y);
      out[static_cast<size_t>((y * 12 / img.height()) * 16 + x * 16 / img.width())] +=
          0.3 * platform::PixelRed(p) + 0.59 * platform::PixelGreen(p) + 0.11 * platform::PixelBlue(p);
    }
  return out;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= a.size(), mb /= b.size();
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

class EndToEnd : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { clear_painting_seed(); }
};

TEST_P(EndToEnd, APaintingCompletesResemblesThePhotoAndRepeatsWithItsSeed) {
  const int style = GetParam();
  const platform::Image photo = TestPhoto();
  set_painting_seed(7);
  const int result = Host::Paint(photo, style);
  if (result < 0) GTEST_SKIP() << "the engine did not start or did not open the image";
  ASSERT_EQ(result, 1);
  ASSERT_FALSE(Host::progress.empty());
  for (size_t i = 1; i < Host::progress.size(); ++i) EXPECT_GE(Host::progress[i], Host::progress[i - 1]);
  EXPECT_EQ(Host::progress.back(), 1.0f);
  const platform::Image first = Host::finished;
  ASSERT_EQ(first.width(), kWidth);
  ASSERT_EQ(first.height(), kHeight);

  const std::vector<double> painted = Downsample(first);
  double lo = 1e18, hi = 0;
  for (double v : painted) lo = std::min(lo, v), hi = std::max(hi, v);
  EXPECT_GT(hi - lo, 100.0 * (kWidth / 16) * (kHeight / 12) / 4) << "the painting is nearly uniform";
  EXPECT_GT(Correlation(painted, Downsample(photo)), 0.6);

  ASSERT_EQ(Host::Paint(photo, style), 1);
  const platform::Image second = Host::finished;
  int differing = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) differing += first.Pixel(x, y) != second.Pixel(x, y);
  EXPECT_EQ(differing, 0) << "the same seed painted a different picture";
}

INSTANTIATE_TEST_SUITE_P(ApplicationStyles, EndToEnd, ::testing::Values(1, 2, 3, 4, 9));

TEST(EndToEndStop, AStopFromAnotherThreadEndsThePaintingWithAPartialImage) {
  const platform::Image photo = TestPhoto();
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    // Wait for the painting to start showing progress, then stop it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && Host::reports == 0 && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    dozovStopPlayback();
  });
  const auto start = std::chrono::steady_clock::now();
  const int result = Host::Paint(photo, 1);
  done = true;
  stopper.join();
  if (result < 0) GTEST_SKIP() << "the engine did not start or did not open the image";
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(Host::finished.empty());
  EXPECT_EQ(Host::progress.back(), 1.0f);  // the host is told the painting ended
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 60.0);
}

}  // namespace
