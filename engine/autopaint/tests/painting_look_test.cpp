// Faults a viewer sees in a finished painting, on small generated photographs: bare paper left on a dark
// photograph, light paint and specks on a dark sky, a small bright object painted hollow, colour carried
// across a sharp edge, thin dark lines drawn across a face, and a look that changes with the canvas size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/autopaint/auto_painting_run.h"
#include "engine/autopaint/tests/engine_interface_fixture.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_scaling.h"
#include "platform/tests/asan_detect.h"

namespace {

constexpr int kPenAndInk = 9;

double Luma(uint32_t p) {
  return 0.299 * platform::PixelRed(p) + 0.587 * platform::PixelGreen(p) + 0.114 * platform::PixelBlue(p);
}

// A plane of one value per pixel, with its box mean and local deviation over (2r + 1)^2 pixels, edges
// replicated.
struct Plane {
  int width = 0, height = 0;
  std::vector<double> v;
  Plane(const platform::Image& img) : width(img.width()), height(img.height()) {
    v.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) v.push_back(Luma(img.Pixel(x, y)));
  }
  // Clamped with plain comparisons: this file's code is built unoptimised, where std::clamp is a call.
  double At(int x, int y) const {
    const int row = y < 0 ? 0 : y >= height ? height - 1 : y, column = x < 0 ? 0 : x >= width ? width - 1 : x;
    return v[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)];
  }
  // Mean and standard deviation over the box of radius r around (x, y). The sums run in the same order
  // as At over the box would, row by row, reading a row directly where the box lies inside it.
  void Local(int x, int y, int r, double& mean, double& deviation) const {
    double s = 0, ss = 0;
    const bool inside = x - r >= 0 && x + r < width;
    for (int dy = -r; dy <= r; ++dy) {
      const int row = y + dy < 0 ? 0 : y + dy >= height ? height - 1 : y + dy;
      const double* p = v.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
      for (int dx = -r; dx <= r; ++dx) {
        const double a = inside ? p[x + dx] : At(x + dx, row);
        s += a;
        ss += a * a;
      }
    }
    const double n = (2.0 * r + 1) * (2.0 * r + 1);
    mean = s / n;
    deviation = std::sqrt(std::max(ss / n - mean * mean, 0.0));
  }
};

// Pixels of bare white paper (every channel 245 or more) where the photograph's local mean is below 180.
int BarePaper(const platform::Image& painting, const platform::Image& photo) {
  const Plane p(photo);
  int bare = 0;
  for (int y = 0; y < painting.height(); ++y)
    for (int x = 0; x < painting.width(); ++x) {
      const uint32_t c = painting.Pixel(x, y);
      if (std::min({platform::PixelRed(c), platform::PixelGreen(c), platform::PixelBlue(c)}) < 245) continue;
      double mean = 0, deviation = 0;
      p.Local(x, y, 4, mean, deviation);
      bare += mean < 180.0;
    }
  return bare;
}

// 24-pixel blocks whose mean colour lies more than 30 levels (in some channel) off the photograph's, among
// the blocks that lie further than `margin` pixels from every sharp edge of the photograph.
int OffColourBlocks(const platform::Image& painting, const platform::Image& photo, int margin) {
  constexpr int kBlock = 24;
  const Plane p(photo);
  int off = 0;
  for (int by = 0; by + kBlock <= photo.height(); by += kBlock)
    for (int bx = 0; bx + kBlock <= photo.width(); bx += kBlock) {
      bool near_edge = false;
      for (int y = by - margin; y < by + kBlock + margin && !near_edge; ++y)
        for (int x = bx - margin; x < bx + kBlock + margin && !near_edge; ++x)
          near_edge = std::abs(p.At(x + 1, y) - p.At(x, y)) > 60 || std::abs(p.At(x, y + 1) - p.At(x, y)) > 60;
      if (near_edge) continue;
      double sum[2][3] = {};
      for (int y = by; y < by + kBlock; ++y)
        for (int x = bx; x < bx + kBlock; ++x) {
          const uint32_t a = painting.Pixel(x, y), b = photo.Pixel(x, y);
          sum[0][0] += platform::PixelRed(a), sum[0][1] += platform::PixelGreen(a), sum[0][2] += platform::PixelBlue(a);
          sum[1][0] += platform::PixelRed(b), sum[1][1] += platform::PixelGreen(b), sum[1][2] += platform::PixelBlue(b);
        }
      double worst = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(sum[0][c] - sum[1][c]) / (kBlock * kBlock));
      off += worst > 30.0;
    }
  return off;
}

