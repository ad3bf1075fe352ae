/*
 * Turns the clone control points into the current canvas-to-source map and applies that map to
 * points. The refigure step picks its coefficients by bdef.clone_type, while the mapping functions
 * pick their form by clone_max, so the two must agree whenever a point is mapped. Results live in
 * globals: the clone_delta pair, clone_lxf, or coef1 and coef2 with clone_quad_map_set telling
 * whether they may be used. Following and jitter then change the clone_delta pair between dabs and
 * leave the master pair as the base that jitter starts from.
 */
#include "engine/brush/clone/clone_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/brush/clone/clone_control_points.h"
#include "engine/brush/clone/quad_maps.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/globals/brush_globals.h"
#include "engine/brush/host/host_tables.h"
#include "engine/foundation/toolbox/fixed_math.h"
#include "engine/foundation/toolbox/numeric_conversion.h"
#include "engine/foundation/toolbox/random.h"
#include "engine/picture/model/picture_model.h"
#include "platform/core/clock.h"

// Starts as the identity, so an affine map used before the first refigure leaves points in place.
double clone_lxf[6] = {1, 0, 0, 1, 0, 0};
double coef1[9] = {};
double coef2[9] = {};
SInt32 bilinear_ccw = 0;
UInt8 clone_quad_map_set = 0;
UInt32 last_clone_jitter_time = 0;
double (*clone_jitter_clock)() = &platform::AbsoluteTimeNow;

namespace {

constexpr double kIdentityAffine[6] = {1, 0, 0, 1, 0, 0};

// A control vector's length, 1.0 when it is too short to divide by.
double control_length(double dh, double dv) {
  const double length = std::sqrt(dh * dh + dv * dv);
  return std::fabs(length) < 0.01 ? 1.0 : length;
}

bool tiling_quads() { return (bdef.clone_flags & kClone4PtTiling) != 0; }

// The four-point map of p in place; false for a type without a quad map.
bool map_quad(double* p) {
  // Rewriting p in place works because each quad map keeps its unit-square point in a local of its
  // own.
  switch (bdef.clone_type) {
    case kCloneBilinear4:
      (tiling_quads() ? bilinear_quad_wrap_map : bilinear_quad_map)(coef1, coef2, p, p, bilinear_ccw);
      return true;
    case kClonePerspective4:
      (tiling_quads() ? perspective_quad_wrap_map : perspective_quad_map)(coef1, coef2, p, p);
      return true;
    default:
      return false;
  }
}

SInt16 add16(SInt32 a, SInt32 b) { return static_cast<SInt16>(a + b); }

}  // namespace

// Resets only the form that clone_max selects; the coefficients of the other forms keep their old
// values.
void set_identity_mapping() {
  if (clone_max <= 1) {
    clone_delta_h = master_clone_delta_h = 0;
    clone_delta_v = master_clone_delta_v = 0;
  } else if (clone_max <= 3) {
    std::copy(kIdentityAffine, kIdentityAffine + 6, clone_lxf);
  } else {
    // Coefficients left from an earlier set (or all zero) would send every pixel to one source point.
    clone_quad_map_set = 0;
  }
}

