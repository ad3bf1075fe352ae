// Step arithmetic of the pen cache: radius, angle and squeeze steps, phase counts and the size estimate.
#include "engine/brush/pens/pen_cache.h"

#include "engine/brush/definition/brush_attributes.h"
#include "engine/brush/pens/dab_shapes.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/rounding.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncation toward zero into 32 bits, saturating; NaN gives 0.
SInt32 trunc32(double v) {
  // NaN fails both range tests below and would reach the cast, which is undefined for it, so it is
  // caught first.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<SInt32>(v);
}

// Products and quotients of 16.16 values in double precision, truncated.
SInt32 mul_fixed(SInt32 a, SInt32 b) { return trunc32(static_cast<double>(a) * b / 65536.0); }
// The division runs in double, so a zero divisor does not trap: the quotient is infinite and
// saturates, or is NaN for 0 / 0 and gives 0.
SInt32 div_fixed(SInt32 a, SInt32 b) { return trunc32(static_cast<double>(a) / b * 65536.0); }

// Intervals of an axis: |N(c)|, at least 1, so that the step divides by a positive count whichever way the
// axis runs and however short it is.
SInt32 intervals(SInt32 c) { return std::max<SInt32>(std::abs(SInt32{N(c)}), 1); }

// -v, saturating: the logarithm of a zero factor is the most negative value.
SInt32 negated(SInt32 v) { return v == INT32_MIN ? INT32_MAX : -v; }

}  // namespace

// Positive values round to the nearest unit; truncation toward zero can leave negative ones a unit
// closer to zero, so -1.0 gives -65535.
Fixed to_fixed(double value) { return trunc32(value * 65536.0 + 0.5); }

Fixed pen_thinness(float thinness) {
  const double t = thinness > 0.0f ? std::clamp<double>(thinness, kThinnestBrushShape, 1.0) : thinness;
  return to_fixed(t);
}

// The sum is 64-bit so that it cannot overflow near the top of the range. A saturated INT32_MAX
// rounds to 32768 and wraps to -32768 in the result; intervals widens before taking the absolute
// value and so gets 32768 back.
SInt16 N(SInt32 c) { return static_cast<SInt16>((static_cast<SInt64>(c) + 32768) >> 16); }

PenSteps compute_pen_steps(BrushDefinition const& def) {
  PenSteps s{};
  s.thinness = pen_thinness(def.thinness);
  s.min_radius = to_fixed(def.radius * def.min_radius_fraction);
  s.min_x = to_fixed(def.min_x_squeeze);
  s.min_y = to_fixed(def.min_y_squeeze);
  s.max_x = to_fixed(def.max_x_squeeze);
  s.max_y = to_fixed(def.max_y_squeeze);

  // Radius steps: a geometric series from the smallest radius to "radius".
  s.radius_ratio = 65536;
  s.rad_count = 1;
  if (def.min_radius_fraction != 1.0f) {
    // When the smallest radius is under one pixel the series starts at one pixel instead, and L
    // spans ln(radius) rather than -ln(fraction).
    s.start_at_one = def.min_radius_fraction * def.radius < 1.0f;
    const SInt32 L = s.start_at_one ? to_fixed(std::log(def.radius)) : negated(to_fixed(std::log(def.min_radius_fraction)));
    const SInt32 G = to_fixed(std::log(def.radius_log));
    if (G > 0) {
      const SInt32 n = intervals(trunc32(static_cast<double>(L) / G * 65536));
      // "radius-log" only fixes the number of intervals; the ratio is derived again from the
      // rounded count so that the last step lands on "radius". Radius 16 with fraction 0.25 and
      // log factor 2 gives n = 2, a ratio of about 2 and radii of about 4, 8 and 16.
      s.radius_ratio = FixExp(trunc32(static_cast<double>(L) / (n * 65536.0) * 65536));
      s.rad_count = n + 1;
    }
  }

  // Angle steps from "base-angle" over "delta-angle", no finer than "min-angle" (at least 2288, ~2 degrees).
  s.angle_step = 0;
  s.ang_count = 1;
  if (def.delta_angle != 0.0f) {
    const SInt32 m = std::max<SInt32>(to_fixed(def.min_angle), 2288);
    const SInt32 D = to_fixed(def.delta_angle);
    // The count is rounded first and the step then divides the whole sweep: a delta of 1.0 with a
    // minimum of 0.3 gives n = 3, a step of 21845 and four angles, from the base angle to the base
    // plus delta.
    const SInt32 n = intervals(trunc32(static_cast<double>(D) / m * 65536));
    s.angle_step = trunc32(static_cast<double>(D) / (n * 65536.0) * 65536);
    s.ang_count = n + 1;
  }

  // Squeeze steps from the max squeezes toward the min squeezes, geometric in the axis that changes most.
  s.x_step = s.y_step = 0;
  s.squeeze_count = 1;
  if (s.min_x != s.max_x || s.min_y != s.max_y) {
    s.squeeze_flag = true;
    const float dx = def.min_x_squeeze - def.max_x_squeeze;
    const float dy = def.min_y_squeeze - def.max_y_squeeze;
    const bool use_x = std::fabs(dx) >= std::fabs(dy);
    const float a = use_x ? def.min_x_squeeze : def.min_y_squeeze;
    const float b = use_x ? def.max_x_squeeze : def.max_y_squeeze;
    // The smaller squeeze has the larger negated logarithm, so nA - nB counts the factors of
    // "squeeze-log" between the two ends.
    const SInt32 A = negated(to_fixed(std::log(std::min(a, b))));
    const SInt32 B = negated(to_fixed(std::log(std::max(a, b))));
    const SInt32 G = to_fixed(std::log(def.squeeze_log));
    if (G > 0) {
      const SInt16 nA = N(trunc32(static_cast<double>(A) / G * 65536));
      const SInt16 nB = N(trunc32(static_cast<double>(B) / G * 65536));
      // Ends that round to the same count still get one interval, so both are built and the
      // divisions below are by at least 1. The logarithms choose only the count, as
      // do_squeeze_step adds equal increments: 1.0 down to 0.25 with factor 2 gives n = 2 and
      // squeezes of about 1.0, 0.625 and 0.25.
      const SInt32 n = nB >= nA ? 1 : nA - nB;
      s.x_step = to_fixed(dx / n);
      s.y_step = to_fixed(dy / n);
      s.squeeze_count = n + 1;
    }
  } else {
    // Without a range, the flag still goes up for a fixed squeeze below 1.0, because it decides
    // whether do_angular_step shapes the pen by the squeezes or by thinness.
    s.squeeze_flag = s.max_x < 65536 || s.max_y < 65536;
  }
  return s;
}

