/*
 * Keeps the point pairs that tie clone-source pixels to canvas pixels. The clone type fixes the
 * number of pairs, the source points go to the source's corners, and canvas points are placed one
 * at a time while clone_awaiting counts down. Setting the corners or placing a point changes the
 * globals first and then has the map recomputed and the change posted, because the map depends on
 * them. The points are held both as integers and as doubles, and the two forms have to be written
 * together.
 */
#include "engine/brush/clone/clone_control_points.h"

#include <cstdint>

#include "engine/brush/catalogue/methods_category.h"
#include "engine/brush/clone/clone_mapping.h"
#include "engine/brush/clone/library_pattern.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/notification/brush_controller.h"
#include "engine/foundation/panels/desktop_window_hooks.h"
#include "engine/foundation/panels/recording_hooks.h"
#include "engine/foundation/services/update_dispatchers.h"
#include "engine/foundation/toolbox/numeric_conversion.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/views/view_operations.h"

SInt16 clone_max = 0;
SInt16 clone_cnt = 0;
SInt16 clone_awaiting = 0;
SInt16 clone_org_h[4] = {};
SInt16 clone_org_v[4] = {};
SInt16 clone_dest_h[4] = {};
SInt16 clone_dest_v[4] = {};
double clone_src[8] = {};
double clone_dest[8] = {};
SInt16 master_clone_delta_h = 0;
SInt16 master_clone_delta_v = 0;
SInt16 clone_delta_h = 0;
SInt16 clone_delta_v = 0;
UInt8 clone_tracing = 0;
UInt8 reset_clone_points_on_brush_build = 1;

namespace {

// The update ids the clone operations post.
constexpr SInt16 kUpdateCloneChanged = 270;
constexpr SInt16 kUpdateCloneType = 102;
constexpr SInt16 kUpdateCloneObeySelection = 242;
constexpr SInt16 kUpdateCloneCopySelection = 114;
constexpr SInt16 kUpdateClone4PtTiling = 0;
constexpr SInt16 kCloneTypeParameter = 78;
constexpr SInt16 kCloningMethodsCategory = 5;

// The offset in use and its master are cleared together, so no earlier clone following or jitter
// outlives the master it was based on.
void clear_offsets() {
  clone_delta_h = master_clone_delta_h = 0;
  clone_delta_v = master_clone_delta_v = 0;
}

// Destination points := source points, so that the map starts as the identity of the source onto the
// canvas.
void copy_source_points_to_destination() {
  for (int i = 0; i < 4; ++i) {
    clone_dest_h[i] = clone_org_h[i];
    clone_dest_v[i] = clone_org_v[i];
  }
  for (int i = 0; i < 8; ++i) clone_dest[i] = clone_src[i];
}

// Writes both forms of source point i; point 2, for example, fills clone_src[4] and clone_src[5].
void set_source_point(int i, SInt16 h, SInt16 v) {
  clone_org_h[i] = h;
  clone_org_v[i] = v;
  clone_src[2 * i] = h;
  clone_src[2 * i + 1] = v;
}

void post_clone_changed() { update_void_dispatcher(kUpdateCloneChanged, false); }

}  // namespace

SInt16 clone_point_pairs(SInt32 type) {
  switch (type) {
    case kCloneNoOffset0:
      return 0;
    case kCloneNormal1:
      return 1;
    case kCloneRotateScale2:
    case kCloneScale2:
    case kCloneRotate2:
    case kCloneRotateMirror2:
      return 2;
    case kCloneRotateScaleShear3:
      return 3;
    case kCloneBilinear4:
    case kClonePerspective4:
      return 4;
    default:
      // set_clone_type takes the negative count as the sign to fall back to type 0.
      return -1;
  }
}

// The old type and count are read before anything is written, since they decide how much is
// redone: a new count rebuilds the points, a new type or force clears the offsets and recomputes
// the map, and the updates are posted in every case.
void set_clone_type(SInt32 type, bool second, bool force) {
  const SInt16 old_max = clone_max;
  const bool changed = static_cast<SInt32>(bdef.clone_type) != type;
  if (force || changed) {
    SInt16 pairs = clone_point_pairs(type);
    if (pairs < 0) {
      type = kCloneNoOffset0;
      pairs = 0;
    }
    clone_max = pairs;
    if (clone_max != old_max) {
      set_clone_src_cp_to_corners();
      // The corner call copies the points only while some were awaited. After a complete set, say
      // going from 2 pairs to 4, the destination points would otherwise keep their old places.
      copy_source_points_to_destination();
    }
  }
  bdef.clone_type = static_cast<UInt8>(type);
  if (force || changed) {
    // The type is already stored in bdef, so this recomputation runs with the new type, unlike the
    // one made while the corners were set.
    clear_offsets();
    refigure_clone_mapping();
  }

  post_clone_changed();
  if (changed || !second) rec_short_parameter_change(kCloneTypeParameter, static_cast<SInt16>(type));
  update_short_dispatcher(kUpdateCloneType, static_cast<SInt16>(type), false);
  update_short_dispatcher(kUpdateCloneObeySelection, (bdef.clone_flags & kCloneObeySourceSelection) ? 1 : 0, false);
  update_short_dispatcher(kUpdateCloneCopySelection, (bdef.clone_flags & kCloneCopySourceSelection) ? 1 : 0, false);
  update_short_dispatcher(kUpdateClone4PtTiling, (bdef.clone_flags & kClone4PtTiling) ? 1 : 0, false);

  const bool four_point_sampling =
      clone_max == 4 && (get_methods_category() == kCloningMethodsCategory || bdef.clone_sample != 0);
  enable_disable_objects_in_updt_cat(four_point_sampling, 0, false);

  // Tracing is kept only for types 0 and 1. The flag is cleared before the buffers are
  // invalidated, so that the redraw finds it off.
  if (clone_tracing && type != kCloneNoOffset0 && type != kCloneNormal1) {
    clone_tracing = 0;
    inval_all_buffers();
    update_frames_for_tracing_paper();
    if (canvas::main_buffer) canvas::main_buffer->Invalidate();
  }
}