void refigure_clone_mapping() {
  // An unfinished point set has to stop here, because the cases below read every pair their type
  // needs. The last test sends a type without points through the same reset, which zeroes its
  // offsets.
  if (clone_awaiting != 0 || clone_cnt < clone_max || (clone_cnt == 0 && clone_max == 0)) {
    set_identity_mapping();
    return;
  }
  const double D0h = clone_dest_h[0], D0v = clone_dest_v[0], D1h = clone_dest_h[1], D1v = clone_dest_v[1];
  const double S0h = clone_org_h[0], S0v = clone_org_v[0], S1h = clone_org_h[1], S1v = clone_org_v[1];
  const double ddh = D1h - D0h, ddv = D1v - D0v;
  const double dsh = S1h - S0h, dsv = S1v - S0v;
  const double Ld = control_length(ddh, ddv);
  const double Ls = control_length(dsh, dsv);

  // Stays the identity for a type that has no affine case below.
  double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  switch (bdef.clone_type) {
    case kCloneNormal1:
      // The offset is source minus destination: a source point at 150 and a destination at 100
      // give 50, so canvas column 120 reads source column 170. Setting the master as well makes
      // this the base for later jitter.
      clone_delta_h = master_clone_delta_h = static_cast<SInt16>(clone_org_h[0] - clone_dest_h[0]);
      clone_delta_v = master_clone_delta_v = static_cast<SInt16>(clone_org_v[0] - clone_dest_v[0]);
      break;
    case kCloneRotateScale2: {
      // The third corners turn each control vector a quarter turn, in whole pixels.
      const int d2h = clone_dest_h[0] + clone_dest_v[1] - clone_dest_v[0];
      // With D0 at (10, 10) and D1 at (20, 10) the third corner is (10, 0). The source corner is
      // turned the same way, so this map rotates and scales but does not mirror.
      const int d2v = clone_dest_v[0] + clone_dest_h[0] - clone_dest_h[1];
      const int s2h = clone_org_h[0] + clone_org_v[1] - clone_org_v[0];
      const int s2v = clone_org_v[0] + clone_org_h[0] - clone_org_h[1];
      find_affine_map(D0h, D0v, D1h, D1v, d2h, d2v, S0h, S0v, S1h, S1v, s2h, s2v, M);
      break;
    }
    case kCloneScale2:
      // The source triangle takes the destination's direction and the source's length, which
      // leaves scaling without rotation. A destination vector of 100 pixels and a source vector of
      // 50 make 100 canvas pixels cover 50 source pixels.
      find_affine_map(D0h, D0v, D1h, D1v, D0h + ddv, D0v - ddh,  //
                      S0h, S0v, S0h + ddh * Ls / Ld, S0v + ddv * Ls / Ld, S0h + ddv * Ls / Ld, S0v - ddh * Ls / Ld,
                      M);
      break;
    case kCloneRotate2:
      // Here the source vector keeps its direction but is stretched to the destination's length,
      // so distances survive and only the angle changes.
      find_affine_map(D0h, D0v, D1h, D1v, D0h + ddv, D0v - ddh,  //
                      S0h, S0v, S0h + dsh * Ld / Ls, S0v + dsv * Ld / Ls, S0h + dsv * Ld / Ls, S0v - dsh * Ld / Ls,
                      M);
      break;
    case kCloneRotateMirror2:
      // Unit vectors remove the scale, and the third corners are turned in opposite directions,
      // which makes the mirror. With both vectors pointing along +h, a canvas step of (0, 1)
      // becomes a source step of (0, -1).
      find_affine_map(D0h, D0v, D0h + ddh / Ld, D0v + ddv / Ld, D0h - ddv / Ld, D0v + ddh / Ld,  //
                      S0h, S0v, S0h + dsh / Ls, S0v + dsv / Ls, S0h + dsv / Ls, S0v - dsh / Ls, M);
      break;
    case kCloneRotateScaleShear3:
      find_affine_map(D0h, D0v, D1h, D1v, clone_dest_h[2], clone_dest_v[2],  //
                      S0h, S0v, S1h, S1v, clone_org_h[2], clone_org_v[2], M);
      break;
    case kCloneBilinear4:
      // Both coefficient sets describe square to quad; the destination's is inverted for each
      // point during mapping, which is why its orientation is kept too.
      setup_bilinear_quad_mapping(clone_dest, coef1);
      setup_bilinear_quad_mapping(clone_src, coef2);
      bilinear_ccw = is_bilinear_ccw(clone_dest) ? 1 : 0;
      clone_quad_map_set = 1;
      break;
    case kClonePerspective4:
      // Unlike the bilinear case, the inverse is a matrix, so coef1 is already the quad-to-square
      // direction.
      setup_perspective_quad_to_square_mapping(clone_dest, coef1);
      setup_perspective_square_to_quad_mapping(clone_src, coef2);
      clone_quad_map_set = 1;
      break;
    default:
      clone_delta_h = master_clone_delta_h = 0;
      clone_delta_v = master_clone_delta_v = 0;
      break;
  }
  // Points are row vectors, so the translation sits in the third row (M[6], M[7]). The third
  // column is constant for an affine map and is dropped.
  if (clone_max >= 2 && clone_max <= 3) {
    clone_lxf[0] = M[0];
    clone_lxf[1] = M[1];
    clone_lxf[2] = M[3];
    clone_lxf[3] = M[4];
    clone_lxf[4] = M[6];
    clone_lxf[5] = M[7];
  }
}

void map_clone_fixed_general(const SInt32* in, SInt32* out) {
  switch (clone_max) {
    case 0:
    case 1:
      map_clone_fixed(in, out);
      break;
    case 2:
    case 3: {
      // Both results are computed before either is stored, because out may be the same array as
      // in.
      const SInt32 x = lxf_x(in[0], in[1], clone_lxf);
      const SInt32 y = lxf_y(in[0], in[1], clone_lxf);
      out[0] = x;
      out[1] = y;
      break;
    }
    case 4: {
      if (!clone_quad_map_set) {
        out[0] = in[0];
        out[1] = in[1];
        break;
      }
      // The quad coefficients are in pixels, so 16.16 values are scaled first: 98304 becomes 1.5.
      double p[2] = {in[0] / 65536.0, in[1] / 65536.0};
      // A type without a quad map leaves out as the caller passed it.
      if (!map_quad(p)) break;
      out[0] = toolbox_detail::TruncToInt32(p[0] * 65536.0 + 0.5);
      out[1] = toolbox_detail::TruncToInt32(p[1] * 65536.0 + 0.5);
      break;
    }
    default:
      break;
  }
}

