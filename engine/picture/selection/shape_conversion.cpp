/*
 * Turns a shape's outline into a frisket, and uses that frisket either as the canvas's selection
 * or as the outline of a new floating layer. shape_to_frisket copies the control points, closes
 * the curve and calls itself for sub-paths. shape_to_selection then hands the frisket to the
 * canvas's list or renders it into the mask, while rasterize_shape_into_floaters builds one layer
 * for the fill and one for the stroke. Ownership moves with each step, so every failure path has
 * to free what was made before it.
 */
#include "engine/picture/selection/shape_conversion.h"

#include <cstring>

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/toolbox/toolbox_memory.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/frisket_render.h"
#include "engine/picture/selection/friskets.h"
#include "engine/picture/selection/marquee.h"
#include "engine/picture/selection/selection_antialias.h"
#include "engine/picture/selection/selection_state.h"
#include "engine/picture/selection/shape_rendering.h"

namespace {

constexpr SInt32 kCurveBytes = static_cast<SInt32>(sizeof(frisket_curve_point));

// The floating layer of a shape's fill or stroke, over r of the current canvas.
layer* make_shape_layer(shape* s, const Rect& r, bool stroke) {
  Rect area = r;
  layer* l = make_floating_picture(canvas::main_buffer, &area, 0xFF000000u);
  if (l == nullptr) {
    error("ShapeRen: Can't allocate picture for rasterized shape");
    return nullptr;
  }
  l->bounds = r;
  tile_render_shape(s, l, stroke);
  if (stroke)
    l->composite_mode = static_cast<SInt16>((l->attributes >> 26) & kShapeMethodMask);
  else
    l->composite_mode = s->fill_method();
  if (frisket* f = shape_to_frisket(s, stroke)) {
    // The layer's list owns the frisket from here on. Its points are still in picture coordinates,
    // so they are shifted by the negated layer offset: with offset_h 100, a point at 130 moves to
    // 30.
    insqueue(l->friskets.prev, &f->link);
    SInt32 offset[2] = {-l->offset_h, -l->offset_v};
    translate_frisket(f, offset);
  } else {
    error("ShapeRen: Can't allocate frisket for converted shape's floater");
  }
  return l;
}

}  // namespace

frisket* shape_to_frisket(shape* s, bool stroke) {
  if (stroke || s == nullptr) return nullptr;
  frisket* f = new frisket;
  f->name = s->name;
  f->shape_kind = s->shape_type;
  f->marker = -1;
  f->flags |= kFrisketFromShape | kFrisketActive | kFrisketStale | kFrisketSelection;
  // The even-odd bit is the exception: a shape without it is filled by the nonzero rule.
  if ((s->attributes & kShapeEvenOdd) == 0) f->flags |= kFrisketNonzero;

  const SInt32 m = s->point_count < 0 ? 0 : s->point_count;
  f->curve_count = static_cast<SInt16>(m);
  // One slot more than the shape has points, for the copy of the first point that closes the
  // curve: 4 points take 5 slots, and curves[4] repeats curves[0].
  f->curves = NewHandle(kCurveBytes * (m + 1));
  if (f->curves == nullptr || *f->curves == nullptr) {
    error("ShapeRen: Can't resize frisket cpts in shape_to_frisket");
    freefrisket(f);
    return nullptr;
  }
  const bool pinned = (f->flags & kFrisketCurvesPinned) != 0;
  // The curves stay pinned while a raw pointer into their handle is in use. The earlier state is
  // remembered so that a frisket already pinned is not released below.
  f->flags |= kFrisketCurvesPinned;
  frisket_curve_point* curves = f->curve_array();
  if (const shape_point* points = s->point_array()) {
    // The bytes are copied straight across, so shape_point and frisket_curve_point must keep the
    // same layout.
    for (SInt32 i = 0; i <= m; ++i) std::memcpy(&curves[i], &points[i], sizeof(frisket_curve_point));
  }
  curves[m] = curves[0];
  if (!pinned) f->flags &= static_cast<UInt16>(~kFrisketCurvesPinned);

  bezier_to_frisket(f);

  bool has_subpaths = false;
  for (queue* q = s->owned.next; q != nullptr && q != &s->owned; q = q->next) {
    auto* sub = dynamic_cast<shape_subpath*>(owner_of<shape_part>(q));
    if (sub == nullptr) continue;
    has_subpaths = true;
    // A sub-path whose frisket cannot be made is left out, and the rest of the outline is still
    // built.
    if (frisket* child = shape_to_frisket(sub->path, stroke)) insqueue(f->children.prev, &child->link);
  }
  // Orientation is settled once the children are linked, since it concerns how they lie within one
  // another.
  if (has_subpaths) orient_frisket(f, 0);
  frisket_bounds(f);
  return f;
}

bool shape_to_selection(canvas* c, shape* s, SInt16 mode, bool record, bool) {
  if (c == nullptr) return false;
  // The frisket is made before anything is cleared, so a failure leaves the current selection
  // untouched.
  frisket* f = shape_to_frisket(s, false);
  if (f == nullptr) return false;
  f->flags |= kFrisketSelection;
  if (mode == 2) f->flags |= kFrisketSubtract;
  if (record) rec_incremental_frisket_selection(f, mode, is_selection_antialiased() ? 1 : 0, true);
  if (mode == 0) clear_selection(c);
  inval_shape_with_wings(s);

  // A selection kept as a mask takes the shape directly into its bytes, after which the frisket is
  // no longer needed and is freed. Otherwise the canvas's list takes ownership of it. The written
  // rectangle is read just when rendering reports success.
  if (c->selection_in_mask) {
    Rect written;
    if (render_frisket(c, f, false, &written)) dirty_selection(&written);
    freefrisket(f);
  } else {
    insqueue(c->friskets.prev, &f->link);
    change_friskets(c);
  }
  c->selection_active = 1;
  c->has_rect_selection = 0;
  return true;
}

bool rasterize_shape_into_floaters(shape* s, layer** fill, layer** stroke) {
  if (fill) *fill = nullptr;
  if (stroke) *stroke = nullptr;
  if (s == nullptr) return false;
  const bool filled = s->filled();
  const bool stroked = s->stroked();
  // A single control point encloses no area and draws no line.
  if ((!filled && !stroked) || s->point_count == 1) return false;

  const Rect r = s->bounds;
  layer* fill_layer = nullptr;
  layer* stroke_layer = nullptr;
  if (filled && (fill_layer = make_shape_layer(s, r, false)) == nullptr) return false;
  if (stroked && (stroke_layer = make_shape_layer(s, r, true)) == nullptr) {
    // A failed conversion hands out nothing: the fill layer made already is not left to leak.
    dispose_picture(fill_layer);
    return false;
  }
  // A caller that passes null for a layer does not want it, so it is disposed of here instead of
  // being left without an owner.
  if (fill)
    *fill = fill_layer;
  else
    dispose_picture(fill_layer);
  if (stroke)
    *stroke = stroke_layer;
  else
    dispose_picture(stroke_layer);
  return true;
}
