#include <gtest/gtest.h>

#include <string>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cmath>
#include <functional>
#include <numbers>
#include <numeric>
#include <utility>
#include <vector>

#include "engine/autopaint/auto_painting_run.h"
#include "engine/autopaint/smart/smart_strokes.h"
#include "engine/autopaint/startup/brush_host.h"
#include "engine/autopaint/tests/auto_painting_state.h"
#include "engine/autopaint/tests/output_fixture.h"
#include "engine/brush/host/host_tables.h"
#include "engine/brush/pens/blue_noise_points.h"
#include "engine/brush/stroke/stroke_driver.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/picture/database/row_access.h"
#include "engine/picture/tests/tile_pool_fixture.h"

namespace {

// --- Pure rules ----------------------------------------------------------------------------------------

TEST(SmartStrokesRules, DiscKernelRowsFollowTheCircle) {
  // Radius 4: half-widths floor(sqrt(i (8 - i))) for i = 0..3 are 0, 2, 3, 3 (sqrt 0, 7, 12, 15), the middle
  // row 4: counts 1, 5, 7, 7, 9, mirrored, N = 49. Radius 1: row 0 half-width 0, middle 1: 1, 3, 1, N = 5.
  struct Case {
    double radius;
    std::vector<int> counts;
  } cases[] = {
      {4.0, {1, 5, 7, 7, 9, 7, 7, 5, 1}},
      {1.0, {1, 3, 1}},
      {0.0, {1}},
      // The rows use the radius itself, not its whole part: floor(sqrt(i (9 - i))) for i = 1..3 is
      // floor(2.83, 3.74, 4.24) = 2, 3, 4.
      {4.5, {1, 5, 7, 9, 9, 9, 7, 5, 1}},
  };
  for (const Case& k : cases) {
    std::vector<int> got(k.counts.size());
    low_pass_kernel_counts(k.radius, got.data());
    EXPECT_EQ(got, k.counts) << k.radius;
  }
  std::vector<int> four(9);
  low_pass_kernel_counts(4.0, four.data());
  int n = 0;
  for (int v : four) n += v;
  EXPECT_EQ(n, 49);
}

TEST(SmartStrokesRules, DiscAverageDividesExactlyForEveryBlurRadius) {
  // The multiply and shift can only come out above the quotient, most likely at the top of each quotient's
  // run of dividends (q d + d - 1): those and the run's start, for every quotient the blur can produce, on
  // the discs of whole and half radii up to the largest and on the bound the reciprocal is sized for. The
  // float division that four-lane blur rows use (dividends below 2^24) is held to the same quotients.
  std::vector<UInt32> sizes;
  for (int r = 0; r <= kMaxLowPassRadius; ++r) {
    std::vector<int> counts(static_cast<size_t>(2 * r + 1));
    low_pass_kernel_counts(r + 0.5, counts.data());
    sizes.push_back(static_cast<UInt32>(std::accumulate(counts.begin(), counts.end(), 0)));
    low_pass_kernel_counts(r, counts.data());
    sizes.push_back(static_cast<UInt32>(std::accumulate(counts.begin(), counts.end(), 0)));
  }
  sizes.push_back(65536);  // the bound the reciprocal is sized for
  int wrong = 0;
  for (const UInt32 d : sizes) {
    const DiscAverage average(d);
    for (UInt32 q = 0; q < 256; ++q)
      for (const UInt32 n : {q * d, q * d + d - 1}) {
        if (average(n) != n / d && ++wrong < 5) ADD_FAILURE() << n << " / " << d << " gave " << average(n);
        const auto divided = static_cast<UInt32>(static_cast<float>(n) / static_cast<float>(d));
        if (divided != n / d && ++wrong < 5) ADD_FAILURE() << n << " / " << d << " divided as floats gave " << divided;
      }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(SmartStrokesRules, LuminanceWeighsRedGreenAndBlue) {
  // (30 R + 59 G + 11 B + 50) / 100: red 7,700 / 100 = 77, green 15,095 / 100 = 150, blue 2,855 / 100 = 28.
  const struct {
    UInt32 pixel;
    UInt32 luminance;
  } cases[] = {{0xFF0000, 77}, {0x00FF00, 150}, {0x0000FF, 28}, {0xFFFFFF, 255}, {0x000000, 0},
               {0xAB808080, 128}};  // the mask byte is not read
  for (const auto& k : cases) EXPECT_EQ(smart_luminance(k.pixel), k.luminance) << std::hex << k.pixel;
}

TEST(SmartStrokesRules, AutomaticRadiiOfA1024By768Picture) {
  // sqrt(1024 x 768 / 700 x 8 / pi) = sqrt(2860.9) = 53.49; K = 786,432 / 1000 x 8 = 6,291.5 and
  // 0.5 sqrt(K / pi) = 22.37; then x 0.75: 16.78 and 12.58.
  const double first = first_automatic_radius(1024, 768, 1.0);
  const double second = 0.5 * std::sqrt(automatic_area_k(1024, 768, 1000, 1.0) / M_PI);
  EXPECT_NEAR(first, 53.5, 0.05);
  EXPECT_NEAR(second, 22.4, 0.05);
  EXPECT_NEAR(second * 0.75, 16.8, 0.05);
  EXPECT_NEAR(second * 0.75 * 0.75, 12.6, 0.05);
  // Thinness 0 or below counts as 1; thinness 2 halves the area term.
  EXPECT_DOUBLE_EQ(first_automatic_radius(1024, 768, 0.0), first);
  EXPECT_DOUBLE_EQ(first_automatic_radius(1024, 768, -3.0), first);
  EXPECT_DOUBLE_EQ(automatic_area_k(1024, 768, 1000, 0.0), automatic_area_k(1024, 768, 1000, 1.0));
  EXPECT_NEAR(first_automatic_radius(1024, 768, 2.0), first / std::sqrt(2.0), 1e-9);
}

TEST(SmartStrokesRules, PixelSizesScaleWithTheCanvasSide) {
  EXPECT_DOUBLE_EQ(canvas_scale(1024, 768), 1.0);
  EXPECT_DOUBLE_EQ(canvas_scale(2048, 1536), 2.0);
  EXPECT_DOUBLE_EQ(canvas_scale(512, 384), 0.5);
  EXPECT_DOUBLE_EQ(canvas_scale(768, 1024), 1.0);  // portrait: the same area
  EXPECT_DOUBLE_EQ(canvas_scale(0, 300), 0.0);
  // The blur to the nearest whole pixel, a half rounded down: a one-pixel blur is none at half the size.
  EXPECT_DOUBLE_EQ(scaled_blur_radius(4.0, 1.0), 4.0);
  EXPECT_DOUBLE_EQ(scaled_blur_radius(4.0, 2.0), 8.0);
  EXPECT_DOUBLE_EQ(scaled_blur_radius(4.0, 0.5), 2.0);
  EXPECT_DOUBLE_EQ(scaled_blur_radius(1.0, 0.5), 0.0);
  EXPECT_DOUBLE_EQ(scaled_blur_radius(1.0, 0.75), 1.0);
  EXPECT_DOUBLE_EQ(scaled_blur_radius(4.0, 0.0625), 0.0);
  EXPECT_DOUBLE_EQ(scaled_blur_radius(0.0, 2.0), 0.0);
  // A fixed radius that scales to a pixel or more walks every seed; below the smallest brush the seeds
  // thin out with the square of the radius, so the ink keeps its density.
  const struct {
    int walked;
    double scaled;
    int seeds;
  } cases[] = {
      {700, 4.0, 700},     // the working size
      {1000, 8.0, 1000},   // larger: every seed, never more
      {1000, 1.0, 1000},   // the smallest brush
      {1000, 0.5, 250},    // a quarter
      {700, 0.25, 44},     // 700 / 16 = 43.75, rounded up
      {1000, 0.01, 1},     // a tiny canvas still walks one seed
      {1000, 0.0, 0},
  };
  for (const auto& k : cases) EXPECT_EQ(fixed_radius_seeds(k.walked, k.scaled), k.seeds) << k.scaled;
}

TEST(SmartStrokesRules, SeedsAreTheSharedSpecklePointSet) {
  CSmartStrokes smart;
  ASSERT_TRUE(smart.seeds_ready);
  ASSERT_EQ(smart.seed_count, 1000);
  ASSERT_NE(smart.stroke, nullptr);
  const auto set = speckle_point_set();
  for (int i : {0, 1, 499, 999}) {
    EXPECT_DOUBLE_EQ(smart.seeds[2 * i], set[static_cast<size_t>(i)].x / 4294967296.0);
    EXPECT_DOUBLE_EQ(smart.seeds[2 * i + 1], set[static_cast<size_t>(i)].y / 4294967296.0);
  }
}

// A stroke that gives up takes the draws its untraced points would have taken: counted as the tracing loop
// counts its points, about the stroke buffer's end, whole and fractional lengths and one just past a point.
TEST(SmartStrokesRules, AStrokeThatGivesUpDrawsForThePointsItWouldStillTrace) {
  const auto traced = [](int point_count, double length) {
    SInt64 draws = 0;
    for (;;) {
      ++draws;
      if (point_count >= kSmartStrokePoints) break;
      ++point_count;
      if (!(point_count < length)) break;
    }
    return draws;
  };
  const int counts[] = {1, 2, 9, 10, 100, kSmartStrokePoints - 2, kSmartStrokePoints - 1, kSmartStrokePoints};
  const double lengths[] = {1.0,   2.0,   2.5,    10.0,   10.000001, 99.99, 100.0, 100.5, 239.0,
                            1198.5, 1199.0, 1200.0, 1200.25, 1201.0,   1500.0, 1e9};
  for (const int count : counts)
    for (const double length : lengths) {
      if (!(count < length) && count < kSmartStrokePoints) continue;  // a stroke gives up while tracing
      EXPECT_EQ(given_up_draws(count, length), traced(count, length)) << count << " of " << length;
    }
}

TEST(SmartStrokesRules, StrokePointsRoundTo16Dot16AndTheBufferHolds1200) {
  CSmartStrokes smart;
  ASSERT_TRUE(smart.AddPointToStroke(10.25, 3.0, 0x10000, 1, 2, 3, 4));
  const BrushSavePnt& p = smart.stroke[0];
  EXPECT_EQ(p.x, 10 * 65536 + 16384);  // 10.25 x 65536 + 0.5, truncated
  EXPECT_EQ(p.y, 3 * 65536);
  EXPECT_EQ(p.pressure, 0x10000);  // word 3
  EXPECT_EQ(p.tilt, 1);            // word 4
  EXPECT_EQ(p.bearing, 2);         // word 5
  EXPECT_EQ(p.wheel, 4);           // word 6
  EXPECT_EQ(p.rotation, 3);        // word 7
  // An offset point moves the last one by (dx x 65536 + 0.5) truncated and copies words 3 to 7.
  ASSERT_TRUE(smart.AddOffsetPointToStroke(-0.5, 0.70710678));
  const BrushSavePnt& q = smart.stroke[1];
  EXPECT_EQ(q.x, p.x + static_cast<Fixed>(-0.5 * 65536 + 0.5));  // -32767
  EXPECT_EQ(q.y, p.y + 46341);                                   // 46,341.4 + 0.5 -> 46,341
  EXPECT_EQ(q.pressure, p.pressure);
  EXPECT_EQ(q.rotation, p.rotation);
  while (smart.point_count < kSmartStrokePoints) ASSERT_TRUE(smart.AddOffsetPointToStroke(1.0, 0.0));
  EXPECT_FALSE(smart.AddOffsetPointToStroke(1.0, 0.0));
  EXPECT_FALSE(smart.AddPointToStroke(1.0, 1.0, 0, 0, 0, 0, 0));
  EXPECT_EQ(smart.point_count, kSmartStrokePoints);
}

TEST(SmartStrokesRules, ATracedPointsPixelIsTheWholePartOfItsFractionOfThePicture) {
  // The rule: the point's coordinate as a fraction of the side, times the side, truncated and clamped.
  auto rule = [](SInt32 f, SInt32 n) { return std::clamp(static_cast<int>(n * (f / 65536.0 / n)), 0, n - 1); };
  // On a pixel's edge the rounded quotient and product can fall just below it: 1/49 x 49 and 15/22 x 22
  // come out below 1 and 15.
  EXPECT_EQ(traced_pixel(1 << 16, 49), 0);
  EXPECT_EQ(traced_pixel(15 << 16, 22), 14);
  EXPECT_EQ(traced_pixel(3 << 16, 49), 3);
  const SInt32 sides[] = {1, 2, 3, 22, 47, 49, 160, 682, 768, 1023, 1024, 4099, 32767};
  const SInt32 steps[] = {0, 1, -1, 0x7FFF, 0x8000, 0xFFFF, -0xFFFF};  // on an edge, just off it, mid-pixel
  for (const SInt32 n : sides) {
    for (SInt32 k = -3; k <= std::min(n + 3, 5000); ++k)
      for (const SInt32 d : steps) {
        const SInt32 f = k * 65536 + d;
        ASSERT_EQ(traced_pixel(f, n), rule(f, n)) << "side " << n << ", coordinate " << f;
      }
    for (const SInt32 f : {INT32_MIN, INT32_MIN + 1, -65536, INT32_MAX - 0xFFFF, INT32_MAX})
      EXPECT_EQ(traced_pixel(f, n), rule(f, n)) << "side " << n << ", coordinate " << f;
  }
}

TEST(SmartStrokesRules, AKeptHeadingIsTheHeadingWorkedOut) {
  // Gradients inside and beyond the kept reach, both signs, both orders; each asked twice (worked out, then
  // kept), bit for bit atan2(down, across) + pi / 2.
  StrokeHeadings headings;
  constexpr int kFar = StrokeHeadings::kReach + 3;
  for (int pass = 0; pass < 2; ++pass)
    for (int down = -kFar; down <= kFar; ++down)
      for (int across = -kFar; across <= kFar; ++across) {
        if (across == 0 && down == 0) continue;  // no gradient: the stroke keeps its heading
        const double expected =
            std::atan2(static_cast<double>(down), static_cast<double>(across)) + std::numbers::pi / 2.0;
        ASSERT_EQ(std::bit_cast<UInt64>(headings(across, down)), std::bit_cast<UInt64>(expected))
            << "pass " << pass << ", across " << across << ", down " << down;
      }
  for (const auto& [across, down] : {std::pair{255, -255}, {-255, 1}, {0, 255}, {-1, -200}})
    EXPECT_EQ(headings(across, down),
              std::atan2(static_cast<double>(down), static_cast<double>(across)) + std::numbers::pi / 2.0);
}

TEST(SmartStrokesRules, AKeptInverseLengthIsTheOneWorkedOut) {
  // Every kept squared length, the first ones past them and the longest gradient, twice over (two tables
  // share the values): bit for bit 1 / sqrt(n).
  for (int pass = 0; pass < 2; ++pass) {
    const InverseLengths inverse_length;
    for (int n = 1; n <= InverseLengths::kKept + 16; ++n) {
      const double expected = 1.0 / std::sqrt(static_cast<double>(n));
      ASSERT_EQ(std::bit_cast<UInt64>(inverse_length(n)), std::bit_cast<UInt64>(expected)) << pass << " " << n;
    }
    EXPECT_EQ(inverse_length(2 * 255 * 255), 1.0 / std::sqrt(2.0 * 255 * 255));
  }
}

TEST(SmartStrokesRules, AQuickStepGivesTheOffsetsOfCosAndSinOrLeavesTheStep) {
  // The step as the tracer takes it from the rounded angle, and its 16.16 offset.
  const auto exact = [](double heading, double jitter, double sense) {
    const double theta = heading + jitter;
    return std::pair{sense * std::cos(theta), sense * std::sin(theta)};
  };
  const auto offset = [](double v) { return static_cast<SInt32>(v * 65536.0 + 0.5); };
  constexpr double kReach = std::numbers::pi * 0.05;
  // Headings across gradients (cosine -down / r, sine across / r) and drawn ones, jitters over their whole
  // range, both senses: wherever a step is answered its offsets are those of cos and sin, within 1e-12, and
  // nearly every step is answered.
  long asked = 0, answered = 0;
  const auto check = [&](double heading, double cos_heading, double sin_heading) {
    for (int i = -200; i <= 200; ++i)
      for (const double sense : {1.0, -1.0}) {
        const double jitter = kReach * i / 200.0;
        const auto [ex, ey] = exact(heading, jitter, sense);
        double dx = 0.0, dy = 0.0;
        ++asked;
        if (!quick_step(cos_heading, sin_heading, jitter, sense, dx, dy)) continue;
        ++answered;
        ASSERT_NEAR(dx, ex, 1e-12) << heading << " " << jitter;
        ASSERT_NEAR(dy, ey, 1e-12) << heading << " " << jitter;
        ASSERT_EQ(offset(dx), offset(ex)) << heading << " " << jitter << " " << sense;
        ASSERT_EQ(offset(dy), offset(ey)) << heading << " " << jitter << " " << sense;
      }
  };
  for (int down = -40; down <= 40; down += 3)
    for (int across = -255; across <= 255; across += 17) {
      if (across == 0 && down == 0) continue;
      const double inverse = 1.0 / std::sqrt(static_cast<double>(across * across + down * down));
      check(std::atan2(static_cast<double>(down), static_cast<double>(across)) + std::numbers::pi / 2.0,
            -down * inverse, across * inverse);
    }
  for (int k = 0; k < 64; ++k) {
    const double drawn = 2.0 * std::numbers::pi * (k + 0.37) / 64.0;
    check(drawn, std::cos(drawn), std::sin(drawn));
  }
  EXPECT_GT(answered, asked - asked / 1000);

  // Steps whose offset times 65536 lies on a half-integer, where a rounding of either form decides the
  // offset: left to cos and sin.
  struct Case {
    double heading, sense, half;  // sense x cos(heading + jitter) x 65536 = half, heading in (0, pi)
  } cases[] = {{0.3, 1.0, 61234.5}, {2.0, -1.0, 20000.5}, {2.2, 1.0, -38000.5}, {1.5, 1.0, 0.5}, {1.6, -1.0, -0.5}};
  for (const Case& c : cases) {
    const double jitter = std::acos(c.half / 65536.0 * c.sense) - c.heading;
    ASSERT_LE(std::fabs(jitter), kReach) << c.heading;
    const auto [ex, ey] = exact(c.heading, jitter, c.sense);
    ASSERT_NEAR(ex * 65536.0, c.half, 1e-6);
    double dx = 0.0, dy = 0.0;
    EXPECT_FALSE(quick_step(std::cos(c.heading), std::sin(c.heading), jitter, c.sense, dx, dy)) << c.heading;
  }
}

// --- The luminance image ----------------------------------------------------------------------------------

class SmartLuminance : public TilePoolTest {
 protected:
  // A luminance image of w x h whose top bytes are lum(y, x); the low 24 bits hold a marker.
  void Make(int w, int h, const std::function<UInt32(int, int)>& lum) {
    smart.width = w;
    smart.height = h;
    ASSERT_TRUE(picture_database::new_database(smart.luminance, nullptr, static_cast<SInt16>(w), static_cast<SInt16>(h),
                                               0xFF000000, tile_data_pixels, false, 0.0, 0.0));
    std::vector<UInt32> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) row[static_cast<size_t>(x)] = lum(y, x) << 24 | Marker(y, x);
      RIP_pb_put(smart.luminance, static_cast<SInt16>(y), 0, static_cast<SInt16>(w), row.data());
    }
  }
  void TearDown() override {
    smart.luminance.dispose();
    smart.luminance.release();
    dozov_StopPlayback = 0;
    TilePoolTest::TearDown();
  }
  static UInt32 Marker(int y, int x) { return static_cast<UInt32>((y * 7 + x * 13) & 0xFFFFFF); }
  UInt32 Lum(int y, int x) { return smart.luminance->GetPixel(static_cast<SInt16>(y), static_cast<SInt16>(x)) >> 24; }

  // Four disc averages written out from the rule: each output pixel is the rounded mean of the disc of
  // rows i with half-widths floor(sqrt(i (2R - i))), the image's rows and columns repeated at its edges.
  // A row's span sums come from the running sums of that row with its edges repeated r columns out.
  static std::vector<int> ReferenceBlur(std::vector<int> img, int w, int h, double radius) {
    const int r = static_cast<int>(std::floor(radius));
    std::vector<int> half(static_cast<size_t>(2 * r + 1));
    int n = 0;
    for (int i = 0; i <= 2 * r; ++i) {
      const int d = i <= r ? i : 2 * r - i;
      half[static_cast<size_t>(i)] = d == r ? r : static_cast<int>(std::floor(std::sqrt(d * (2.0 * radius - d))));
      n += 2 * half[static_cast<size_t>(i)] + 1;
    }
    // sums[y][k]: the sum of row y's columns -r .. k - r - 1, edges repeated.
    const size_t span = static_cast<size_t>(w + 2 * r + 1);
    std::vector<int> sums(static_cast<size_t>(h) * span);
    for (int run = 0; run < 4; ++run) {
      for (int y = 0; y < h; ++y) {
        int* row = &sums[static_cast<size_t>(y) * span];
        row[0] = 0;
        for (int k = 0; k < w + 2 * r; ++k)
          row[k + 1] = row[k] + img[static_cast<size_t>(y * w + std::clamp(k - r, 0, w - 1))];
      }
      std::vector<int> out(img.size());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int total = 0;
          for (int i = 0; i <= 2 * r; ++i) {
            const int* row = &sums[static_cast<size_t>(std::clamp(y - r + i, 0, h - 1)) * span];
            const int hw = half[static_cast<size_t>(i)];
            total += row[x + r + hw + 1] - row[x + r - hw];
          }
          out[static_cast<size_t>(y * w + x)] = (total + n / 2) / n;
        }
      img = out;
    }
    return img;
  }