Fixed pen_step_radius(PenSteps const& steps, SInt32 k) {
  // The ratio is raised to the power k through its logarithm; step 0 has power 1 and gives the
  // starting radius.
  const Fixed power = FixExp(trunc32(static_cast<double>(k) * 65536 * FixLog(steps.radius_ratio) / 65536));
  return steps.start_at_one ? power : mul_fixed(steps.min_radius, power);
}

SInt16 pen_phase_count(PenSteps const& steps, Fixed r, Fixed x_squeeze, Fixed y_squeeze) {
  if (bdef.dab_type == kDabStaticBristle) return 4;
  if (steps.squeeze_flag) {
    // The larger squeeze gives the longer half-axis, which picks 4 phases below 2 pixels, 2 below
    // 10 and 1 from there on. Phases count per axis, so 4 means 16 pens.
    const SInt32 e = mul_fixed(std::max(x_squeeze, y_squeeze), r);
    return e < 131072 ? 4 : e >= 655360 ? 1 : 2;
  }
  return r < 131072 ? 8 : r < 655360 ? 4 : r >= 1966080 ? 1 : 2;
}

Fixed pen_bristle_fraction(Fixed r) {
  return bdef.dab_type == kDabStaticBristle ? div_fixed(r, to_fixed(bdef.radius)) : 0;
}

void fix_squeeze_for_small_radius(Fixed* x_squeeze, Fixed* y_squeeze, Fixed radius) {
  if (radius <= 0) return;
  // A squeezed half-axis under one pixel is widened to one. The added unit makes up for the
  // truncated quotient: at radius 3 pixels, 21845 would give 65535 and still fail the test, while
  // 21846 gives 65538.
  for (Fixed* sq : {x_squeeze, y_squeeze})
    if (mul_fixed(radius, *sq) <= 65535) *sq = div_fixed(65536, radius) + 1;
}

void do_squeeze_step(SInt16 step, Fixed min_radius, Fixed max_x, Fixed max_y, bool start_at_one, Fixed x_step,
                     Fixed y_step, bool squeeze_flag, Fixed* x_squeeze, Fixed* y_squeeze) {
  *x_squeeze = static_cast<Fixed>(max_x + SInt64{step} * x_step);
  *y_squeeze = static_cast<Fixed>(max_y + SInt64{step} * y_step);
  // One squeeze step serves all radii, so the correction is made for the radius the series starts
  // from.
  if (squeeze_flag) fix_squeeze_for_small_radius(x_squeeze, y_squeeze, start_at_one ? 65536 : min_radius);
}

// The base angle comes from the global bdef, so angle_step and the other arguments must have been
// computed from that same definition.
void do_angular_step(SInt16 step, Fixed thinness, Fixed angle_step, bool squeeze_flag, Fixed x_squeeze,
                     Fixed y_squeeze, Fixed* angle, SInt32 forward[4], SInt32 backward[4]) {
  *angle = to_fixed(bdef.base_angle) + trunc32(static_cast<double>(step) * 65536 * angle_step / 65536);
  // FracCos and FracSin return 2.30 fractions; the shift by 14 brings them to 16.16.
  const SInt32 c = FracCos(*angle) >> 14;
  const SInt32 s = FracSin(*angle) >> 14;
  if (!squeeze_flag) {
    forward[0] = c, forward[1] = -s, forward[2] = div_fixed(s, thinness), forward[3] = div_fixed(c, thinness);
    backward[0] = c, backward[1] = mul_fixed(s, thinness), backward[2] = -s, backward[3] = mul_fixed(c, thinness);
  } else {
    forward[0] = div_fixed(c, x_squeeze), forward[1] = div_fixed(-s, x_squeeze);
    forward[2] = div_fixed(s, y_squeeze), forward[3] = div_fixed(c, y_squeeze);
    backward[0] = mul_fixed(c, x_squeeze), backward[1] = mul_fixed(s, x_squeeze);
    backward[2] = mul_fixed(-s, y_squeeze), backward[3] = mul_fixed(c, y_squeeze);
  }
}

