// paper_grain: generates the engine's default paper texture.
//
//   paper_grain SOURCE.cpp [PREVIEW.png]
//
// Writes the texture as a C++ source defining temp_grain_body (203 rows of 453 bytes: each row's 213
// values followed by its first 240 values again) and, when asked, a preview PNG of 2 x 2 tiles, so that
// the seams can be checked by eye. The output depends only on the fixed seed below.
//
// The paper is built as real drawing paper looks under raking light: a tooth of small bumps a few
// pixels across (band-limited noise), broad mottling where the pulp lay thicker, and fibres: thin
// curved strands lying in every direction, most of them raised, some pressed in. Everything wraps
// around, so the texture tiles without seams. The values are then shaped to the texture's statistics
// (23 to 232, mean 123) and the tile is shifted so that row 0 starts with the values the engine
// documents, which are then set exactly.
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "tools/common/splitmix_random.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numbers>
#include <vector>

namespace {

constexpr int kCols = 213;
constexpr int kRows = 203;
constexpr int kExtension = 240;
constexpr int kStride = kCols + kExtension;
constexpr int kMin = 23;
constexpr int kMax = 232;
constexpr double kMean = 123.0;
constexpr std::array<int, 8> kRow0Start = {177, 155, 141, 100, 128, 135, 133, 100};

using Random = tools::SplitMixRandom;

using Field = std::vector<double>;

double& at(Field& f, int x, int y) {
  x %= kCols;
  y %= kRows;
  if (x < 0) x += kCols;
  if (y < 0) y += kRows;
  return f[static_cast<size_t>(y) * kCols + x];
}

void normalise(Field& f) {
  double mean = 0, var = 0;
  for (double v : f) mean += v;
  mean /= static_cast<double>(f.size());
  for (double v : f) var += (v - mean) * (v - mean);
  const double sd = std::sqrt(var / static_cast<double>(f.size()));
  for (double& v : f) v = (v - mean) / sd;
}

// Periodic noise with the given radial amplitude spectrum (frequency in cycles per pixel), by an inverse
// discrete Fourier transform over the tile's own frequencies, so it wraps exactly.
template <class Spectrum>
Field spectral_noise(Random& rng, Spectrum amplitude) {
  using C = std::complex<double>;
  const double two_pi = 2.0 * std::numbers::pi;
  std::vector<C> spectrum(static_cast<size_t>(kRows) * kCols);
  for (int ky = 0; ky < kRows; ++ky)
    for (int kx = 0; kx < kCols; ++kx) {
      const int fx = kx <= kCols / 2 ? kx : kx - kCols;
      const int fy = ky <= kRows / 2 ? ky : ky - kRows;
      const double f = std::hypot(static_cast<double>(fx) / kCols, static_cast<double>(fy) / kRows);
      const double a = f == 0 ? 0 : amplitude(f);
      // Each draw in a statement of its own, here and below: the order in which a call's arguments or an
      // operator's operands are evaluated is the compiler's choice, and another order makes another texture.
      const double phase = two_pi * rng.uniform();
      const double magnitude = a * std::abs(rng.normal());
      spectrum[static_cast<size_t>(ky) * kCols + kx] = std::polar(magnitude, phase);
    }
  // Rows of the spectrum to columns of the picture, then down the columns.
  std::vector<C> half(static_cast<size_t>(kRows) * kCols);
  for (int ky = 0; ky < kRows; ++ky)
    for (int x = 0; x < kCols; ++x) {
      C sum = 0;
      for (int kx = 0; kx < kCols; ++kx)
        sum += spectrum[static_cast<size_t>(ky) * kCols + kx] * std::polar(1.0, two_pi * kx * x / kCols);
      half[static_cast<size_t>(ky) * kCols + x] = sum;
    }
  Field out(static_cast<size_t>(kRows) * kCols);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kCols; ++x) {
      C sum = 0;
      for (int ky = 0; ky < kRows; ++ky)
        sum += half[static_cast<size_t>(ky) * kCols + x] * std::polar(1.0, two_pi * ky * y / kRows);
      out[static_cast<size_t>(y) * kCols + x] = sum.real();
    }
  normalise(out);
  return out;
}

