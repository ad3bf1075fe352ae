/*
 * Paints one small landscape in five styles, and a half-finished picture that turns from an ink
 * drawing into an oil painting. The scene is a set of constants and curves in picture units;
 * region_at, base_colour and flow_angle answer what lies at a point, its colour and the way
 * strokes run there. Oil, impressionist and modern sample those answers, while pen and ink and
 * illustration mainly trace the same shapes as cairo paths, so a change to the scene has to keep
 * both descriptions in step. A Place maps picture units to pixels, and a Random passed by
 * reference feeds the strokes, so adding or removing one draw changes every random choice after
 * it.
 */
#include "tools/bundle_images/motif.h"

#include "tools/bundle_images/art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace bundle_images {

namespace {

// ---- The scene, in units of the picture's width: u from 0 to 1 across, v from 0 to 0.75 down. ----

constexpr double kDepth = 0.75;

struct Circle {
  double u, v, r;
};

constexpr Circle kSun{0.74, 0.235, 0.068};
constexpr std::array<Circle, 3> kCloud{{{0.225, 0.140, 0.036}, {0.285, 0.118, 0.050}, {0.348, 0.142, 0.034}}};
// The cloud's flat foot. The outer circles end exactly here (0.140 + 0.036 and 0.142 + 0.034 are
// both 0.176), so moving one of them means moving this too.
constexpr double kCloudBase = 0.176;
constexpr std::array<Circle, 4> kFoliage{
    {{0.262, 0.318, 0.074}, {0.212, 0.366, 0.054}, {0.313, 0.362, 0.057}, {0.262, 0.392, 0.060}}};
// The trunk starts at 0.40, inside the crown, whose lowest circle reaches 0.392 + 0.060 = 0.452,
// so no gap shows between the two.
constexpr double kTrunkLeft = 0.253, kTrunkRight = 0.272, kTrunkTop = 0.40;

// The ground lines must stay in the order far, near, field from top to bottom across the picture:
// region_at tests them in that order, and base_colour divides by the distances between them.
double far_line(double u) { return 0.465 + 0.030 * std::sin(6.0 * u + 0.8) + 0.015 * std::sin(15.0 * u + 2.0); }
double near_line(double u) { return 0.555 + 0.060 * std::sin(3.2 * u + 2.4); }
double field_line(double u) { return 0.655 + 0.018 * std::sin(4.5 * u + 1.0); }
// A central difference over 0.01 of the width, which works for any of the line functions without a
// derivative of its own.
double slope(double (*line)(double), double u) { return (line(u + 0.005) - line(u - 0.005)) / 0.01; }

enum class Region { sky, sun, cloud, far_hills, hill, field, trunk, foliage };

double dist(double u, double v, Circle c) { return std::hypot(u - c.u, v - c.v); }

bool in_foliage(double u, double v) {
  for (auto const& c : kFoliage)
    if (dist(u, v, c) < c.r) return true;
  return false;
}

bool in_cloud(double u, double v) {
  if (v > kCloudBase) return false;
  // Fills the hollows between the circles down to the foot; cloud_path draws the same span as a
  // rounded bar.
  if (u > 0.20 && u < 0.37 && v > 0.140) return true;
  for (auto const& c : kCloud)
    if (dist(u, v, c) < c.r) return true;
  return false;
}

// Tests run from front to back and the first hit wins: the crown hides the trunk's top, and the
// trunk hides the hills behind it. Sun and cloud are looked for only above the far line, so hills
// would cover them if they were moved lower.
Region region_at(double u, double v) {
  if (in_foliage(u, v)) return Region::foliage;
  // The trunk runs 0.012 past the near line, so that it stands in the hill instead of balancing on
  // its edge.
  if (u >= kTrunkLeft && u <= kTrunkRight && v >= kTrunkTop && v <= near_line(u) + 0.012) return Region::trunk;
  if (v < far_line(u)) {
    if (dist(u, v, kSun) < kSun.r) return Region::sun;
    if (in_cloud(u, v)) return Region::cloud;
    return Region::sky;
  }
  if (v < near_line(u)) return Region::far_hills;
  if (v < field_line(u)) return Region::hill;
  return Region::field;
}

double clamp01(double t) { return std::clamp(t, 0.0, 1.0); }

Rgba sky_colour(double u, double v) {
  // Height is measured against the far line at this u, so the warm end of the gradient follows the
  // hills: 0 at the top, 1 on the line, with the colour change-over at 0.55.
  const double t = clamp01(v / far_line(u));
  Rgba c = t < 0.55 ? mix(hex(0x2D5DA8), hex(0x86B2DA), t / 0.55) : mix(hex(0x86B2DA), hex(0xF7CF96), (t - 0.55) / 0.45);
  const double d = dist(u, v, kSun);
  // A bell-shaped glow round the sun: 60 percent warm at its centre, about 46 percent at the rim
  // (distance 0.068) and 22 percent at distance 0.13.
  return mix(c, hex(0xFFE3A3), 0.6 * std::exp(-(d / 0.13) * (d / 0.13)));
}

// The nearest foliage circle's light: 1 on the side facing the sun (up and right), 0 away from it.
double foliage_light(double u, double v) {
  const Circle* best = &kFoliage[0];
  for (auto const& c : kFoliage)
    if (dist(u, v, c) - c.r < dist(u, v, *best) - best->r) best = &c;
  // (0.75, 0.66) is very nearly a unit vector, and best->v - v flips the downward v axis. Inside
  // the circle the dot product thus runs from about -1 to 1, and clamping 0.5 + 0.6 * dot gives a
  // fully lit and a fully dark cap.
  const double dot = ((u - best->u) * 0.75 + (best->v - v) * 0.66) / best->r;
  return clamp01(0.5 + 0.6 * dot);
}

Rgba base_colour(double u, double v) {
  switch (region_at(u, v)) {
    case Region::sky:
      return sky_colour(u, v);
    case Region::sun:
      return mix(hex(0xFFF7DA), hex(0xFFC857), std::pow(dist(u, v, kSun) / kSun.r, 2));
    case Region::cloud:
      return mix(hex(0xFFFDF8), hex(0xC6CFE4), clamp01((v - 0.10) / 0.076));
    case Region::far_hills:
      // The 1e-6 keeps the divisor above zero should the two lines touch. The hill below needs
      // none: near_line is at most 0.615 and field_line at least 0.637.
      return mix(hex(0x9AA0CB), hex(0x5F6C9E), clamp01((v - far_line(u)) / (near_line(u) - far_line(u) + 1e-6)));
    case Region::hill: {
      const Rgba c = mix(hex(0x74B14E), hex(0x3C7534), clamp01((v - near_line(u)) / (field_line(u) - near_line(u))));
      return mix(c, hex(0xC9D86A), 0.18 * u);
    }
    case Region::field:
      return mix(hex(0xE6BC5E), hex(0xB5823A), clamp01((v - field_line(u)) / (kDepth - field_line(u))));
    case Region::trunk:
      return mix(hex(0x4A2F1D), hex(0x7A5234), clamp01((u - kTrunkLeft) / (kTrunkRight - kTrunkLeft)));
    case Region::foliage:
      return mix(hex(0x24542F), hex(0x74B352), foliage_light(u, v));
  }
  return hex(0);
}

// The direction strokes follow in a region, in radians in picture space.
double flow_angle(double u, double v, Region r) {
  switch (r) {
    case Region::sky:
    case Region::cloud:
      return 0.14 * std::sin(u * 9.0 + v * 20.0);
    case Region::sun:
      // The angle from the centre plus a quarter turn is the tangent, so strokes circle the sun;
      // the crown's strokes go round their circle in the same way.
      return std::atan2(v - kSun.v, u - kSun.u) + M_PI / 2;
    case Region::far_hills:
      return std::atan(slope(far_line, u));
    case Region::hill:
      return std::atan(slope(near_line, u)) * 0.8;
    case Region::field:
      return 0.22 + std::atan(slope(field_line, u));
    case Region::trunk:
      return M_PI / 2;
    case Region::foliage: {
      const Circle* best = &kFoliage[0];
      for (auto const& c : kFoliage)
        if (dist(u, v, c) / c.r < dist(u, v, *best) / best->r) best = &c;
      return std::atan2(v - best->v, u - best->u) + M_PI / 2;
    }
  }
  return 0.0;
}

bool is_detail(Region r) { return r == Region::sun || r == Region::trunk || r == Region::foliage; }

// A positive k moves towards white and a negative one towards black: -0.07 mixes in 7 percent
// black.
Rgba lighten(Rgba c, double k) { return k >= 0 ? mix(c, hex(0xFFFFFF), k) : mix(c, hex(0x000000), -k); }

Rgba saturate(Rgba c, double k) {
  // The weights add up to 1, so a grey stays as it is while other colours move away from their
  // grey. With k 1.45, (0.8, 0.5, 0.2) has grey 0.557 and becomes about (0.91, 0.47, 0.04).
  const double grey = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
  return Rgba{clamp01(grey + (c.r - grey) * k), clamp01(grey + (c.g - grey) * k), clamp01(grey + (c.b - grey) * k), c.a};
}

// ---- Placement: picture units to pixels. ----

struct Place {
  int x, y, w, h;
  double px(double u) const { return x + u * w; }
  // v is scaled by the width, not the height, so circles stay round. A height of 0.75 times the
  // width shows the whole scene; a smaller one cuts off its foot.
  double py(double v) const { return y + v * w; }
  // Sizes are tuned for a picture 104 pixels wide, where this is 1. Callers raise it to a power
  // below 1, so strokes grow more slowly than the picture: at 208 wide, 2 to the power 0.72 is
  // only about 1.65.
  double scale() const { return w / 104.0; }
};

// The smooth picture every painterly style starts from, supersampled 2 x 2.
SurfacePtr base_picture(int w, int h) {
  SurfacePtr s = new_surface(w, h);
  // Cairo needs a flush before its pixels are touched directly and a mark_dirty afterwards, or it
  // may work from stale contents.
  cairo_surface_flush(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  uint8_t* data = cairo_image_surface_get_data(s.get());
  for (int j = 0; j < h; ++j) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(j) * stride);
    for (int i = 0; i < w; ++i) {
      double r = 0, g = 0, b = 0;
      for (int k = 0; k < 4; ++k) {
        // The low bit of k picks the left or right half of the pixel and the high bit the upper or
        // lower, giving samples at 0.25 and 0.75. Both coordinates are divided by w, as in Place.
        const Rgba c = base_colour((i + 0.25 + 0.5 * (k & 1)) / w, (j + 0.25 + 0.5 * (k >> 1)) / w);
        r += c.r, g += c.g, b += c.b;
      }
      // Alpha is full, so premultiplied and plain colour values are the same and the averages can
      // be stored directly.
      row[i] = 0xFF000000u | static_cast<uint32_t>(std::lround(r / 4 * 255)) << 16 |
               static_cast<uint32_t>(std::lround(g / 4 * 255)) << 8 | static_cast<uint32_t>(std::lround(b / 4 * 255));
    }
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

void paint_base(cairo_t* cr, Place const& p, double alpha) {
  SurfacePtr base = base_picture(p.w, p.h);
  cairo_set_source_surface(cr, base.get(), p.x, p.y);
  cairo_paint_with_alpha(cr, alpha);
}

// A curved stroke through (x, y) along `angle`, of length `len` and width `width`, bent by `bend` pixels.
void curved_stroke(cairo_t* cr, double x, double y, double angle, double len, double width, double bend) {
  // The ends lie half of len either side of (x, y) and the control points a sixth, both pushed
  // sideways by `bend`; the middle of the curve therefore moves by 0.75 of `bend`. Colour and line
  // cap are whatever the caller has set.
  const double dx = std::cos(angle) * len / 2, dy = std::sin(angle) * len / 2;
  const double nx = -std::sin(angle) * bend, ny = std::cos(angle) * bend;
  cairo_move_to(cr, x - dx, y - dy);
  cairo_curve_to(cr, x - dx / 3 + nx, y - dy / 3 + ny, x + dx / 3 + nx, y + dy / 3 + ny, x + dx, y + dy);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

// Visits a jittered grid of points over the picture with the given spacing, in a shuffled order.
template <typename Visit>
void scatter(Place const& p, double spacing, Random& rnd, Visit visit) {
  struct Point {
    double x, y;
  };
  std::vector<Point> points;
  // `spacing` must be positive or these loops never end. All points are drawn before the first
  // visit, so what a visitor takes from `rnd` cannot move the points of this pass, though it does
  // change a later one.
  for (double y = spacing / 2; y < p.h; y += spacing)
    for (double x = spacing / 2; x < p.w; x += spacing)
      points.push_back({x + rnd.range(-0.5, 0.5) * spacing, y + rnd.range(-0.5, 0.5) * spacing});
  // A Fisher-Yates shuffle from the back. Without it strokes would overlap row by row, and the
  // grid would show like roof tiles.
  for (size_t i = points.size(); i > 1; --i) std::swap(points[i - 1], points[rnd.next() % i]);
  for (auto const& pt : points) {
    // Jitter can push a point past the border. The clamp stops just short of the far edges, so a
    // visitor always gets a point inside the picture.
    const double x = std::clamp(pt.x, 0.0, p.w - 0.01), y = std::clamp(pt.y, 0.0, p.h - 0.01);
    visit(p.x + x, p.y + y, x / p.w, y / p.w);
  }
}

// ---- Oil ----

// A flat brush's stroke: parallel streaks across its width, each with its own shade and length, so the
// stroke has the ridges and the ragged ends of a loaded brush; the streak on the lit side catches light.
void bristle_stroke(cairo_t* cr, double x, double y, double angle, double len, double width, double bend, Rgba c,
                    Random& rnd) {
  constexpr int kStreaks = 5;
  const double nx = -std::sin(angle), ny = std::cos(angle);
  for (int k = 0; k < kStreaks; ++k) {
    // Streak centres run from -0.4 to 0.4 of the width, 0.2 apart. Each streak is 0.32 of the
    // width thick, so neighbours overlap and no slit opens between them.
    const double off = ((k + 0.5) / kStreaks - 0.5) * width;
    // Streak 0 lies on the negative side of the normal, which is the upper side of a level stroke,
    // and gets the fixed highlight.
    const double shade = k == 0 ? 0.14 : rnd.range(-0.07, 0.05);
    set_source(cr, with_alpha(lighten(c, shade), 0.92));
    curved_stroke(cr, x + nx * off, y + ny * off, angle, len * rnd.range(0.78, 1.0), width / kStreaks * 1.6, bend);
  }
}

// Strokes over the picture in two passes: the broad regions at `unit` spacing, then the details (sun,
// trunk, crown) at `detail` times that, finer; `stroke(x, y, u, v, region, spacing)` lays each one.
template <typename Stroke>
void two_passes(cairo_t* cr, Place const& p, Random& rnd, double unit, double detail, Stroke stroke) {
  cairo_save(cr);
  cairo_rectangle(cr, p.x, p.y, p.w, p.h);
  cairo_clip(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int pass = 0; pass < 2; ++pass) {
    const double spacing = pass == 0 ? unit : unit * detail;
    // Each pass scatters over the whole picture and drops the points that belong to the other one.
    // Details come second, so broad strokes that stray across the sun or the tree are covered
    // again.
    scatter(p, spacing, rnd, [&](double x, double y, double u, double v) {
      const Region r = region_at(u, v);
      if (is_detail(r) == (pass == 1)) stroke(x, y, u, v, r, spacing);
    });
  }
  cairo_restore(cr);
}

void paint_oil(cairo_t* cr, Place const& p, Random& rnd) {
  // The opaque smooth picture goes under the strokes, so a gap between them shows matching colour
  // and not the background.
  paint_base(cr, p, 1.0);
  two_passes(cr, p, rnd, 2.3 * std::pow(p.scale(), 0.72), 0.62,
             [&](double x, double y, double u, double v, Region r, double spacing) {
               // Trunk strokes are shortened to 0.6, as full-length upright ones would run far
               // past the ends of so small a shape.
               const double len = spacing * rnd.range(2.4, 4.0) * (r == Region::trunk ? 0.6 : 1.0);
               const double width = spacing * rnd.range(1.2, 1.6);
               const double angle = flow_angle(u, v, r) + rnd.range(-0.22, 0.22);
               const double bend = rnd.range(-0.35, 0.35) * width;
               Rgba c = lighten(saturate(base_colour(u, v), 1.18), rnd.range(-0.07, 0.07));
               // Half the strokes lean towards warm cream and half towards dark blue, by at most 7
               // percent, so neighbours differ in hue as well as lightness.
               c = mix(c, rnd.unit() < 0.5 ? hex(0xFFF0CC) : hex(0x27324F), rnd.range(0.0, 0.07));
               bristle_stroke(cr, x, y, angle, len, width, bend, c, rnd);
             });
}

// ---- Impressionist ----

Rgba broken_colour(Region r, Rgba c, Random& rnd) {
  // About a quarter of the dabs take an accent chosen by region, mixed in at 55 percent; the rest
  // keep their own colour, more saturated and mostly lighter. Sun and trunk have no case of their
  // own and get white.
  const double pick = rnd.unit();
  if (pick < 0.24) {
    Rgba accent;
    switch (r) {
      case Region::sky:
      case Region::cloud:
        accent = rnd.unit() < 0.5 ? hex(0xF2B9CB) : hex(0xB9A8E8);
        break;
      case Region::far_hills:
        accent = hex(0xC79BD8);
        break;
      case Region::hill:
      case Region::foliage:
        accent = rnd.unit() < 0.6 ? hex(0xE9DA6A) : hex(0x4C76C2);
        break;
      case Region::field:
        accent = rnd.unit() < 0.5 ? hex(0xEE8A3C) : hex(0xF7E29A);
        break;
      default:
        accent = hex(0xFFFFFF);
        break;
    }
    return mix(c, accent, 0.55);
  }
  return lighten(saturate(c, 1.3), rnd.range(-0.06, 0.12));
}

void paint_impressionist(cairo_t* cr, Place const& p, Random& rnd) {
  set_source(cr, hex(0xF4ECD8));
  cairo_rectangle(cr, p.x, p.y, p.w, p.h);
  cairo_fill(cr);
  // Less than half opaque, so the cream ground still shows through in the gaps between dabs.
  paint_base(cr, p, 0.45);
  two_passes(cr, p, rnd, 1.75 * std::pow(p.scale(), 0.72), 0.7,
             [&](double x, double y, double u, double v, Region r, double spacing) {
               if (rnd.unit() < 0.1) return;  // gaps where the canvas shows
               // Only half the scene's direction is kept; a wave of up to 0.9 radians and a random
               // turn of up to 0.4 break the strokes up. At 1.2 to 2.0 spacings long and about one
               // wide they read as dabs, unlike oil's 2.4 to 4.0.
               const double angle =
                   flow_angle(u, v, r) * 0.5 + 0.9 * std::sin(u * 23.0 + v * 31.0) + rnd.range(-0.4, 0.4);
               set_source(cr, with_alpha(broken_colour(r, base_colour(u, v), rnd), 0.95));
               curved_stroke(cr, x, y, angle, spacing * rnd.range(1.2, 2.0), spacing * rnd.range(0.9, 1.15), 0.0);
             });
}

// ---- Modern: faceted planes. Each pixel takes the colour of its nearest seed; the leading is drawn
// where the distance to the bisector of the two nearest seeds is below half its width. ----

void paint_modern(cairo_t* cr, Place const& p, Random& rnd) {
  struct Seed {
    double x, y;
    Rgba colour;
  };
  std::vector<Seed> seeds;
  auto add = [&](double u, double v) {
    Rgba c = saturate(base_colour(u, v), 1.45);
    const double step = 0.2;
    // Pulls each channel 80 percent of the way to the nearest multiple of 0.2, for flat poster
    // colours: 0.47 rounds to 0.4 and ends as 0.32 + 0.094 = 0.414.
    c.r = std::round(c.r / step) * step * 0.8 + c.r * 0.2;
    c.g = std::round(c.g / step) * step * 0.8 + c.g * 0.2;
    c.b = std::round(c.b / step) * step * 0.8 + c.b * 0.2;
    seeds.push_back({u * p.w, v * p.w, lighten(c, rnd.range(-0.1, 0.1))});
  };
  // Crown, trunk and cloud get seeds of their own, as the bands below could miss such small
  // shapes. The sun has none because it is painted over the facets at the end.
  for (auto const& c : kFoliage) add(c.u, c.v);
  add((kTrunkLeft + kTrunkRight) / 2, 0.5);
  for (auto const& c : kCloud) add(c.u, c.v);
  // Seeds in bands, so the horizon lines show through the facets.
  const int across = 9;
  for (int band = 0; band < 5; ++band)
    for (int i = 0; i < across; ++i) {
      // Each seed keeps to the middle 70 percent of its column, so seeds next to each other in a
      // band never come closer than 0.3 of a column across.
      const double u = (i + rnd.range(0.15, 0.85)) / across;
      // One height for each band, indexed by `band`, so the list and the loop's count of 5 must
      // change together. The lower three lie midway between ground lines, which puts facet edges
      // near those lines.
      const double lines[] = {0.05, far_line(u) - 0.12, (far_line(u) + near_line(u)) / 2,
                              (near_line(u) + field_line(u)) / 2, (field_line(u) + kDepth) / 2};
      add(u, std::clamp(lines[band] + rnd.range(-0.03, 0.03), 0.0, kDepth - 0.01));
    }
  SurfacePtr s = new_surface(p.w, p.h);
  cairo_surface_flush(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  uint8_t* data = cairo_image_surface_get_data(s.get());
  const double half_line = 0.6 * std::pow(p.scale(), 0.6);
  const Rgba lead = hex(0x1E2130);
  for (int j = 0; j < p.h; ++j) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(j) * stride);
    for (int i = 0; i < p.w; ++i) {
      const double x = i + 0.5, y = j + 0.5;
      size_t a = 0, b = 1;
      double da = 1e30, db = 1e30;
      for (size_t k = 0; k < seeds.size(); ++k) {
        const double d = (seeds[k].x - x) * (seeds[k].x - x) + (seeds[k].y - y) * (seeds[k].y - y);
        if (d < da) {
          // The old nearest seed becomes the second nearest before it is overwritten, so the order
          // of these assignments matters. Distances stay squared, as the bisector formula below
          // needs.
          b = a, db = da, a = k, da = d;
        } else if (d < db) {
          b = k, db = d;
        }
      }
      const double sep = std::hypot(seeds[b].x - seeds[a].x, seeds[b].y - seeds[a].y);
      // The difference of the squared distances over twice the separation is the distance to the
      // bisector. With seeds at 0 and 10 and a pixel at 4, (36 - 16) / 20 = 1, and the bisector is
      // indeed at 5.
      const double edge = (db - da) / (2 * sep);
      // Fades the leading over one pixel for a smooth edge: with half_line 0.6 it is solid up to
      // 0.1 from the bisector and gone at 1.1.
      const Rgba c = mix(seeds[a].colour, lead, clamp01(half_line + 0.5 - edge));
      row[i] = 0xFF000000u | static_cast<uint32_t>(std::lround(c.r * 255)) << 16 |
               static_cast<uint32_t>(std::lround(c.g * 255)) << 8 | static_cast<uint32_t>(std::lround(c.b * 255));
    }
  }
  cairo_surface_mark_dirty(s.get());
  cairo_set_source_surface(cr, s.get(), p.x, p.y);
  cairo_paint(cr);
  // The sun stays a hard disc laid over the facets.
  cairo_arc(cr, p.px(kSun.u), p.py(kSun.v), kSun.r * p.w, 0, 2 * M_PI);
  set_source(cr, hex(0xFFC83A));
  // Keeps the path, so the stroke below can outline the same disc at the full width of the
  // leading.
  cairo_fill_preserve(cr);
  set_source(cr, lead);
  cairo_set_line_width(cr, 2 * half_line);
  cairo_stroke(cr);
}

// ---- Shared paths of the line styles ----

void line_path(cairo_t* cr, Place const& p, double (*line)(double), double offset = 0.0) {
  // Sixty-four straight pieces from left to right. It opens with a move, so it starts a subpath
  // that band_path can carry on from the right-hand end.
  for (int i = 0; i <= 64; ++i) {
    const double u = i / 64.0;
    if (i == 0)
      cairo_move_to(cr, p.px(u), p.py(line(u) + offset));
    else
      cairo_line_to(cr, p.px(u), p.py(line(u) + offset));
  }
}

// The band between two lines (nullptr as `top` means the picture's top, as `bottom` its foot).
void band_path(cairo_t* cr, Place const& p, double (*top)(double), double (*bottom)(double), double top_offset = 0.0) {
  if (top)
    line_path(cr, p, top, top_offset);
  else {
    cairo_move_to(cr, p.x, p.y);
    cairo_line_to(cr, p.x + p.w, p.y);
  }
  if (bottom) {
    // Runs back from right to left, so the outline goes round the band; running left to right
    // would cross it over itself like a bow tie.
    for (int i = 64; i >= 0; --i) cairo_line_to(cr, p.px(i / 64.0), p.py(bottom(i / 64.0)));
  } else {
    cairo_line_to(cr, p.x + p.w, p.y + p.h);
    cairo_line_to(cr, p.x, p.y + p.h);
  }
  cairo_close_path(cr);
}

void circles_path(cairo_t* cr, Place const& p, Circle const* circles, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Without a new subpath, cairo would join the end of one circle to the start of the next with
    // a straight line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, p.px(circles[i].u), p.py(circles[i].v), circles[i].r * p.w, 0, 2 * M_PI);
  }
}

void foliage_path(cairo_t* cr, Place const& p) { circles_path(cr, p, kFoliage.data(), kFoliage.size()); }

void cloud_path(cairo_t* cr, Place const& p) {
  circles_path(cr, p, kCloud.data(), kCloud.size());
  rounded_rect(cr, p.px(0.20), p.py(0.140), p.px(0.37) - p.px(0.20), p.py(kCloudBase) - p.py(0.140),
               (p.py(kCloudBase) - p.py(0.140)) / 2);
}

void trunk_path(cairo_t* cr, Place const& p) {
  cairo_rectangle(cr, p.px(kTrunkLeft), p.py(kTrunkTop), p.px(kTrunkRight) - p.px(kTrunkLeft),
                  p.py(near_line((kTrunkLeft + kTrunkRight) / 2) + 0.012) - p.py(kTrunkTop));
}

// Outlines the union of a set of shapes: a stroke of twice the width, then the shapes filled over its
// inner half with `fill`.
void union_outline(cairo_t* cr, auto&& path, double width, Rgba ink, Rgba fill) {
  // `path` runs twice because stroking uses up the path, so it must do nothing but add shapes. The
  // fill also hides the strokes where the shapes overlap inside. It leaves `fill` as the source,
  // so callers set their colour again afterwards.
  cairo_new_path(cr);
  path();
  cairo_set_line_width(cr, 2 * width);
  set_source(cr, ink);
  cairo_stroke(cr);
  path();
  set_source(cr, fill);
  cairo_fill(cr);
}

// ---- Pen and ink ----

// Parallel hatching at `angle` over the current clip, lines `spacing` apart with a slight tremor.
void hatch(cairo_t* cr, Place const& p, double angle, double spacing, double width, Random& rnd) {
  // Half the diagonal reaches the corners at any angle: for 104 x 78 that is 130 / 2 = 65, with
  // one spacing to spare. Whatever falls outside the shape is left to the caller's clip.
  const double cx = p.x + p.w / 2.0, cy = p.y + p.h / 2.0, reach = std::hypot(p.w, p.h) / 2 + spacing;
  const double dx = std::cos(angle), dy = std::sin(angle), nx = -dy, ny = dx;
  const double step = 4.0 * std::pow(p.scale(), 0.8);
  cairo_set_line_width(cr, width);
  for (double o = -reach; o <= reach; o += spacing) {
    const double jitter = rnd.range(-0.15, 0.15) * spacing;
    bool first = true;
    for (double t = -reach; t <= reach; t += step) {
      // The jitter shifts a whole line, while this shifts each point along it by up to 0.24 of the
      // line width, so lines waver like hand-drawn ones.
      const double wob = rnd.range(-0.12, 0.12) * width * 2;
      const double x = cx + nx * (o + jitter + wob) + dx * t, y = cy + ny * (o + jitter + wob) + dy * t;
      if (first)
        cairo_move_to(cr, x, y);
      else
        cairo_line_to(cr, x, y);
      first = false;
    }
    cairo_stroke(cr);
  }
}

void paint_pen_and_ink(cairo_t* cr, Place const& p, Random& rnd) {
  const Rgba paper = hex(0xF7F1E3), ink = hex(0x1E1B1A);
  const double s = p.scale();
  const double outline = 1.0 * std::pow(s, 0.55), fine = 0.6 * std::pow(s, 0.55);
  const double gap = 2.5 * std::pow(s, 0.75);
  cairo_save(cr);
  cairo_rectangle(cr, p.x, p.y, p.w, p.h);
  cairo_clip(cr);
  set_source(cr, paper);
  cairo_paint(cr);
  set_source(cr, ink);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Save and restore confine the clip to one shape; cairo clips only ever shrink, so without them
  // the next shape would be cut to this one.
  auto hatched = [&](auto&& clip_path, double angle, double spacing) {
    cairo_save(cr);
    clip_path();
    cairo_clip(cr);
    hatch(cr, p, angle, spacing, fine, rnd);
    cairo_restore(cr);
  };
  // Far hills: diagonal hatching; the hill's foot: shading.
  hatched([&] { band_path(cr, p, far_line, near_line); }, -M_PI / 4, gap);
  // The offset of 0.035 leaves a bare strip under the hill's crest, which reads as its lit side.
  hatched([&] { band_path(cr, p, near_line, field_line, 0.035); }, -0.35, gap * 1.1);
  // Field: short strokes of stubble, denser towards the foot.
  cairo_set_line_width(cr, fine);
  scatter(p, gap * 1.1, rnd, [&](double x, double y, double u, double v) {
    // The chance of a stroke is 45 percent at the field's upper line and 75 percent 0.1 below it.
    // Points outside the field are dropped before the random draw.
    if (region_at(u, v) != Region::field || rnd.unit() > 0.45 + 3.0 * (v - field_line(u))) return;
    const double len = gap * rnd.range(0.8, 1.5);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + rnd.range(-0.3, 0.3) * len, y - len);
    cairo_stroke(cr);
  });
  // Ground lines.
  cairo_set_line_width(cr, outline);
  for (auto line : {far_line, near_line, field_line}) {
    line_path(cr, p, line);
    cairo_stroke(cr);
  }
  // Cloud, sun and its rays.
  union_outline(cr, [&] { cloud_path(cr, p); }, outline, ink, paper);
  cairo_save(cr);
  cloud_path(cr, p);
  cairo_clip(cr);
  // The second clip intersects the first, leaving only the cloud's lower strip, from 0.155 to its
  // foot at 0.176, to be hatched.
  cairo_rectangle(cr, p.x, p.py(0.155), p.w, p.h);
  cairo_clip(cr);
  set_source(cr, ink);
  hatch(cr, p, 0.0, gap * 0.8, fine, rnd);
  cairo_restore(cr);
  // The restore has brought back the paper colour left by union_outline, so ink must be set again
  // or the sun would be drawn invisibly.
  set_source(cr, ink);
  cairo_set_line_width(cr, outline);
  cairo_arc(cr, p.px(kSun.u), p.py(kSun.v), kSun.r * p.w, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_set_line_width(cr, fine);
  for (int i = 0; i < 12; ++i) {
    const double a = i * M_PI / 6 + 0.13;
    // Rays start at 1.35 radii, clear of the disc, and end by turns at 1.95 and 1.7 radii.
    const double r0 = kSun.r * p.w * 1.35, r1 = kSun.r * p.w * (i % 2 ? 1.7 : 1.95);
    cairo_move_to(cr, p.px(kSun.u) + r0 * std::cos(a), p.py(kSun.v) + r0 * std::sin(a));
    cairo_line_to(cr, p.px(kSun.u) + r1 * std::cos(a), p.py(kSun.v) + r1 * std::sin(a));
    cairo_stroke(cr);
  }
  // Tree: trunk, then the crown outlined and cross-hatched on the side away from the sun.
  trunk_path(cr, p);
  set_source(cr, paper);
  // Filling with paper first blots out the hatching and ground lines already drawn behind the
  // trunk.
  cairo_fill_preserve(cr);
  set_source(cr, ink);
  cairo_set_line_width(cr, outline);
  cairo_stroke(cr);
  union_outline(cr, [&] { foliage_path(cr, p); }, outline, ink, paper);
  set_source(cr, ink);
  cairo_save(cr);
  foliage_path(cr, p);
  cairo_clip(cr);
  // This triangle cuts the crown from upper left to lower right and keeps the lower left part, the
  // side turned away from the sun. Two hatchings at right angles then make it the darkest part.
  cairo_move_to(cr, p.px(0.12), p.py(0.25));
  cairo_line_to(cr, p.px(0.40), p.py(0.46));
  cairo_line_to(cr, p.px(0.12), p.py(0.46));
  cairo_close_path(cr);
  cairo_clip(cr);
  hatch(cr, p, M_PI / 4, gap * 0.75, fine, rnd);
  hatch(cr, p, -M_PI / 4, gap * 0.9, fine, rnd);
  cairo_restore(cr);
  cairo_restore(cr);
}

// ---- Illustration ----

void paint_illustration(cairo_t* cr, Place const& p) {
  const double s = p.scale();
  const double outline = 1.2 * std::pow(s, 0.55);
  const Rgba ink = hex(0x27304A);
  cairo_save(cr);
  cairo_rectangle(cr, p.x, p.y, p.w, p.h);
  cairo_clip(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  set_vertical_gradient(cr, p.y, p.py(0.47), hex(0x3F7CC4), hex(0xF6D9A4));
  cairo_paint(cr);
  // The sun's halo, then the sun.
  cairo_pattern_t* halo = cairo_pattern_create_radial(p.px(kSun.u), p.py(kSun.v), kSun.r * p.w,
                                                      p.px(kSun.u), p.py(kSun.v), kSun.r * p.w * 2.6);
  // The halo runs from the sun's rim to 2.6 radii. Beyond that the gradient goes on with its last
  // stop, which is fully transparent, so painting the whole clip leaves the rest of the sky alone.
  cairo_pattern_add_color_stop_rgba(halo, 0, 1.0, 0.93, 0.70, 0.75);
  cairo_pattern_add_color_stop_rgba(halo, 1, 1.0, 0.93, 0.70, 0.0);
  cairo_set_source(cr, halo);
  cairo_paint(cr);
  cairo_pattern_destroy(halo);
  // Fills and then outlines a single outline. Shapes made of overlapping parts go through
  // union_outline instead, because here their inner edges would be inked too.
  auto shape = [&](auto&& path, Rgba fill) {
    path();
    set_source(cr, fill);
    cairo_fill_preserve(cr);
    set_source(cr, ink);
    cairo_set_line_width(cr, outline);
    cairo_stroke(cr);
  };
  shape([&] { cairo_arc(cr, p.px(kSun.u), p.py(kSun.v), kSun.r * p.w, 0, 2 * M_PI); }, hex(0xFFD152));
  // A highlight towards the upper right. Its far side reaches 0.28 + 0.5 = 0.78 of the sun's
  // radius, so it stays within the outline.
  cairo_arc(cr, p.px(kSun.u) + 0.2 * kSun.r * p.w, p.py(kSun.v) - 0.2 * kSun.r * p.w, kSun.r * p.w * 0.5, 0, 2 * M_PI);
  set_source(cr, hex(0xFFEBA8));
  cairo_fill(cr);
  // Cloud with its shaded underside.
  union_outline(cr, [&] { cloud_path(cr, p); }, outline, ink, hex(0xFFFFFF));
  cairo_save(cr);
  cloud_path(cr, p);
  cairo_clip(cr);
  cairo_rectangle(cr, p.x, p.py(0.160), p.w, p.h);
  set_source(cr, hex(0xD3DBEE));
  cairo_fill(cr);
  cairo_restore(cr);
  // Hills and field are painted from back to front, each reaching down to the picture's foot, so
  // the next one covers its lower part and no seam can open between them.
  shape([&] { band_path(cr, p, far_line, nullptr); }, hex(0x8A91C9));
  shape([&] { band_path(cr, p, near_line, nullptr); }, hex(0x67AE4E));
  band_path(cr, p, near_line, field_line, 0.04);
  set_source(cr, hex(0x4F9443));
  cairo_fill(cr);
  shape([&] { band_path(cr, p, field_line, nullptr); }, hex(0xE7BB5C));
  set_source(cr, hex(0xC7973F));
  cairo_set_line_width(cr, outline * 0.8);
  // Furrows that repeat the field line further down. The lowest can dip to 0.673 + 0.088 = 0.761,
  // past the foot of a picture 0.75 high, where the clip cuts it off.
  for (double off : {0.028, 0.058, 0.088}) {
    line_path(cr, p, field_line, off);
    cairo_stroke(cr);
  }
  shape([&] { trunk_path(cr, p); }, hex(0x6E4529));
  union_outline(cr, [&] { foliage_path(cr, p); }, outline, ink, hex(0x3F8C45));
  cairo_save(cr);
  foliage_path(cr, p);
  cairo_clip(cr);
  set_source(cr, hex(0x76BD59));
  for (auto const& c : kFoliage) {
    // Shifted up and right by 0.44 of the radius and 0.55 of it wide, each highlight reaches 0.99
    // and so just stays inside its own circle.
    cairo_arc(cr, p.px(c.u + 0.3 * c.r), p.py(c.v - 0.32 * c.r), c.r * p.w * 0.55, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  cairo_restore(cr);
  cairo_restore(cr);
}

// Some styles leave the source and line width changed on the context, so the caller has to wrap
// this in a save and restore.
void paint_in_place(cairo_t* cr, Place const& p, PaintStyle style, Random& rnd) {
  switch (style) {
    case PaintStyle::oil:
      paint_oil(cr, p, rnd);
      break;
    case PaintStyle::impressionist:
      paint_impressionist(cr, p, rnd);
      break;
    case PaintStyle::modern:
      paint_modern(cr, p, rnd);
      break;
    case PaintStyle::pen_and_ink:
      paint_pen_and_ink(cr, p, rnd);
      break;
    case PaintStyle::illustration:
      paint_illustration(cr, p);
      break;
  }
}

}  // namespace

void paint_motif(cairo_t* cr, int x, int y, int w, int h, PaintStyle style, uint64_t seed) {
  // Mixing the style into the seed gives the styles different random sequences for the same
  // `seed`. Overflow merely wraps, as the type is unsigned.
  Random rnd(seed * 31 + static_cast<uint64_t>(style));
  cairo_save(cr);
  paint_in_place(cr, Place{x, y, w, h}, style, rnd);
  cairo_restore(cr);
}

void paint_motif_in_progress(cairo_t* cr, int x, int y, int w, int h, uint64_t seed) {
  paint_motif(cr, x, y, w, h, PaintStyle::pen_and_ink, seed);
  // The oil version is painted on its own canvas at the origin, with the same size as the ink one.
  // The scene therefore lines up exactly, and hills and tree run on across the ragged edge.
  Canvas oil(w, h);
  paint_motif(oil.cr(), 0, 0, w, h, PaintStyle::oil, seed);
  SurfacePtr painted = oil.finish();
  // The painted part: broad strokes laid left to right, thinning out into a ragged edge.
  SurfacePtr mask = new_surface(w, h, CAIRO_FORMAT_A8);
  {
    ContextPtr m = new_context(mask.get());
    cairo_set_line_cap(m.get(), CAIRO_LINE_CAP_ROUND);
    Random rnd(seed * 97 + 5);
    const Place place{0, 0, w, h};
    const double spacing = 3.0 * std::pow(place.scale(), 0.72);
    // A solid block guarantees full cover on the left, whatever gaps the strokes leave. It ends at
    // 0.42, short of the wavy edge, which never comes further left than 0.53 - 0.065 = 0.465.
    cairo_rectangle(m.get(), 0, 0, 0.42 * w, h);
    cairo_fill(m.get());
    scatter(place, spacing, rnd, [&](double px, double py, double u, double v) {
      const double edge = 0.53 + 0.04 * std::sin(v * 11.0) + 0.025 * std::sin(v * 29.0 + 1.0);
      if (u > edge + rnd.range(-0.02, 0.07)) return;
      // Strokes more than 0.08 inside the edge are opaque, and those nearer to it vary from 0.6 to
      // 1, so the paint thins out. Only alpha counts in this mask, so black is as good as any
      // colour.
      cairo_set_source_rgba(m.get(), 0, 0, 0, u < edge - 0.08 ? 1.0 : rnd.range(0.6, 1.0));
      curved_stroke(m.get(), px, py, flow_angle(u, v, region_at(u, v)) + rnd.range(-0.2, 0.2),
                    spacing * rnd.range(2.5, 4.0), spacing * rnd.range(1.1, 1.6), rnd.range(-0.3, 0.3) * spacing);
    });
  }
  cairo_surface_flush(mask.get());
  cairo_save(cr);
  cairo_set_source_surface(cr, painted.get(), x, y);
  // Source and mask take the same offset, which keeps the ragged edge in register with the oil
  // picture. Where the mask is empty, the ink drawing made first stays visible.
  cairo_mask_surface(cr, mask.get(), x, y);
  cairo_restore(cr);
}

}  // namespace bundle_images