// Near black with a few small bright stars and one faint glow: a night sky.
platform::Image DarkSparsePhoto(int width, int height) {
  const struct {
    double x, y, r, level;
  } stars[] = {{0.2, 0.3, 1.5, 250}, {0.7, 0.15, 1.0, 220}, {0.55, 0.6, 2.5, 255},
               {0.9, 0.85, 1.2, 200}, {0.1, 0.9, 1.0, 230}, {0.4, 0.05, 1.8, 240}};
  platform::PixelBuffer b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double v = 6 + 3 * ((x * 7 + y * 13) % 5) / 4.0;
      for (const auto& s : stars) {
        const double d2 = std::pow(x - s.x * width, 2) + std::pow(y - s.y * height, 2);
        v += s.level * std::exp(-d2 / (2 * s.r * s.r));
      }
      const auto l = static_cast<uint8_t>(std::min(v, 255.0));
      b.Row(y)[x] = platform::MakePixel(l, l, static_cast<uint8_t>(std::min(v * 1.05, 255.0)));
    }
  return platform::Image(std::move(b));
}

// A bright disc on black, or a dark bar on white.
platform::Image EdgePhoto(int width, int height, bool disc) {
  platform::PixelBuffer b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint32_t c = 0;
      if (disc) {
        c = std::hypot(x - width / 2.0, y - height / 2.0) < height * 0.3 ? platform::MakePixel(240, 220, 200)
                                                                         : platform::MakePixel(0, 0, 0);
      } else {
        const bool bar = y >= height * 0.4 && y < height * 0.6 && x >= width * 0.2 && x < width * 0.8;
        c = bar ? platform::MakePixel(30, 30, 40) : platform::MakePixel(240, 240, 240);
      }
      b.Row(y)[x] = c;
    }
  return platform::Image(std::move(b));
}

// A face in close-up: smooth skin on a light wall, with the small dark features of eyes, nostrils and a
// mouth and a bright glint in each eye.
platform::Image FacePhoto(int width, int height) {
  const double cx = width / 2.0, cy = height / 2.0, r = height * 0.42;
  platform::PixelBuffer b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double dx = (x - cx) / (0.8 * r), dy = (y - cy) / r, d = std::hypot(dx, dy);
      double red = 225 - 0.05 * y, green = 222 - 0.05 * y, blue = 215 - 0.05 * y;  // the wall
      if (d < 1.0) red = 228 - 40 * d * d, green = 180 - 45 * d * d, blue = 150 - 45 * d * d;  // skin
      const auto dot = [&](double fx, double fy, double fr, double level) {
        if (std::hypot(x - (cx + fx * r), y - (cy + fy * r)) < fr * r) red = green = blue = level;
      };
      dot(-0.3, -0.2, 0.07, 35), dot(0.3, -0.2, 0.07, 35);        // eyes
      dot(-0.28, -0.22, 0.015, 250), dot(0.32, -0.22, 0.015, 250);  // their glints
      dot(-0.08, 0.15, 0.025, 60), dot(0.08, 0.15, 0.025, 60);    // nostrils
      if (std::abs(y - (cy + 0.4 * r)) < 0.02 * r && std::abs(x - cx) < 0.25 * r) red = 120, green = 40, blue = 45;
      b.Row(y)[x] = platform::MakePixel(static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue));
    }
  return platform::Image(std::move(b));
}

// Pixels of the painting more than 40 levels darker than the darkest of the photograph within 3 pixels:
// the paint of a small dark feature carried out across the lighter surfaces around it, as thin lines.
int StrayDarkPixels(const platform::Image& painting, const platform::Image& photo) {
  const Plane paint(painting), source(photo);
  int stray = 0;
  for (int y = 0; y < painting.height(); ++y)
    for (int x = 0; x < painting.width(); ++x) {
      double darkest = 255;
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) darkest = std::min(darkest, source.At(x + dx, y + dy));
      stray += paint.At(x, y) < darkest - 40;
    }
  return stray;
}

