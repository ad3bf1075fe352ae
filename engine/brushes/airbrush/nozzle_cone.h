// What the two cone brushes share: the pure airbrush integrates the nozzle's cone over each pixel, the
// spatter brush samples it with droplets. Both aim the cone from the pen's tilt and bearing, weigh paint
// by the same profile curves, take their colour from the clone source or the foreground colour, scale
// their amounts by the canvas mask, and bind the tiles of a walk the same way.
#pragma once

#include "engine/brush/classes/brush_base.h"
#include "engine/foundation/toolbox/pixel_bucket.h"
#include "engine/media/common/point3d.h"

struct contextinfo;
struct tileinfo;

// The cone's axis from a state's tilt T and bearing B (radians): (-cos B sin T, sin B sin T, -cos T),
// pointing down at the canvas for an upright pen; x and y negated with `mirror`.
CVector3D nozzle_axis(const CStrokeData& state, bool mirror);

// Two vectors across the axis, each of length `scale`: U = (0, 0, 1) x axis made unit, W = axis x U, both
// scaled; for a vertical axis (U would be zero) U = (scale, 0, 0) and W = (0, scale, 0).
void nozzle_frame(const CVector3D& axis, float scale, CVector3D& U, CVector3D& W);

// The density of "profile" at t, 0 on the cone's surface and 1 on its axis: 1 Cusp t^2, 2 Cubic
// (3 - 2t) t^2, 3 Linear t, 4 Rounded 1 - (1 - t)^2, 5 WaterColor (1 - t)^2, 6 Trapezoid 1. Any other
// code paints flat (1), as a definition without a usable profile should still spray.
float nozzle_profile(SInt32 profile, float t);

// The colour at a canvas point: with "clone-sample" and a clone source, the source under the point (mapped
// by the clone mapping; a point of a layer is first moved by the drawing picture's origin; a canvas source
// is read composited); otherwise the foreground colour.
UInt32 nozzle_source_colour(float x, float y);

// The canvas mask read: with a canvas and a brush-state mask mode other than 1, the 16.16 amount scaled by
// the top byte m of the canvas pixel at (x, y) (255 - m in mode 3): t = a m, (t + (t >> 8)) >> 8.
SInt32 nozzle_mask_amount(SInt32 amount, picture* mask_canvas, SInt32 x, SInt32 y);

// The 16.16 amount of a float: the integer part of a x 65536 + 0.5 (saturating far outside 16.16).
SInt32 nozzle_fixed(double a);

// One walked tile bound for painting.
struct NozzleTile {
  enum Kind { kSkip, kPixels, kMask, kWaterColour } kind = kSkip;
  CPicture pixels;   // colour, depth or (watercolour) suspended dye words, 240 x 240
  CPicture water;    // watercolour only: the suspended water floats
  CMask8 mask;       // an 8-bit mask tile of its own width and height
  bool mask_byte = false;  // the pixels take the dab in their top byte (a painted mask is edited)
  float x = 0, y = 0;      // the canvas point in tile pixels
  SInt16 ox = 0, oy = 0;   // tile pixels to canvas pixels for the mask read
  picture* mask_canvas = nullptr;  // null: no mask read
};

// The selector of a walk over the brush's picture: 4 for a depth pass; 2 while a mask is edited
// (`main_drawing_mask` of kind 1 to 4); 1 with `watercolour` when the picture is a watercolour layer and
// not the canvas; else 0.
SInt16 nozzle_selector(const CBrush& brush, bool depth, bool watercolour);

// Runs `proc` over the tiles of the walk for the rectangle, with `data` as its context.
void nozzle_walk(const CBrush& brush, SInt16 selector, const CRect& rect, void* data, bool depth,
                 void (*proc)(contextinfo*, tileinfo*));

// Binds the walk's tile for a point at canvas (x, y). With `undo_hook` the host's save-tile-for-undo hook
// is asked first for colour and mask tiles and a non-zero answer skips the tile. A tile that cannot be
// made writable is skipped (kind kSkip).
void nozzle_bind_tile(const CBrush& brush, contextinfo* context, tileinfo* tile, float x, float y, bool undo_hook,
                      NozzleTile& out);

// True when r has area (right > left and bottom > top).
inline bool nozzle_rect_has_area(const CRect& r) { return r.right > r.left && r.bottom > r.top; }