  CSmartStrokes smart;
};

TEST_F(SmartLuminance, LowPassMatchesFourDiscAveragesAcrossTiles) {
  // 250 columns: the image spans two tile columns, and edges repeat on both sides.
  constexpr int kW = 250, kH = 9;
  auto lum = [](int y, int x) { return static_cast<UInt32>(((x * 37) ^ (y * 91)) & 0xFF); };
  // 63 is the largest radius whose steps are summed in 16 bits, 64 the smallest summed in 32.
  for (double radius : {1.0, 4.0, 2.6, 63.0, 64.0}) {
    Make(kW, kH, lum);
    std::vector<int> img(kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) img[static_cast<size_t>(y * kW + x)] = static_cast<int>(lum(y, x));
    const std::vector<int> expected = ReferenceBlur(img, kW, kH, radius);
    Rect all{0, 0, kH, kW};
    ASSERT_TRUE(smart.LowPass(&all, static_cast<float>(radius)));
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (static_cast<int>(Lum(y, x)) != expected[static_cast<size_t>(y * kW + x)] && ++wrong < 5)
          ADD_FAILURE() << "radius " << radius << " at " << y << "," << x;
        EXPECT_EQ(smart.luminance->GetPixel(static_cast<SInt16>(y), static_cast<SInt16>(x)) & 0xFFFFFF, Marker(y, x));
      }
    smart.luminance.dispose();
    smart.luminance.release();
  }
}