// ShapesPhoto drawn to scale: the sky's gradient spans the same range of colour at every size.
platform::Image ScaledShapesPhoto(int width, int height) {
  const double k = width / 256.0;
  const double cx = 170.0 * k, cy = 80.0 * height / 192.0;
  platform::PixelBuffer b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double sy = y * 192.0 / height;
      int r = static_cast<int>(90 + sy / 2), g = static_cast<int>(140 + sy / 3), bl = static_cast<int>(230 - sy / 3);
      if (std::hypot(x - cx, y - cy) < 45.0 * k) r = 240, g = 170, bl = 40;
      if (std::abs((x - 2 * y) + 60.0 * k) < 25.0 * k) r = 40, g = 60, bl = 30;
      b.Row(y)[x] = platform::MakePixel(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(bl));
    }
  return platform::Image(std::move(b));
}

// A deep-sky photograph: near-black sky with small galaxies (elliptical glows with bright cores, 3 to 14
// pixels across at 880 pixels wide) and scattered stars.
platform::Image DeepSkyPhoto(int width, int height) {
  const double k = width / 880.0;
  const struct {
    double x, y, a, b, angle, level;
  } galaxies[] = {{0.25, 0.30, 10, 5, 0.5, 240}, {0.62, 0.22, 6, 4, 1.2, 220}, {0.45, 0.62, 14, 8, 2.0, 255},
                  {0.80, 0.70, 5, 5, 0.0, 230},  {0.12, 0.78, 7, 3, 0.3, 200},  {0.70, 0.45, 4, 4, 0.0, 250},
                  {0.35, 0.88, 9, 6, 2.6, 210},  {0.90, 0.15, 6, 6, 0.0, 235}};
  // Stars from a small linear congruential series, so the photograph is the same on every run.
  struct Star {
    double x, y, r, level;
  };
  std::vector<Star> stars;
  uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  };
  for (int i = 0; i < 60; ++i) {
    const double x = next() * width, y = next() * height, r = (0.7 + 1.3 * next()) * k, level = 120 + 135 * next();
    stars.push_back({x, y, r, level});
  }
  platform::PixelBuffer b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double v = 8 + 4 * ((x * 7 + y * 13) % 5) / 4.0;
      double warm = 0;
      for (const auto& g : galaxies) {
        const double dx = x - g.x * width, dy = y - g.y * height;
        const double u = (dx * std::cos(g.angle) + dy * std::sin(g.angle)) / (g.a * k);
        const double t = (-dx * std::sin(g.angle) + dy * std::cos(g.angle)) / (g.b * k);
        warm += g.level * std::exp(-1.2 * (u * u + t * t));
      }
      for (const auto& s : stars) {
        const double d2 = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
        if (d2 < 100 * s.r * s.r) v += s.level * std::exp(-d2 / (2 * s.r * s.r));
      }
      const auto channel = [](double c) { return static_cast<uint8_t>(std::clamp(c, 0.0, 255.0)); };
      b.Row(y)[x] = platform::MakePixel(channel(v + warm), channel(v + 0.95 * warm), channel(1.1 * v + 0.85 * warm));
    }
  return platform::Image(std::move(b));
}

// A photograph of sharp contours: on the left an orange-red field with a bright two-toned disc and dark
// vessels running out of it; on the right a light wall with a black tyre about a chrome hub, a red tank
// and a black bar.
platform::Image ContoursPhoto(int width, int height) {
  const double k = width / 640.0;
  const double cx = 0.25 * width, cy = 0.5 * height, r = 60 * k;
  const double wx = 0.65 * width, wy = 0.68 * height;
  platform::PixelBuffer b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool left = x <= 0.5 * width;
      uint32_t c = left ? platform::MakePixel(199, 80, 54) : platform::MakePixel(210, 215, 220);
      const double d = std::hypot(x - cx, y - cy);
      if (left && d < r) c = platform::MakePixel(245, 200, 120);
      if (d < 0.55 * r) c = platform::MakePixel(250, 235, 190);
      for (const double angle : {0.3, 1.4, 2.6, 3.9, 5.1}) {
        const double vx = std::cos(angle), vy = std::sin(angle);
        const double along = (x - cx) * vx + (y - cy) * vy, across = std::abs(-(x - cx) * vy + (y - cy) * vx);
        if (left && along > 0.4 * r && across < 4 * k) c = platform::MakePixel(120, 25, 20);
      }
      const double dw = std::hypot(x - wx, y - wy);
      if (dw < 70 * k) c = platform::MakePixel(20, 20, 22);
      if (dw < 40 * k) c = platform::MakePixel(230, 232, 235);
      if (dw < 12 * k) c = platform::MakePixel(60, 60, 65);
      const double tx = (x - 0.8 * width) / (70 * k), ty = (y - 0.35 * height) / (35 * k);
      const bool tank = tx * tx + ty * ty < 1;
      if (tank) c = platform::MakePixel(190, 20, 25);
      if (!tank && std::abs((y - 0.35 * height) - 0.5 * (x - 0.8 * width)) < 6 * k && x > 0.55 * width &&
          x < 0.95 * width)
        c = platform::MakePixel(15, 15, 15);
      b.Row(y)[x] = c;
    }
  return platform::Image(std::move(b));
}