// Fibres: curved strands laid with soft round splats every half pixel, wrapping around the tile.
Field fibres(Random& rng) {
  Field f(static_cast<size_t>(kRows) * kCols, 0.0);
  constexpr int kCount = 520;
  for (int n = 0; n < kCount; ++n) {
    double x = rng.uniform(0, kCols), y = rng.uniform(0, kRows);
    double angle = rng.uniform(0, std::numbers::pi);
    const double bend = rng.normal() * 0.035;
    const double base_length = rng.uniform(6.0, 34.0);
    const double length = base_length * (rng.uniform() < 0.15 ? 2.0 : 1.0);
    const double width = rng.uniform(0.45, 0.95);
    // Most fibres lie on top of the sheet; a few are pressed into it.
    const double side = rng.uniform() < 0.8 ? 1.0 : -0.7;
    const double height = side * rng.uniform(0.5, 1.0);
    for (double s = 0; s < length; s += 0.5) {
      // Fibres thin out towards their ends.
      const double taper = std::sin(std::numbers::pi * (s + 0.25) / length);
      const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const double ex = cx + dx + 0.5 - x, ey = cy + dy + 0.5 - y;
          const double w = std::exp(-(ex * ex + ey * ey) / (2 * width * width));
          // The strongest splat, not the sum, so that a strand is even along its length.
          const double splat = height * taper * w;
          double& v = at(f, cx + dx, cy + dy);
          v = height > 0 ? std::max(v, splat) : std::min(v, splat);
        }
      angle += bend;
      x += 0.5 * std::cos(angle);
      y += 0.5 * std::sin(angle);
    }
  }
  return f;
}

// The tooth: rounded bumps around scattered centres (a few pixels apart, none closer than kSpacing),
// each with its own height, falling off into the valleys between them.
Field bumps(Random& rng) {
  constexpr double kSpacing = 3.2;
  std::vector<std::array<double, 3>> centres;
  for (int tries = 0; tries < 60000; ++tries) {
    const double x = rng.uniform(0, kCols), y = rng.uniform(0, kRows);
    bool free = true;
    for (const auto& c : centres) {
      double dx = std::fabs(c[0] - x), dy = std::fabs(c[1] - y);
      dx = std::min(dx, kCols - dx);
      dy = std::min(dy, kRows - dy);
      if (dx * dx + dy * dy < kSpacing * kSpacing) {
        free = false;
        break;
      }
    }
    if (free) centres.push_back({x, y, rng.uniform(0.55, 1.0)});
  }
  Field f(static_cast<size_t>(kRows) * kCols, 0.0);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kCols; ++x) {
      // Nearest and second-nearest centre, wrapping around the tile.
      double d1 = 1e9, d2 = 1e9, h = 0;
      for (const auto& c : centres) {
        double dx = std::fabs(c[0] - (x + 0.5)), dy = std::fabs(c[1] - (y + 0.5));
        dx = std::min(dx, kCols - dx);
        dy = std::min(dy, kRows - dy);
        const double d = dx * dx + dy * dy;
        if (d < d1) d2 = d1, d1 = d, h = c[2];
        else if (d < d2) d2 = d;
      }
      d1 = std::sqrt(d1);
      d2 = std::sqrt(d2);
      // 1 on a bump's top, 0 on the ridge line between two bumps' valleys.
      const double t = (d2 - d1) / (d2 + d1);
      f[static_cast<size_t>(y) * kCols + x] = h * std::sqrt(t);
    }
  normalise(f);
  return f;
}

void blur3(Field& f) {
  Field out(f.size());
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kCols; ++x) {
      double s = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) s += at(f, x + dx, y + dy) * ((dx == 0 ? 2 : 1) * (dy == 0 ? 2 : 1));
      out[static_cast<size_t>(y) * kCols + x] = s / 16.0;
    }
  f = out;
}