// The disc's centre lies at (-dx, -dy), and right and bottom are exclusive. With r = 2 and dx =
// 0.25 the disc spans -2.25 to 1.75, so left is -4, right is 3 and there are 7 columns.
void bristle_array_rect(double r, double dx, double dy, SInt16* rows, SInt16* cols, SInt16* left, SInt16* top) {
  *left = static_cast<SInt16>(truefloor(-dx - r) - 1);
  const SInt16 right = static_cast<SInt16>(trueceiling(-dx + r) + 1);
  *top = static_cast<SInt16>(truefloor(-dy - r) - 1);
  const SInt16 bottom = static_cast<SInt16>(trueceiling(-dy + r) + 1);
  *rows = static_cast<SInt16>(bottom - *top);
  *cols = static_cast<SInt16>(right - *left);
}

UInt64 compute_pen_size(Fixed radius, Fixed, Fixed h_offset, Fixed v_offset, Fixed, Fixed x_squeeze,
                        Fixed y_squeeze) {
  if (bdef.thinness == 0.0f || bdef.radius == 0.0f) return 0;
  UInt64 rows = 0, cols = 0;
  switch (bdef.dab_type) {
    case kDabSinglePixel: rows = cols = 1; break;
    case kDabStaticBristle: {
      SInt16 r, c, l, t;
      bristle_array_rect(radius / 65536.0, h_offset / 65536.0, v_offset / 65536.0, &r, &c, &l, &t);
      // A negative count would turn into a huge unsigned size, so it is held at 0.
      rows = static_cast<UInt64>(std::max<SInt16>(r, 0));
      cols = static_cast<UInt64>(std::max<SInt16>(c, 0));
      break;
    }
    case kDabCircular:
    case kDabCaptured:
    case kDabEraser: rows = cols = static_cast<UInt64>(circular_dab_side(radius, x_squeeze, y_squeeze)); break;
    default: break;
  }
  // The 8 bytes are the pen_header in front of the dab.
  return rows * cols + 8;
}

UInt64 compute_aa_pen_size(Fixed radius, Fixed angle, SInt16 phases, Fixed bristle_fraction, Fixed x_squeeze,
                           Fixed y_squeeze) {
  // Four phases give offsets 0, 16384, 32768 and 49152; only the bristle dab's size depends on
  // them.
  const Fixed step = FixRatio(1, phases);
  UInt64 bytes = 0;
  for (SInt32 i = 0; i < phases; ++i)
    for (SInt32 j = 0; j < phases; ++j)
      bytes += compute_pen_size(radius, angle, j * step, i * step, bristle_fraction, x_squeeze, y_squeeze);
  return bytes;
}

UInt64 compute_brush_size(SInt32* rad_count, SInt32* ang_count, SInt32* squeeze_count) {
  const PenSteps s = compute_pen_steps(bdef);
  *rad_count = s.rad_count;
  *ang_count = s.ang_count;
  *squeeze_count = s.squeeze_count;
  const UInt64 entries = UInt64(s.rad_count) * UInt64(s.ang_count) * UInt64(s.squeeze_count);
  UInt64 bytes = sizeof(aa_pen*) * entries;
  // A cache of more than 32767 entries is refused whatever its size; do not walk it.
  if (entries > 32767) return bytes;
  for (SInt32 sq = 0; sq < s.squeeze_count; ++sq) {
    Fixed xs, ys;
    do_squeeze_step(static_cast<SInt16>(sq), s.min_radius, s.max_x, s.max_y, s.start_at_one, s.x_step, s.y_step,
                    s.squeeze_flag, &xs, &ys);
    for (SInt32 a = 0; a < s.ang_count; ++a) {
      Fixed angle;
      // This overwrites the global matrices, which afterwards hold those of the last squeeze and
      // angle step.
      do_angular_step(static_cast<SInt16>(a), s.thinness, s.angle_step, s.squeeze_flag, xs, ys, &angle,
                      pdef_forwards, pdef_backwards);
      Fixed r = s.start_at_one ? 65536 : s.min_radius;
      for (SInt32 k = 0; k < s.rad_count; ++k) {
        bytes += compute_aa_pen_size(r, angle, pen_phase_count(s, r, xs, ys), pen_bristle_fraction(r), xs, ys);
        // This running product truncates at each step, so it can differ in the low bits from
        // pen_step_radius.
        r = mul_fixed(r, s.radius_ratio);
      }
    }
  }
  return bytes;
}
