// Clone-source spans: the source pixels a clone dab combines with the canvas. For the offset clone types
// (0 and 1) a straight row copy from the source, wrapped around a tiling pattern; for the mapped types
// (2 to 8) one bilinearly interpolated sample per canvas pixel, taken at the mapped centre of the pixel.
// Also the warp procedures of the quad types and the one-colour sample of a "clone-sample" brush.
//
// Spans are n pixels of one row starting at column x of row y. Pixels carry their mask byte in bits 24-31
// (0 fully visible, 255 fully transparent). Mapped spans do not sample where the mapped position falls
// outside a source that is not a pattern: that pixel keeps the colour its buffer held and gets mask 255.
// Without a clone source nothing is written.
#pragma once

#include "engine/foundation/types.h"

struct VectorBrushMessage;
struct BrushStateRec;

// Mapped spans through the affine map (clone types 2 to 6; incremental in 16.16), the bilinear quad map
// (type 7) and the perspective quad map (type 8), for canvas pixels.
void get_affine_clone_span(SInt16 x, SInt16 y, SInt16 n, UInt32* out);
void get_bilinear_clone_span(SInt16 x, SInt16 y, SInt16 n, UInt32* out);
void get_perspective_clone_span(SInt16 x, SInt16 y, SInt16 n, UInt32* out);

// The clone buffer row of a dab. For types 0 and 1 the caller passes canvas coordinates already shifted
// by the clone offset; the source is read composited when it is a canvas, and only the part of the run
// that lies on a non-pattern source is written. For the mapped types the span is first filled with the
// active canvas's paper colour (0xFFFFFFFF without one) and then mapped.
void clone_get_composited(SInt16 y, SInt16 x, SInt16 n, UInt32* dst);
// The same for unshifted canvas coordinates of any type, reading the source's own pixels only; parts of
// the run beyond a non-pattern source get the source's paper colour (a canvas) or 0xFFFFFFFF.
void clone_get(SInt16 y, SInt16 x, SInt16 n, UInt32* dst);

// The span's destination pixels copied into its source row, then the source row filled by `fetch` for the
// span's first column and row: pixels outside a non-pattern source keep the canvas colour, transparent.
void clone_warp_span(VectorBrushMessage* message, void (*fetch)(SInt16, SInt16, SInt16, UInt32*));
// The warp procedures of clone types 7 and 8.
void bilinear_warpproc(VectorBrushMessage* message, BrushStateRec* state);
void perspective_warpproc(VectorBrushMessage* message, BrushStateRec* state);

// Sets the current colour (and the foreground colour) to the clone source's colour under the 16.16
// point p of the drawing picture, averaged over the current brush radius.
void clone_sample_color(const SInt32* p);
