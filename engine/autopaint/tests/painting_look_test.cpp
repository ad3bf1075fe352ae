// Faults a viewer sees in a finished painting, on small generated photographs: bare paper left on a dark
// photograph, colour carried across a sharp edge, thin dark lines drawn across a face, and a look that
// changes with the canvas size.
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
  double At(int x, int y) const {
    return v[static_cast<size_t>(std::clamp(y, 0, height - 1)) * static_cast<size_t>(width) +
             static_cast<size_t>(std::clamp(x, 0, width - 1))];
  }
  // Mean and standard deviation over the box of radius r around (x, y).
  void Local(int x, int y, int r, double& mean, double& deviation) const {
    double s = 0, ss = 0;
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        const double a = At(x + dx, y + dy);
        s += a;
        ss += a * a;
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

class EveryStyle : public PaintingLook {};

TEST_P(EveryStyle, CarriesNoColourAcrossASharpEdge) {
#if defined(__SANITIZE_ADDRESS__)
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
#if defined(__SANITIZE_ADDRESS__)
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

INSTANTIATE_TEST_SUITE_P(ApplicationStyles, EveryStyle, ::testing::Values(1, 2, 3, 4, kPenAndInk));

}  // namespace