TEST_F(SmartLuminance, LowPassOfRadiusZeroLeavesTheLuminance) {
  Make(30, 20, [](int y, int x) { return static_cast<UInt32>((x * 29 + y * 53) & 0xFF); });
  Rect all{0, 0, 20, 30};
  ASSERT_TRUE(smart.LowPass(&all, 0.9f));  // rounded down to 0: a one-pixel disc
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) EXPECT_EQ(Lum(y, x), static_cast<UInt32>((x * 29 + y * 53) & 0xFF));
}

TEST_F(SmartLuminance, LowPassStopsOnTheStopFlagAndTakesHugeRadii) {
  Make(40, 10, [](int, int x) { return x < 20 ? 0u : 255u; });
  Rect all{0, 0, 10, 40};
  dozov_StopPlayback = 1;
  EXPECT_FALSE(smart.LowPass(&all, 4.0f));
  dozov_StopPlayback = 0;
  // A radius beyond the ring's room is clamped: the blur completes and flattens the step to its mean.
  ASSERT_TRUE(smart.LowPass(&all, 5000.0f));
  EXPECT_NEAR(static_cast<int>(Lum(5, 20)), 128, 2);
}

TEST_F(SmartLuminance, SpansBesideThePictureRepeatItsEdges) {
  Make(5, 3, [](int y, int x) { return static_cast<UInt32>(10 * y + x); });
  UInt32 buf[9];
  smart.xpb_get(-4, -2, 9, buf);  // row clamped to 0; columns -2..6
  const UInt32 expected[9] = {0, 0, 0, 1, 2, 3, 4, 4, 4};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(buf[i] >> 24, expected[i]) << i;
  smart.xpb_get(7, 6, 3, buf);  // row clamped to 2, every column right of the picture: the last one
  for (int i = 0; i < 3; ++i) EXPECT_EQ(buf[i] >> 24, 24u) << i;
  smart.xpb_get(1, -5, 2, buf);  // wholly left: the first column
  EXPECT_EQ(buf[0] >> 24, 10u);
  EXPECT_EQ(buf[1] >> 24, 10u);
}

