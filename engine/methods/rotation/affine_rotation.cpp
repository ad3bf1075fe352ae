/*
 * Turns and magnifies a rectangular clip of one picture and scan-converts it into another. Prepare
 * stores scale, angle and centres, then derives the matrices and the four turned corners from
 * them. RotatePictureClip reads the corners and the inverse matrix back, so it must follow a
 * Prepare made for the same clip. It walks the shape's left and right edges down row by row,
 * samples the source along each row and hands the row to the image-hose span writer. It changes
 * none of the stored geometry.
 */
#include "engine/methods/rotation/affine_rotation.h"

#include <cmath>
#include <vector>

#include "engine/methods/imagehose/image_hose_span.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/pixels/pixel_readers.h"

Afro g_afro;

namespace {

constexpr double kTwoPi = 6.28318530717958;

// The angle's low 16 bits as radians.
double turn_radians(SInt32 angle) { return static_cast<double>(angle & 0xFFFF) / 65536.0 * kTwoPi; }

// Truncating division of a 16.16 distance by a row count; 0 over no rows.
SInt32 slope(SInt32 distance, SInt32 rows) { return rows == 0 ? 0 : distance / rows; }

}  // namespace

SInt32 fixed_product(SInt32 p, SInt32 q) {
  // Truncation toward zero treats both signs alike: -3 times 0x8000 gives -1, where an arithmetic
  // shift would give -2. ComputeAffineMatrices relies on this symmetry for its translations.
  return static_cast<SInt32>(static_cast<double>(p) * static_cast<double>(q) / 65536.0);
}

void Affine::TransformPoint(SInt32* out, const SInt32* in) const {
  const SInt32 x = in[0], y = in[1];
  out[0] = fixed_product(x, a) + fixed_product(y, b) + tx;
  out[1] = fixed_product(x, c) + fixed_product(y, d) + ty;
}

void fix_rotate(SInt32* x, SInt32* y, SInt32 angle, SInt32 cx, SInt32 cy) {
  // Only the low 16 bits count, so the 0x10000 that SetDabcd passes for an upright clip turns
  // nothing.
  const double theta = turn_radians(angle);
  const double X = *x / 65536.0, Y = *y / 65536.0, CX = cx / 65536.0, CY = cy / 65536.0;
  const double dx = X - CX, dy = Y - CY;
  const double cs = std::cos(theta), sn = std::sin(theta);
  *x = static_cast<SInt32>((dx * cs + dy * sn + CX) * 65536.0 + 0.5);
  *y = static_cast<SInt32>((-dx * sn + dy * cs + CY) * 65536.0 + 0.5);
}

Rect Afro::Prepare(const Rect* clip, SInt32 destination_x, SInt32 destination_y, SInt32 source_x, SInt32 source_y,
                   SInt32 scale, SInt32 turn) {
  angle = turn;
  // The floor keeps the reciprocal in ComputeAffineMatrices within 32 bits: 256 gives 0x1000000,
  // while a scale of 1 would need 2^32.
  if (scale <= 255) scale = 256;
  x_scale = y_scale = scale;
  source_centre = {source_x, source_y};
  destination_centre = {destination_x, destination_y};
  // Both calls read the angle, scales and centres stored above, and the rectangle below reads the
  // corners SetDabcd leaves.
  ComputeAffineMatrices();
  SetDabcd(clip);
  return Rect{static_cast<SInt16>(fixed_round(topmost.y)), static_cast<SInt16>(fixed_round(leftmost.x)),
              static_cast<SInt16>(fixed_round(bottommost.y)), static_cast<SInt16>(fixed_round(rightmost.x))};
}