// Bright discs 12 pixels across on black, one in each cell of a 4 x 3 grid.
platform::Image BrightDiscsPhoto(int width, int height) {
  platform::PixelBuffer b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double fx = (x + 0.5) * 4.0 / width, fy = (y + 0.5) * 3.0 / height;
      const double dx = (fx - std::floor(fx) - 0.5) * width / 4.0, dy = (fy - std::floor(fy) - 0.5) * height / 3.0;
      b.Row(y)[x] = std::hypot(dx, dy) < 6.0 ? platform::MakePixel(245, 238, 220) : platform::MakePixel(6, 6, 8);
    }
  return platform::Image(std::move(b));
}

// Pixels of light paint (luminance above 90) where the photograph is dark (below 50 everywhere within 4
// pixels): paper-grey or dragged paint on a dark sky.
int LightOnDark(const platform::Image& painting, const platform::Image& photo) {
  const Plane paint(painting), source(photo);
  int light = 0;
  for (int y = 0; y < painting.height(); ++y)
    for (int x = 0; x < painting.width(); ++x) {
      if (paint.At(x, y) <= 90) continue;
      double brightest = 0;
      for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) brightest = std::max(brightest, source.At(x + dx, y + dy));
      light += brightest < 50;
    }
  return light;
}

// Isolated light specks: pixels more than 90 levels above the median of the 16 pixels two away from them,
// where the photograph is smooth (its luminance within 24 levels over the 3 x 3 pixels about them).
int LightSpecks(const platform::Image& painting, const platform::Image& photo) {
  const Plane paint(painting), source(photo);
  int specks = 0;
  double ring[16];
  for (int y = 0; y < painting.height(); ++y)
    for (int x = 0; x < painting.width(); ++x) {
      // No median lies below 0: a pixel of 90 or less is no speck, whatever its ring.
      if (paint.At(x, y) <= 90) continue;
      int n = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (std::max(std::abs(dx), std::abs(dy)) == 2) ring[n++] = paint.At(x + dx, y + dy);
      std::nth_element(ring, ring + 8, ring + 16);
      if (paint.At(x, y) - ring[8] <= 90) continue;
      double low = 255, high = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          low = std::min(low, source.At(x + dx, y + dy));
          high = std::max(high, source.At(x + dx, y + dy));
        }
      specks += high - low < 24;
    }
  return specks;
}

// Pixels within 3 pixels of a bright disc's centre that the painting leaves darker than 100: a disc painted
// as a ring about a dark hole.
int HollowDiscPixels(const platform::Image& painting) {
  const Plane paint(painting);
  int hollow = 0;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column) {
      const double cx = (column + 0.5) * painting.width() / 4.0, cy = (row + 0.5) * painting.height() / 3.0;
      for (int y = static_cast<int>(cy) - 4; y <= static_cast<int>(cy) + 4; ++y)
        for (int x = static_cast<int>(cx) - 4; x <= static_cast<int>(cx) + 4; ++x)
          if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= 3.0) hollow += paint.At(x, y) < 100;
    }
  return hollow;
}

class PaintingLook : public EngineInterfaceTest, public ::testing::WithParamInterface<int> {
 protected:
  platform::Image Paint(const platform::Image& photo, int style) {
    completed.clear();
    set_painting_seed(11);
    EXPECT_EQ(PaintWhole(photo, style, &UpdateView, &Progress), 1);
    return completed.empty() ? platform::Image() : completed.back();
  }
  void TearDown() override {
    clear_painting_seed();
    EngineInterfaceTest::TearDown();
  }
};

// The painted styles; pen and ink draws lines on the paper, which is meant to show.
class PaintedStyle : public PaintingLook {};

TEST_P(PaintedStyle, LeavesNoBarePaperOnADarkSparsePhotograph) {
  const platform::Image photo = DarkSparsePhoto(224, 160);
  const platform::Image painting = Paint(photo, GetParam());
  ASSERT_EQ(painting.width(), photo.width());
  EXPECT_EQ(BarePaper(painting, photo), 0);
}