TEST_F(SmartLuminance, GradientBorderRules) {
  // Luminance 2x + 3y on a 300 x 300 picture (two tiles each way): dv = -3d (the row above is darker),
  // dh = 2d; the row above clamps to the first row, the column to the right to the last column.
  Make(300, 300, [](int y, int x) { return static_cast<UInt32>(std::min(255, 2 * (x % 100) + (y % 60))); });
  auto value = [](int y, int x) { return std::min(255, 2 * (x % 100) + (y % 60)); };
  const struct {
    int y, x, d;
    const char* what;
  } cases[] = {
      {30, 10, 5, "inside one tile"},
      {2, 10, 5, "row above the picture: the first row"},
      {250, 10, 20, "row above in the tile above"},
      {30, 235, 10, "right neighbour in the tile to the right"},
      {30, 297, 10, "right neighbour clamped to the last column"},
      {299, 299, 3, "last pixel"},
  };
  // Read from the tiles, then from the plane copied out of them: the same answers.
  for (const char* source : {"tiles", "plane"}) {
    if (std::string(source) == "plane") {
      smart.CopyLuminancePlane();
      ASSERT_EQ(smart.luminance_plane.size(), 300u * 300u);
    }
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(source) + ": " + k.what);
      const int l0 = value(k.y, k.x);
      const int dv = value(std::max(k.y - k.d, 0), k.x) - l0;
      const int dh = value(k.y, std::min(k.x + k.d, 299)) - l0;
      double across = 99, down = 99;
      const bool usable = smart.LoadGradient((k.x + 0.5) / 300.0, (k.y + 0.5) / 300.0, &across, &down,
                                             static_cast<SInt16>(k.d), 0);
      EXPECT_EQ(across, -dh);
      EXPECT_EQ(down, dv);
      EXPECT_EQ(usable, dv != 0 || dh != 0);
      // A threshold above |dv| + |dh| refuses the gradient but still reports it.
      across = down = 99;
      EXPECT_FALSE(smart.LoadGradient((k.x + 0.5) / 300.0, (k.y + 0.5) / 300.0, &across, &down,
                                      static_cast<SInt16>(k.d), static_cast<SInt16>(std::abs(dv) + std::abs(dh) + 1)));
      EXPECT_EQ(across, -dh);
    }
  }
}

