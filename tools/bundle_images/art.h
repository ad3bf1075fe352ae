// Drawing kit of the bundle-image generator: owned cairo surfaces, the colours and materials of the
// application's visual language, soft shadows and glows, and a deterministic random source.
//
// The language: controls float over the painting as smoked glass (a dark slate, translucent, with a light
// top edge and a soft shadow); glyphs are white with a one-pixel shadow; the accent is the cyan of the
// highlighted menu text (0, 189, 223), used for every tapped or selected state, with a glow; disabled
// glyphs are a dim grey. Everything is drawn in device pixels, one pixel per point.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace bundle_images {

struct Rgba {
  double r = 0.0, g = 0.0, b = 0.0, a = 1.0;
};

// A colour from 0xRRGGBB and an alpha.
constexpr Rgba hex(uint32_t rgb, double alpha = 1.0) {
  return Rgba{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}
// Straight mix of two colours, alpha included; t = 0 gives a, t = 1 gives b.
Rgba mix(Rgba a, Rgba b, double t);
Rgba with_alpha(Rgba c, double alpha);

// The palette.
inline constexpr Rgba kAccent = hex(0x00BDDF);        // tapped, selected and "on"
inline constexpr Rgba kAccentLight = hex(0x5FDCF4);   // the lit top of accent gradients
inline constexpr Rgba kAccentDeep = hex(0x0096B8);    // the foot of accent gradients
inline constexpr Rgba kGlyph = hex(0xFFFFFF);         // glyphs at rest, top of their gradient
inline constexpr Rgba kGlyphFoot = hex(0xD5DCE4);     // glyphs at rest, foot of their gradient
inline constexpr Rgba kDisabled = hex(0x8C939C, 0.6); // disabled glyphs
inline constexpr Rgba kGlassTop = hex(0x2A313B, 0.86);
inline constexpr Rgba kGlassFoot = hex(0x11151B, 0.90);

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// A new surface cleared to transparent. Throws std::runtime_error when cairo cannot make it.
SurfacePtr new_surface(int width, int height, cairo_format_t format = CAIRO_FORMAT_ARGB32);
ContextPtr new_context(cairo_surface_t* surface);

// A picture being drawn: an ARGB32 surface and a context on it.
class Canvas {
 public:
  Canvas(int width, int height);
  cairo_t* cr() const { return cr_.get(); }
  cairo_surface_t* surface() const { return surface_.get(); }
  int width() const { return width_; }
  int height() const { return height_; }
  // Ends drawing and hands the surface over.
  SurfacePtr finish();

 private:
  int width_, height_;
  SurfacePtr surface_;
  ContextPtr cr_;
};

// Deterministic random numbers: the same sequence for a seed on every machine.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  uint64_t next();
  double unit() { return (next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
  double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

 private:
  uint64_t state_;
};

void set_source(cairo_t* cr, Rgba c);
// A vertical linear gradient from `top` at y0 to `foot` at y1, made the source.
void set_vertical_gradient(cairo_t* cr, double y0, double y1, Rgba top, Rgba foot);
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double radius);

// Blurs an A8 or ARGB32 surface in place: three box passes approximating a Gaussian of sigma `radius`.
void blur(cairo_surface_t* surface, double radius);

// Draws a path-making function's shape into an A8 mask of the target's size (the shape function fills or
// strokes with any opaque source), blurs it by `radius` (none at 0) and paints `colour` through it at the
// offset (dx, dy). The workhorse of shadows and glows.
using Shape = std::function<void(cairo_t*)>;
void paint_soft(cairo_t* cr, Shape const& shape, double radius, double dx, double dy, Rgba colour);
// The same with a prepared mask (A8, the target's size).
void paint_mask(cairo_t* cr, cairo_surface_t* mask, double radius, double dx, double dy, Rgba colour);
SurfacePtr shape_mask(cairo_t* cr, Shape const& shape);

// Smoked glass: a rounded panel with its soft drop shadow, the dark translucent body, a light inner top
// edge and a dark outline. `path` makes the panel's outline (so panels may carry pointers or arrows).
void glass_panel(cairo_t* cr, Shape const& path, double top, double foot);

// A pointer below a panel: the outline of a rounded rectangle (x, y, w, h, radius) with a small triangle
// of the given half width and height hanging from its bottom edge at `tip_x` (no pointer when half_width
// is 0), or standing on its top edge when `up` is set.
void panel_path(cairo_t* cr, double x, double y, double w, double h, double radius, double tip_x,
                double half_width, double tip_height, bool up = false);

}  // namespace bundle_images