void Afro::ComputeAffineMatrices() {
  const double theta = turn_radians(angle);
  const SInt32 s = static_cast<SInt32>(std::sin(theta) * 65536.0 + 0.5);
  const SInt32 c = static_cast<SInt32>(std::cos(theta) * 65536.0 + 0.5);
  // The reciprocal scale in 16.16: a magnification of 0x20000 (2.0) gives 0x8000, half a source
  // pixel per destination pixel.
  const SInt32 ix = static_cast<SInt32>(65536.0 / x_scale * 65536.0);
  const SInt32 iy = static_cast<SInt32>(65536.0 / y_scale * 65536.0);
  const FixedPoint& dc = destination_centre;
  const FixedPoint& sc = source_centre;

  inverse.a = fixed_product(ix, c);
  inverse.b = fixed_product(iy, -s);
  inverse.c = fixed_product(ix, s);
  inverse.d = fixed_product(iy, c);
  // Needs a and b already set. The products cancel those TransformPoint forms for the destination
  // centre, so that point maps to the source centre exactly.
  inverse.tx = fixed_product(-dc.x, inverse.a) + fixed_product(-dc.y, inverse.b) + sc.x;
  inverse.ty = fixed_product(-dc.x, inverse.c) + fixed_product(-dc.y, inverse.d) + sc.y;
  inverse.unused[0] = inverse.unused[1] = 0;

  forward.a = fixed_product(x_scale, c);
  forward.b = fixed_product(y_scale, s);
  forward.c = fixed_product(x_scale, -s);
  forward.d = fixed_product(y_scale, c);
  forward.tx = fixed_product(-sc.x, forward.a) + fixed_product(-sc.y, forward.b) + dc.x;
  forward.ty = fixed_product(-sc.x, forward.c) + fixed_product(-sc.y, forward.d) + dc.y;
  forward.unused[0] = forward.unused[1] = 0;
}

void Afro::SetDabcd(const Rect* clip) {
  const SInt32 w = clip->right - clip->left, h = clip->bottom - clip->top;
  // The clip is scaled about the source centre: with scale 2.0, centre x 30, clip left 10 and
  // destination centre 100, left is 100 - 40 = 60.
  const SInt32 left = destination_centre.x - fixed_product(source_centre.x - clip->left * 65536, x_scale);
  const SInt32 top = destination_centre.y - fixed_product(source_centre.y - clip->top * 65536, y_scale);
  const SInt32 right = fixed_product(w * 65536, x_scale) + left;
  const SInt32 bottom = fixed_product(h * 65536, y_scale) + top;
  SInt32 a = angle & 0xFFFF;
  // An upright clip counts as a full turn and takes the last case below, where the top left corner
  // is topmost and the bottom left one leftmost.
  if (a == 0) a = 0x10000;

  const FixedPoint top_left{left, top}, top_right{right, top}, bottom_right{right, bottom},
      bottom_left{left, bottom};
  // Each quarter turn counter-clockwise passes the role of topmost to the next corner. An exact
  // quarter belongs to the case it ends: at 0x4000 the top right corner has become the upper left
  // one.
  if (a <= 0x4000) {
    topmost = top_right, rightmost = bottom_right, bottommost = bottom_left, leftmost = top_left;
  } else if (a <= 0x8000) {
    topmost = bottom_right, rightmost = bottom_left, bottommost = top_left, leftmost = top_right;
  } else if (a <= 0xC000) {
    topmost = bottom_left, rightmost = top_left, bottommost = top_right, leftmost = bottom_right;
  } else {
    topmost = top_left, rightmost = top_right, bottommost = bottom_right, leftmost = bottom_left;
  }
  for (FixedPoint* p : {&topmost, &rightmost, &bottommost, &leftmost})
    fix_rotate(&p->x, &p->y, a, destination_centre.x, destination_centre.y);
}