void map_clone_short(SInt16 x, SInt16 y, Point* out) {
  switch (clone_max) {
    case 0:
      out->h = x;
      out->v = y;
      break;
    case 1:
      out->h = add16(x, clone_delta_h);
      out->v = add16(y, clone_delta_v);
      break;
    case 2:
    case 3:
      out->h = lxf_x_short(x, y, clone_lxf);
      out->v = lxf_y_short(x, y, clone_lxf);
      break;
    case 4: {
      if (!clone_quad_map_set) {
        out->h = x;
        out->v = y;
        break;
      }
      double p[2] = {static_cast<double>(x), static_cast<double>(y)};
      if (!map_quad(p)) break;
      // Pixel results drop the fraction, while the 16.16 path above adds a half unit before
      // truncating.
      out->h = toolbox_detail::TruncToInt16(p[0]);
      out->v = toolbox_detail::TruncToInt16(p[1]);
      break;
    }
    default:
      break;
  }
}

void map_clone_point(const Point* in, Point* out) { map_clone_short(in->h, in->v, out); }

void map_clone_short_short(SInt16 x, SInt16 y, SInt16* ox, SInt16* oy) {
  // Seeding p with the present outputs keeps them unchanged when the map writes nothing.
  Point p{*oy, *ox};
  map_clone_short(x, y, &p);
  *ox = p.h;
  *oy = p.v;
}

void update_clone_offsets(Point dab, bool for_clone) {
  if (clone_awaiting != 0) {
    Point p = dab;
    // The picture's offset is added to the dab before it can be recorded as a control point.
    if (main_drawing_picture != nullptr) {
      p.h = add16(p.h, main_drawing_picture->offset_h);
      p.v = add16(p.v, main_drawing_picture->offset_v);
    }
    // This type needs no points, so waiting ends at once with zero offsets.
    if (bdef.clone_type == kCloneNoOffset0) {
      clone_delta_h = master_clone_delta_h = 0;
      clone_delta_v = master_clone_delta_v = 0;
      clone_cnt = 0;
      clone_awaiting = 0;
    } else if (clone_max <= 1 && clone_cnt == 1) {
      add_clone_dest_cp(p);
    }
  }
  // Other stores may complete a waiting clone, but they must not move the offset by following or
  // jitter.
  if (!for_clone) return;

  if (clone_following) {
    // The source point trails the dab by the following amount, against the stroke direction.
    auto trail = [](Fract f) {
      // Shifting the 2.30 fraction right by 14 gives 16.16, and the amount is 16.16 too. A cosine
      // of 1.0 with an amount of 10.0 gives 655360, which rounds to 10 and returns -10.
      const double product = static_cast<double>(f >> 14) * static_cast<double>(clone_following_amount) / 65536.0;
      // The 64-bit type leaves room to add the rounding half even to a saturated 32-bit value.
      const int64_t fixed = toolbox_detail::TruncToInt32(product);
      return static_cast<SInt16>(-((fixed + 32768) >> 16));
    };
    clone_delta_h = trail(FracCos(stroke_direc));
    clone_delta_v = trail(FracSin(stroke_direc));
  }

  const SInt32 amount = bdef.clone_jitter_amount;
  const SInt32 threshold = bdef.clone_jitter_time_threshold;
  if (amount > 0) {
    const double seconds = clone_jitter_clock();
    const UInt32 now = seconds > 0 ? static_cast<UInt32>(std::min(seconds, 4294967295.0)) : 0;
    // The comparison is strict and in whole seconds: with a threshold of 2 and a last jitter at
    // 100, the next comes at 103. Dabs in between do not draw a new jitter.
    if (last_clone_jitter_time == 0 || now > last_clone_jitter_time + static_cast<UInt32>(threshold)) {
      last_clone_jitter_time = now;
      const UInt16 r1 = FixRand();
      // The discarded draw still advances the generator, so removing it would change the vertical
      // jitter and later random numbers.
      FixRand();
      const UInt16 r3 = FixRand();
      // Centres the jitter on zero: an amount of 10 gives -5 for a draw of 0 and 4 for a draw of
      // 65535.
      const SInt32 jh = ((amount * r1) >> 16) - amount / 2;
      const SInt32 jv = ((amount * r3) >> 16) - amount / 2;
      // Types with several points have no base offset, so the deltas hold the jitter alone.
      if (clone_max > 1) {
        clone_delta_h = static_cast<SInt16>(jh);
        clone_delta_v = static_cast<SInt16>(jv);
      } else {
        // Adding to the master offset rather than the current one keeps successive jitters from
        // accumulating into a drift.
        clone_delta_h = add16(master_clone_delta_h, jh);
        clone_delta_v = add16(master_clone_delta_v, jv);
      }
    }
  }
}

UInt32 read_clone_source(picture* source, SInt32 x, SInt32 y) {
  if (source == nullptr) return 0;
  // Without the compositing reader a canvas falls through to the plain reader below.
  if (auto* c = dynamic_cast<canvas*>(source); c != nullptr && glbFunc.pb_get_tmap_composited != nullptr)
    return glbFunc.pb_get_tmap_composited(c, x, y);
  return glbFunc.pb_get_tmap != nullptr ? glbFunc.pb_get_tmap(source, x, y) : 0;
}