void set_clone_src_cp_to_corners() {
  picture* source = clone_source;
  if (source == nullptr) {
    // The reset does not recompute the map itself, so it is done here after the counts have
    // changed.
    reset_clone_cp();
    refigure_clone_mapping();
    post_clone_changed();
    return;
  }
  // All four corners are written below, but only the pairs of the current type count as set.
  clone_cnt = clone_max;
  const SInt16 right = static_cast<SInt16>(source->width - 1);
  const SInt16 bottom = static_cast<SInt16>(source->height - 1);
  set_source_point(0, 0, 0);
  set_source_point(1, right, 0);
  set_source_point(2, right, bottom);
  set_source_point(3, 0, bottom);

  // A library pattern is shown at its pattern scale: its right and bottom corners move by it. A scale of
  // 0 would divide by zero and is left unapplied.
  const Fixed scale = GetPatternScale();
  if (source == GetCurrentPatternFromLibrary() && scale != 0) {
    const double X = static_cast<double>(source->width - 1) * 65536.0;
    const double Y = static_cast<double>(source->height - 1) * 65536.0;
    const int64_t Xs = toolbox_detail::TruncToInt64(X / scale * 65536.0);
    const int64_t Ys = toolbox_detail::TruncToInt64(Y / scale * 65536.0);
    const SInt16 right_s = static_cast<SInt16>(((Xs + 0x8000) >> 16) - 1);
    const SInt16 bottom_s = static_cast<SInt16>(((Ys + 0x8000) >> 16) - 1);
    clone_org_h[1] = clone_org_h[2] = right_s;
    clone_org_v[2] = clone_org_v[3] = bottom_s;
    const double right_d = static_cast<double>(Xs) / 65536.0 - 1;
    const double bottom_d = static_cast<double>(Ys) / 65536.0 - 1;
    // The doubles keep the fraction that the integer corners lose by rounding. Indices 2 and 4 are
    // the x of points 1 and 2; 5 and 7 are the y of points 2 and 3.
    clone_src[2] = clone_src[4] = right_d;
    clone_src[5] = clone_src[7] = bottom_d;
  }

  // Completing an awaited set puts the destination points on the source points. A set that was
  // already complete keeps the destination points the user placed.
  if (clone_awaiting != 0) {
    clone_awaiting = 0;
    copy_source_points_to_destination();
  }
  refigure_clone_mapping();
  post_clone_changed();
}

void add_clone_dest_cp(Point p) {
  if (bdef.clone_type == kCloneNoOffset0) {
    clear_offsets();
    clone_awaiting = 0;
    clone_cnt = 0;
    return;
  }
  // A type without points (or a count out of its range) has no point to place.
  if (clone_max <= 0 || clone_max > 4) return;
  // A complete set has nothing awaited, so the count starts again and the next point replaces
  // point 0.
  if (clone_awaiting <= 0 || clone_awaiting > clone_max) clone_awaiting = clone_max;
  // With 4 pairs and 3 still awaited, the point goes to index 1.
  const int i = clone_max - clone_awaiting;
  clone_dest_h[i] = p.h;
  clone_dest_v[i] = p.v;
  clone_dest[2 * i] = p.h;
  clone_dest[2 * i + 1] = p.v;
  clone_awaiting -= 1;
  refigure_clone_mapping();
  post_clone_changed();
}

// Awaiting the full count also makes the next set_clone_src_cp_to_corners with a source put the
// destination points on the corners, provided the type has any pairs.
void reset_clone_cp() {
  clone_cnt = 0;
  clone_awaiting = clone_max;
  clear_offsets();
}

void build_brush_notify_change() { BLBrushController::instance()->currentBrushChanged(); }

void redraw_clone_marker() {}

void update_clone_marker(SInt16, SInt16) {}