TEST_F(SmartLuminance, TheGradientLevelIsTheShareOfDifferencesBelowIt) {
  // A step from 0 to 100 at column 50 of a 100 x 40 picture: at distance 4 the four columns left of the
  // step differ by 100 across (4 % of the pixels), every other pixel by 0.
  Make(100, 40, [](int, int x) { return x < 50 ? 0u : 100u; });
  EXPECT_EQ(smart.GradientLevel(0.9, 4), 0);  // the plane is not copied yet: no level
  smart.CopyLuminancePlane();
  EXPECT_EQ(smart.GradientLevel(0.9, 4), 0);
  EXPECT_EQ(smart.GradientLevel(0.96, 4), 0);
  EXPECT_EQ(smart.GradientLevel(0.97, 4), 100);
  EXPECT_EQ(smart.GradientLevel(0.97, 1), 0);  // at distance 1 only one column in a hundred differs
  smart.luminance.dispose();
  smart.luminance.release();
  // A vertical ramp: the row above is darker by 2 x 3 = 6 at distance 3, except in the first three rows,
  // which clamp to the first row and differ by 2 x their own row.
  Make(10, 50, [](int y, int) { return static_cast<UInt32>(2 * y); });
  smart.CopyLuminancePlane();
  EXPECT_EQ(smart.GradientLevel(0.5, 3), 6);
  EXPECT_EQ(smart.GradientLevel(0.02, 3), 0);
}

TEST_F(SmartLuminance, AFlatAreaHasNoGradient) {
  Make(50, 50, [](int, int) { return 128u; });
  double across = 5, down = 5;
  EXPECT_FALSE(smart.LoadGradient(0.5, 0.5, &across, &down, 3, 0));
  EXPECT_EQ(across, 0.0);
  EXPECT_EQ(down, 0.0);
  // Positions outside [0, 1) clamp to the picture.
  EXPECT_FALSE(smart.LoadGradient(-1.0, 7.0, &across, &down, 3, 0));
}

// --- Strokes played through a recording stroke engine ---------------------------------------------------

struct StrokeRecorder {
  struct Stroke {
    std::vector<BrushSavePnt> points;
    int ends = 0;
  };
  static inline std::vector<Stroke> strokes;
  static void First(BrushSavePnt* p, StrokeParams&, StructuredCloneParams&, bool) { strokes.push_back({{*p}, 0}); }
  static void Next(BrushSavePnt* p, StrokeParams&, StructuredCloneParams&, bool) { strokes.back().points.push_back(*p); }
  static void End() { ++strokes.back().ends; }
};

class SmartStrokePlay : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    auto_painting_state::Reset();
    StrokeRecorder::strokes.clear();
    previous = install_stroke_engine({&StrokeRecorder::First, &StrokeRecorder::Next, &StrokeRecorder::End});
    canvas::main_buffer = c;
    bdef.radius = 3.0f;
    bdef.thinness = 1.0f;
  }
  void TearDown() override {
    install_stroke_engine(previous);
    smart.luminance.dispose();
    smart.luminance.release();
    clone_source = nullptr;
    clear_painting_seed();
    auto_painting_state::Forget();
    OutputTest::TearDown();
  }
  // A flat luminance image the size of the canvas (160 x 120).
  void FlatLuminance() {
    smart.width = c->width;
    smart.height = c->height;
    ASSERT_TRUE(picture_database::new_database(smart.luminance, nullptr, c->width, c->height, 0x80000000,
                                               tile_data_pixels, false, 0.0, 0.0));
  }
  // One pass of `loops` over the seeds at the given radius; lengths and jitter as the built-in pass.
  static SmartPassParams Pass(int loops, double radius, int pass, double search_fraction, bool give_up = false) {
    SmartPassParams params;
    params.loops = loops;
    params.radius = radius;
    params.pass = pass;
    params.search_fraction = search_fraction;
    params.give_up = give_up;
    return params;
  }
  StrokeEngine previous{};
  CSmartStrokes smart;
};