// Modern's palette knife lays planes without thin dark lines: no paint of the eyes, nostrils or mouth
// carried out across the skin and the wall.
TEST_F(PaintingLook, ModernDrawsNoDarkLinesAcrossASmoothFace) {
  constexpr int kModern = 3;
  const platform::Image photo = FacePhoto(384, 288);
  const platform::Image painting = Paint(photo, kModern);
  ASSERT_EQ(painting.width(), photo.width());
  EXPECT_EQ(StrayDarkPixels(painting, photo), 0);
}

INSTANTIATE_TEST_SUITE_P(ApplicationStyles, PaintedStyle, ::testing::Values(1, 2, 3, 4));

// Light paint on a dark sky and light specks, on a deep-sky photograph and on photographs of sharp contours
// (a drawn one and the astronaut demo photograph): modern and impressionist lay no more than twice oil's,
// illustration leaves no more specks than twice oil's. A count of oil's below 5 is taken as 5: a bristle's
// odd hair that drags a star's colour is a painter's. (The address checker's build paints the sky and the
// astronaut at half the side.)
TEST_F(PaintingLook, NoStyleLaysLightPaintOrSpecksOnDarkAreasBeyondOils) {
  constexpr int kOil = 1, kImpressionist = 2, kModern = 3, kIllustration = 4;
#ifdef TINVOLO_TEST_ASAN
  constexpr int kSkyWidth = 440, kAstronautSide = 256;
#else
  constexpr int kSkyWidth = 880, kAstronautSide = 512;
#endif
  const platform::Image astronaut = platform::ResampleImage(
      platform::DecodeImageFile(std::string(TINVOLO_SOURCE_ROOT) + "/resources/demo/astronaut.png"), kAstronautSide,
      kAstronautSide);
  // The astronaut is painted in oil and illustration only, for the ribbons' specks along its contours.
  const struct {
    const char* name;
    platform::Image photo;
    bool knives_and_flats;
  } photos[] = {{"deep sky", DeepSkyPhoto(kSkyWidth, kSkyWidth * 768 / 880), true},
                {"contours", ContoursPhoto(448, 336), true},
                {"astronaut", astronaut, false}};
  for (const auto& p : photos) {
    SCOPED_TRACE(p.name);
    int light[5] = {}, specks[5] = {};
    for (const int style : {kOil, kImpressionist, kModern, kIllustration}) {
      if (!p.knives_and_flats && (style == kImpressionist || style == kModern)) continue;
      const platform::Image painting = Paint(p.photo, style);
      ASSERT_EQ(painting.width(), p.photo.width());
      light[style] = LightOnDark(painting, p.photo);
      specks[style] = LightSpecks(painting, p.photo);
    }
    const int most_light = 2 * std::max(light[kOil], 5), most_specks = 2 * std::max(specks[kOil], 5);
    EXPECT_LE(light[kModern], most_light) << "modern; oil " << light[kOil];
    EXPECT_LE(light[kImpressionist], most_light) << "impressionist; oil " << light[kOil];
    EXPECT_LE(specks[kModern], most_specks) << "modern; oil " << specks[kOil];
    EXPECT_LE(specks[kImpressionist], most_specks) << "impressionist; oil " << specks[kOil];
    EXPECT_LE(specks[kIllustration], most_specks) << "illustration; oil " << specks[kOil];
  }
}

class EveryStyle : public PaintingLook {};

TEST_P(EveryStyle, CarriesNoColourAcrossASharpEdge) {
#ifdef TINVOLO_TEST_ASAN
  constexpr int kEdgeWidth = 384;
#else
  constexpr int kEdgeWidth = 768;
#endif
  for (const bool disc : {true, false}) {
    const platform::Image photo = EdgePhoto(kEdgeWidth, kEdgeWidth * 3 / 4, disc);
    const platform::Image painting = Paint(photo, GetParam());
    ASSERT_EQ(painting.width(), photo.width());
    // Pen and ink draws lines on white paper, whatever the photograph's colour between them.
    if (GetParam() == kPenAndInk) continue;
    // A bristle's odd hair may leave a block or two off, as a painter's brush does; a ribbon that carried
    // its colour across the edge leaves a row of them.
    EXPECT_LE(OffColourBlocks(painting, photo, 3), 2) << (disc ? "a bright disc on black" : "a dark bar on white");
  }
}

