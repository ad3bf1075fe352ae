/*
 * Computes the coverage bytes of round pens, one position at a time, from a shared distance table
 * and falloff ramps. compute_circular_pen_dab walks the square block, converts each pixel to
 * radius units, applies thinning or the forward matrix, and hands the position to the captured,
 * pencil or general value function. The last two go through standard_dab_lookup, which reads
 * `standard_dab` without a null test, so build_standard_dab must have succeeded before. The block
 * side comes from circular_dab_side both here and at allocation, and the two must agree.
 */
#include "engine/brush/pens/dab_shapes.h"

#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/pens/pen_cache.h"
#include "engine/brush/pens/pen_picture.h"
#include "engine/foundation/toolbox/fast_roots.h"
#include "engine/foundation/toolbox/numeric_conversion.h"
#include "engine/foundation/toolbox/rounding.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/database/rip_memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

Handle standard_dab = nullptr;

namespace {

SInt16* distance_table() { return reinterpret_cast<SInt16*>(*standard_dab); }

// The four falloffs f(t), t from 0 at the centre to 1 at the rim.
double ramp_value(int k, double t) {
  switch (k) {
    case 1: return (1 - t) * (1 - t);
    case 2: return 2 * t * t * t - 3 * t * t + 1;
    case 3: return 1 - t;
    default: return 1 - t * t;
  }
}

// Products, quotients and sums of 16.16 values, formed in double and truncated toward zero; results
// beyond 32 bits saturate (far outside the dab, where the lookups answer 0), a quotient by 0 included.
SInt32 mul_fixed(SInt32 a, SInt32 b) { return toolbox_detail::TruncToInt32(static_cast<double>(a) * b / 65536.0); }
SInt32 div_fixed(SInt32 a, SInt32 b) { return toolbox_detail::TruncToInt32(static_cast<double>(a) / b * 65536.0); }
SInt32 add_fixed(SInt32 a, SInt32 b) { return toolbox_detail::TruncToInt32(static_cast<double>(a) + b); }

}  // namespace

// Does nothing once the block exists, so each pen allocation may call it. A cell is 1/128 of the
// radius, and the shift by 9 brings 128 cells to 16384, one radius.
void build_standard_dab() {
  if (standard_dab) return;
  Handle h = FullNewHandle(kStandardDabBytes);
  if (!h || !*h) {
    DisposeHandle(h);
    return;
  }
  standard_dab = h;
  std::memset(*h, 0, kStandardDabBytes);
  SInt16* table = distance_table();
  for (int i = 0; i < kStandardDabSide; ++i)
    for (int j = 0; j < kStandardDabSide; ++j)
      table[i * kStandardDabSide + j] = static_cast<SInt16>(quick_length(static_cast<SInt16>(i), static_cast<SInt16>(j)) >> 9);
  for (int k = 1; k <= 4; ++k) {
    UInt8* ramp = reinterpret_cast<UInt8*>(*h) + kStandardDabTableBytes + (k - 1) * kStandardDabRampLength;
    // Entry i stands for t = i / 4096: in the linear ramp, entry 1024 is 0.75 * 255 = 191.25,
    // stored as 191.
    for (int i = 0; i < kStandardDabRampLength; ++i) {
      const SInt16 v = trueround(ramp_value(k, i / 4096.0) * 255.0);
      ramp[i] = static_cast<UInt8>(std::clamp<SInt16>(v, 0, 255));
    }
  }
}

const UInt8* standard_dab_ramp(SInt32 k) {
  if (!standard_dab || k < 1 || k > 4) return nullptr;
  return reinterpret_cast<const UInt8*>(*standard_dab) + kStandardDabTableBytes + (k - 1) * kStandardDabRampLength;
}

SInt16 standard_dab_lookup(SInt32 x, SInt32 y) {
  // The sign is tested in 64 bits because the lowest SInt32 has no positive counterpart;
  // magnitudes past 65535 become 65536.
  const SInt32 a = x < 0 ? -static_cast<SInt64>(x) > 65535 ? 65536 : -x : x;
  const SInt32 b = y < 0 ? -static_cast<SInt64>(y) > 65535 ? 65536 : -y : y;
  if (a > 65535 || b > 65535) return 16384;
  const SInt16* table = distance_table();
  const int column = a >> 9, row = b >> 9;
  const SInt32 fa = a & 511, fb = b & 511;
  // With a at most 65535 the column is at most 127, so column + 1 stays within the 129 entries.
  // For x = 768 and y = 0 the column is 1 and fa is 256: halfway between 128 and 256, so 192.
  SInt16 p = table[row * kStandardDabSide + column];
  SInt16 q = table[row * kStandardDabSide + column + 1];
  if (fb > 0) {
    p = static_cast<SInt16>(p + (((table[(row + 1) * kStandardDabSide + column] - p) * fb) >> 9));
    if (fa > 0) q = static_cast<SInt16>(q + (((table[(row + 1) * kStandardDabSide + column + 1] - q) * fb) >> 9));
  }
  if (fa > 0) p = static_cast<SInt16>(p + (((q - p) * fa) >> 9));
  return p;
}

