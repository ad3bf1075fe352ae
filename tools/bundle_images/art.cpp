/*
 * Wraps cairo for the image painters: surfaces and contexts that free themselves, colour and path
 * helpers, and soft effects built from masks. An effect starts as a shape drawn into an A8 mask,
 * which is blurred on a copy if needed and then used to paint a colour through. glass_panel layers
 * these steps into a finished panel. Masks match the target's pixel size and are placed in device
 * pixels, so the target must be an image surface.
 */
#include "tools/bundle_images/art.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace bundle_images {

Rgba mix(Rgba a, Rgba b, double t) {
  return Rgba{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba with_alpha(Rgba c, double alpha) {
  c.a = alpha;
  return c;
}

// Cairo reports failure through an error object, not a null pointer, so the status must be asked
// for. The smart pointer already owns the object when the exception is thrown, and releases it.
SurfacePtr new_surface(int width, int height, cairo_format_t format) {
  SurfacePtr s(cairo_image_surface_create(format, width, height), &cairo_surface_destroy);
  if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cairo cannot make a " + std::to_string(width) + " x " + std::to_string(height) +
                             " surface");
  return s;
}

ContextPtr new_context(cairo_surface_t* surface) {
  ContextPtr cr(cairo_create(surface), &cairo_destroy);
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cairo cannot draw on a surface");
  return cr;
}

// The context is built from surface_, which works because members are initialised in declaration
// order and surface_ is declared before cr_.
Canvas::Canvas(int width, int height)
    : width_(width), height_(height), surface_(new_surface(width, height)), cr_(new_context(surface_.get())) {}

// A cairo context keeps its first error, so this one check covers all the drawing before it. The
// context is released and the surface flushed before the handover. Call it once and last: the
// canvas owns neither object afterwards.
SurfacePtr Canvas::finish() {
  if (cairo_status(cr_.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cairo: ") + cairo_status_to_string(cairo_status(cr_.get())));
  cr_.reset();
  cairo_surface_flush(surface_.get());
  return std::move(surface_);
}

// The additions and multiplications are meant to wrap modulo 2^64, which unsigned arithmetic
// guarantees.
uint64_t Random::next() {
  // splitmix64: small, fast and the same everywhere.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void set_source(cairo_t* cr, Rgba c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void set_vertical_gradient(cairo_t* cr, double y0, double y1, Rgba top, Rgba foot) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(p, 1, foot.r, foot.g, foot.b, foot.a);
  cairo_set_source(cr, p);
  // The context holds its own reference to the pattern, so ours can be dropped at once.
  cairo_pattern_destroy(p);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double radius) {
  // Limits the radius to half the shorter side: a 10 x 30 box asked for radius 8 gets 5, and its
  // short sides become half circles.
  const double r = std::min({radius, w / 2, h / 2});
  // Without a new sub-path, cairo would draw a line from the current point to the first arc. The
  // arcs then run clockwise, and cairo joins them with the straight sides.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

namespace {

// One box pass of odd width 2 * r + 1 along rows (step 1) or columns (step = stride), per channel.
void box_pass(uint8_t* data, int count, int lines, int line_step, int item_step, int channels, int r,
              std::vector<uint32_t>& scratch) {
  if (r <= 0) return;
  const int window = 2 * r + 1;
  scratch.resize(static_cast<size_t>(count));
  for (int line = 0; line < lines; ++line) {
    uint8_t* base = data + static_cast<ptrdiff_t>(line) * line_step;
    for (int c = 0; c < channels; ++c) {
      // The line is copied first because results overwrite the pixels that later windows still
      // need.
      for (int i = 0; i < count; ++i) scratch[static_cast<size_t>(i)] = base[static_cast<ptrdiff_t>(i) * item_step + c];
      uint32_t sum = 0;
      // Edges are read as transparent: the window sums only the pixels inside.
      for (int i = 0; i <= r && i < count; ++i) sum += scratch[static_cast<size_t>(i)];
      for (int i = 0; i < count; ++i) {
        // Divides by the full window even at an edge, so shapes fade out there. With r = 1, the
        // values 90, 0, 0 become 30, 30, 0. Adding half the window rounds to nearest.
        base[static_cast<ptrdiff_t>(i) * item_step + c] = static_cast<uint8_t>((sum + window / 2) / window);
        // Slides the window one pixel with one addition and one subtraction, so the cost does not
        // grow with the radius.
        const int add = i + r + 1;
        const int drop = i - r;
        if (add < count) sum += scratch[static_cast<size_t>(add)];
        if (drop >= 0) sum -= scratch[static_cast<size_t>(drop)];
      }
    }
  }
}

}  // namespace

void blur(cairo_surface_t* surface, double radius) {
  if (radius <= 0.0) return;
  // Cairo must finish pending drawing before the pixels are touched directly, and be told of the
  // change afterwards with mark_dirty.
  cairo_surface_flush(surface);
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  const int channels = format == CAIRO_FORMAT_A8 ? 1 : 4;
  const int w = cairo_image_surface_get_width(surface);
  const int h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  // Three boxes of equal width give a close Gaussian: sigma^2 = 3 * ((2r+1)^2 - 1) / 12.
  const int r = std::max(1, static_cast<int>(std::lround((std::sqrt(4.0 * radius * radius + 1.0) - 1.0) / 2.0)));
  std::vector<uint32_t> scratch;
  for (int pass = 0; pass < 3; ++pass) {
    // The first call runs along rows, the second swaps the two steps to run down columns.
    box_pass(data, w, h, stride, channels, channels, r, scratch);
    box_pass(data, h, w, channels, stride, channels, r, scratch);
  }
  cairo_surface_mark_dirty(surface);
}

// The mask's context starts with the identity matrix, so the shape is drawn in device pixels
// whatever transform cr carries.
SurfacePtr shape_mask(cairo_t* cr, Shape const& shape) {
  cairo_surface_t* target = cairo_get_target(cr);
  SurfacePtr mask = new_surface(cairo_image_surface_get_width(target), cairo_image_surface_get_height(target),
                                CAIRO_FORMAT_A8);
  ContextPtr m = new_context(mask.get());
  cairo_set_source_rgba(m.get(), 0, 0, 0, 1);
  shape(m.get());
  m.reset();
  cairo_surface_flush(mask.get());
  return mask;
}

void paint_mask(cairo_t* cr, cairo_surface_t* mask, double radius, double dx, double dy, Rgba colour) {
  cairo_surface_t* use = mask;
  SurfacePtr copy(nullptr, &cairo_surface_destroy);
  // Blurs a copy, so the caller can paint the same sharp mask again with another radius.
  if (radius > 0.0) {
    copy = new_surface(cairo_image_surface_get_width(mask), cairo_image_surface_get_height(mask), CAIRO_FORMAT_A8);
    ContextPtr c = new_context(copy.get());
    cairo_set_source_surface(c.get(), mask, 0, 0);
    cairo_paint(c.get());
    c.reset();
    blur(copy.get(), radius);
    use = copy.get();
  }
  cairo_save(cr);
  // The mask is already in device pixels; the identity matrix stops cr's transform from being
  // applied to it, and makes dx and dy pixels too.
  cairo_identity_matrix(cr);
  set_source(cr, colour);
  cairo_mask_surface(cr, use, dx, dy);
  cairo_restore(cr);
}

void paint_soft(cairo_t* cr, Shape const& shape, double radius, double dx, double dy, Rgba colour) {
  SurfacePtr mask = shape_mask(cr, shape);
  paint_mask(cr, mask.get(), radius, dx, dy, colour);
}

// Walks the outline clockwise, so a top pointer is visited left to right and a bottom one right to
// left. With y = 20, h = 40, tip_x = 50, half width 8 and height 10, the lower pointer goes (58,
// 60), (50, 70), (42, 60). The pointer's base must lie between the rounded corners, or the outline
// folds back on itself.
void panel_path(cairo_t* cr, double x, double y, double w, double h, double radius, double tip_x,
                double half_width, double tip_height, bool up) {
  const double r = std::min({radius, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_move_to(cr, x + r, y);
  if (up && half_width > 0) {
    cairo_line_to(cr, tip_x - half_width, y);
    cairo_line_to(cr, tip_x, y - tip_height);
    cairo_line_to(cr, tip_x + half_width, y);
  }
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  if (!up && half_width > 0) {
    cairo_line_to(cr, tip_x + half_width, y + h);
    cairo_line_to(cr, tip_x, y + h + tip_height);
    cairo_line_to(cr, tip_x - half_width, y + h);
  }
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// path is called several times and must only build the outline, not paint it. top and foot are the
// y positions where the body gradient starts and ends. cr should carry no transform, since the
// body mask is made in device pixels while the edges are stroked through cr.
void glass_panel(cairo_t* cr, Shape const& path, double top, double foot) {
  const Shape fill = [&](cairo_t* m) {
    path(m);
    cairo_fill(m);
  };
  SurfacePtr body = shape_mask(cr, fill);
  // Shadow first, then the body through its own mask, so the shadow never shows through the glass.
  paint_mask(cr, body.get(), 5.0, 0, 2, hex(0x000000, 0.45));
  cairo_save(cr);
  // Erases what lies under the body, shadow included, leaving only the part of the shadow outside
  // it.
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_mask_surface(cr, body.get(), 0, 0);
  cairo_restore(cr);
  cairo_save(cr);
  set_vertical_gradient(cr, top, foot, kGlassTop, kGlassFoot);
  cairo_mask_surface(cr, body.get(), 0, 0);
  cairo_restore(cr);
  // A light top edge: the outline stroked inside, faded downwards.
  cairo_save(cr);
  path(cr);
  cairo_clip(cr);
  // Clipping consumes the path, so it is built again for the stroke. The clip hides the outer half
  // of the 2-pixel line and leaves 1 pixel inside.
  path(cr);
  cairo_set_line_width(cr, 2.0);
  cairo_pattern_t* edge = cairo_pattern_create_linear(0, top, 0, top + 24);
  cairo_pattern_add_color_stop_rgba(edge, 0, 1, 1, 1, 0.30);
  cairo_pattern_add_color_stop_rgba(edge, 1, 1, 1, 1, 0.05);
  cairo_set_source(cr, edge);
  cairo_stroke(cr);
  cairo_pattern_destroy(edge);
  cairo_restore(cr);
  // The dark outline.
  cairo_save(cr);
  path(cr);
  cairo_set_line_width(cr, 1.0);
  set_source(cr, hex(0x000000, 0.55));
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace bundle_images
