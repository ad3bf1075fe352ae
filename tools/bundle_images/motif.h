// The motif of the painting-style icons and the launch images: a landscape of a sky with a low sun and a
// cloud, far hills, a green hill with a round tree and a golden field. Each of the application's five
// painting styles renders it its own way, so the style icons show the same picture five times and differ
// only where the styles differ:
//   oil            long flat-brush strokes of saturated colour following the forms, ridged by the bristles;
//   impressionist  short scattered dabs of broken colour over a thin wash, the canvas showing between;
//   modern         flat faceted planes of bold colour with dark leading, and a hard round sun;
//   pen and ink    ink outlines and hatching on cream paper;
//   illustration   flat fills with cel shading and clean dark outlines.
#pragma once

#include <cairo.h>

#include <cstdint>

namespace bundle_images {

enum class PaintStyle { oil, impressionist, modern, pen_and_ink, illustration };

// Paints the motif in `style` into the pixel rectangle (x, y, w, h), which should be 4:3; the same
// arguments always give the same picture. Stroke sizes grow with w, more slowly than w, so a large
// rendering has finer strokes relative to its size.
void paint_motif(cairo_t* cr, int x, int y, int w, int h, PaintStyle style, uint64_t seed = 1);

// The motif half painted: oil strokes over the left part of a pen-and-ink drawing, ending in a ragged
// brushed edge, as a painting looks while it is being made.
void paint_motif_in_progress(cairo_t* cr, int x, int y, int w, int h, uint64_t seed = 1);

}  // namespace bundle_images