UInt8 GetDabValueAtPosition(SInt32 x, SInt32 y, SInt32 radius, SInt32 inner, const UInt8* water,
                            const UInt8* ramp, SInt32 profile, SInt32, SInt32) {
  const SInt32 d = standard_dab_lookup(x, y);
  if (d > 16383) return 0;
  if (ramp && profile <= 4) return ramp[d >> 2];
  if (profile == 5) {
    if (!water) return 0;
    // 4 * d is the distance in 16.16 radius units and h the same distance in pixels. With a radius
    // of 10 pixels and d = 8192 the depth is 5 pixels, so e is 80 sixteenths.
    const SInt32 h = mul_fixed(4 * d, radius);
    const SInt32 e = (radius - h) >> 12;
    if (e < 0) return 0;
    // The table ends 32 pixels deep; 65 is also what water_profile gives there.
    if (e > 511) return 65;
    return water[e];
  }
  if (profile == 6) {
    const SInt32 depth = 4 * d;
    if (depth < inner) return 255;
    // h is how far the position lies beyond inner, in 16.16 pixels; half a pixel gives 127. Below
    // a one-pixel radius inner is negative, so even the centre gets less than 255.
    const SInt64 h = static_cast<SInt64>(static_cast<double>(depth - inner) * radius / 65536.0);
    const SInt16 v = static_cast<SInt16>(((65536 - h) * 255) >> 16);
    return static_cast<UInt8>(std::clamp<SInt16>(v, 0, 255));
  }
  return 0;
}

UInt8 GetPencilDabValueAtPosition(SInt32 x, SInt32 y, SInt32, SInt32, const UInt8*, SInt32, SInt32, SInt32,
                                  double d1, double d2, double d3, double d4) {
  if (standard_dab_lookup(x, y) > 16383) return 0;
  const double fx = x / 65536.0;
  const double fy = std::fabs(y / 65536.0);
  double t = 0;
  if (fx < d1)
    t = (fx - d1) * d4;
  else if (fx > d2)
    t = std::sqrt((fx - d2) * d3);
  double v = (1 - t) * 255;
  // w is halfway from the axis to the rim at fx, and the value falls from there to 0 at the rim:
  // at fx = 0, fy = 0.75 keeps half. The lookup above has already turned away |fx| = 1, where w
  // would be a zero divisor.
  const double w = std::sqrt(1 - fx * fx) * 0.5;
  if (fy > w) v = v * (1 - (fy - w) / w);
  // Table rounding can take a position a hair past the fades; such bytes stay 0 instead of wrapping.
  return static_cast<UInt8>(std::clamp(double2int(v), 0, 255));
}

UInt8 GetCapturedDabValueAtPosition(SInt32 x, SInt32 y, Handle picture) {
  if (x < -65536 || y < -65536 || x > 65536 || y > 65536) return 0;
  // The range -65536 to 65536 is shifted and halved to 0 to 65536, then scaled to a 16.16 picture
  // position: x = 0 with 100 columns gives 50.0.
  return penpic_get_tmap(reinterpret_cast<UInt8**>(picture), ((x + 65536) >> 1) * penpic_ncols, ((y + 65536) >> 1) * penpic_nrows);
}

UInt8 water_profile(double x, double R) {
  double a = 2.0, b = 4.0;
  // Pens under 5 pixels pull in the end of the fall; under 3 pixels the fall disappears, because a
  // meets b.
  if (R - 1 < 4.0) b = R - 1;
  if (b < 2.0) a = b;
  double v;
  bool inner_mark = false;
  if (x >= 0 && x <= 1.3) {
    v = (std::sin(x / 1.3 * std::numbers::pi - std::numbers::pi / 2) + 1) / 2;
    inner_mark = true;
  } else if (x > 1.3 && x < a) {
    v = 1.0;
  } else if (x >= a && x < b) {
    const double t = (x - a) / (b - a);
    v = (std::sin(std::pow(t, 0.6) * std::numbers::pi + std::numbers::pi / 2) + 1) * 0.75 / 2 + 0.25;
  } else {
    return 65;
  }
  const SInt16 byte = std::clamp<SInt16>(static_cast<SInt16>(v * 255 + 0.5), 0, 255);
  // Bit 0 tells the outer rise from the rest. The fall ends near 0.25, which makes 64, and the set
  // bit turns that into the 65 used deeper inside.
  return static_cast<UInt8>(inner_mark ? byte & ~1 : byte | 1);
}