TEST_F(SmartStrokePlay, PlayedPointsFollowTheStepAndAStepBelowOnePlaysEveryPoint) {
  for (int i = 0; i < 10; ++i) smart.AddPointToStroke(i, 2 * i, 0x10000, 0, 0, 0, 0x10000);
  const struct {
    int step;
    std::vector<int> xs;
  } cases[] = {
      {3, {0, 3, 6, 9}},                     // first, every third, last
      {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // would divide by zero: counts as 1
      {20, {0, 9}},
  };
  for (const auto& k : cases) {
    StrokeRecorder::strokes.clear();
    ASSERT_TRUE(smart.DoStroke(k.step)) << k.step;
    ASSERT_EQ(StrokeRecorder::strokes.size(), 1u);
    std::vector<int> xs;
    for (const BrushSavePnt& p : StrokeRecorder::strokes[0].points) xs.push_back(p.x >> 16);
    EXPECT_EQ(xs, k.xs) << k.step;
    EXPECT_EQ(StrokeRecorder::strokes[0].ends, 1);
    EXPECT_EQ(stroke_playback, 0);
    EXPECT_EQ(replaying_stroke, 0);
  }
}

TEST_F(SmartStrokePlay, APointWhereTheStrokeTurnedBackIsPlayedToo) {
  for (int i = 0; i < 10; ++i) smart.AddPointToStroke(i, 0, 0x10000, 0, 0, 0, 0x10000);
  smart.turn_points = {2, 5};
  ASSERT_TRUE(smart.DoStroke(4));
  ASSERT_EQ(StrokeRecorder::strokes.size(), 1u);
  std::vector<int> xs;
  for (const BrushSavePnt& p : StrokeRecorder::strokes[0].points) xs.push_back(p.x >> 16);
  EXPECT_EQ(xs, (std::vector<int>{0, 2, 4, 5, 8, 9}));  // first, turns 2 and 5, every fourth, last
}

TEST_F(SmartStrokePlay, AStrokeIsRefusedWhenStoppedOrWhenItWouldCloneFromNothing) {
  smart.AddPointToStroke(5, 5, 0x10000, 0, 0, 0, 0x10000);
  smart.AddPointToStroke(6, 5, 0x10000, 0, 0, 0, 0x10000);
  bdef.clone_sample = 1;
  clone_source = nullptr;
  EXPECT_FALSE(smart.DoStroke(1));
  bdef.stroke_type = kStrokeMulti;  // a multi stroke does not sample the clone source
  EXPECT_TRUE(smart.DoStroke(1));
  bdef.stroke_type = kStrokeSingle;
  bdef.clone_sample = 0;
  dozov_StopPlayback = 1;
  EXPECT_FALSE(smart.DoStroke(1));
  dozov_StopPlayback = 0;
  EXPECT_EQ(StrokeRecorder::strokes.size(), 1u);
}

TEST_F(SmartStrokePlay, StrokeLengthsStayWithinTheirBounds) {
  // Lengths in pixels: base max(10, r x length), bounds [max(10, r x shortest), min(max(10, r x longest),
  // half the smaller side)]. With a playback step below 1 every traced point is played, so a stroke of
  // target length L plays ceil(L) points.
  FlatLuminance();
  const struct {
    double radius, length, shortest, longest, jitter;
    int low, high;
    const char* what;
  } cases[] = {
      {3.0, 5.0, 2.0, 8.0, 0.0, 15, 15, "no jitter: the base length 15"},
      {3.0, 5.0, 2.0, 8.0, 1.0, 10, 22, "jitter 1: 15 +- 7, raised to 10"},
      {10.0, 5.0, 2.0, 8.0, 4.0, 20, 60, "the half side (60) caps 80"},
      {1.0, 1.0, 1.0, 1.0, 1.0, 10, 10, "all below 10: 10"},
      {10.0, 9.0, 7.0, 8.0, 0.0, 60, 60, "shortest above the half side: the upper bound wins"},
  };
  for (const auto& k : cases) {
    SmartPassParams params;
    params.loops = 1;
    params.radius = k.radius;
    params.length = k.length;
    params.shortest = k.shortest;
    params.longest = k.longest;
    params.jitter = k.jitter;
    params.playback_fraction = 0.0;
    params.pass = 2;
    params.search_fraction = 1.0;
    double progress = 0;
    bool stopped = false;
    StrokeRecorder::strokes.clear();
    const int painted = smart.DoStrokes(params, progress, stopped);
    EXPECT_EQ(painted, 1000) << k.what;
    EXPECT_FALSE(stopped);
    int low = 1 << 30, high = 0;
    for (const auto& s : StrokeRecorder::strokes) {
      low = std::min(low, static_cast<int>(s.points.size()));
      high = std::max(high, static_cast<int>(s.points.size()));
    }
    EXPECT_EQ(low, k.low) << k.what;
    EXPECT_EQ(high, k.high) << k.what;
  }
}

TEST_F(SmartStrokePlay, OnFlatLuminanceAStrokeKeepsTheHeadingDrawnAtItsSeed) {
  FlatLuminance();
  SmartPassParams params = Pass(1, 4.0, 0, 1.0);  // passes 0 and 1 walk 700 seeds
  params.playback_fraction = 0.0;                 // every traced point is played
  double progress = 0;
  bool stopped = false;
  seed_eng_rnd(7);
  EXPECT_EQ(smart.DoStrokes(params, progress, stopped), 700);
  ASSERT_EQ(StrokeRecorder::strokes.size(), 700u);
  const auto set = speckle_point_set();
  int quadrants[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < StrokeRecorder::strokes.size(); ++i) {
    const auto& points = StrokeRecorder::strokes[i].points;
    // Loops exactly 1: the seeds are used without offset.
    EXPECT_EQ(points.front().x, static_cast<Fixed>(160.0 * (set[i].x / 4294967296.0) * 65536.0 + 0.5));
    // Every step lies within pi/20 of the stroke's own heading, so consecutive steps differ by less than
    // 2 x pi/20, except where the stroke turns back at an edge of the picture.
    for (size_t k = 2; k < points.size(); ++k) {
      const double a0 = std::atan2(points[k - 1].y - points[k - 2].y, points[k - 1].x - points[k - 2].x);
      const double a1 = std::atan2(points[k].y - points[k - 1].y, points[k].x - points[k - 1].x);
      const double turn = std::abs(std::remainder(a1 - a0, 2.0 * std::numbers::pi));
      const double x = points[k - 1].x / 65536.0, y = points[k - 1].y / 65536.0;
      const bool at_edge = x < 1.5 || x > 158.5 || y < 1.5 || y > 118.5;
      EXPECT_TRUE(turn < 0.32 || at_edge) << i << " step " << k << " turns " << turn;
    }
    const double dx = (points[1].x - points[0].x) / 65536.0, dy = (points[1].y - points[0].y) / 65536.0;
    ++quadrants[(dx >= 0 ? 0 : 1) + (dy >= 0 ? 0 : 2)];
  }
  // The headings are drawn at random: strokes set off in every direction, not all down the picture.
  for (int q : quadrants) EXPECT_GT(q, 100);
  EXPECT_EQ(gnSeeds, 1000);
  EXPECT_EQ(gnSeed, 699);
}

TEST_F(SmartStrokePlay, AStrokeThatReachesTheEdgeTurnsBackOntoThePicture) {
  // Long strokes (up to half the smaller side, 60 pixels) from every seed of a 160 x 120 picture: every
  // traced point stays on the picture, and strokes that met an edge come back from it.
  FlatLuminance();
  SmartPassParams params = Pass(1, 10.0, 2, 1.0);
  params.length = params.shortest = params.longest = 8.0;
  params.playback_fraction = 0.0;  // every traced point is played
  double progress = 0;
  bool stopped = false;
  EXPECT_EQ(smart.DoStrokes(params, progress, stopped), 1000);
  int turned = 0;
  for (const auto& s : StrokeRecorder::strokes) {
    ASSERT_EQ(s.points.size(), 60u);
    bool at_edge = false;
    for (const BrushSavePnt& p : s.points) {
      const double x = p.x / 65536.0, y = p.y / 65536.0;
      ASSERT_GE(x, 0.0);
      ASSERT_LE(x, 160.0);
      ASSERT_GE(y, 0.0);
      ASSERT_LE(y, 120.0);
      at_edge = at_edge || x < 1.0 || x > 159.0 || y < 1.0 || y > 119.0;
    }
    const double travelled = std::hypot((s.points.back().x - s.points.front().x) / 65536.0,
                                        (s.points.back().y - s.points.front().y) / 65536.0);
    if (at_edge && travelled < 55.0) ++turned;
  }
  EXPECT_GT(turned, 100);
  // Strokes run both ways along their lines: some reach every edge.
  int reach[4] = {0, 0, 0, 0};
  for (const auto& s : StrokeRecorder::strokes)
    for (const BrushSavePnt& p : s.points) {
      reach[0] += p.x < 65536 ? 1 : 0;
      reach[1] += p.x > 159 * 65536 ? 1 : 0;
      reach[2] += p.y < 65536 ? 1 : 0;
      reach[3] += p.y > 119 * 65536 ? 1 : 0;
    }
  for (int r : reach) EXPECT_GT(r, 20);
}

TEST_F(SmartStrokePlay, ASeedBudgetLimitsTheSeedsOfEveryLoop) {
  FlatLuminance();
  SmartPassParams params = Pass(3, 4.0, 2, 1.0);
  params.seeds = 123;
  double progress = 0;
  bool stopped = false;
  EXPECT_EQ(smart.DoStrokes(params, progress, stopped), 3 * 123);
  params.pass = 0;
  params.seeds = 900;  // the early passes' 700 still hold
  EXPECT_EQ(smart.DoStrokes(params, progress, stopped), 3 * 700);
}

TEST_F(SmartStrokePlay, GivenUpStrokesAreNotPlayedButSearchFractionOneNeverGivesUp) {
  FlatLuminance();
  SmartPassParams params = Pass(1, 4.0, 3, 1.0, true);
  double progress = 0;
  bool stopped = false;
  params.search_fraction = 0.5;
  EXPECT_EQ(smart.DoStrokes(params, progress, stopped), 0);  // no edge anywhere: every stroke dropped
  EXPECT_TRUE(StrokeRecorder::strokes.empty());
  params.search_fraction = 1.0;
  EXPECT_EQ(smart.DoStrokes(params, progress, stopped), 1000);
}

TEST_F(SmartStrokePlay, AGivenUpStrokeStillDrawsItsRandomNumbers) {
  // The same seed gives the same draws whether strokes are played or given up: after one pass each way the
  // uniform generator stands at the same place.
  FlatLuminance();
  SmartPassParams params = Pass(2, 2.0, 4, 1.0, true);
  double progress = 0;
  bool stopped = false;
  seed_eng_rnd(4242);
  params.search_fraction = 0.0;
  smart.DoStrokes(params, progress, stopped);
  const double after_dropping = urand();
  seed_eng_rnd(4242);
  params.search_fraction = 1.0;
  smart.DoStrokes(params, progress, stopped);
  EXPECT_EQ(urand(), after_dropping);
}

TEST_F(SmartStrokePlay, TheLuminancePlaneTracesAndGivesUpAsTheTilesDo) {
  // Bands 23 columns wide with steps of 90 between them and a step of 40 every 17 rows: near an edge a search
  // finds it, far from one it gives up. Traced from the luminance plane (which stops tracing a stroke once
  // it gives up and only draws its random numbers) and from the tiles (which trace every point), a pass plays
  // the same strokes and leaves the uniform generator at the same place.
  smart.width = c->width;
  smart.height = c->height;
  ASSERT_TRUE(picture_database::new_database(smart.luminance, nullptr, c->width, c->height, 0xFF000000,
                                             tile_data_pixels, false, 0.0, 0.0));
  std::vector<UInt32> row(static_cast<size_t>(c->width));
  for (int y = 0; y < c->height; ++y) {
    for (int x = 0; x < c->width; ++x)
      row[static_cast<size_t>(x)] = static_cast<UInt32>(((x / 23) % 2) * 90 + ((y / 17) % 2) * 40) << 24;
    RIP_pb_put(smart.luminance, static_cast<SInt16>(y), 0, c->width, row.data());
  }
  const struct {
    double search_fraction;
    bool give_up;
    SInt16 threshold;
  } cases[] = {{0.05, true, 30}, {0.2, true, 30}, {0.2, true, 60}, {0.5, true, 80}, {1.0, true, 30}, {0.2, false, 30},
               // thresholds of 0 and 1 take any difference; 131 no difference of this picture
               {0.2, true, 0}, {0.5, false, 1}, {0.5, false, 131}};
  int mixed = 0;  // passes that played some strokes and gave up others (the first gives every stroke up at once)
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "search fraction " << k.search_fraction << ", threshold " << k.threshold);
    SmartPassParams params = Pass(2, 3.0, 4, k.search_fraction, k.give_up);
    params.threshold = k.threshold;
    params.playback_fraction = 0.0;
    double progress = 0;
    bool stopped = false;
    std::vector<StrokeRecorder::Stroke> played[2];
    double next[2] = {0, 0};
    int counts[2] = {0, 0};
    for (int from_plane = 0; from_plane < 2; ++from_plane) {
      if (from_plane == 1) smart.CopyLuminancePlane();
      StrokeRecorder::strokes.clear();
      seed_eng_rnd(977);
      counts[from_plane] = smart.DoStrokes(params, progress, stopped);
      next[from_plane] = urand();
      played[from_plane] = StrokeRecorder::strokes;
      smart.luminance_plane.clear();
    }
    EXPECT_EQ(counts[1], counts[0]);
    EXPECT_EQ(next[1], next[0]);
    if (counts[0] > 0 && counts[0] < 2 * 1000) ++mixed;
    ASSERT_EQ(played[1].size(), played[0].size());
    for (size_t i = 0; i < played[0].size(); ++i) {
      ASSERT_EQ(played[1][i].points.size(), played[0][i].points.size()) << "stroke " << i;
      for (size_t j = 0; j < played[0][i].points.size(); ++j) {
        ASSERT_EQ(played[1][i].points[j].x, played[0][i].points[j].x) << "stroke " << i << " point " << j;
        ASSERT_EQ(played[1][i].points[j].y, played[0][i].points[j].y) << "stroke " << i << " point " << j;
      }
    }
  }
  EXPECT_GE(mixed, 3);
}

