// Whole paintings through the engine interface, as the application makes them: initialise, set the view,
// open, paint, clean up, on a small generated photograph.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/autopaint/auto_painting.h"
#include "engine/autopaint/auto_painting_run.h"
#include "engine/brush/catalogue/variant_catalogue.h"
#include "engine/autopaint/tests/engine_interface_fixture.h"
#include "engine/core/engine_globals.h"
#include "platform/graphics/image.h"

namespace {

constexpr int kPaintingWidth = 256;
constexpr int kPaintingHeight = 192;

platform::Image TestPhoto() { return ShapesPhoto(kPaintingWidth, kPaintingHeight); }

// One painting as the application makes it, the view the size of the photograph (so the finished image
// has its size). Progress reports are also counted for other threads.
class EndToEndTest : public EngineInterfaceTest {
 protected:
  static inline std::atomic<int> reports{0};
  // When set, the first report waits until another thread has raised the stop flag, so a stop from outside
  // lands at the same place however fast the painting runs.
  static inline bool hold_first_report_for_stop = false;
  static void CountedProgress(float p) {
    progress.push_back(p);
    if (++reports == 1 && hold_first_report_for_stop) {
      // A bound in real time only keeps a broken case from hanging.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!dozov_StopPlayback && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  // The paint result, or -1 when the engine did not start or did not open the image.
  int Paint(const platform::Image& photo, int style) {
    progress.clear();
    completed.clear();
    reports = 0;
    return PaintWhole(photo, style, &UpdateView, &CountedProgress);
  }
  platform::Image Finished() const { return completed.empty() ? platform::Image() : completed.back(); }
  void TearDown() override {
    clear_painting_seed();
    hold_first_report_for_stop = false;
    EngineInterfaceTest::TearDown();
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

class EndToEnd : public EndToEndTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndToEnd, APaintingCompletesResemblesThePhotoAndRepeatsWithItsSeed) {
  const int style = GetParam();
  // The style paints with its brush from the painting's brush library, which must hold it: without that file
  // the brush in force would paint nothing to compare.
  AutoPainting* painting = AutoPainting::instance();
  painting->ReadAutoPaintingStyles();
  AutoPaintingStyle brush;
  painting->GetCurrentAutoPaintingStyle(brush, static_cast<SInt16>(style));
  ASSERT_TRUE(std::filesystem::exists(variant_file_path(brush.category, brush.variant)))
      << "no brush file for \"" << brush.variant << "\"";

  const platform::Image photo = TestPhoto();
  set_painting_seed(7);
  ASSERT_EQ(Paint(photo, style), 1);
  ASSERT_FALSE(progress.empty());
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
  EXPECT_EQ(progress.back(), 1.0f);
  const platform::Image first = Finished();
  ASSERT_EQ(first.width(), kPaintingWidth);
  ASSERT_EQ(first.height(), kPaintingHeight);

  const std::vector<double> painted = Downsample(first);
  double lo = 1e18, hi = 0;
  for (double v : painted) lo = std::min(lo, v), hi = std::max(hi, v);
  EXPECT_GT(hi - lo, 100.0 * (kPaintingWidth / 16) * (kPaintingHeight / 12) / 4) << "the painting is nearly uniform";
  // Pen and ink, black lines along the edges on white, reaches about 0.5; the painted styles more.
  EXPECT_GT(Correlation(painted, Downsample(photo)), 0.3);

  ASSERT_EQ(Paint(photo, style), 1);
  const platform::Image second = Finished();
  int differing = 0;
  for (int y = 0; y < kPaintingHeight; ++y)
    for (int x = 0; x < kPaintingWidth; ++x) differing += first.Pixel(x, y) != second.Pixel(x, y);
  EXPECT_EQ(differing, 0) << "the same seed painted a different picture";
}

INSTANTIATE_TEST_SUITE_P(ApplicationStyles, EndToEnd, ::testing::Values(1, 2, 3, 4, 9));

TEST_F(EndToEndTest, AStopFromAnotherThreadEndsThePaintingWithAPartialImage) {
  const platform::Image photo = TestPhoto();
  hold_first_report_for_stop = true;
  reports = 0;
  std::thread stopper([] {
    // Once the painting shows progress, stop it.
    while (reports == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    dozovStopPlayback();
  });
  const int result = Paint(photo, 1);
  stopper.join();
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(Finished().empty());
  EXPECT_EQ(progress.back(), 1.0f);  // the host is told the painting ended
  // The painting ends at its next stop check after the first report: nothing like a whole run follows.
  EXPECT_LE(progress.size(), 3u);
}

}  // namespace