double map_between_intervals(double x, double a, double b, double c, double d) {
  // a must differ from b; x = a gives c and x = b gives d.
  return x * (d - c) / (b - a) + (c * b - d * a) / (b - a);
}

SInt32 circular_dab_side(SInt32 radius, SInt32 x_squeeze, SInt32 y_squeeze) {
  SInt32 r = radius;
  if (x_squeeze < 65536 || y_squeeze < 65536) r = mul_fixed(std::max(x_squeeze, y_squeeze), radius);
  // A radius of 10.5 pixels gives 24. The side is even, so side / 2 is the exact middle.
  return (r >> 16) * 2 + 4;
}

namespace {

// The pencil's fade positions: behind d1 the pen fades toward its back, beyond d2 toward its tip.
struct PencilShape {
  double d1, d2, d3, d4;
};

PencilShape pencil_shape(SInt32 x_squeeze, bool squeeze_flag) {
  if (!squeeze_flag) return {-0.8, -0.8, 1 / 1.8, -5.0};
  const double s = x_squeeze / 65536.0;
  const double max_x = bdef.max_x_squeeze;
  const double h = (bdef.min_x_squeeze - bdef.max_x_squeeze) * 0.5;
  const double mid = max_x + h;
  double d = -0.8;
  // The range may run up or down, so both orders are tested. Over its first half the fade start
  // moves from 0 to -0.8, then stays there: with max 1.0 and min 3.0, a squeeze of 1.5 gives -0.4.
  const bool between = h > 0 ? s >= max_x && s < mid : s <= max_x && s > mid;
  if (std::fabs(h) > 0.00001 && between) d = map_between_intervals(s, max_x, mid, 0.0, -0.8);
  return {d, d, 1 / (1 - d), 1 / (-1 - d)};
}

}  // namespace

void compute_circular_pen_dab(UInt8* dab, Handle picture, SInt32 radius, SInt32 angle, SInt32 x_squeeze,
                              SInt32 y_squeeze, SInt32 h_offset, SInt32 v_offset, const UInt8* water, SInt32,
                              const SInt32 forward[4], const SInt32*, bool squeeze_flag) {
  // Wet brushes, except pen type 36 and markers, use the water profile whatever the definition's
  // own profile is.
  const SInt32 p = bdef.is_digital_wet_brush() && bdef.pen_type != 36 && !bdef.is_marker_brush() ? 5 : bdef.profile;
  const SInt32 side = circular_dab_side(radius, x_squeeze, y_squeeze);
  const SInt32 cx = (side / 2) * 65536 + h_offset;
  const SInt32 cy = (side / 2) * 65536 + v_offset;
  const SInt32 ustart = div_fixed(-cx, radius);
  const SInt32 vstart = div_fixed(-cy, radius);
  const SInt32 step = div_fixed(65536, radius);
  const SInt32 thinness = pen_thinness(bdef.thinness);
  // inner lies one pixel inside the rim: at a radius of 10 pixels, step is 6553 and inner 58983.
  const SInt32 inner = p == 6 ? 65536 - step : 0;
  const UInt8* ramp = p >= 1 && p <= 4 ? standard_dab_ramp(p) : nullptr;
  const PencilShape pencil = p == 7 ? pencil_shape(x_squeeze, squeeze_flag) : PencilShape{};
  const bool captured = bdef.dab_type == kDabCaptured && picture;

  for (SInt32 i = 0; i < side; ++i) {
    // The position is formed in double from the row number, so a huge step saturates instead of
    // overflowing.
    const SInt32 v = toolbox_detail::TruncToInt32(vstart + static_cast<double>(i) * step);
    for (SInt32 j = 0; j < side; ++j) {
      const SInt32 u = toolbox_detail::TruncToInt32(ustart + static_cast<double>(j) * step);
      SInt32 x, y;
      // A plain disc has no direction and needs no matrix; the pencil differs from back to front,
      // so it takes one of the later branches.
      if (!squeeze_flag && thinness == 65536 && p != 7) {
        x = u, y = v;
      } else if (!squeeze_flag && angle == 0) {
        x = u, y = div_fixed(v, thinness);
      } else {
        x = add_fixed(mul_fixed(forward[0], u), mul_fixed(forward[1], v));
        y = add_fixed(mul_fixed(forward[2], u), mul_fixed(forward[3], v));
      }
      UInt8 value;
      if (captured)
        value = GetCapturedDabValueAtPosition(x, y, picture);
      else if (p == 7)
        value = GetPencilDabValueAtPosition(x, y, radius, inner, ramp, p, x_squeeze, y_squeeze, pencil.d1,
                                            pencil.d2, pencil.d3, pencil.d4);
      else
        value = GetDabValueAtPosition(x, y, radius, inner, water, ramp, p, x_squeeze, y_squeeze);
      dab[i * side + j] = value;
    }
  }
}

void compute_single_pixel_pen_dab(UInt8*) {}