TEST_F(SmartStrokePlay, SeedJitterShiftsEveryLoopAndWrapsAroundThePicture) {
  FlatLuminance();
  const SmartPassParams params = Pass(3, 2.0, 5, 1.0);
  double progress = 0;
  bool stopped = false;
  seed_eng_rnd(99);
  const double jx0 = (urand() - 0.5) * 0.2;  // the first loop's x offset is the first draw
  seed_eng_rnd(99);
  EXPECT_EQ(smart.DoStrokes(params, progress, stopped), 3000);
  const auto set = speckle_point_set();
  int wrapped = 0;
  for (int s = 0; s < 1000; ++s) {
    double px = set[static_cast<size_t>(s)].x / 4294967296.0 + jx0;
    if (px < 0.0 || px >= 1.0) ++wrapped;
    px -= std::floor(px);  // the seed set tiles seamlessly: a seed shifted off one side enters at the other
    ASSERT_EQ(StrokeRecorder::strokes[static_cast<size_t>(s)].points.front().x,
              static_cast<Fixed>(160.0 * px * 65536.0 + 0.5));
  }
  EXPECT_GT(wrapped, 0);
  // Each loop has its own offset.
  EXPECT_NE(StrokeRecorder::strokes[0].points.front().x, StrokeRecorder::strokes[1000].points.front().x);
  EXPECT_EQ(gnLoops, 3);
  EXPECT_EQ(gnLoop, 2);
}

