// template_strokes: generates the template-stroke library that the random-strokes painting styles scatter
// over the picture, "resources/Default.bundle/Strokes/TemplateStrokes.xml".
//
//   template_strokes [LIBRARY.xml] [--preview PREVIEW.png]
//
// Writes the library to the path given (standard output without one) and, when asked, a sheet with every
// stroke drawn with its pressure as width, numbered and named, its sample points dotted and its start
// marked red. The output depends only on the fixed seeds below: the same file on every run.
//
// Each stroke is drawn as a hand draws it. Its path is a figure (a line, an arc, loops, a spiral, ...)
// bent by a slow wobble of the wrist. The pen moves along it more slowly in tight turns than on straight
// runs (its speed follows the radius of curvature to the power one third, as hand movements do) and
// slower where the stroke starts and ends, unless it ends in a flick. The path is sampled at even time
// steps, as a tablet reports a pen, so points lie closer where the pen was slow, and a fine tremor is
// added. Pressure follows the stroke's own profile (touch-down, swell, lift), eases where the pen moves
// fast and wavers slowly. Every stroke is centred on its bounding box: the painting puts a stroke's centre
// on the point it picks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "tools/common/splitmix_random.h"
#include "tools/brushpreview/sheet_font.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kDenseSamples = 4000;
constexpr int kMaxPoints = 1200;  // the painting's template buffer
constexpr double kTremor = 0.12;  // standard deviation of the hand's tremor, pixels

struct Vec {
  double x, y;
};

using Random = tools::SplitMixRandom;

