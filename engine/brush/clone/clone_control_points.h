// The clone state: the clone source's control points, paired with destination points on the canvas, and
// the offset between them, with the operations that set them (clone type, source corners, destination
// points one by one, reset, a pattern as the clone source). Every change ends by recomputing the clone map
// (clone_mapping.h), which always goes from canvas to clone-source coordinates.
//
// The clone type of the current brush decides how many point pairs there are (`clone_max`): type 0 none,
// 1 one (an offset), 2 to 5 two (rotation, scale and mirror forms of an affine map), 6 three (a general
// affine map), 7 and 8 four (bilinear and perspective quad maps). A point set is complete when
// `clone_awaiting` is 0 and `clone_cnt` = `clone_max` > 0; only a complete set gives a map other than the
// identity. Source corner order is fixed: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
//
// The brush engine reads and writes these globals through its host context; they live for the process,
// start zeroed and are used by the single painting thread only.
#pragma once

#include "engine/foundation/toolbox/toolbox_rect.h"
#include "engine/foundation/types.h"

// Pairs of control points of the current clone type (0 to 4).
extern SInt16 clone_max;
// Source points that are set: clone_max once the corners are set, 0 after a reset.
extern SInt16 clone_cnt;
// Destination points still to be placed; 0 when the set is complete.
extern SInt16 clone_awaiting;
// Source points (clone-source pixels) and destination points (canvas pixels), columns and rows.
extern SInt16 clone_org_h[4];
extern SInt16 clone_org_v[4];
extern SInt16 clone_dest_h[4];
extern SInt16 clone_dest_v[4];
// The same points as (x, y) pairs of doubles: point i at 2i and 2i + 1.
extern double clone_src[8];
extern double clone_dest[8];
// The offset (source minus destination) fixed by the control points, and the offset in use for the next
// dab (the master offset, possibly moved by clone following and jitter).
extern SInt16 master_clone_delta_h;
extern SInt16 master_clone_delta_v;
extern SInt16 clone_delta_h;
extern SInt16 clone_delta_v;
// The tracing view (canvas blended with the clone source on screen).
extern UInt8 clone_tracing;
// Building the current brush variant resets the control points while this is set (initially 1).
extern UInt8 reset_clone_points_on_brush_build;

// Point pairs of a clone type: 0, 1, 2 (types 2 to 5), 3 (type 6), 4 (types 7 and 8); -1 for any other.
SInt16 clone_point_pairs(SInt32 type);

// Sets the current brush's clone type and its point count. With `force`, or when the type changes, the
// offsets are cleared and the map recomputed; when the point count changes the points go back to the
// source corners with the destination points on them. A type outside 0..8 becomes 0. `second` false
// records the change even when the type stays.
void set_clone_type(SInt32 type, bool second, bool force);
// Puts the source points on the corners of the clone source (all four, whatever clone_max is) and, while
// destination points were awaited, the destination points on them. Without a clone source the points are
// reset.
void set_clone_src_cp_to_corners();
// Places the next destination point at canvas pixel p; after a complete set, placing starts again at
// point 0. For clone type 0 it clears the offsets and counts instead.
void add_clone_dest_cp(Point p);
// Forgets the control points: nothing set, every point awaited, offsets 0. The map is left for the next
// recomputation, which installs the identity.
void reset_clone_cp();

// Tells the brush controller that the current brush changed.
void build_brush_notify_change();
// The on-screen clone-source marker: nothing is drawn on this platform.
void redraw_clone_marker();
void update_clone_marker(SInt16 h, SInt16 v);