TEST_F(SmartStrokePlay, APassRadiusBelowOnePixelIsRaisedToOne) {
  InitBrushEngine();
  FlatLuminance();
  const struct {
    double radius;
    float applied;
  } cases[] = {{0.3, 1.0f}, {0.0, 1.0f}, {1.0, 1.0f}, {7.5, 7.5f}};
  for (const auto& k : cases) {
    double progress = 0;
    bool stopped = false;
    EXPECT_EQ(smart.DoSmartStrokesLevel(Pass(1, k.radius, 2, 1.0), progress, stopped), 1000) << k.radius;
    EXPECT_EQ(bdef.radius, k.applied) << k.radius;
  }
  dozov_StopPlayback = 1;
  double progress = 0;
  bool stopped = false;
  EXPECT_EQ(smart.DoSmartStrokesLevel(Pass(1, 3.0, 2, 1.0), progress, stopped), 0);
  EXPECT_EQ(bdef.radius, 7.5f);  // a stopped pass applies nothing
  dozov_StopPlayback = 0;
}

TEST_F(SmartStrokePlay, RepeatUntilStoppedEndsWithTheStopFlag) {
  FlatLuminance();
  const SmartPassParams params = Pass(-1, 2.0, 0, 1.0);
  // The recorder raises the stop flag after 2,000 strokes.
  static int seen = 0;
  seen = 0;
  install_stroke_engine({[](BrushSavePnt* p, StrokeParams& a, StructuredCloneParams& b, bool m) {
                           StrokeRecorder::First(p, a, b, m);
                           if (++seen == 2000) dozov_StopPlayback = 1;
                         },
                         &StrokeRecorder::Next, &StrokeRecorder::End});
  double progress = 0;
  bool stopped = false;
  const int painted = smart.DoStrokes(params, progress, stopped);
  EXPECT_EQ(seen, 2000);
  EXPECT_EQ(painted, 2000);  // the stroke cut short by the stop is counted, as every traced stroke
  EXPECT_EQ(gnLoop, 0);      // the loop index stays 0
}

}  // namespace
