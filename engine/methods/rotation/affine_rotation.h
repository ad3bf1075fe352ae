// Fixed-point rotation and scaling of a picture clip: `Afro` maps a rectangular clip of a source picture,
// turned about a source centre and magnified, onto a destination centre, gives the bounding rectangle of
// the result and scan-converts it row by row into the image-hose span writer.
//
// All geometry is 16.16 fixed point (0x10000 is 1.0). Trigonometry and every product of two fixed-point
// values go through doubles and are truncated toward zero, so results are exact to the bit on any
// platform built without fused multiply-add. Angles are fractions of a full turn in their low 16 bits
// (0x4000 a quarter turn); with y growing downward a positive angle moves a point right of the centre
// upward: a quarter turn takes (cx + r, cy) to (cx, cy - r).
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

class picture;
struct StructuredCloneParams;

// p * q / 65536 in double precision, truncated toward zero.
SInt32 fixed_product(SInt32 p, SInt32 q);

// r(v): a 16.16 value rounded to the nearest whole pixel, (v + 0x8000) >> 16 (arithmetic).
inline SInt32 fixed_round(SInt32 v) { return static_cast<SInt32>((static_cast<SInt64>(v) + 0x8000) >> 16); }

// A 2 x 3 fixed-point matrix: (x, y) -> (t(x, a) + t(y, b) + tx, t(x, c) + t(y, d) + ty), t = fixed_product.
// The two trailing values are always 0.
struct Affine {
  SInt32 a = 0x10000;
  SInt32 b = 0;
  SInt32 tx = 0;
  SInt32 c = 0;
  SInt32 d = 0x10000;
  SInt32 ty = 0;
  SInt32 unused[2] = {0, 0};

  // out = the matrix applied to in (x then y). Both inputs are read before anything is written, so in and
  // out may be the same point.
  void TransformPoint(SInt32* out, const SInt32* in) const;
};

// Rotates the 16.16 point (x, y) in place about (cx, cy) by the angle's low 16 bits, in doubles, each
// coordinate rounded by adding 0.5 and truncating toward zero.
void fix_rotate(SInt32* x, SInt32* y, SInt32 angle, SInt32 cx, SInt32 cy);

// A 16.16 point.
struct FixedPoint {
  SInt32 x = 0;
  SInt32 y = 0;
};

struct Afro {
  FixedPoint source_centre;       // clip coordinates of the caller
  FixedPoint destination_centre;  // destination picture coordinates
  SInt32 x_scale = 0x10000;       // 16.16, at least 256
  SInt32 y_scale = 0x10000;
  SInt32 angle = 0;
  Affine inverse;  // destination -> source
  Affine forward;  // source -> destination
  // The clip's corners after scaling and rotation, named by their place in the destination.
  FixedPoint topmost;
  FixedPoint rightmost;
  FixedPoint bottommost;
  FixedPoint leftmost;

  // Stores the geometry (a scale of 255 or less becomes 256), fills both matrices and the four corners,
  // and answers the bounding rectangle of the turned clip: r() of the topmost y, leftmost x, bottommost y
  // and rightmost x. The clip (source coordinates, 16-bit) is read, never changed.
  Rect Prepare(const Rect* clip, SInt32 destination_x, SInt32 destination_y, SInt32 source_x, SInt32 source_y,
               SInt32 scale, SInt32 angle);
  // Both matrices from the stored angle, scales and centres.
  void ComputeAffineMatrices();
  // The four corners of the clip, placed at the destination centre, scaled and turned about it.
  void SetDabcd(const Rect* clip);
  // Paints the shape of the last Prepare into `destination`, row by row through output_image_hose_span,
  // sampling `source` by the inverse matrix (bilinear, transparent outside the clip). Of the geometric
  // arguments only the scale is read (it would choose an image-pyramid level, and no picture carries
  // one); the switches go to every span unchanged. The bottom corner's own row is not painted.
  void RotatePictureClip(picture* destination, picture* source, const Rect* clip, SInt32 destination_x,
                         SInt32 destination_y, SInt32 source_x, SInt32 source_y, SInt32 scale, SInt32 angle,
                         bool into_mask, bool use_grain, bool use_opacity, int item, StructuredCloneParams& params);
};

// The one instance; its state from the last Prepare is what RotatePictureClip paints.
extern Afro g_afro;
