// Lettering of the bundle images and of their sheet, through pango on cairo, in the DejaVu faces the
// setup script installs (fonts-dejavu-core: DejaVu Sans and DejaVu Serif, each plain and bold). Sizes are
// in pixels; hinting is off, so the same text draws the same on every machine with those fonts.
#pragma once

#include "tools/bundle_images/art.h"

#include <cairo.h>

#include <string>

namespace bundle_images {

struct Font {
  const char* family = "DejaVu Sans";
  double size = 14.0;
  bool bold = false;
};

struct TextSize {
  double width = 0.0, height = 0.0;
};

// The logical size of one line of text.
TextSize measure_text(cairo_t* cr, std::string const& text, Font font);
// Adds the outline of the text, its logical top-left corner at (x, y), to the current path.
void text_path(cairo_t* cr, std::string const& text, Font font, double x, double y);
// Draws the text in one colour, its logical top-left corner at (x, y).
void draw_text(cairo_t* cr, std::string const& text, Font font, double x, double y, Rgba colour);

// Lets go of the fonts pango and fontconfig keep for the process; call once, after the last text.
void release_fonts();

}  // namespace bundle_images
