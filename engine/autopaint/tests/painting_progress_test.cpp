// The progress a painting reports against what it has visibly painted: a real painting of a small
// photograph, the view's bands gathered into one picture as the application shows them, painted twice
// with one seed so that the second run can be measured against the finished painting of the first.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/autopaint/auto_painting_run.h"
#include "engine/autopaint/tests/engine_interface_fixture.h"
#include "platform/graphics/image.h"

namespace {

constexpr int kCanvasWidth = 256;
constexpr int kCanvasHeight = 192;

class PaintingProgressTest : public EngineInterfaceTest, public ::testing::WithParamInterface<int> {
 protected:
  // The view as the application holds it.
  static inline std::vector<uint32_t> view;
  // The finished painting of the first run, and the canvas of the second as its painting starts.
  static inline std::vector<uint32_t> finished;
  static inline std::vector<uint32_t> first_shown;
  // The distance from the first to the finished (Painted's denominator), summed once when the canvas shows,
  // and the distance from the view to the finished, kept up to date band by band from then on.
  static inline int64_t whole = 0;
  static inline int64_t distance_left = 0;
  static inline bool tracking = false;
  struct Reading {
    float band_progress;  // the progress that came with the band
    float reported;       // the last progress reported through the progress callback
    double painted;       // how far the view has come to the finished painting (Painted)
  };
  static inline std::vector<Reading> readings;
  static inline float last_report = 0.0f;
  static inline int bands = 0;

  static void GatherBand(const platform::Image& band, PaintViewRect rect, float) {
    const int left = static_cast<int>(rect.x), top = static_cast<int>(rect.y);
    for (int y = 0; y < band.height() && top + y < kCanvasHeight; ++y)
      for (int x = 0; x < band.width() && left + x < kCanvasWidth; ++x) {
        const size_t i = static_cast<size_t>(top + y) * kCanvasWidth + static_cast<size_t>(left + x);
        const uint32_t pixel = band.Pixel(x, y);
        if (tracking) distance_left += Distance(pixel, finished[i]) - Distance(view[i], finished[i]);
        view[i] = pixel;
      }
  }
  static void MeasureBand(const platform::Image& band, PaintViewRect rect, float p) {
    GatherBand(band, rect, p);
    // The first band shows the photograph, the second the canvas as the painting starts on it.
    if (++bands == 2) {
      first_shown = view;
      whole = 0;
      for (size_t i = 0; i < view.size(); ++i) whole += Distance(first_shown[i], finished[i]);
      distance_left = whole;
      tracking = true;
    }
    if (bands < 2) return;
    readings.push_back({p, last_report, Painted()});
  }
  static void Report(float p) {
    progress.push_back(p);
    last_report = p;
  }

  // How far the view has come from the canvas as the painting started to the finished painting: 1 less the
  // share of their distance (summed over the pixels' channels) still left, 0 at the start, 1 at the end.
  // The distance left is kept as the bands come (a band changes a few rows; summing the whole view again
  // for each band was most of the test's time).
  static int Distance(uint32_t a, uint32_t b) {
    return std::abs(platform::PixelRed(a) - platform::PixelRed(b)) +
           std::abs(platform::PixelGreen(a) - platform::PixelGreen(b)) +
           std::abs(platform::PixelBlue(a) - platform::PixelBlue(b));
  }
  static double Painted() {
    return whole > 0 ? 1.0 - static_cast<double>(distance_left) / static_cast<double>(whole) : 1.0;
  }

  void SetUp() override {
    EngineInterfaceTest::SetUp();
    view.assign(static_cast<size_t>(kCanvasWidth) * kCanvasHeight, 0);
    finished.clear();
    first_shown.clear();
    whole = 0;
    distance_left = 0;
    tracking = false;
    readings.clear();
    last_report = 0.0f;
    bands = 0;
  }
  void TearDown() override {
    clear_painting_seed();
    EngineInterfaceTest::TearDown();
  }
};

TEST_P(PaintingProgressTest, TheProgressRisesWithWhatIsPaintedAndReachesOneOnlyAtTheEnd) {
  const platform::Image photo = ShapesPhoto(kCanvasWidth, kCanvasHeight);
  set_painting_seed(7);
  ASSERT_EQ(PaintWhole(photo, GetParam(), &GatherBand, &Progress), 1);
  ASSERT_FALSE(completed.empty());
  const platform::Image& painting = completed.back();
  ASSERT_EQ(painting.width(), kCanvasWidth);
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x) finished.push_back(painting.Pixel(x, y));

  progress.clear();
  set_painting_seed(7);
  ASSERT_EQ(PaintWhole(photo, GetParam(), &MeasureBand, &Report), 1);
  ASSERT_GT(readings.size(), 20u);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1.0f);

  // The progress with the band and the last report when the view is a quarter, half, three quarters and
  // nine tenths of the way to the finished painting.
  const double marks[] = {0.25, 0.5, 0.75, 0.9};
  float band_at[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  float reported_at[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  size_t falls = 0, finished_early = 0;
  for (size_t i = 0; i < readings.size(); ++i) {
    const Reading& r = readings[i];
    if (i > 0 && r.band_progress < readings[i - 1].band_progress) ++falls;
    if (r.band_progress >= 1.0f || r.reported >= 1.0f) ++finished_early;
    for (int m = 0; m < 4; ++m)
      if (band_at[m] < 0.0f && r.painted >= marks[m]) band_at[m] = r.band_progress, reported_at[m] = r.reported;
  }
  std::printf(
      "style %d: painted 25%% / 50%% / 75%% / 90%% at progress %.3f / %.3f / %.3f / %.3f, reported %.3f / %.3f / %.3f "
      "/ %.3f\n",
      GetParam(), band_at[0], band_at[1], band_at[2], band_at[3], reported_at[0], reported_at[1], reported_at[2],
      reported_at[3]);
  EXPECT_EQ(falls, 0u) << "the progress went back";
  EXPECT_EQ(finished_early, 0u) << "the progress read 1 before the painting was finished";
  // Over a canvas nine tenths of the way to the finished painting the progress is well under way (the
  // first, broad passes lay most of what is seen), and it does not run far ahead of the paint.
  EXPECT_GE(band_at[3], 0.16f);  // weighed alike, the passes gave 0.03 to 0.15 here
  EXPECT_GE(reported_at[3], 0.1f);
  EXPECT_LE(band_at[0], 0.5f);
}

INSTANTIATE_TEST_SUITE_P(ApplicationStyles, PaintingProgressTest, ::testing::Values(1, 2, 3, 4, 9));

}  // namespace
