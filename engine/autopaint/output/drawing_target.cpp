// Choosing the picture strokes paint into.
#include "engine/autopaint/output/stroke_output.h"
#include "engine/brush/definition/brush_definition.h"
#include "engine/brush/host/host_prefs.h"
#include "engine/brush/lifecycle/brush_engine_lifecycle.h"
#include "engine/brush/store/brush_state.h"
#include "engine/core/engine_globals.h"
#include "engine/media/impasto/impasto_lighting.h"
#include "engine/picture/compositing/layer_compositing.h"
#include "engine/picture/model/impasto_depth.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/floating_selection.h"
#include "engine/picture/selection/masks.h"
#include "engine/picture/views/view_operations.h"

namespace {

picture* as_picture(cruiser* item) { return dynamic_cast<picture*>(item); }

// The drawing picture while a mask of type 2 to 4 is painted: the canvas for a canvas user mask, the
// current layer for a layer's user mask, and for a layer mask the current layer or, for a group, shape or
// text layer, its cached picture. Null when there is no such picture.
picture* mask_drawing_picture(canvas* c, const mask_entry& m) {
  if (m.type == mask_type_user) return c;
  cruiser* current = c->current_floater;
  if (current == nullptr) return nullptr;
  if (m.type == mask_type_layer_mask &&
      (current->kind == kKindGroup || current->kind == kKindShape || current->kind == kKindText))
    return as_picture(current->GetCachedPicture());
  return as_picture(current);
}

// Drops a floating selection onto the current layer before it is painted: the layer's first floater onto
// it, or the layer itself onto the layer that holds it (which then becomes the drawing picture).
void drop_floaters_into(canvas* c, picture* l) {
  if (cruiser* first = first_in<cruiser>(&l->children)) {
    if (picture* f = as_picture(first)) drop_floater_on_layer(c, f, false);
  } else if (drop_floater_on_layer(c, l, false)) {
    // l is gone: the layer it was dropped onto is current now.
    if (picture* now = as_picture(c->current_floater)) main_drawing_picture = now;
  }
}

}  // namespace

bool set_drawing_buffer() {
  canvas* c = canvas::main_buffer;
  if (c == nullptr) return false;
  main_drawing_mask = c->get_selected_mask();
  const mask_entry* m = main_drawing_mask;

  if (m != nullptr && m->type >= mask_type_user && m->type <= mask_type_layer_mask) {
    picture* target = mask_drawing_picture(c, *m);
    if (target == nullptr) return false;
    main_drawing_buffer = c;
    main_drawing_picture = target;
  } else if (c->current_floater != nullptr) {
    picture* l = as_picture(c->current_floater);
    if (l == nullptr) return false;  // a shape holds no pixels to paint
    main_drawing_picture = l;
    if (l->attributes & kCruiserNotPaintable) return false;
    if (l->kind != kKindPlugInLayer) {
      drop_floaters_into(c, l);
      auto* target = dynamic_cast<layer*>(main_drawing_picture);
      if (target != nullptr && target->follows_brush && brush_is_subtractive()) set_composite_method(1);
    }
    main_drawing_mask = c->get_selected_mask();
    main_drawing_buffer = c;
  } else {
    main_drawing_buffer = c;
    main_drawing_picture = c;
  }

  const bool into_layer = main_drawing_picture != static_cast<picture*>(c);
  if (bdef.z_drawing_mask & 2) {
    create_impasto(c);
    if (!main_drawing_picture->depth_db.valid()) create_impasto_db(main_drawing_picture);
    if (!c->show_impasto) toggle_impasto();
    if (into_layer && !main_drawing_picture->depth_composite) set_composite_depth_method(1);
  }
  BSR.into_layer = into_layer && !prefs.preserve_transparency ? 1 : 0;
  BSR.sample_canvas = into_layer && prefs.layer_pickup ? 1 : 0;
  return true;
}

picture* get_drawing_buffer() { return nullptr; }
