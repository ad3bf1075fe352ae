/*
 * Builds a floating media layer in stages: make_media_layer creates the image plane and geometry,
 * make_media_plane adds further planes sized from the bounds set there, link_media_layer places
 * the layer in the canvas's list, and select_new_media_layer makes it current. The first two
 * dispose the layer when they fail, so a caller must stop there and not use it again.
 */
#include "engine/media/common/media_layer.h"

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/panels/recording_hooks.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/foundation/toolbox/queue.h"
#include "engine/picture/database/database_handle.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/floating_selection.h"

namespace {
constexpr SInt16 kOutOfMemoryAlert = 11;
constexpr SInt16 kNameIndex = 1;
}  // namespace

bool make_media_layer(canvas* c, layer* l, SInt16 kind, UInt32 fill, SInt16 name_list) {
  Rect r = c->bounds;
  // A negative inset grows the rectangle: a canvas 200 wide and 100 high gives a layer rectangle
  // 300 by 200.
  InsetRect(&r, static_cast<SInt16>(-kMediaLayerMargin), static_cast<SInt16>(-kMediaLayerMargin));
  if (make_picture_scrap(l, static_cast<SInt16>(r.bottom - r.top), static_cast<SInt16>(r.right - r.left), fill) ==
      nullptr) {  // disposes the layer on failure
    stop_alert(kOutOfMemoryAlert);
    return false;
  }
  l->kind = kind;
  l->floating = 1;
  l->shown = 1;
  l->opacity = 0xFFFF;  // fully opaque
  l->masked = 1;
  TKdStringUTF8 base;
  GetIndexString(base, name_list, kNameIndex);
  set_cruiser_name_to_highest_number(c, base, l->name);

  l->bounds = r;
  l->origin_h = kMediaLayerMargin;
  l->origin_v = kMediaLayerMargin;
  l->offset_h = static_cast<SInt16>(-kMediaLayerMargin);
  l->offset_v = static_cast<SInt16>(-kMediaLayerMargin);
  // Counted in whole tiles, so height and width can exceed the bounds, which keep the exact grown
  // size.
  l->height = static_cast<SInt16>(l->image->GetYTiles() * kTileSize);
  l->width = static_cast<SInt16>(l->image->GetXTiles() * kTileSize);
  return true;
}

bool make_media_plane(layer* l, picture_database& db, UInt32 fill, tile_data_type type) {
  const SInt16 h = static_cast<SInt16>(l->bounds.bottom - l->bounds.top);
  const SInt16 w = static_cast<SInt16>(l->bounds.right - l->bounds.left);
  // A plane that is already valid is kept as it stands; its size, fill and type are not compared
  // with the arguments.
  if (db.valid() || picture_database::new_database(db, l, w, h, fill, type, true, 0.0, 0.0)) return true;
  dispose_cruiser(l);
  stop_alert(kOutOfMemoryAlert);
  return false;
}

void link_media_layer(canvas* c, layer* l, bool near_current) {
  if (!near_current) {
    // The list is circular with the canvas's children link as its head, so inserting after prev
    // appends.
    insqueue(c->children.prev, &l->link);
  } else if (cruiser* current = c->current_floater) {
    cruiser* around = find_tightest_enclosing_group(c, current);
    // Inserting after the group's own link, not the current floater's, keeps the new layer outside
    // that group.
    if (around != nullptr && around != c && around->kind == kKindPixelLayer && current->kind == kKindPixelLayer)
      insqueue(&around->link, &l->link);
    else
      insqueue(&current->link, &l->link);
    deselect_floater(c, false);
  } else {
    insqueue(&c->children, &l->link);
  }
}

void select_new_media_layer(canvas* c, layer* l, bool single, SInt16 token) {
  flo_reset(true);
  select_floater(c, l, true, false, !single);
  // The selection makes the layer the canvas's current floater, which strokes then paint into.
  set_floating_picture(c, l);
  inval_floating_selection(c, l);
  c->changes = true;
  rec_token(token);
}