// Shapes the field to bytes from kMin to kMax with the mean kMean: the extreme 0.05% on each side become
// kMin and kMax, the rest is stretched between them and bent by a power chosen for the mean.
std::vector<int> shape(const Field& f) {
  std::vector<double> sorted(f);
  std::sort(sorted.begin(), sorted.end());
  const double lo = sorted[sorted.size() / 2000], hi = sorted[sorted.size() - 1 - sorted.size() / 2000];
  auto quantise = [&](double gamma) {
    std::vector<int> out(f.size());
    for (size_t i = 0; i < f.size(); ++i) {
      const double t = std::clamp((f[i] - lo) / (hi - lo), 0.0, 1.0);
      out[i] = kMin + static_cast<int>(std::lround(std::pow(t, gamma) * (kMax - kMin)));
    }
    return out;
  };
  auto mean_of = [](const std::vector<int>& v) {
    double s = 0;
    for (int x : v) s += x;
    return s / static_cast<double>(v.size());
  };
  double g_lo = 0.3, g_hi = 3.0;
  for (int i = 0; i < 60; ++i) {
    const double g = 0.5 * (g_lo + g_hi);
    (mean_of(quantise(g)) > kMean ? g_lo : g_hi) = g;
  }
  return quantise(0.5 * (g_lo + g_hi));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: paper_grain SOURCE.cpp [PREVIEW.png]\n";
    return 2;
  }
  Random rng(0x5041504552ull);  // fixed: the texture is part of the product

  Field tooth = bumps(rng);
  blur3(tooth);
  normalise(tooth);
  // Irregularity of the tooth: band-limited noise of 3 to 6 pixels.
  Field grit = spectral_noise(rng, [](double f) { return std::exp(-std::pow((f - 0.21) / 0.075, 2.0)); });
  // Mottling: broad, soft variations of the sheet.
  Field mottle = spectral_noise(rng, [](double f) { return f < 0.008 ? 0.0 : std::pow(f, -1.1) * std::exp(-f / 0.05); });
  Field strands = fibres(rng);
  blur3(strands);
  normalise(strands);
  Field fine(static_cast<size_t>(kRows) * kCols);
  for (double& v : fine) v = rng.normal();
  blur3(fine);
  normalise(fine);

  Field paper(tooth.size());
  for (size_t i = 0; i < paper.size(); ++i)
    paper[i] = 1.0 * tooth[i] + 0.35 * grit[i] + 0.3 * mottle[i] + 0.6 * strands[i] + 0.15 * fine[i];
  std::vector<int> values = shape(paper);

  // Shift the tile so that row 0 starts as close as possible to the documented values, then set them.
  int best_x = 0, best_y = 0;
  long best = -1;
  for (int oy = 0; oy < kRows; ++oy)
    for (int ox = 0; ox < kCols; ++ox) {
      long err = 0;
      for (int i = 0; i < 8; ++i) {
        const long d = values[static_cast<size_t>(oy) * kCols + (ox + i) % kCols] - kRow0Start[i];
        err += d * d;
      }
      if (best < 0 || err < best) best = err, best_x = ox, best_y = oy;
    }
  std::vector<int> tile(values.size());
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kCols; ++x)
      tile[static_cast<size_t>(y) * kCols + x] =
          values[static_cast<size_t>((y + best_y) % kRows) * kCols + (x + best_x) % kCols];
  for (int i = 0; i < 8; ++i) tile[i] = kRow0Start[i];

  std::ofstream out(argv[1]);
  out << "// Generated by tools/paper_grain: do not edit. The default paper texture, " << kRows << " rows of "
      << kStride << " bytes\n// (each row's " << kCols << " values, then its first " << kExtension
      << " values again).\n#include \"engine/brush/grain/paper_grain.h\"\n\n"
      << "const UInt8 temp_grain_body[kGrainBodyBytes] = {\n";
  for (int y = 0; y < kRows; ++y) {
    for (int i = 0; i < kStride; ++i) {
      if (i % 24 == 0) out << "    ";
      out << tile[static_cast<size_t>(y) * kCols + i % kCols] << ",";
      out << ((i % 24 == 23 || i == kStride - 1) ? "\n" : " ");
    }
  }
  out << "};\n";
  if (!out) {
    std::cerr << "paper_grain: cannot write " << argv[1] << "\n";
    return 1;
  }
  double sum = 0;
  int lo = 255, hi = 0;
  for (int v : tile) sum += v, lo = std::min(lo, v), hi = std::max(hi, v);
  std::printf("min %d max %d mean %.2f shift (%d, %d) row-0 error %ld\n", lo, hi, sum / tile.size(), best_x,
              best_y, best);

  if (argc == 3) {
    platform::PixelBuffer preview(2 * kCols, 2 * kRows);
    for (int y = 0; y < 2 * kRows; ++y)
      for (int x = 0; x < 2 * kCols; ++x) {
        const auto v = static_cast<uint8_t>(tile[static_cast<size_t>(y % kRows) * kCols + x % kCols]);
        preview.Row(y)[x] = platform::MakePixel(v, v, v);
      }
    platform::WritePngFile(platform::Image(std::move(preview)), argv[2]);
  }
  return 0;
}
