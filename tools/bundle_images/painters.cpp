/*
 * Paints an application's button icons, panels, frames, bars and launch images with cairo,
 * straight onto the context and image size the caller passes; nothing is kept between calls. Small
 * helpers build a path as a Shape and lay a shadow, a gradient and a light edge over it, and the
 * public functions combine them with glyphs, text and the painted motif. The picture is built from
 * back to front, so the order of calls decides what shows: shadows and glows first, then faces,
 * then glyphs and outlines. Many positions are fixed pixel numbers, which fit only images of the
 * intended size.
 */
#include "tools/bundle_images/painters.h"

#include "tools/bundle_images/art.h"
#include "tools/bundle_images/lettering.h"

#include <algorithm>
#include <cmath>

namespace bundle_images {

namespace {

// An inset rectangle with a rounded outline on half pixels, so one-pixel outlines stay sharp.
Shape rounded(double x, double y, double w, double h, double r) {
  // Everything is captured by value, so the returned Shape stays valid after this call. With x = 3
  // and w = 94 the outline runs from 3.5 to 96.5, and a one-pixel stroke fills whole pixel
  // columns. It only lays the path; filling or stroking is left to the user of the Shape.
  return [=](cairo_t* c) { rounded_rect(c, x + 0.5, y + 0.5, w - 1, h - 1, r); };
}

// An etched line: dark with a light line beside it.
void etched_line(cairo_t* cr, double x0, double y0, double x1, double y1) {
  // The light line moves one pixel to the right for a vertical line and one pixel down for the
  // rest, so callers must pass exactly equal x values for a vertical one.
  const bool vertical = x0 == x1;
  cairo_save(cr);
  cairo_set_line_width(cr, 1.0);
  set_source(cr, hex(0x000000, 0.45));
  cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
  cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
  cairo_stroke(cr);
  set_source(cr, hex(0xFFFFFF, 0.09));
  cairo_move_to(cr, x0 + (vertical ? 1.5 : 0.5), y0 + (vertical ? 0.5 : 1.5));
  cairo_line_to(cr, x1 + (vertical ? 1.5 : 0.5), y1 + (vertical ? 0.5 : 1.5));
  cairo_stroke(cr);
  cairo_restore(cr);
}

// A button face: a filled rounded shape with a soft shadow, a gradient and a light top edge.
void button_face(cairo_t* cr, Shape const& path, double top, double foot, Rgba light, Rgba dark, Rgba border) {
  // The shadow goes first so that the face covers its middle. A callback given to paint_soft has
  // to fill or stroke by itself, while `path` must only lay the outline, because it is reused
  // below for a fill, a clip and a stroke.
  paint_soft(cr, [&](cairo_t* m) {
    path(m);
    cairo_fill(m);
  }, 1.6, 0, 1.2, hex(0x000000, 0.5));
  cairo_save(cr);
  path(cr);
  set_vertical_gradient(cr, top, foot, light, dark);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1.0);
  set_source(cr, border);
  cairo_stroke(cr);
  // The stroke above used up the path, so it is laid again, once for the clip and once for the
  // shine. The shine's stroke is 2 wide and centred on the edge; the clip cuts off the outer half
  // and leaves one pixel inside.
  path(cr);
  cairo_clip(cr);
  cairo_pattern_t* shine = cairo_pattern_create_linear(0, top, 0, (top + foot) / 2);
  cairo_pattern_add_color_stop_rgba(shine, 0, 1, 1, 1, 0.35);
  // The shine reaches zero halfway down and stays there, so the lower half of the outline gets no
  // light although the whole of it is stroked.
  cairo_pattern_add_color_stop_rgba(shine, 1, 1, 1, 1, 0.0);
  cairo_set_source(cr, shine);
  path(cr);
  cairo_set_line_width(cr, 2.0);
  cairo_stroke(cr);
  cairo_pattern_destroy(shine);
  cairo_restore(cr);
}

// `top` and `foot` must be the upper and lower ends of `path` itself: the gradient and the shine
// are measured from them, not from the path.
void accent_face(cairo_t* cr, Shape const& path, double top, double foot) {
  button_face(cr, path, top, foot, kAccentLight, kAccentDeep, hex(0x006E88));
}

void dark_face(cairo_t* cr, Shape const& path, double top, double foot) {
  button_face(cr, path, top, foot, hex(0x434C58), hex(0x1B2027), hex(0x000000, 0.7));
}

// A round button face centred at (cx, cy): the accent when lit, dark glass otherwise.
void round_face(cairo_t* cr, double cx, double cy, double r, bool lit) {
  // cairo_arc draws a line from the current point if there is one; the new sub-path prevents such
  // a stray line, whatever was drawn before.
  const Shape disc = [=](cairo_t* c) {
    cairo_new_sub_path(c);
    cairo_arc(c, cx, cy, r, 0, 2 * M_PI);
  };
  if (lit)
    accent_face(cr, disc, cy - r, cy + r);
  else
    dark_face(cr, disc, cy - r, cy + r);
}

// The brand's emblem: a round window on the motif's sun over hills, ringed in white.
void emblem(cairo_t* cr, double cx, double cy, double r) {
  paint_soft(cr, [&](cairo_t* m) {
    cairo_arc(m, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(m);
  }, r * 0.12, 0, r * 0.08, hex(0x000000, 0.55));
  cairo_save(cr);
  // The clip lets the sky, sun and hills below run past the circle without care for its edge. They
  // are painted from far to near, so the hills hide the foot of the sun.
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_clip(cr);
  set_vertical_gradient(cr, cy - r, cy + r * 0.3, hex(0x1FA9D6), hex(0xF5B76C));
  cairo_paint(cr);
  cairo_arc(cr, cx + r * 0.22, cy + r * 0.02, r * 0.30, 0, 2 * M_PI);
  set_source(cr, hex(0xFFF2C4));
  cairo_fill(cr);
  cairo_move_to(cr, cx - r, cy + r * 0.30);
  cairo_curve_to(cr, cx - r * 0.4, cy - r * 0.05, cx + r * 0.1, cy + r * 0.05, cx + r, cy + r * 0.22);
  cairo_line_to(cr, cx + r, cy + r);
  cairo_line_to(cr, cx - r, cy + r);
  cairo_close_path(cr);
  set_source(cr, hex(0x2E4566));
  cairo_fill(cr);
  cairo_move_to(cr, cx - r, cy + r * 0.62);
  cairo_curve_to(cr, cx - r * 0.2, cy + r * 0.30, cx + r * 0.4, cy + r * 0.5, cx + r, cy + r * 0.45);
  cairo_line_to(cr, cx + r, cy + r);
  cairo_line_to(cr, cx - r, cy + r);
  cairo_close_path(cr);
  set_source(cr, hex(0x17263B));
  cairo_fill(cr);
  cairo_restore(cr);
  // The ring comes after the restore, free of the clip. Its radius is 0.95 r and its width 0.10 r,
  // so it covers 0.90 r to 1.00 r and ends exactly on the disc's edge: 18 to 20 for r = 20.
  cairo_arc(cr, cx, cy, r - r * 0.05, 0, 2 * M_PI);
  cairo_set_line_width(cr, r * 0.10);
  set_source(cr, hex(0xFFFFFF, 0.95));
  cairo_stroke(cr);
}

// The wordmark: "Luma" in white and "vista" in the accent (and an optional white suffix), with a shadow.
void wordmark(cairo_t* cr, double x, double y, double size, std::string const& suffix) {
  const Font font{"DejaVu Sans", size, true};
  // The widths place the coloured pieces: each starts where the ones before it end. The shadow is
  // one run of the joined text, so the pieces and the shadow must share the same font and size to
  // line up.
  const double luma = measure_text(cr, "Luma", font).width;
  const double vista = measure_text(cr, "vista", font).width;
  paint_soft(cr, [&](cairo_t* m) {
    text_path(m, "Luma" + std::string("vista") + suffix, font, x, y);
    cairo_fill(m);
  }, size * 0.06, 0, size * 0.06, hex(0x000000, 0.6));
  // All pieces share one vertical gradient range taken from the size, so their shading matches
  // across the word whatever letters they hold.
  const double top = y + size * 0.2, foot = y + size * 1.1;
  cairo_save(cr);
  text_path(cr, "Luma", font, x, y);
  set_vertical_gradient(cr, top, foot, kGlyph, kGlyphFoot);
  cairo_fill(cr);
  text_path(cr, "vista", font, x + luma, y);
  set_vertical_gradient(cr, top, foot, kAccentLight, kAccent);
  cairo_fill(cr);
  if (!suffix.empty()) {
    text_path(cr, suffix, font, x + luma + vista, y);
    set_vertical_gradient(cr, top, foot, kGlyph, kGlyphFoot);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

}  // namespace

// ---- Option menu ----

// A soft, nearly opaque dark plate across the icon's width from `top` to `foot`: the button's caption
// is drawn over it, so the white or cyan text reads over any painting, light or dark.
void caption_plate(cairo_t* cr, int w, double top, double foot) {
  // The plate keeps 3 pixels clear at either side, which leaves room for its softened edge.
  paint_soft(cr, [=](cairo_t* m) {
    rounded_rect(m, 3, top, w - 6, foot - top, 7);
    cairo_fill(m);
  }, 1.5, 0, 0, hex(0x0B0D11, 0.97));
}

// The glyph ends at 4 + 44 = 48 and the plate, painted after it, starts at h - 25. In an icon less
// than 73 high the plate would therefore cover the glyph's foot.
void main_icon(cairo_t* cr, int w, int h, Glyph g, GlyphState state) {
  const double size = 44;
  draw_glyph(cr, g, (w - size) / 2, 4, size, state);
  caption_plate(cr, w, h - 25, h - 2);
}

// The same layout as main_icon with a glyph 2 pixels smaller, ending at 46, so the plate stays
// clear of it from a height of 71.
void sub_icon(cairo_t* cr, int w, int h, Glyph g, GlyphState state) {
  const double size = 42;
  draw_glyph(cr, g, (w - size) / 2, 4, size, state);
  caption_plate(cr, w, h - 25, h - 2);
}

namespace {

// The picture of a style icon: 104 x 78, 3 from the top, centred across.
constexpr int kArtW = 104, kArtH = 78, kArtY = 3;

// Must run before the picture is painted: the shadow or glow is drawn for the full rectangle, and
// only what spreads beyond the picture is meant to be seen. When tapped, a wide glow lies under a
// tighter, lighter one.
void style_frame_under(cairo_t* cr, double x, double y, bool tapped) {
  const Shape rect = [=](cairo_t* m) {
    cairo_rectangle(m, x, y, kArtW, kArtH);
    cairo_fill(m);
  };
  if (tapped) {
    paint_soft(cr, rect, 3.5, 0, 0, with_alpha(kAccent, 1.0));
    paint_soft(cr, rect, 1.5, 0, 0, with_alpha(kAccentLight, 0.8));
  } else {
    paint_soft(cr, rect, 2.0, 0, 1.5, hex(0x000000, 0.7));
  }
}

// Runs after the picture. Each outer stroke is inset by half its width, so it stays within the
// picture's rectangle: 1.25 with width 2.5 covers 0 to 2.5. The thin white line at 3 covers 2.5 to
// 3.5 and so joins it without a gap.
void style_frame_over(cairo_t* cr, double x, double y, bool tapped) {
  cairo_save(cr);
  if (tapped) {
    cairo_rectangle(cr, x + 1.25, y + 1.25, kArtW - 2.5, kArtH - 2.5);
    cairo_set_line_width(cr, 2.5);
    set_source(cr, kAccent);
    cairo_stroke(cr);
    cairo_rectangle(cr, x + 3, y + 3, kArtW - 6, kArtH - 6);
    cairo_set_line_width(cr, 1.0);
    set_source(cr, hex(0xFFFFFF, 0.45));
    cairo_stroke(cr);
  } else {
    cairo_rectangle(cr, x + 0.75, y + 0.75, kArtW - 1.5, kArtH - 1.5);
    cairo_set_line_width(cr, 1.5);
    set_source(cr, hex(0xFFFFFF, 0.85));
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace

void style_icon(cairo_t* cr, int w, int h, PaintStyle style, bool tapped) {
  // Whole-number division keeps the picture on whole pixels; with an odd remainder the spare
  // column falls on the right, so w = 125 leaves 10 on the left and 11 on the right.
  const int x = (w - kArtW) / 2;
  // The plate runs 4 pixels past the bottom, so most of its lower rounding falls outside the
  // image. It comes first here, so the picture and its frame lie over it.
  caption_plate(cr, w, h - 18, h + 4);
  style_frame_under(cr, x, kArtY, tapped);
  paint_motif(cr, x, kArtY, kArtW, kArtH, style);
  style_frame_over(cr, x, kArtY, tapped);
}

void random_style_icon(cairo_t* cr, int w, int h, bool tapped) {
  const int x = (w - kArtW) / 2;
  caption_plate(cr, w, h - 18, h + 4);
  style_frame_under(cr, x, kArtY, tapped);
  const PaintStyle quarters[] = {PaintStyle::oil, PaintStyle::impressionist, PaintStyle::modern, PaintStyle::pen_and_ink};
  // Each pass paints the whole motif in place and shows one quarter, so the four styles join into
  // a single landscape. q = 3 gives column 1 and row 1, a 52 x 39 piece at x + 52, 42. The restore
  // is needed each time, since cairo clips intersect and the next quarter would otherwise be
  // empty.
  for (int q = 0; q < 4; ++q) {
    cairo_save(cr);
    cairo_rectangle(cr, x + (q % 2) * kArtW / 2, kArtY + (q / 2) * kArtH / 2, kArtW / 2, kArtH / 2);
    cairo_clip(cr);
    paint_motif(cr, x, kArtY, kArtW, kArtH, quarters[q]);
    cairo_restore(cr);
  }
  cairo_save(cr);
  set_source(cr, hex(0xFFFFFF, 0.9));
  // The bars are centred on the seams between the quarters. Both rectangles go into one fill, so
  // their crossing is painted once and is no whiter than the rest.
  cairo_rectangle(cr, x + kArtW / 2 - 0.75, kArtY, 1.5, kArtH);
  cairo_rectangle(cr, x, kArtY + kArtH / 2 - 0.75, kArtW, 1.5);
  cairo_fill(cr);
  cairo_restore(cr);
  // The shuffle badge in the lower right corner.
  const double r = 12.5, cx = x + kArtW - r - 3, cy = kArtY + kArtH - r - 3;
  // The disc's edge stays 3 pixels from the picture's right and lower sides. The disc alone shows
  // the tapped state; the glyph keeps its normal look in both.
  round_face(cr, cx, cy, r, tapped);
  draw_glyph(cr, glyph::shuffle, cx - 10, cy - 10, 20, GlyphState::normal);
  style_frame_over(cr, x, kArtY, tapped);
}

void menu_glow(cairo_t* cr, int w, int h) {
  const double cx = w / 2.0, cy = h * 0.46;
  // The radius is just under half the width, so the halo fades out before the sides: for w = 100
  // it ends at 2 and 98. Beyond the last stop the colour stays fully transparent, so painting the
  // whole surface changes nothing there.
  cairo_pattern_t* halo = cairo_pattern_create_radial(cx, cy, 0, cx, cy, w * 0.48);
  cairo_pattern_add_color_stop_rgba(halo, 0.0, kAccent.r, kAccent.g, kAccent.b, 0.55);
  cairo_pattern_add_color_stop_rgba(halo, 0.45, kAccent.r, kAccent.g, kAccent.b, 0.28);
  cairo_pattern_add_color_stop_rgba(halo, 1.0, kAccent.r, kAccent.g, kAccent.b, 0.0);
  cairo_set_source(cr, halo);
  cairo_paint(cr);
  // The context holds its own reference to its source, so the pattern can be released here
  // although it is still set.
  cairo_pattern_destroy(halo);
  // A bar of light under the caption.
  cairo_pattern_t* bar = cairo_pattern_create_linear(8, 0, w - 8, 0);
  cairo_pattern_add_color_stop_rgba(bar, 0.0, kAccentLight.r, kAccentLight.g, kAccentLight.b, 0.0);
  cairo_pattern_add_color_stop_rgba(bar, 0.5, kAccentLight.r, kAccentLight.g, kAccentLight.b, 1.0);
  cairo_pattern_add_color_stop_rgba(bar, 1.0, kAccentLight.r, kAccentLight.g, kAccentLight.b, 0.0);
  paint_soft(cr, [&](cairo_t* m) {
    // The glow starts 6 pixels further in than the bar at each end, because the bar fades to
    // nothing there and a full-length glow would stick out past it.
    cairo_rectangle(m, 14, h - 3, w - 28, 2);
    cairo_fill(m);
  }, 2.0, 0, 0, with_alpha(kAccent, 1.0));
  cairo_rectangle(cr, 8, h - 3, w - 16, 2);
  cairo_set_source(cr, bar);
  cairo_fill(cr);
  cairo_pattern_destroy(bar);
}

void control_panel(cairo_t* cr, int w, int h) {
  // The two numbers after the shape match its top and foot: 2 and 2 + (h - 9) = h - 7. Change them
  // together with the outline; the other panels follow the same pattern.
  glass_panel(cr, rounded(3, 2, w - 6, h - 9, 18), 2, h - 7);
  for (int i = 1; i < 4; ++i) {
    // The dividers stand at 205, 345 and 485, a fixed step of 140 that does not follow w.
    const int x = 85 + 140 * i - 20;
    etched_line(cr, x, 20, x, h - 26);
  }
}

void sub_panel(cairo_t* cr, int w, int h, double pointer_x) {
  // This outline does not go through rounded(), so the half-pixel offset is written out: 3.5 and w
  // - 7 are what rounded() makes of 3 and w - 6. A pointer_x of zero or less stands for no pointer
  // and turns the 9 into 0. The body stops higher than in the other panels to leave room below.
  glass_panel(cr, [=](cairo_t* c) { panel_path(c, 3.5, 2.5, w - 7, h - 15, 16, pointer_x, pointer_x > 0 ? 9 : 0, 7); },
              2, h - 12);
}

// ---- Comment overlays ----

void comment_strip(cairo_t* cr, int w, int h) {
  glass_panel(cr, rounded(3, 3, w - 6, h - 9, 14), 3, h - 6);
}

void comment_panel(cairo_t* cr, int w, int h) {
  glass_panel(cr, rounded(3, 2, w - 6, h - 9, 16), 2, h - 7);
  etched_line(cr, 14, 50, w - 15, 50);
  // Using a mask instead of draw_glyph lets the sign take a colour of its own. It spans 12 to 38
  // down, clear of the line at 50.
  SurfacePtr mask = glyph_mask(cr, glyph::comments, w / 2.0 - 13, 12, 26);
  paint_mask(cr, mask.get(), 0, 0, 0, hex(0xFFFFFF, 0.45));
}

void round_button(cairo_t* cr, int w, int h, Glyph g, bool tapped) {
  // The 2.5 margin and the half-pixel shift upward leave room for the shadow below. In a 40 x 40
  // image r is 17.5 and the disc covers 2 to 37 down.
  const double r = std::min(w, h) / 2.0 - 2.5, cx = w / 2.0, cy = h / 2.0 - 0.5;
  round_face(cr, cx, cy, r, tapped);
  cairo_save(cr);
  // The ring is inset by half its width, so its outer edge falls on the disc's edge.
  cairo_arc(cr, cx, cy, r - 0.75, 0, 2 * M_PI);
  cairo_set_line_width(cr, 1.5);
  set_source(cr, hex(0xFFFFFF, 0.85));
  cairo_stroke(cr);
  cairo_restore(cr);
  draw_glyph(cr, g, cx - r * 0.8, cy - r * 0.8, r * 1.6, GlyphState::normal);
}

// The size arguments are ignored: the pill always spans 10 to 86 across and 12 to 54 down, and the
// caption position and the chevron depend on that.
void more_tab(cairo_t* cr, int /*w*/, int /*h*/, bool tapped) {
  // The caption is drawn by the strip from (25, 25) of this image; the chevron follows it.
  const Shape pill = rounded(10, 12, 76, 42, 21);
  if (tapped)
    accent_face(cr, pill, 12, 54);
  else
    button_face(cr, pill, 12, 54, hex(0xFFFFFF), hex(0xD6DEE6), hex(0x7E8A97));
  // The chevron spans 62 to 79, inside the pill's right end at 86. It is dark in both states
  // because both faces are light enough to carry it.
  SurfacePtr mask = glyph_mask(cr, glyph::chevron, 62, 25, 17);
  paint_mask(cr, mask.get(), 0, 0, 0, tapped ? hex(0x0B2A33) : hex(0x39434F));
}

// ---- Settings popover ----

void options_panel(cairo_t* cr, int w, int h, double arrow_x) {
  // The body starts at 12.5 to leave room for the arrow above it: 12.5 - 9 = 3.5. That is why 3,
  // the arrow's tip, is passed as the top and not the body's own.
  glass_panel(cr, [=](cairo_t* c) { panel_path(c, 3.5, 12.5, w - 7, h - 20, 10, arrow_x, 9, 10, true); }, 3, h - 8);
  etched_line(cr, 20, 45, w - 21, 45);
}

void check_mark(cairo_t* cr, int w, int h) {
  const double size = std::min(w, h) - 1.0;
  draw_glyph(cr, glyph::check, (w - size) / 2, (h - size) / 2, size, GlyphState::tapped);
}

// ---- Play controls ----

void play_panel(cairo_t* cr, int w, int h) {
  // A radius of half the height makes both ends full half circles.
  glass_panel(cr, rounded(3, 3, w - 6, h - 10, (h - 10) / 2.0), 3, h - 7);
  etched_line(cr, 75, 18, 75, h - 26);
  // Mirrors the first divider: 75 has 75 pixel columns to its left and w - 76 has 75 to its right.
  etched_line(cr, w - 76, 18, w - 76, h - 26);
}

void skip_button(cairo_t* cr, int w, int h, Glyph g, GlyphState state) {
  const double size = std::min(w, h) - 8.0;
  draw_glyph(cr, g, (w - size) / 2, (h - size) / 2, size, state);
}

void play_button(cairo_t* cr, int w, int h, bool tapped) {
  const double size = std::min(w, h) - 6.0;
  const double x = (w - size) / 2, y = (h - size) / 2;
  if (tapped) {
    cairo_save(cr);
    // `size` is a double and comes first, so the whole product is computed in doubles; 22 / 48 on
    // its own would be integer division and give 0. The tint lies under the glyph, which is drawn
    // last.
    cairo_arc(cr, w / 2.0, h / 2.0, size * 22 / 48, 0, 2 * M_PI);
    set_source(cr, with_alpha(kAccent, 0.28));
    cairo_fill(cr);
    cairo_restore(cr);
  }
  draw_glyph(cr, glyph::play_button, x, y, size, tapped ? GlyphState::tapped : GlyphState::normal);
}

void paint_share_switch(cairo_t* cr, int w, int h, bool on) {
  const double r = (h - 6) / 2.0;
  const Shape pill = rounded(2, 2, w - 4, h - 6, r);
  // The lamp keeps its place at the left in both states and only changes from a filled, glowing
  // dot to a hollow ring. For h = 30, r is 12 and the lamp sits at 16, 14, two pixels right of the
  // centre of the pill's rounded end.
  const double cx = 4 + r, cy = 2 + r;
  if (on) {
    accent_face(cr, pill, 2, h - 4);
    paint_soft(cr, [=](cairo_t* m) {
      cairo_arc(m, cx, cy, 5, 0, 2 * M_PI);
      cairo_fill(m);
    }, 2.5, 0, 0, hex(0xFFFFFF, 0.9));
    cairo_arc(cr, cx, cy, 4.5, 0, 2 * M_PI);
    set_source(cr, hex(0xFFFFFF));
    cairo_fill(cr);
  } else {
    dark_face(cr, pill, 2, h - 4);
    cairo_arc(cr, cx, cy, 4.5, 0, 2 * M_PI);
    cairo_set_line_width(cr, 1.5);
    set_source(cr, hex(0x8C939C));
    cairo_stroke(cr);
  }
}

// ---- Album chooser ----

namespace {

// Filled by position, both in the table below and in picture_frame, so the order of the fields
// matters.
struct FrameStyle {
  double x, y, w, h;      // the inner rectangle the cover fills
  double moulding;        // width of the frame around it
  Rgba light, dark;       // the moulding's gradient, lit edge to shaded edge
  Rgba lip;               // the thin inner edge next to the picture
  bool mat;               // a white mat between moulding and picture
};

// A row's place is the `index` of picture_frame, which also adds details by number: the picture
// sign for 0, the beads for 1 and the grain for 2. Moving a row means changing those tests too.
const FrameStyle kFrames[] = {
    {17, 26, 80, 60, 9, hex(0xEBCB98), hex(0xB4824C), hex(0x8A5E33), false},   // light maple, empty
    {17, 26, 80, 60, 10, hex(0xF8DE8C), hex(0xA9781F), hex(0x6F4E12), false},  // gilt
    {15, 26, 80, 60, 12, hex(0x7A5036), hex(0x35200F), hex(0xC9A35A), false},  // walnut with a gold lip
    {25, 17, 60, 80, 11, hex(0xFBFBF9), hex(0xD2D4D2), hex(0xB9BCBA), true},   // white gallery frame with mat
    {25, 17, 60, 80, 9, hex(0x4A4A50), hex(0x0F0F12), hex(0xB8BCC4), false},   // black with a silver lip
};

// Fills the band between the outer rectangle (ox, oy, ow, oh) and the inner one in `f`. Its width
// is the gap between the two; f.moulding is not read here.
void moulding(cairo_t* cr, FrameStyle const& f, double ox, double oy, double ow, double oh) {
  // Four mitred sides, each shaded by the light from the top left.
  const double ix = f.x, iy = f.y, iw = f.w, ih = f.h;
  // Each row lists the two outer corners, then the two inner ones in reverse, so the outline does
  // not cross itself and p[0] to p[3] is always the outer edge.
  const double sides[4][8] = {
      {ox, oy, ox + ow, oy, ix + iw, iy, ix, iy},                  // top
      {ox + ow, oy, ox + ow, oy + oh, ix + iw, iy + ih, ix + iw, iy},  // right
      {ox + ow, oy + oh, ox, oy + oh, ix, iy + ih, ix + iw, iy + ih},  // bottom
      {ox, oy + oh, ox, oy, ix, iy, ix, iy + ih},                  // left
  };
  // How far each side goes from the light colour to the dark one, in the order of the rows above:
  // the top is lightest, then left, right and bottom.
  const double shade[4] = {0.0, 0.55, 0.85, 0.25};
  for (int s = 0; s < 4; ++s) {
    const double* p = sides[s];
    cairo_move_to(cr, p[0], p[1]);
    for (int k = 2; k < 8; k += 2) cairo_line_to(cr, p[k], p[k + 1]);
    cairo_close_path(cr);
    // Across each side: lit at the outer edge, shaded at the inner, for a rounded profile.
    const double mx0 = (p[0] + p[2]) / 2, my0 = (p[1] + p[3]) / 2, mx1 = (p[4] + p[6]) / 2, my1 = (p[5] + p[7]) / 2;
    // The gradient runs from the middle of the outer edge to the middle of the inner one, straight
    // across the side. For the top of the gilt frame that is from 57, 16 to 57, 26.
    cairo_pattern_t* g = cairo_pattern_create_linear(mx0, my0, mx1, my1);
    const Rgba base = mix(f.light, f.dark, shade[s]);
    const Rgba hi = mix(base, hex(0xFFFFFF), 0.35), lo = mix(base, hex(0x000000), 0.3);
    // Dark at the very rim, brightest a quarter of the way in and dark again at the picture.
    cairo_pattern_add_color_stop_rgb(g, 0.0, lo.r, lo.g, lo.b);
    cairo_pattern_add_color_stop_rgb(g, 0.25, hi.r, hi.g, hi.b);
    cairo_pattern_add_color_stop_rgb(g, 0.6, base.r, base.g, base.b);
    cairo_pattern_add_color_stop_rgb(g, 1.0, lo.r, lo.g, lo.b);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  }
  // Mitre joints.
  cairo_set_line_width(cr, 0.8);
  set_source(cr, hex(0x000000, 0.25));
  const double joints[4][4] = {{ox, oy, ix, iy}, {ox + ow, oy, ix + iw, iy}, {ox + ow, oy + oh, ix + iw, iy + ih},
                               {ox, oy + oh, ix, iy + ih}};
  // Every joint runs from an outer corner to its inner one, along the edge two neighbouring sides
  // share.
  for (auto const& j : joints) {
    cairo_move_to(cr, j[0], j[1]);
    cairo_line_to(cr, j[2], j[3]);
    cairo_stroke(cr);
  }
  cairo_rectangle(cr, ox + 0.5, oy + 0.5, ow - 1, oh - 1);
  set_source(cr, hex(0x000000, 0.45));
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
}

}  // namespace

// `index` must be 0 to 4. The layout comes from the table alone, so the image has to be large
// enough for the frame and its shadow.
void picture_frame(cairo_t* cr, int /*w*/, int /*h*/, int index) {
  const FrameStyle& f = kFrames[index];
  // The outer rectangle is the picture's place grown by the moulding on all sides: for index 2 it
  // is 3, 14, 104 x 84.
  const double ox = f.x - f.moulding, oy = f.y - f.moulding, ow = f.w + 2 * f.moulding, oh = f.h + 2 * f.moulding;
  paint_soft(cr, [&](cairo_t* m) {
    cairo_rectangle(m, ox, oy, ow, oh);
    cairo_fill(m);
  }, 2.5, 1.0, 2.0, hex(0x000000, 0.5));
  if (f.mat) {
    // A narrow white frame around a deep mat with a bevelled window.
    const FrameStyle outer{ox + 3, oy + 3, ow - 6, oh - 6, 3, f.light, f.dark, f.lip, false};
    // The rim is only 3 wide, so of the moulding's 11 pixels 8 are left for the mat. The fills
    // that follow go inward, each covering the middle of the one before.
    moulding(cr, outer, ox, oy, ow, oh);
    cairo_rectangle(cr, ox + 3, oy + 3, ow - 6, oh - 6);
    set_source(cr, hex(0xF9F7F1));
    cairo_fill(cr);
    cairo_rectangle(cr, f.x - 1.5, f.y - 1.5, f.w + 3, f.h + 3);
    set_source(cr, hex(0xE4DFD3));
    cairo_fill(cr);
  } else {
    moulding(cr, f, ox, oy, ow, oh);
  }
  // The picture's place: primed canvas, where a cover that does not fill it leaves bands.
  cairo_rectangle(cr, f.x, f.y, f.w, f.h);
  set_source(cr, hex(0xF1ECE2));
  cairo_fill(cr);
  // The lip is stroked half a pixel outside the picture's place, so it covers the pixel just
  // around it and a cover filling that place does not hide it.
  cairo_rectangle(cr, f.x - 0.5, f.y - 0.5, f.w + 1, f.h + 1);
  set_source(cr, f.lip);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  if (index == 2) {
    // Walnut grain.
    Random rnd(17);
    cairo_set_line_width(cr, 0.6);
    for (int i = 0; i < 14; ++i) {
      // `t` is the distance from the outer edge. With a moulding of 12 it lies between 1.8 and
      // 10.2, so the grain keeps off the rim and the lip.
      const double t = rnd.range(0.15, 0.85) * f.moulding;
      set_source(cr, hex(0x000000, rnd.range(0.08, 0.2)));
      // One `t` serves all four sides, and each line stops 2 pixels short of the mitre so that the
      // grain does not run across the joints.
      cairo_move_to(cr, ox + t, oy + t + 2);
      cairo_line_to(cr, ox + t, oy + oh - t - 2);
      cairo_move_to(cr, ox + ow - t, oy + t + 2);
      cairo_line_to(cr, ox + ow - t, oy + oh - t - 2);
      cairo_move_to(cr, ox + t + 2, oy + t);
      cairo_line_to(cr, ox + ow - t - 2, oy + t);
      cairo_move_to(cr, ox + t + 2, oy + oh - t);
      cairo_line_to(cr, ox + ow - t - 2, oy + oh - t);
      cairo_stroke(cr);
    }
  }
  if (index == 1) {
    // A bead of gilt along the middle of the moulding.
    const double m = f.moulding / 2;
    set_source(cr, hex(0xFFF1B8, 0.9));
    for (double t = 0; t < 1.0; t += 1.0 / 18) {
      // The beads sit on a rectangle halfway across the moulding. One step of t is 90 / 18 = 5
      // pixels along the top and 70 / 18, about 3.9, down the sides, wide enough to keep beads of
      // radius 0.9 apart.
      const double pts[4][2] = {{ox + m + t * (ow - 2 * m), oy + m}, {ox + m + t * (ow - 2 * m), oy + oh - m},
                                {ox + m, oy + m + t * (oh - 2 * m)}, {ox + ow - m, oy + m + t * (oh - 2 * m)}};
      for (auto const& p : pts) {
        cairo_arc(cr, p[0], p[1], 0.9, 0, 2 * M_PI);
        // Filled one by one: arcs gathered in one path would be linked by lines from bead to bead.
        cairo_fill(cr);
      }
    }
  }
  if (index == 0) {
    // No cover yet: a faint picture sign on the empty canvas.
    SurfacePtr mask = glyph_mask(cr, glyph::picture, f.x + f.w / 2 - 17, f.y + f.h / 2 - 17, 34);
    paint_mask(cr, mask.get(), 0, 0, 0, hex(0xB9AF9E, 0.9));
  }
}

void select_mark(cairo_t* cr, int w, int h) {
  const double r = std::min(w, h) / 2.0 - 2.5, cx = w / 2.0, cy = h / 2.0 - 0.5;
  round_face(cr, cx, cy, r, true);
  cairo_arc(cr, cx, cy, r - 0.9, 0, 2 * M_PI);
  cairo_set_line_width(cr, 1.8);
  set_source(cr, hex(0xFFFFFF));
  cairo_stroke(cr);
  // The check is set a little low: it starts 0.68 r above the centre and is 1.44 r high, so its
  // middle lies 0.04 r below.
  draw_glyph(cr, glyph::check, cx - r * 0.72, cy - r * 0.68, r * 1.44, GlyphState::normal);
}

void select_all_backdrop(cairo_t* cr, int w, int h) {
  glass_panel(cr, rounded(3, 3, w - 6, h - 9, 14), 3, h - 6);
  // The integer division is wanted: it puts the divider on a whole column, where etched_line's
  // half-pixel offset gives a sharp line, also for an odd w.
  etched_line(cr, w / 2, 12, w / 2, h - 18);
}

// ---- Navigation bar ----

void nav_bar(cairo_t* cr, int w, int h, bool brushed) {
  set_vertical_gradient(cr, 0, h, brushed ? hex(0x36404C) : hex(0x2C333D), brushed ? hex(0x1A1F26) : hex(0x151A20));
  cairo_paint(cr);
  if (brushed) {
    // Fine horizontal streaks: the image is stretched across the bar, so only its rows carry texture.
    Random rnd(44);
    // Row 0 and the last two rows are left out, as the edge lines below take them; for h = 44 the
    // streaks cover rows 1 to 41.
    for (int y = 1; y < h - 2; ++y) {
      set_source(cr, rnd.unit() < 0.5 ? hex(0xFFFFFF, rnd.range(0.0, 0.05)) : hex(0x000000, rnd.range(0.0, 0.08)));
      cairo_rectangle(cr, 0, y, w, 1);
      cairo_fill(cr);
    }
  }
  set_source(cr, hex(0xFFFFFF, 0.16));
  cairo_rectangle(cr, 0, 0, w, 1);
  cairo_fill(cr);
  set_source(cr, with_alpha(kAccent, 0.55));
  cairo_rectangle(cr, 0, h - 2, w, 1);
  cairo_fill(cr);
  set_source(cr, hex(0x000000, 0.85));
  cairo_rectangle(cr, 0, h - 1, w, 1);
  cairo_fill(cr);
}

void nav_tab(cairo_t* cr, int w, int h, bool selected) {
  const double top = 6.5, slant = 13, r = 6;
  // The outline is left open at the foot. The fills close it themselves, while the border stroke
  // does not, so no dark line separates the tab from what lies beneath.
  const Shape tab = [=](cairo_t* c) {
    cairo_move_to(c, 0.5, h);
    cairo_line_to(c, slant - 2, top + r);
    cairo_curve_to(c, slant - 1, top + 1, slant + 1, top, slant + r, top);
    cairo_line_to(c, w - slant - r, top);
    cairo_curve_to(c, w - slant - 1, top, w - slant + 1, top + 1, w - slant + 2, top + r);
    cairo_line_to(c, w - 0.5, h);
  };
  paint_soft(cr, [&](cairo_t* m) {
    tab(m);
    cairo_close_path(m);
    cairo_fill(m);
  }, 2.5, 0, -1, hex(0x000000, selected ? 0.6 : 0.35));
  cairo_save(cr);
  tab(cr);
  cairo_close_path(cr);
  if (selected)
    set_vertical_gradient(cr, top, h, hex(0x4C5765), hex(0x2D343E));
  else
    set_vertical_gradient(cr, top, h, hex(0x262C34), hex(0x1A1F25));
  cairo_fill(cr);
  // The fill used up the path, so it is laid again, this time open.
  tab(cr);
  cairo_set_line_width(cr, 1.0);
  set_source(cr, hex(0x000000, 0.7));
  cairo_stroke(cr);
  if (selected) {
    // The accent along the top edge, glowing.
    const Shape line = [=](cairo_t* c) {
      cairo_move_to(c, slant + r, top + 1.5);
      cairo_line_to(c, w - slant - r, top + 1.5);
      cairo_set_line_width(c, 2.0);
      cairo_stroke(c);
    };
    paint_soft(cr, line, 3.0, 0, 0, with_alpha(kAccent, 0.9));
    line(cr);
    cairo_move_to(cr, slant + r, top + 1.5);
    cairo_line_to(cr, w - slant - r, top + 1.5);
    set_source(cr, kAccentLight);
    cairo_set_line_width(cr, 2.0);
    cairo_stroke(cr);
  } else {
    cairo_move_to(cr, slant + r, top + 1.5);
    cairo_line_to(cr, w - slant - r, top + 1.5);
    set_source(cr, hex(0xFFFFFF, 0.08));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void gear_button(cairo_t* cr, int w, int h, bool tapped) {
  const double size = std::min(w, h) - 6.0;
  draw_glyph(cr, glyph::gear, (w - size) / 2, (h - size) / 2, size, tapped ? GlyphState::tapped : GlyphState::normal);
}

void logo(cairo_t* cr, int /*w*/, int h) {
  // The emblem has the same margins as the round buttons, and the rest follows from h: for h = 40,
  // r is 17.5, the text is 22.4 in size and starts at 44.5. The image must be wide enough for it,
  // as w is not used.
  const double r = h / 2.0 - 2.5;
  emblem(cr, 2.5 + r, h / 2.0 - 0.5, r);
  const double size = h * 0.56;
  const TextSize t = measure_text(cr, "Lumavista", Font{"DejaVu Sans", size, true});
  wordmark(cr, 2.5 + 2 * r + 7, (h - t.height) / 2 - 0.5, size, "");
}

// ---- Launch images ----

void launch_image(cairo_t* cr, int w, int h) {
  // A square image counts as portrait.
  const bool landscape = w > h;
  cairo_pattern_t* bg = cairo_pattern_create_radial(w / 2.0, h * 0.4, 0, w / 2.0, h * 0.4, std::hypot(w, h) * 0.6);
  cairo_pattern_add_color_stop_rgb(bg, 0, 0.17, 0.20, 0.24);
  cairo_pattern_add_color_stop_rgb(bg, 1, 0.04, 0.05, 0.06);
  cairo_set_source(cr, bg);
  cairo_paint(cr);
  cairo_pattern_destroy(bg);
  // The canvas, half painted, on its stretcher.
  const int cw = landscape ? 720 : 640, ch = cw * 3 / 4;
  // The canvas has a fixed size with sides of 4:3, as the motif expects: 720 x 540 or 640 x 480.
  // Only its place across follows w; its distance from the top is fixed.
  const int cx = (w - cw) / 2, cy = landscape ? 64 : 190;
  const double edge = 7;
  paint_soft(cr, [&](cairo_t* m) {
    cairo_rectangle(m, cx - edge, cy - edge, cw + 2 * edge, ch + 2 * edge);
    cairo_fill(m);
  }, 14, 0, 8, hex(0x000000, 0.75));
  // The base is 7 pixels larger than the motif on every side, and that margin stays visible as the
  // canvas edge once the motif is painted over it.
  cairo_rectangle(cr, cx - edge, cy - edge, cw + 2 * edge, ch + 2 * edge);
  set_source(cr, hex(0xEFEADF));
  cairo_fill(cr);
  paint_motif_in_progress(cr, cx, cy, cw, ch);
  cairo_rectangle(cr, cx - edge + 0.5, cy - edge + 0.5, cw + 2 * edge - 1, ch + 2 * edge - 1);
  set_source(cr, hex(0x000000, 0.3));
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  // The name below it.
  const double size = landscape ? 46 : 50;
  const Font font{"DejaVu Sans", size, true};
  // The measured text must be the same as what wordmark draws with its suffix below, or the group
  // of emblem and name will be off centre.
  const TextSize t = measure_text(cr, "Lumavista Show", font);
  const double r = size * 0.62, gap = size * 0.35;
  const double total = 2 * r + gap + t.width;
  // In landscape the name sits 4 pixels below the middle of the space under the canvas: for h =
  // 768 the canvas ends at 604 and mid is 690. In portrait it stays 170 below the canvas whatever
  // the height.
  const double left = (w - total) / 2, mid = landscape ? cy + ch + (h - cy - ch) / 2.0 + 4 : cy + ch + 170;
  emblem(cr, left + r, mid, r);
  wordmark(cr, left + 2 * r + gap, mid - t.height / 2, size, " Show");
}

}  // namespace bundle_images