// Metrics of a painting beside its photograph.
struct Look {
  double ink = 0;      // share of pixels darker than luminance 60
  int paper = 0;       // BarePaper
  double texture = 0;  // mean local deviation of the painting inside the photograph's flat regions
};

Look Measure(const platform::Image& painting, const platform::Image& photo) {
  Look look;
  const Plane paint(painting), source(photo);
  int dark = 0, flat = 0;
  double texture = 0;
  for (int y = 0; y < painting.height(); ++y)
    for (int x = 0; x < painting.width(); ++x) {
      dark += paint.At(x, y) < 60;
      double mean = 0, deviation = 0;
      source.Local(x, y, 4, mean, deviation);
      if (deviation >= 4.0) continue;
      ++flat;
      paint.Local(x, y, 4, mean, deviation);
      texture += deviation;
    }
  look.ink = static_cast<double>(dark) / (static_cast<double>(painting.width()) * painting.height());
  look.texture = flat > 0 ? texture / flat : 0.0;
  look.paper = BarePaper(painting, photo);
  return look;
}

// One photograph at three sizes, each twice the side of the one before: the look holds.
//
// The painted styles paint a drawn photograph at half the window sizes they stand for (512 x 384 to
// 2048 x 1536; a quarter under the address checker), so the test stays fast: no paper, the same brush
// texture. Pen and ink draws the coffee demo photograph at 512 x 384, 1024 x 768 and 2048 x 1536 (the
// largest only in the optimised build): its ink share at half and twice the working size stays within a
// quarter of the working size's, and a thumbnail of 64 x 48 is drawn with lines, not a stroke or two.
TEST_P(EveryStyle, LooksTheSameAtEverySize) {
#ifdef TINVOLO_TEST_ASAN
  constexpr int kSmallest = 64;
  constexpr int kInkSizes = 2;
#else
  constexpr int kSmallest = 128;
  constexpr int kInkSizes = 3;
#endif
  if (GetParam() == kPenAndInk) {
    const platform::Image coffee =
        platform::DecodeImageFile(std::string(TINVOLO_SOURCE_ROOT) + "/resources/demo/coffee.png");
    const auto ink_at = [&](int width, int height) {
      const platform::Image photo = platform::ResampleImage(coffee, width, height);
      const platform::Image painting = Paint(photo, kPenAndInk);
      EXPECT_EQ(painting.width(), photo.width());
      return Measure(painting, photo).ink;
    };
    const double thumbnail = ink_at(64, 48);
    EXPECT_GT(thumbnail, 0.05);
    EXPECT_LT(thumbnail, 0.40);
    std::vector<double> ink;
    for (int k = 1; k <= 4 && static_cast<int>(ink.size()) < kInkSizes; k *= 2) ink.push_back(ink_at(512 * k, 384 * k));
    EXPECT_GT(ink[0], 0.05);
    EXPECT_LT(ink[0], 0.25);
    for (size_t i = 0; i < ink.size(); ++i) EXPECT_NEAR(ink[i], ink[1], 0.25 * ink[1]) << "size " << i;
    return;
  }
  std::vector<Look> looks;
  for (int k = 1; k <= 4; k *= 2) {
    const platform::Image photo = ScaledShapesPhoto(kSmallest * 2 * k, kSmallest * 3 / 2 * k);
    const platform::Image painting = Paint(photo, GetParam());
    ASSERT_EQ(painting.width(), photo.width());
    looks.push_back(Measure(painting, photo));
  }
  const Look& working = looks[1];
  for (size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE("size " + std::to_string(i));
    EXPECT_EQ(looks[i].paper, 0);
    EXPECT_NEAR(looks[i].texture, working.texture, std::max(0.35 * working.texture, 1.5));
  }
}

// A small bright object is painted solid: a disc 12 pixels across on black keeps its light middle, not a
// ring about a dark hole. (The painted styles: pen and ink draws the disc's contour, its lines dark by
// design, with the paper inside.)
TEST_P(PaintedStyle, PaintsASmallBrightDiscSolid) {
  const platform::Image photo = BrightDiscsPhoto(320, 240);
  const platform::Image painting = Paint(photo, GetParam());
  ASSERT_EQ(painting.width(), photo.width());
  EXPECT_EQ(HollowDiscPixels(painting), 0);
}

INSTANTIATE_TEST_SUITE_P(ApplicationStyles, EveryStyle, ::testing::Values(1, 2, 3, 4, kPenAndInk));

}  // namespace