double smoothstep(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// A slow, smooth waver in [-1, 1] along t in [0, 1]: three sines of random phase, about `cycles` waves.
class Waver {
 public:
  Waver(Random& rng, double cycles) {
    for (int k = 0; k < 3; ++k) {
      freq_[k] = cycles * rng.uniform(0.6, 1.6) * (k + 1) / 2.0;
      phase_[k] = rng.uniform(0.0, 2.0 * kPi);
    }
  }
  double operator()(double t) const {
    return (std::sin(2 * kPi * freq_[0] * t + phase_[0]) + 0.6 * std::sin(2 * kPi * freq_[1] * t + phase_[1]) +
            0.3 * std::sin(2 * kPi * freq_[2] * t + phase_[2])) /
           1.9;
  }

 private:
  double freq_[3];
  double phase_[3];
};

// How pressure runs over a stroke's time.
struct Pressure {
  double start;    // at touch-down
  double peak;     // the stroke's fullest pressure
  double end;      // at lift-off
  double attack;   // share of the time taken to reach the peak
  double release;  // share of the time at the end over which pressure falls to `end`
  double ease;     // how much pressure eases where the pen moves fast (0: not at all)
  double swell;    // depth of further swells along the stroke (0: none)
  double swells;   // how many
};

// How fast the pen moves where the stroke starts and ends, as a share of its cruising speed.
struct Ends {
  double start;
  double end;
};

// The figure of a stroke: its path in pixels (y down), densely sampled, in the order it is drawn.
using Figure = std::function<std::vector<Vec>()>;

struct StrokePlan {
  int number;
  const char* name;
  int points;      // pen samples, at even time steps
  double wobble;   // the wrist's wobble across the path, as a share of the path's length
  Ends speed;
  Pressure pressure;
  Figure figure;
};

// A figure from a parametric curve, u from 0 to 1.
Figure Curve(std::function<Vec(double)> f) {
  return [f] {
    std::vector<Vec> out(kDenseSamples);
    for (int i = 0; i < kDenseSamples; ++i) out[i] = f(static_cast<double>(i) / (kDenseSamples - 1));
    return out;
  };
}

// A figure drawn like a turtle: `length` pixels from heading `heading` (degrees, 0 along +x, negative
// upwards), turning by `curvature(s)` radians per pixel at the share s of the length.
Figure Turtle(double length, double heading, std::function<double(double)> curvature) {
  return [=] {
    std::vector<Vec> out(kDenseSamples);
    const double ds = length / (kDenseSamples - 1);
    double a = heading * kPi / 180.0;
    Vec p{0, 0};
    for (int i = 0; i < kDenseSamples; ++i) {
      out[i] = p;
      const double s = static_cast<double>(i) / (kDenseSamples - 1);
      a += curvature(s) * ds;
      p = {p.x + ds * std::cos(a), p.y + ds * std::sin(a)};
    }
    return out;
  };
}

Vec Rotate(Vec v, double degrees) {
  const double c = std::cos(degrees * kPi / 180.0), s = std::sin(degrees * kPi / 180.0);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

// A bump of curvature: turns by `degrees` in all, centred at the share `at` of the length, `width` wide.
double Bend(double s, double at, double width, double degrees, double length) {
  const double g = std::exp(-0.5 * ((s - at) / width) * ((s - at) / width));
  return degrees * kPi / 180.0 * g / (width * std::sqrt(2.0 * kPi) * length);
}

// The sixteen strokes. Number 11 is the thick-and-thin hatch of the two random-strokes styles; the
// others give custom styles a choice of touches, lines, curves and fills.
std::vector<StrokePlan> Plans() {
  std::vector<StrokePlan> plans;
  // A short press of the pen.
  plans.push_back({0, "Touch", 14, 0.02, {0.35, 0.35}, {0.45, 0.95, 0.5, 0.35, 0.45, 0.2, 0, 0},
                   Curve([](double u) { return Vec{-4.0 + 8.0 * u, 1.2 - 2.4 * u - 1.0 * std::sin(kPi * u)}; })});
  // A comma: pressed down hard, then curled away to a thin tail.
  plans.push_back({1, "Comma", 28, 0.02, {0.25, 0.75}, {0.7, 1.0, 0.05, 0.12, 0.75, 0.25, 0, 0},
                   Curve([](double u) {
                     const double a = kPi * (1.15 - 0.8 * u), r = 9.0 * (1.0 - 0.3 * u);
                     return Vec{r * std::cos(a), r * std::sin(a)};
                   })});
  // A straight line, a little bowed, pressed evenly.
  plans.push_back({2, "Line", 60, 0.012, {0.25, 0.25}, {0.3, 0.85, 0.3, 0.2, 0.3, 0.25, 0.06, 1.5},
                   Curve([](double u) { return Rotate({-30.0 + 60.0 * u, 1.8 * std::sin(kPi * u)}, -12); })});
  // An arc over the top, a rainbow.
  plans.push_back({3, "Arc", 64, 0.012, {0.3, 0.4}, {0.35, 0.8, 0.2, 0.25, 0.4, 0.25, 0.05, 1},
                   Curve([](double u) {
                     const double a = (-145.0 + 110.0 * u) * kPi / 180.0;
                     return Vec{42.0 * std::cos(a), 42.0 * std::sin(a)};
                   })});
  // An S-curve.
  plans.push_back({4, "S-curve", 80, 0.015, {0.3, 0.3}, {0.3, 0.8, 0.25, 0.2, 0.3, 0.3, 0.05, 2},
                   Curve([](double u) {
                     return Rotate({-36.0 + 72.0 * u, 13.0 * std::sin(2.0 * kPi * u) * (0.85 + 0.3 * u)}, 8);
                   })});
  // A line that ends in a hook.
  plans.push_back({5, "Hook", 70, 0.01, {0.3, 0.35}, {0.35, 0.9, 0.25, 0.15, 0.3, 0.3, 0, 0},
                   Turtle(70.0, -25.0, [](double s) { return 0.17 * smoothstep((s - 0.58) / 0.2); })});
  // Back-and-forth hatching in one stroke, the turns sharp, the pen heavier where it turns.
  plans.push_back({6, "Zigzag", 150, 0.01, {0.3, 0.3}, {0.4, 0.75, 0.3, 0.1, 0.15, 0.45, 0, 0},
                   Curve([](double u) {
                     const double w = std::sin(kPi * (5.0 * u - 0.5));
                     const double x = 15.0 * std::copysign(std::pow(std::fabs(w), 0.6), w);
                     return Rotate({x, -28.0 + 56.0 * u}, 20);
                   })});
  // A row of cursive loops.
  plans.push_back({7, "Loops", 220, 0.012, {0.3, 0.4}, {0.4, 0.7, 0.25, 0.12, 0.2, 0.35, 0.08, 3},
                   Curve([](double u) {
                     const double phi = -0.5 * kPi + 8.5 * kPi * u;
                     return Vec{2.9 * phi - 8.0 * std::sin(phi), 8.5 * std::cos(phi) - 5.0 * u};
                   })});
  // A spiral wound inwards, the pen pressing harder towards the middle.
  plans.push_back({8, "Spiral", 200, 0.01, {0.35, 0.3}, {0.25, 0.75, 0.5, 0.5, 0.15, 0.2, 0.04, 2},
                   Curve([](double u) {
                     const double r = 24.0 * (1.0 - 0.85 * u), a = 2.0 * kPi * 2.5 * u;
                     return Vec{r * std::cos(a), r * 0.9 * std::sin(a)};
                   })});
  // A wave of three crests, dying down.
  plans.push_back({9, "Wave", 140, 0.012, {0.3, 0.35}, {0.35, 0.8, 0.2, 0.15, 0.3, 0.3, 0.05, 3},
                   Curve([](double u) {
                     return Vec{-45.0 + 90.0 * u, 9.0 * std::sin(2.0 * kPi * 3.0 * u) * (1.0 - 0.35 * u)};
                   })});
  // A tick: down, a sharp turn, then a long flick upwards.
  plans.push_back({10, "Tick", 45, 0.01, {0.3, 0.85}, {0.5, 0.9, 0.08, 0.1, 0.55, 0.25, 0, 0},
                   Turtle(60.0, 50.0, [](double s) { return Bend(s, 0.26, 0.035, -108.0, 60.0); })});
  // The thick-and-thin hatch: from lower left to upper right, swelling quickly to full pressure and thinning
  // out as the wrist flicks the pen off, its arc tightening towards the end. Both random-strokes styles lay
  // it at one angle, so it is short and bent enough that the strokes read as hand hatching rather than
  // streaks.
  plans.push_back({11, "Hatch", 32, 0.015, {0.35, 0.9}, {0.3, 1.0, 0.06, 0.25, 0.72, 0.3, 0, 0},
                   Turtle(35.0, -66.0, [](double s) { return (20.0 + 30.0 * s) * kPi / 180.0 / 35.0; })});
  // A scribble of small overlapping circles, the shading of a dark patch.
  plans.push_back({12, "Scribble", 380, 0.015, {0.35, 0.35}, {0.35, 0.6, 0.3, 0.08, 0.12, 0.3, 0.1, 4},
                   Curve([](double u) {
                     const double a = 2.0 * kPi * 8.0 * u;
                     const double r = 7.0 + 1.8 * std::sin(2.0 * kPi * 3.3 * u + 1.0);
                     return Vec{-25.0 + 50.0 * u + r * std::cos(a), 3.0 * std::sin(kPi * u) + 0.7 * r * std::sin(a)};
                   })});
  // A loose oval, drawn a little past its start.
  plans.push_back({13, "Oval", 130, 0.012, {0.3, 0.35}, {0.3, 0.75, 0.2, 0.15, 0.25, 0.25, 0.05, 2},
                   Curve([](double u) {
                     const double a = (-100.0 + 400.0 * u) * kPi / 180.0, shrink = 1.0 - 0.08 * u;
                     return Rotate({26.0 * shrink * std::cos(a), 16.0 * shrink * std::sin(a)}, -18);
                   })});
  // A swirl: a curl unwinding into a sweeping tail.
  plans.push_back({14, "Swirl", 170, 0.01, {0.3, 0.7}, {0.3, 0.8, 0.1, 0.2, 0.4, 0.3, 0.05, 2},
                   Turtle(110.0, 90.0, [](double s) { return 0.42 * std::exp(-s / 0.25); })});
  // A long flowing double curve with two swells of pressure.
  plans.push_back({15, "Sweep", 150, 0.01, {0.3, 0.5}, {0.3, 0.85, 0.15, 0.15, 0.3, 0.3, 0.18, 2},
                   Curve([](double u) {
                     const Vec p0{-60, 20}, p1{-20, -45}, p2{20, 50}, p3{60, -18};
                     const double v = 1.0 - u;
                     const double a = v * v * v, b = 3 * v * v * u, c = 3 * v * u * u, d = u * u * u;
                     return Vec{a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y};
                   })});
  return plans;
}

struct Point {
  double x, y, pressure;
};

struct Stroke {
  int number;
  std::string name;
  std::vector<Point> points;
};

// The strokes of a plan, as a hand draws its figure (see the head of this file).
Stroke Draw(const StrokePlan& plan) {
  Random rng(0x7E3A1A7E5u + 7919u * static_cast<uint64_t>(plan.number));
  std::vector<Vec> path = plan.figure();
  const size_t n = path.size();

  auto arc_lengths = [](const std::vector<Vec>& p) {
    std::vector<double> s(p.size(), 0.0);
    for (size_t i = 1; i < p.size(); ++i) s[i] = s[i - 1] + std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
    return s;
  };

  // The wrist's wobble, across the path.
  std::vector<double> s = arc_lengths(path);
  const double length = s.back();
  const Waver wobble(rng, 1.2);
  std::vector<Vec> bent(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t a = i == 0 ? 0 : i - 1, b = i + 1 < n ? i + 1 : n - 1;
    const double tx = path[b].x - path[a].x, ty = path[b].y - path[a].y;
    const double t = std::max(std::hypot(tx, ty), 1e-12);
    const double w = plan.wobble * length * wobble(s[i] / length);
    bent[i] = {path[i].x - ty / t * w, path[i].y + tx / t * w};
  }
  path = bent;
  s = arc_lengths(path);

  // Curvature by the turn of the heading over a few pixels either side, and the pen's speed from it.
  const double reach = std::max(1.5, length / 150.0);
  std::vector<double> speed(n);
  size_t lo = 0, hi = 0;
  for (size_t i = 0; i < n; ++i) {
    while (s[i] - s[lo] > reach) ++lo;
    while (hi + 1 < n && s[hi] - s[i] < reach) ++hi;
    double curvature = 0.0;
    if (hi > i && i > lo) {
      const double a1 = std::atan2(path[i].y - path[lo].y, path[i].x - path[lo].x);
      const double a2 = std::atan2(path[hi].y - path[i].y, path[hi].x - path[i].x);
      double turn = std::fabs(a2 - a1);
      if (turn > kPi) turn = 2 * kPi - turn;
      curvature = turn / std::max(s[hi] - s[lo], 1e-9) * 2.0;
    }
    const double sigma = s[i] / length;
    const double ramp_in = plan.speed.start + (1.0 - plan.speed.start) * smoothstep(sigma / 0.2);
    const double ramp_out = plan.speed.end + (1.0 - plan.speed.end) * smoothstep((1.0 - sigma) / 0.2);
    speed[i] = std::pow(curvature + 2.0 / length, -1.0 / 3.0) * ramp_in * ramp_out;
  }
  const double top_speed = *std::max_element(speed.begin(), speed.end());

  // The time at each dense sample, then the pen's samples at even steps of time.
  std::vector<double> t(n, 0.0);
  for (size_t i = 1; i < n; ++i) t[i] = t[i - 1] + (s[i] - s[i - 1]) * 2.0 / (speed[i] + speed[i - 1]);
  const double total = t.back();

  Stroke out{plan.number, plan.name, {}};
  const Waver waver(rng, 1.5);
  const Pressure& pr = plan.pressure;
  double tremor_x = 0.0, tremor_y = 0.0;
  size_t j = 0;
  for (int k = 0; k < plan.points; ++k) {
    const double tau = static_cast<double>(k) / (plan.points - 1);
    const double tk = tau * total;
    while (j + 2 < n && t[j + 1] < tk) ++j;
    const double f = std::clamp((tk - t[j]) / std::max(t[j + 1] - t[j], 1e-12), 0.0, 1.0);
    const Vec p{path[j].x + f * (path[j + 1].x - path[j].x), path[j].y + f * (path[j + 1].y - path[j].y)};
    const double v = (speed[j] + f * (speed[j + 1] - speed[j])) / top_speed;

    tremor_x = 0.6 * tremor_x + 0.8 * kTremor * rng.normal();
    tremor_y = 0.6 * tremor_y + 0.8 * kTremor * rng.normal();

    double base = pr.peak;
    if (tau < pr.attack) base = pr.start + (pr.peak - pr.start) * smoothstep(tau / pr.attack);
    if (tau > 1.0 - pr.release) base += (pr.end - pr.peak) * smoothstep((tau - (1.0 - pr.release)) / pr.release);
    double pressure = base * (1.0 + pr.ease * (0.5 - v)) * (1.0 + 0.05 * waver(tau));
    if (pr.swell > 0) pressure *= 1.0 - pr.swell + pr.swell * (0.5 + 0.5 * std::cos(2 * kPi * pr.swells * tau));
    out.points.push_back({p.x + tremor_x, p.y + tremor_y, std::clamp(pressure, 0.02, 1.0)});
  }

  // Centred on the bounding box.
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (const Point& p : out.points) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  for (Point& p : out.points) p.x -= 0.5 * (x0 + x1), p.y -= 0.5 * (y0 + y1);
  return out;
}

// Values as the file holds them, so that the preview shows what the painting gets.
double Rounded(double v, double scale) { return std::round(v * scale) / scale; }

void Write(std::ostream& out, const std::vector<Stroke>& strokes) {
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!-- Generated by tools/template_strokes; do not edit.\n"
         "     The template strokes of the random-strokes painting styles, chosen by number. Each stroke lists\n"
         "     its points in the order they were drawn, one point a line: x and y in pixels (y down) around the\n"
         "     stroke's centre, then the pressure from 0 to 1. The points are even steps of the pen's time, so\n"
         "     they lie closer where the pen slowed down. -->\n"
         "<template-strokes version=\"1\">\n";
  char line[96];
  for (const Stroke& stroke : strokes) {
    out << "  <stroke number=\"" << stroke.number << "\" name=\"" << stroke.name << "\" points=\""
        << stroke.points.size() << "\">\n";
    for (const Point& p : stroke.points) {
      std::snprintf(line, sizeof line, "    %.3f %.3f %.4f\n", p.x, p.y, p.pressure);
      out << line;
    }
    out << "  </stroke>\n";
  }
  out << "</template-strokes>\n";
}

// The preview: one cell per stroke, its path drawn with discs whose radius follows the pressure.
void WritePreview(const std::vector<Stroke>& strokes, const std::string& path) {
  constexpr int kCell = 300, kColumns = 4, kLabel = 22;
  constexpr double kScale = 2.2;
  const int rows = static_cast<int>((strokes.size() + kColumns - 1) / kColumns);
  platform::PixelBuffer sheet(kColumns * kCell, rows * (kCell + kLabel));
  for (int y = 0; y < sheet.height(); ++y) std::fill_n(sheet.Row(y), sheet.width(), 0xF4F1EA);

  auto darken = [&sheet](int x, int y, double ink) {
    if (x < 0 || y < 0 || x >= sheet.width() || y >= sheet.height()) return;
    uint32_t& px = sheet.Row(y)[x];
    const int level = static_cast<int>(255.0 * (1.0 - std::clamp(ink, 0.0, 1.0)));
    const int r = std::min<int>(platform::PixelRed(px), 40 + level * 215 / 255);
    const int g = std::min<int>(platform::PixelGreen(px), 40 + level * 215 / 255);
    const int b = std::min<int>(platform::PixelBlue(px), 48 + level * 207 / 255);
    px = platform::MakePixel(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
  };
  auto disc = [&](double cx, double cy, double radius, double ink) {
    for (int y = static_cast<int>(std::floor(cy - radius - 1)); y <= static_cast<int>(std::ceil(cy + radius + 1)); ++y)
      for (int x = static_cast<int>(std::floor(cx - radius - 1)); x <= static_cast<int>(std::ceil(cx + radius + 1)); ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        darken(x, y, ink * std::clamp(radius + 0.5 - d, 0.0, 1.0));
      }
  };
  auto mark = [&sheet](double cx, double cy, int size, uint32_t colour) {
    for (int dy = -size; dy <= size; ++dy)
      for (int dx = -size; dx <= size; ++dx) {
        const int x = static_cast<int>(cx) + dx, y = static_cast<int>(cy) + dy;
        if (x >= 0 && y >= 0 && x < sheet.width() && y < sheet.height()) sheet.Row(y)[x] = colour;
      }
  };

  for (size_t i = 0; i < strokes.size(); ++i) {
    const int left = static_cast<int>(i % kColumns) * kCell;
    const int top = static_cast<int>(i / kColumns) * (kCell + kLabel);
    const double cx = left + kCell / 2.0, cy = top + kLabel + kCell / 2.0;
    brushpreview::draw_text(sheet, left + 8, top + 6, std::to_string(strokes[i].number) + " " + strokes[i].name, 2,
                            0x303030);
    const std::vector<Point>& pts = strokes[i].points;
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
      const Point& a = pts[k];
      const Point& b = pts[k + 1];
      const double d = std::hypot(b.x - a.x, b.y - a.y) * kScale;
      const int steps = std::max(1, static_cast<int>(d * 4));
      for (int q = 0; q < steps; ++q) {
        const double f = static_cast<double>(q) / steps;
        const double pressure = a.pressure + f * (b.pressure - a.pressure);
        disc(cx + kScale * (a.x + f * (b.x - a.x)), cy + kScale * (a.y + f * (b.y - a.y)), 0.5 + 4.0 * pressure, 0.55);
      }
    }
    for (const Point& p : pts) mark(cx + kScale * p.x, cy + kScale * p.y, 0, 0x2A64C8);
    mark(cx + kScale * pts.front().x, cy + kScale * pts.front().y, 2, 0xD03020);
  }
  platform::WritePngFile(platform::Image(std::move(sheet)), path);
}

}  // namespace

int main(int argc, char** argv) {
  std::string library, preview;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--preview" && i + 1 < argc) {
      preview = argv[++i];
    } else if (!a.empty() && a[0] != '-' && library.empty()) {
      library = a;
    } else {
      std::fprintf(stderr, "usage: template_strokes [LIBRARY.xml] [--preview PREVIEW.png]\n");
      return 2;
    }
  }
  try {
    std::vector<Stroke> strokes;
    for (const StrokePlan& plan : Plans()) {
      Stroke stroke = Draw(plan);
      for (Point& p : stroke.points) p = {Rounded(p.x, 1000), Rounded(p.y, 1000), Rounded(p.pressure, 10000)};
      if (stroke.points.size() < 2 || stroke.points.size() > kMaxPoints)
        throw std::runtime_error("stroke " + stroke.name + " has " + std::to_string(stroke.points.size()) + " points");
      strokes.push_back(std::move(stroke));
    }
    if (library.empty()) {
      Write(std::cout, strokes);
    } else {
      std::ofstream file(library);
      if (!file) throw std::runtime_error("cannot write " + library);
      Write(file, strokes);
      file.close();
      if (!file) throw std::runtime_error("cannot write " + library);
    }
    if (!preview.empty()) WritePreview(strokes, preview);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "template_strokes: %s\n", e.what());
    return 1;
  }
  return 0;
}
