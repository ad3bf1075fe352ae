/*
 * Draws the icon shapes on a 48 x 48 grid and paints them in their normal, tapped and disabled
 * looks. The glyph functions only lay down coverage in a mask; colour, shadow and glow come later
 * from draw_glyph, which reuses one mask for every layer. Because the mask holds nothing but the
 * glyph, a shape can cut holes and gaps by clearing what was drawn before it, so the order of
 * drawing within a glyph matters.
 */
#include "tools/bundle_images/glyphs.h"

#include <cmath>

namespace bundle_images {

namespace {

constexpr double kLine = 3.4;

// These settings stay on the context until changed, so a glyph calls this again when it needs
// another width.
void begin_lines(cairo_t* cr, double width = kLine) {
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

// Only builds an open path from x, y pairs; the caller strokes, fills or closes it. At least one
// pair is required, and an odd last number is ignored.
void polyline(cairo_t* cr, std::initializer_list<double> xy) {
  const double* p = xy.begin();
  cairo_move_to(cr, p[0], p[1]);
  for (size_t i = 2; i + 1 < xy.size(); i += 2) cairo_line_to(cr, p[i], p[i + 1]);
}

// Fills a closed polygon and strokes it thinly, so its corners are round.
void rounded_polygon(cairo_t* cr, std::initializer_list<double> xy, double rounding = 2.2) {
  polyline(cr, xy);
  cairo_close_path(cr);
  cairo_set_line_width(cr, rounding);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
}

// Erases whatever draw paints, whatever the source. The restore brings back the operator and line
// settings but not the path, so draw must finish with a fill or stroke that consumes it.
void with_clear(cairo_t* cr, auto&& draw) {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  draw();
  cairo_restore(cr);
}

// An open box with a gap in its top edge from x = 15 to 33, through which the arrows of share and
// save pass.
void tray(cairo_t* cr) {
  begin_lines(cr);
  polyline(cr, {15, 21, 8, 21, 8, 41, 40, 41, 40, 21, 33, 21});
  cairo_stroke(cr);
}

// The dial sweeps 240 degrees, from 150 at the lower left over the top to 390 at the lower right,
// as angles grow clockwise with y down. Level 0.5 puts the needle at 270, straight up; 0.18 gives
// 193.2 and 0.86 gives 356.4. A thin arc marks the range beyond the needle and a thick one the
// range up to it.
void gauge(cairo_t* cr, double level) {
  const double cx = 24, cy = 27.5, r = 19;
  const double start = 150 * M_PI / 180, end = 390 * M_PI / 180;
  const double needle = start + (end - start) * level;
  begin_lines(cr, 2.4);
  cairo_arc(cr, cx, cy, r, needle, end);
  cairo_stroke(cr);
  begin_lines(cr, kLine + 1.8);
  cairo_arc(cr, cx, cy, r, start, needle);
  cairo_stroke(cr);
  begin_lines(cr, kLine);
  cairo_move_to(cr, cx, cy);
  cairo_line_to(cr, cx + 13 * std::cos(needle), cy + 13 * std::sin(needle));
  cairo_stroke(cr);
  cairo_arc(cr, cx, cy, 4.2, 0, 2 * M_PI);
  cairo_fill(cr);
}

}  // namespace

namespace glyph {

void palette(cairo_t* cr) {
  cairo_save(cr);
  cairo_translate(cr, 24, 24);
  cairo_rotate(cr, -0.28);
  cairo_scale(cr, 21.5, 17.5);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  // The path survives the restore, so the scaled unit circle is filled as a tilted ellipse while
  // later drawing uses the plain grid again.
  cairo_restore(cr);
  cairo_fill(cr);
  with_clear(cr, [&] {
    cairo_arc(cr, 31.5, 42.5, 6.8, 0, 2 * M_PI);  // the bite in the rim
    cairo_fill(cr);
    cairo_arc(cr, 24.5, 33.0, 3.4, 0, 2 * M_PI);  // the thumb hole
    cairo_fill(cr);
    const double wells[][2] = {{10.5, 24.5}, {14.0, 15.5}, {23.0, 11.0}, {32.5, 12.0}, {38.5, 19.5}};
    for (auto const& w : wells) {
      cairo_arc(cr, w[0], w[1], 3.1, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  });
}

void slides(cairo_t* cr) {
  begin_lines(cr);
  rounded_rect(cr, 4.5, 6.5, 27, 21, 3.5);
  cairo_stroke(cr);
  // Clears the corner of the back frame with a larger rectangle, leaving a 3-unit gap above and to
  // the left of the front slide.
  with_clear(cr, [&] {
    rounded_rect(cr, 12.5, 15.5, 32, 25, 5);
    cairo_fill(cr);
  });
  rounded_rect(cr, 15.5, 18.5, 28, 21, 3.5);
  cairo_fill(cr);
  with_clear(cr, [&] {
    cairo_arc(cr, 36.5, 24.5, 2.6, 0, 2 * M_PI);
    cairo_fill(cr);
    polyline(cr, {19.5, 36, 26.5, 27, 31, 32.5, 33.5, 30, 39.5, 36});
    cairo_close_path(cr);
    cairo_fill(cr);
  });
}

void notes(cairo_t* cr) {
  const double heads[][2] = {{14.0, 37.5}, {34.0, 33.5}};
  for (auto const& h : heads) {
    cairo_save(cr);
    cairo_translate(cr, h[0], h[1]);
    cairo_rotate(cr, -0.38);
    cairo_scale(cr, 6.6, 4.7);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
  }
  cairo_set_line_width(cr, 3.0);
  // Flat caps are enough here: the stem tops at y = 11 and 7 end inside the slanted beam drawn
  // over them.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  polyline(cr, {19.4, 36.0, 19.4, 11.0});
  cairo_stroke(cr);
  polyline(cr, {39.4, 32.0, 39.4, 7.0});
  cairo_stroke(cr);
  rounded_polygon(cr, {17.9, 9.0, 40.9, 4.0, 40.9, 10.5, 17.9, 15.5}, 1.2);
}

void share(cairo_t* cr) {
  tray(cr);
  begin_lines(cr);
  polyline(cr, {24, 31, 24, 5});
  cairo_stroke(cr);
  polyline(cr, {16, 13, 24, 5, 32, 13});
  cairo_stroke(cr);
}

void save(cairo_t* cr) {
  tray(cr);
  begin_lines(cr);
  polyline(cr, {24, 4, 24, 31});
  cairo_stroke(cr);
  polyline(cr, {16, 23, 24, 31, 32, 23});
  cairo_stroke(cr);
}

void brush(cairo_t* cr) {
  // The painted stroke, sweeping away from the brush's tip.
  begin_lines(cr, 6.0);
  cairo_move_to(cr, 19.5, 30.5);
  cairo_curve_to(cr, 11, 31.5, 17, 41, 6, 41.5);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_translate(cr, 28.5, 19.0);
  // Turns the upright brush by 45 degrees, so the bristles point to the lower left and the handle
  // to the upper right. The local tip (0, 10.5) lands near (21.1, 26.4) and the handle's end stays
  // just inside the grid.
  cairo_rotate(cr, M_PI / 4);
  // Bristles: a rounded tip below the ferrule.
  cairo_move_to(cr, -4.4, -1.0);
  cairo_curve_to(cr, -4.8, 4.5, -1.5, 8.5, 0, 10.5);
  cairo_curve_to(cr, 1.5, 8.5, 4.8, 4.5, 4.4, -1.0);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Ferrule, with a clear seam above the bristles.
  rounded_rect(cr, -4.6, -9.0, 9.2, 7.0, 1.2);
  cairo_fill(cr);
  with_clear(cr, [&] {
    cairo_rectangle(cr, -6, -2.6, 12, 1.4);
    cairo_fill(cr);
  });
  // Handle, narrowing to a round end.
  cairo_move_to(cr, -3.2, -9.5);
  cairo_line_to(cr, -1.9, -24.0);
  // Going from pi to 2 pi passes over the top, since y points down, and joins the handle's two
  // sides with a half circle.
  cairo_arc(cr, 0, -24.0, 1.9, M_PI, 2 * M_PI);
  cairo_line_to(cr, 3.2, -9.5);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_restore(cr);
}

void picture(cairo_t* cr) {
  begin_lines(cr);
  rounded_rect(cr, 5, 8, 38, 32, 4.5);
  cairo_stroke(cr);
  cairo_arc(cr, 32.5, 17.5, 3.8, 0, 2 * M_PI);
  cairo_fill(cr);
  rounded_polygon(cr, {10.5, 34.5, 19, 22.5, 26, 31, 30, 26.5, 37.5, 34.5});
}

void gauge_slow(cairo_t* cr) { gauge(cr, 0.18); }
void gauge_medium(cairo_t* cr) { gauge(cr, 0.5); }
void gauge_high(cairo_t* cr) { gauge(cr, 0.86); }

void post(cairo_t* cr) {
  begin_lines(cr);
  rounded_rect(cr, 4.5, 6.5, 39, 28, 8);
  cairo_stroke(cr);
  // Opens the bubble's lower edge between x = 13.5 and 21.5, where the tail then joins, so no line
  // crosses its mouth.
  with_clear(cr, [&] {
    cairo_rectangle(cr, 13.5, 32, 8, 5);
    cairo_fill(cr);
  });
  polyline(cr, {13.5, 34.5, 11, 42.5, 21.5, 34.5});
  cairo_stroke(cr);
  polyline(cr, {24, 28.5, 24, 13});
  cairo_stroke(cr);
  polyline(cr, {18.5, 18.5, 24, 13, 29.5, 18.5});
  cairo_stroke(cr);
}

void mail(cairo_t* cr) {
  begin_lines(cr);
  rounded_rect(cr, 5, 11, 38, 27, 4);
  cairo_stroke(cr);
  polyline(cr, {8, 15, 24, 27.5, 40, 15});
  cairo_stroke(cr);
}

void previous(cairo_t* cr) {
  rounded_rect(cr, 8, 11, 5.5, 26, 1.8);
  cairo_fill(cr);
  rounded_polygon(cr, {39, 12, 39, 36, 17.5, 24}, 3.0);
}

void next(cairo_t* cr) {
  rounded_rect(cr, 34.5, 11, 5.5, 26, 1.8);
  cairo_fill(cr);
  rounded_polygon(cr, {9, 12, 9, 36, 30.5, 24}, 3.0);
}

void play_pause(cairo_t* cr) {
  rounded_polygon(cr, {7, 11, 7, 37, 27, 24}, 3.0);
  rounded_rect(cr, 30.5, 12, 5.0, 24, 1.6);
  cairo_fill(cr);
  rounded_rect(cr, 39.0, 12, 5.0, 24, 1.6);
  cairo_fill(cr);
}

void play_button(cairo_t* cr) {
  begin_lines(cr, 2.6);
  cairo_arc(cr, 24, 24, 22, 0, 2 * M_PI);
  cairo_stroke(cr);
  cairo_save(cr);
  // Shrinks play_pause to fit the ring and centres it. That glyph spans x = 7 to 44 with its
  // middle at (25.5, 24); the shift of 24 - 0.54 * 25.5 = 10.23 brings the middle to 24. Line
  // widths shrink by the same factor.
  cairo_translate(cr, 24 - 0.54 * 25.5, 24 - 0.54 * 24);
  cairo_scale(cr, 0.54, 0.54);
  play_pause(cr);
  cairo_restore(cr);
}

void gear(cairo_t* cr) {
  cairo_save(cr);
  cairo_translate(cr, 24, 24);
  // Eight teeth, 45 degrees apart, reach from 12.5 to 21.5 units out. Their inner ends lie under
  // the disc of radius 15.5, so no gap shows at the roots.
  for (int i = 0; i < 8; ++i) {
    cairo_save(cr);
    cairo_rotate(cr, i * M_PI / 4);
    rounded_rect(cr, -3.6, -21.5, 7.2, 9, 1.6);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_arc(cr, 0, 0, 15.5, 0, 2 * M_PI);
  cairo_fill(cr);
  with_clear(cr, [&] {
    cairo_arc(cr, 0, 0, 6.5, 0, 2 * M_PI);
    cairo_fill(cr);
  });
  cairo_restore(cr);
}

void check(cairo_t* cr) {
  // Plain marks use heavier lines than the detailed glyphs, here 3.4 * 1.5 = 5.1 units.
  begin_lines(cr, kLine * 1.5);
  polyline(cr, {10, 25, 19.5, 34.5, 38.5, 14});
  cairo_stroke(cr);
}

void cross(cairo_t* cr) {
  begin_lines(cr, kLine * 1.35);
  polyline(cr, {15, 15, 33, 33});
  cairo_stroke(cr);
  polyline(cr, {33, 15, 15, 33});
  cairo_stroke(cr);
}

void minus(cairo_t* cr) {
  begin_lines(cr, kLine * 1.35);
  polyline(cr, {14, 24, 34, 24});
  cairo_stroke(cr);
}

void chevron(cairo_t* cr) {
  begin_lines(cr, kLine * 1.35);
  polyline(cr, {19, 12, 31, 24, 19, 36});
  cairo_stroke(cr);
}

void shuffle(cairo_t* cr) {
  begin_lines(cr);
  cairo_move_to(cr, 6, 15);
  cairo_curve_to(cr, 22, 15, 24, 33, 39, 33);
  cairo_stroke(cr);
  // Cuts a channel 7.4 wide along the second curve before drawing it 3.4 wide, which leaves a
  // 2-unit gap on each side, so it appears to pass over the first.
  with_clear(cr, [&] {
    cairo_set_line_width(cr, kLine + 4);
    cairo_move_to(cr, 6, 33);
    cairo_curve_to(cr, 22, 33, 24, 15, 39, 15);
    cairo_stroke(cr);
  });
  begin_lines(cr);
  cairo_move_to(cr, 6, 33);
  cairo_curve_to(cr, 22, 33, 24, 15, 39, 15);
  cairo_stroke(cr);
  polyline(cr, {35, 9.5, 41, 15, 35, 20.5});
  cairo_stroke(cr);
  polyline(cr, {35, 27.5, 41, 33, 35, 38.5});
  cairo_stroke(cr);
}

void comments(cairo_t* cr) {
  begin_lines(cr);
  rounded_rect(cr, 17, 16, 27, 19, 6);
  cairo_stroke(cr);
  polyline(cr, {36, 35, 39, 41, 30, 35});
  cairo_stroke(cr);
  // Clears 2.5 units beyond the front bubble on each side, so it stands apart from the outlined
  // one behind. Its tail is added after this step and so is not cut.
  with_clear(cr, [&] {
    rounded_rect(cr, 1.5, 4.5, 32, 24, 8.5);
    cairo_fill(cr);
  });
  rounded_rect(cr, 4, 7, 27, 19, 6);
  cairo_fill(cr);
  rounded_polygon(cr, {10, 24, 8, 32, 17, 25});
}

}  // namespace glyph

// Maps the 48-unit grid to a square of the given size at (x, y), in device pixels. At size 24 the
// scale is 0.5, so the grid's middle (24, 24) lands 12 pixels right of and below (x, y).
SurfacePtr glyph_mask(cairo_t* cr, Glyph g, double x, double y, double size) {
  return shape_mask(cr, [&](cairo_t* m) {
    cairo_translate(m, x, y);
    cairo_scale(m, size / 48.0, size / 48.0);
    g(m);
  });
}

// Paints from back to front: shadow, then for a tapped glyph a wide and a tight glow, then the
// sharp glyph, so the soft layers show only around it. cr should carry no transform, because the
// final masking goes through its matrix while the mask is in device pixels.
void draw_glyph(cairo_t* cr, Glyph g, double x, double y, double size, GlyphState state) {
  SurfacePtr mask = glyph_mask(cr, g, x, y, size);
  switch (state) {
    case GlyphState::normal:
      paint_mask(cr, mask.get(), 1.2, 0, 1.0, hex(0x000000, 0.55));
      break;
    case GlyphState::tapped:
      paint_mask(cr, mask.get(), 1.2, 0, 1.0, hex(0x000000, 0.45));
      paint_mask(cr, mask.get(), 4.0, 0, 0, with_alpha(kAccent, 0.9));
      paint_mask(cr, mask.get(), 1.6, 0, 0, with_alpha(kAccentLight, 0.6));
      break;
    case GlyphState::disabled:
      paint_mask(cr, mask.get(), 1.2, 0, 1.0, hex(0x000000, 0.25));
      break;
  }
  cairo_save(cr);
  // The gradient runs over the glyph's own height, so its shading looks alike at any size or
  // position.
  switch (state) {
    case GlyphState::normal:
      set_vertical_gradient(cr, y, y + size, kGlyph, kGlyphFoot);
      break;
    case GlyphState::tapped:
      set_vertical_gradient(cr, y, y + size, kAccentLight, kAccent);
      break;
    case GlyphState::disabled:
      set_source(cr, kDisabled);
      break;
  }
  cairo_mask_surface(cr, mask.get(), 0, 0);
  cairo_restore(cr);
}

}  // namespace bundle_images