void Afro::RotatePictureClip(picture* destination, picture* source, const Rect* clip, SInt32, SInt32, SInt32, SInt32,
                             SInt32, SInt32, bool into_mask, bool use_grain, bool use_opacity, int,
                             StructuredCloneParams&) {
  // No picture carries an image pyramid, so every pixel comes from the bilinear sampler, bounded by the
  // clip so that a turned item never shows its neighbours in the nozzle picture.
  const Rect bounds = *clip;
  // The same rounding as in Prepare's rectangle, so the painted rows start at its top.
  const SInt32 yT = static_cast<SInt16>(fixed_round(topmost.y));
  const SInt32 yL = static_cast<SInt16>(fixed_round(leftmost.y));
  const SInt32 yR = static_cast<SInt16>(fixed_round(rightmost.y));
  const SInt32 yB = static_cast<SInt16>(fixed_round(bottommost.y));

  // Change of x per row along each edge: 6 pixels left over 3 rows gives -2.0. An edge spanning no
  // rows gets 0.
  const SInt32 sTL = slope(leftmost.x - topmost.x, yL - yT);
  const SInt32 sTR = slope(rightmost.x - topmost.x, yR - yT);
  const SInt32 sLB = slope(bottommost.x - leftmost.x, yB - yL);
  const SInt32 sRB = slope(bottommost.x - rightmost.x, yB - yR);

  const SInt32 yc = static_cast<SInt32>((static_cast<UInt32>(topmost.y) & 0xFFFF0000u) | 0x8000u);
  // Signed distance from the topmost corner to the half-pixel line yc: y = 10.25 gives 0.25, y =
  // 10.75 gives -0.25. Both edges are moved along their slopes by it.
  const SInt32 f = 0x8000 - (topmost.y & 0xFFFF);
  SInt32 left_x = topmost.x + fixed_product(sTL, f);
  SInt32 right_x = topmost.x + fixed_product(sTR, f);
  SInt32 right_slope = sTR;

  // The matrix is applied just once; from here the source position is carried forward by adding
  // matrix entries.
  SInt32 start[2] = {left_x, yc};
  inverse.TransformPoint(start, start);
  SInt32 su = start[0], sv = start[1];

  // Columns L to R are both included, hence more than the plain difference; the rest is room for
  // rounding.
  const SInt32 capacity = fixed_round(rightmost.x) - fixed_round(leftmost.x) + 3;
  if (capacity <= 0) return;
  std::vector<UInt32> row(static_cast<size_t>(capacity));
  SInt32 L = fixed_round(left_x);

  // One row of the shape: turn the right edge at the right corner's row, sample columns L to r(right edge),
  // write them (in the upper part only when more than one pixel), then step both edges down.
  auto paint_rows = [&](SInt32 first, SInt32 end, SInt32 left_slope, bool write_single) {
    for (SInt32 i = first; i < end; ++i) {
      // The right corner may fall in either pass, so the right edge's state lives outside the
      // lambda. Restarting from the corner's own x drops the error gathered by the repeated slope
      // steps.
      if (i == yR) {
        right_slope = sRB;
        right_x = rightmost.x;
      }
      const SInt32 R = fixed_round(right_x);
      // The edges stay between the leftmost and rightmost corners; the clamp only guards the row buffer.
      const SInt32 n = std::min(R - L + 1, capacity);
      SInt32 u = su, v = sv;
      for (SInt32 j = 0; j < n; ++j) {
        row[static_cast<size_t>(j)] = pb_get_tmap_alpha_in(source, bounds, u, v);
        // One column to the right in the destination moves the source position by the matrix's
        // first column, a and c.
        u += inverse.a;
        v += inverse.c;
      }
      if (write_single || R > L)
        output_image_hose_span(destination, row.data(), static_cast<int>(L), static_cast<int>(i), static_cast<int>(n),
                               into_mask, use_grain, use_opacity);
      // Keeps su, sv at the source position of column L in the row about to be painted: b and d
      // for the step down, then a and c for each column the left edge moved. Changing L without
      // this correction would shear the image.
      su += inverse.b;
      sv += inverse.d;
      const SInt32 old_L = L;
      left_x += left_slope;
      right_x += right_slope;
      L = fixed_round(left_x);
      su += (L - old_L) * inverse.a;
      sv += (L - old_L) * inverse.c;
    }
  };

  // Rows above the left corner. For an upright clip this pass covers the whole shape, since yL
  // equals yB.
  paint_rows(yT, yL, sTL, false);
  const SInt32 old_L = L;
  // The left edge restarts at its corner, and the source position follows the jump in L as it does
  // between rows.
  left_x = leftmost.x;
  L = fixed_round(leftmost.x);
  su += (L - old_L) * inverse.a;
  sv += (L - old_L) * inverse.c;
  paint_rows(yL, yB, sLB, true);
}
