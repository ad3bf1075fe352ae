/*
 * Draws a pen dab as many small round spots of a repeating point set, clipped to the pen's disc.
 * compute_bristle_pen_dab turns 16.16 pen values and the current `bdef` into pixels and a spacing,
 * and render_bristle_array draws in point-set units. The renderer writes the shared `seed` before
 * its first urand_local call, and each jitter value depends on the draws before it. The point set
 * in `pointbuf` must be loaded first, or the dab stays all zero.
 */
#include "engine/brush/pens/bristle_dab.h"

#include "engine/brush/definition/brush_attributes.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/foundation/toolbox/random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr SInt32 kBristleSeed = 0x1234567;

// Truncation, then one more when the exact value lies above.
SInt32 ceiling(double v) {
  const SInt32 t = static_cast<SInt32>(v);
  return t < v ? t + 1 : t;
}

}  // namespace

double urand_local() {
  rnd();
  return seed / 2147483647.0;
}

void compute_bristle_pen_dab(UInt8* dab, SInt32 radius, SInt32, SInt32 h_offset, SInt32 v_offset,
                             SInt32 bristle_fraction) {
  double spacing =
      bdef.speckle_scale * s_scale * std::pow(bristle_fraction / 65536.0, static_cast<double>(bdef.scale_size));
  // Bristles no closer than the reader allows at full size: the work of a pen grows with their count.
  const double closest = kClosestBristles * s_scale;
  // Zero and negative spacings pass through unchanged, and the renderer then leaves the dab blank.
  if (spacing > 0 && spacing < closest) spacing = closest;
  render_bristle_array(dab, radius / 65536.0, h_offset / 65536.0, v_offset / 65536.0, spacing, bdef.factor, 0.5,
                       0.5, true, bdef.rand_rad, avgmindist, kBristleSeed);
}

void render_bristle_array(UInt8* dab, double r, double dx, double dy, double spacing, double factor, double cx,
                          double cy, bool soften, double randomness, double mean, SInt32 seed_value) {
  SInt16 rows, cols, left, top;
  // The rectangle is worked out again from r, dx and dy, so these must be the values the block was
  // allocated with, or the writes run past it.
  bristle_array_rect(r, dx, dy, &rows, &cols, &left, &top);
  if (rows <= 0 || cols <= 0) return;
  std::memset(dab, 0, static_cast<size_t>(rows) * static_cast<size_t>(cols));
  if (!(spacing > 0) || !std::isfinite(spacing) || !pointbuf) return;

  dx = -dx, dy = -dy;
  // From here on lengths are in point-set units: with a spacing of 20, inv is 0.05 and one pixel
  // is 0.05 units.
  const double inv = 1 / spacing;
  const double ox = cx + dx * inv, oy = cy + dy * inv;
  const double gx0 = left * inv + ox, gx1 = (left + cols) * inv + ox;
  const double gy0 = top * inv + oy, gy1 = (top + rows) * inv + oy;
  const SInt32 ix0 = static_cast<SInt32>(std::floor(gx0)), ix1 = static_cast<SInt32>(std::floor(gx1));
  const SInt32 iy0 = static_cast<SInt32>(std::floor(gy0)), iy1 = static_cast<SInt32>(std::floor(gy1));
  const double base = mean * factor;
  seed = seed_value;
  const double R = r * inv, R2 = R * R;

  for (SInt32 k = 0; k < npoints; ++k)
    for (SInt32 iy = iy0; iy <= iy1; ++iy)
      for (SInt32 ix = ix0; ix <= ix1; ++ix) {
        const double X = pointbuf[k].x + ix, Y = pointbuf[k].y + iy;
        const double q = (X - ox) * (X - ox) + (Y - oy) * (Y - oy);
        // Skipped copies draw no jitter value, so changing this test or the loop order changes the
        // later bristles.
        if (q >= R2) continue;
        // Full size inside 80 % of the radius, falling linearly to the rim.
        const double size = std::min(1.0, (1 - std::sqrt(q / R2)) * 5);
        double b = ((urand_local() - 0.5) * randomness + 1.0) * base * size;
        double weight = 1.0;
        if (b < inv) {  // under one pixel: drawn one pixel wide, its strength scaled by its true size
          // At spacing 20, a b of 0.02 is 0.4 pixel: weight becomes 0.4 and b 0.05.
          weight = b * spacing;
          b = inv;
        }
        if (Y - b >= gy1 || Y + b < gy0 || X - b >= gx1 || X + b < gx0 || b <= 0) continue;
        const SInt32 row0 = Y - b < gy0 ? 0 : ceiling((Y - b - gy0) * spacing);
        const SInt32 row1 = Y + b >= gy1 ? rows : ceiling((Y + b - gy0) * spacing);
        const SInt32 col0 = X - b < gx0 ? 0 : ceiling((X - b - gx0) * spacing);
        const SInt32 col1 = X + b >= gx1 ? cols : ceiling((X + b - gx0) * spacing);
        const double b2 = b * b;
        for (SInt32 row = std::max(row0, 0); row < std::min<SInt32>(row1, rows); ++row) {
          const double ey = row * inv + gy0 - Y;
          for (SInt32 col = std::max(col0, 0); col < std::min<SInt32>(col1, cols); ++col) {
            const double ex = col * inv + gx0 - X;
            const double d2 = ex * ex + ey * ey;
            if (d2 >= b2) continue;
            double v = 1 - std::sqrt(d2 / b2);
            // v * b / inv is the distance to the rim in pixels, so the value is full from one
            // pixel inside the rim inward.
            if (soften) v = std::min(1.0, v * b / inv);
            v *= weight;
            const SInt32 value = static_cast<SInt32>(v * 255);
            UInt8& byte = dab[row * cols + col];
            if (value > byte) byte = static_cast<UInt8>(std::min(value, 255));
          }
        }
      }

  // Wet brushes end with two levels: 9 and below become 0, the rest 65.
  if (bdef.is_digital_wet_brush())
    for (SInt32 i = 0; i < rows * cols; ++i) dab[i] = dab[i] <= 9 ? 0 : 65;
}
