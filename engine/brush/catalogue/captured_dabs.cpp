#include "engine/brush/catalogue/captured_dabs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// A small fixed generator (xorshift32): the pictures are the same on every machine.
struct Generator {
  std::uint32_t s;
  std::uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  double unit() { return (next() >> 8) * (1.0 / 16777216.0); }
};

UInt8 to_byte(double v) { return static_cast<UInt8>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Value noise on a lattice of `cell` pixels, smoothly interpolated: the paper tooth of the pastel.
double lattice(std::vector<double> const& grid, int n, double x, double y) {
  const int ix = static_cast<int>(std::floor(x));
  const int iy = static_cast<int>(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  auto at = [&](int i, int j) { return grid[((j % n + n) % n) * n + ((i % n + n) % n)]; };
  const double a = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
  const double b = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
  return a + (b - a) * sy;
}

// A round bristle stamp: hair clumps scattered inside a disc, each a short soft streak along one common
// direction with a little spread, with its own density; the disc's edge thins out the clumps.
std::array<UInt8, kImpressionistClonerSize * kImpressionistClonerSize> make_bristle_stamp() {
  constexpr int n = kImpressionistClonerSize;
  std::vector<double> acc(n * n, 0.0);
  Generator g{0x2545F491u};
  const double c = (n - 1) / 2.0, radius = n / 2.0 - 2.0;
  for (int k = 0; k < 85; ++k) {
    // A clump centre, uniform in the disc.
    const double r = radius * std::sqrt(g.unit()), a = g.unit() * 2 * M_PI;
    const double cx = c + r * std::cos(a), cy = c + r * std::sin(a);
    const double dir = 0.35 + (g.unit() - 0.5) * 0.5;
    const double len = 2.5 + 4.5 * g.unit(), width = 0.45 + 0.55 * g.unit();
    const double density = 0.3 + 0.7 * g.unit();
    const double edge = 1.0 - std::pow(r / radius, 3.0) * 0.6;
    const double ux = std::cos(dir), uy = std::sin(dir);
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const double dx = x - cx, dy = y - cy;
        const double along = dx * ux + dy * uy, across = -dx * uy + dy * ux;
        const double w = std::exp(-(along * along) / (2 * len * len) - (across * across) / (2 * width * width));
        acc[y * n + x] += w * density * edge;
      }
    }
  }
  std::array<UInt8, n * n> out{};
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double d = std::hypot(x - c, y - c);
      const double outline = std::clamp((radius + 1.5 - d) / 2.5, 0.0, 1.0);
      out[y * n + x] = to_byte((1.0 - std::exp(-1.3 * acc[y * n + x])) * outline);
    }
  }
  return out;
}

// A square pastel stamp: a chalk block with ragged, slightly rounded edges; paper tooth (two octaves of
// lattice noise) breaks the coverage, more toward the edges where the chalk presses less.
std::array<UInt8, kSquareGrainyPastelSize * kSquareGrainyPastelSize> make_pastel_stamp() {
  constexpr int n = kSquareGrainyPastelSize;
  constexpr int gn = 64;
  Generator g{0x9E3779B9u};
  std::vector<double> coarse(gn * gn), fine(gn * gn), edge_noise(4 * gn);
  for (double& v : coarse) v = g.unit();
  for (double& v : fine) v = g.unit();
  for (double& v : edge_noise) v = g.unit();
  auto ragged = [&](int side, double t) {
    // A 1-D wobble of each side, in pixels.
    const double x = t / 9.0;
    const int i = static_cast<int>(std::floor(x));
    const double f = x - i, s = f * f * (3 - 2 * f);
    const double a = edge_noise[side * gn + ((i % gn) + gn) % gn], b = edge_noise[side * gn + ((i + 1) % gn + gn) % gn];
    return 6.0 + 7.0 * (a + (b - a) * s);
  };
  std::array<UInt8, n * n> out{};
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double inset = std::min({x - ragged(0, y), (n - 1 - x) - ragged(1, y), y - ragged(2, x),
                                     (n - 1 - y) - ragged(3, x)});
      const double body = std::clamp(inset / 10.0, 0.0, 1.0);
      if (body <= 0.0) continue;
      const double tooth = 0.35 * lattice(coarse, gn, x / 9.0, y / 9.0) + 0.65 * lattice(fine, gn, x / 1.4, y / 1.4);
      const double threshold = 0.6 - 0.36 * body;
      const double v = std::clamp((tooth - threshold) / 0.22, 0.0, 1.0);
      out[y * n + x] = to_byte(v * (0.55 + 0.45 * body));
    }
  }
  return out;
}

}  // namespace

UInt8 const* brushImpressionistCloner() {
  static const auto picture = make_bristle_stamp();
  return picture.data();
}

UInt8 const* brushSquareGrainyPastle() {
  static const auto picture = make_pastel_stamp();
  return picture.data();
}
