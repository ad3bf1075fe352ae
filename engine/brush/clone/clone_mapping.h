// The clone map: from canvas coordinates to clone-source coordinates, built from the control points of
// clone_control_points.h and recomputed whenever the clone type or a point changes. Its form follows the
// number of point pairs (`clone_max`): none (the source pixel is the canvas pixel), an integer offset (1),
// an affine map in six doubles (2 and 3), or a pair of bilinear or perspective quad maps (4). A point set
// that is not complete maps as the identity.
//
// The map serves 16.16 points (brush classes, liquid ink), pixel points (stroke and well code, host
// callbacks) and, through clone_fetch.h, spans. At the start of each dab `update_clone_offsets` places the
// first destination point of a one-point clone and, for the clone stores, moves the offset by clone
// following and clone jitter. Single painting thread; nothing is locked.
#pragma once

#include "engine/brush/clone/clone_control_points.h"
#include "engine/foundation/toolbox/numeric_conversion.h"
#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

// The affine map of two and three pairs: u = x·l0 + y·l2 + l4, v = x·l1 + y·l3 + l5.
extern double clone_lxf[6];
// The quad maps of four pairs: canvas quad to the unit square (`coef1`) and the square to the source quad
// (`coef2`); bilinear coefficients for type 7, 3 x 3 matrices for type 8.
extern double coef1[9];
extern double coef2[9];
// Orientation of the destination quad (picks the root of the inverse bilinear map).
extern SInt32 bilinear_ccw;
// Set while coef1 and coef2 hold the map of a complete four-point set; otherwise four-point types map as
// the identity.
extern UInt8 clone_quad_map_set;
// Whole seconds of absolute time at the last clone jitter; 0 before the first.
extern UInt32 last_clone_jitter_time;
// The clock of clone jitter, seconds of absolute time (the platform clock; tests install their own).
extern double (*clone_jitter_clock)();

// Recomputes the map from the control points and the current brush's clone type.
void refigure_clone_mapping();
// The identity map for the current point count.
void set_identity_mapping();

// map_clone_fixed of every form, out of line.
void map_clone_fixed_general(const SInt32* in, SInt32* out);
// Maps the 16.16 point (in[0], in[1]) into out; in may be out. Quad maps round to the nearest 1/65536.
// The identity and the offset are mapped inline: the brush classes map every hair's pickup.
inline void map_clone_fixed(const SInt32* in, SInt32* out) {
  if (clone_max == 0) {
    out[0] = in[0];
    out[1] = in[1];
  } else if (clone_max == 1) {
    out[0] = toolbox_detail::WrapAdd(in[0], static_cast<SInt32>(static_cast<UInt32>(clone_delta_h) << 16));
    out[1] = toolbox_detail::WrapAdd(in[1], static_cast<SInt32>(static_cast<UInt32>(clone_delta_v) << 16));
  } else {
    map_clone_fixed_general(in, out);
  }
}
// Whether the map moves x and y each on its own (the identity or an offset): a cross of points maps to a
// cross.
inline bool clone_map_separable() { return clone_max == 0 || clone_max == 1; }
// map_clone_fixed of `count` points in place, the map's form read once for all of them.
inline void map_clone_fixed_points(SInt32 (*points)[2], int count) {
  if (clone_max == 0) return;
  if (clone_max == 1) {
    const SInt32 dh = static_cast<SInt32>(static_cast<UInt32>(clone_delta_h) << 16);
    const SInt32 dv = static_cast<SInt32>(static_cast<UInt32>(clone_delta_v) << 16);
    for (int i = 0; i < count; ++i) {
      points[i][0] = toolbox_detail::WrapAdd(points[i][0], dh);
      points[i][1] = toolbox_detail::WrapAdd(points[i][1], dv);
    }
    return;
  }
  for (int i = 0; i < count; ++i) map_clone_fixed_general(points[i], points[i]);
}
class picture;
// The clone source's colour at the mapped 16.16 point, through the host's interpolating readers: a
// canvas source composited with its layers, any other picture (or a canvas without the compositing
// reader) its own pixels; 0 without a source or reader. The brush classes' clone pickups share it.
UInt32 read_clone_source(picture* source, SInt32 x, SInt32 y);
// Maps a canvas pixel to a source pixel: offsets wrap at 16 bits, affine results clamp to 16 bits,
// quad results are truncated.
void map_clone_short(SInt16 x, SInt16 y, Point* out);
void map_clone_point(const Point* in, Point* out);
void map_clone_short_short(SInt16 x, SInt16 y, SInt16* ox, SInt16* oy);

// The per-dab update: every store procedure calls it at the start of a dab (canvas pixel of the dab in
// the drawing picture), the clone stores with for_clone true.
void update_clone_offsets(Point dab, bool for_clone);
