// The icon glyphs of the bundle images: one-colour shapes drawn on a 48 x 48 grid with a 3.4-unit line,
// round joins and caps, so every glyph has the same weight. A glyph function fills and strokes with the
// context's current source; it cuts holes with the clear operator, so glyphs are drawn into a mask first
// (draw_glyph) and never straight onto a picture.
#pragma once

#include "tools/bundle_images/art.h"

#include <cairo.h>

namespace bundle_images {

using Glyph = void (*)(cairo_t*);

namespace glyph {
void palette(cairo_t* cr);     // an artist's palette with paint wells: the painting style
void slides(cairo_t* cr);      // two pictures, one sliding over the other: the transition
void notes(cairo_t* cr);       // two beamed quavers: music
void share(cairo_t* cr);       // an arrow rising out of a tray: save and share
void brush(cairo_t* cr);       // a paintbrush laying a wavy stroke: the painted transition
void picture(cairo_t* cr);     // a framed picture of a sun over hills: the plain transition
void gauge_slow(cairo_t* cr);  // a speed dial with its needle low, middle or high
void gauge_medium(cairo_t* cr);
void gauge_high(cairo_t* cr);
void post(cairo_t* cr);        // a speech bubble with a rising arrow: post
void mail(cairo_t* cr);        // an envelope
void save(cairo_t* cr);        // an arrow falling into a tray
void previous(cairo_t* cr);    // skip back: a bar and a left triangle
void next(cairo_t* cr);        // skip forward
void play_pause(cairo_t* cr);  // a play triangle beside pause bars
void play_button(cairo_t* cr); // play and pause in a ring
void gear(cairo_t* cr);        // eight-toothed gear with a hole
void check(cairo_t* cr);       // a check mark
void cross(cairo_t* cr);       // a diagonal cross
void minus(cairo_t* cr);       // a bar
void chevron(cairo_t* cr);     // a right-pointing chevron
void shuffle(cairo_t* cr);     // two crossing arrows
void comments(cairo_t* cr);    // two overlapping speech bubbles
}  // namespace glyph

enum class GlyphState { normal, tapped, disabled };

// Draws `g` scaled into the square (x, y, size, size): a soft shadow, then the glyph in white (normal),
// in the accent with a glow (tapped) or in dim grey (disabled).
void draw_glyph(cairo_t* cr, Glyph g, double x, double y, double size, GlyphState state);

// The glyph as an A8 mask of the target's size, for callers that colour it themselves.
SurfacePtr glyph_mask(cairo_t* cr, Glyph g, double x, double y, double size);

}  // namespace bundle_images
