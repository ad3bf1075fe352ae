// Free-standing pictures and floating layers, the canvas's current floater and the active item.
#include "engine/core/media_hooks.h"
#include "engine/foundation/panels/tool_selector.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/tiles/tile.h"

// The item should come with empty lists, as they are reset here without releasing anything. After
// a failed database the item has been disposed and must not be used again.
layer* make_picture_scrap(layer* item, SInt16 height, SInt16 width, UInt32 fill) {
  if (height < 1 || width < 1 || item == nullptr) return nullptr;
  item->height = height;
  item->width = width;
  initqueue(&item->friskets);
  initqueue(&item->annotations);
  initqueue(&item->children);
  initqueue(&item->user_masks);
  item->is_canvas = 0;
  if (!picture_database::new_database(item->image, item, width, height, fill, tile_data_pixels, true, 0.0, 0.0)) {
    dispose_picture_scrap(item);
    return nullptr;
  }
  item->width_unit = 2;
  item->height_unit = 2;
  item->resolution_unit = 1;
  item->resolution = 72.0f;
  return item;
}

layer* make_picture_scrap(SInt16 height, SInt16 width, UInt32 fill) {
  // A refused size is answered before a layer is made, so that nothing is left behind.
  if (height < 1 || width < 1) return nullptr;
  return make_picture_scrap(new layer(), height, width, fill);
}

// For a rectangle with top 100, left 100, bottom 200, right 300 on a canvas 600 high and 800 wide,
// the union with margins runs from -50 to 650 and from -50 to 850, so 700 rows by 900 columns are
// asked for.
layer* make_floating_picture(canvas* c, Rect* rect, UInt32 fill) {
  if (c == nullptr)
    return make_picture_scrap(static_cast<SInt16>(rect->bottom - rect->top),
                              static_cast<SInt16>(rect->right - rect->left), fill);
  Rect grown = *rect;
  Rect canvas_bounds = c->bounds;
  InsetRect(&grown, -50, -50);
  InsetRect(&canvas_bounds, -50, -50);
  Rect all;
  UnionRect(&grown, &canvas_bounds, &all);
  layer* item = make_picture_scrap(static_cast<SInt16>(all.bottom - all.top),
                                   static_cast<SInt16>(all.right - all.left), fill);
  if (item == nullptr) return nullptr;
  // Finds the rectangle's corner inside the new database, for a canvas starting at 0. Left 100
  // gives 150, since column 0 lies at -50; left -30 gives 50, since the union then starts at -80.
  item->origin_h = static_cast<SInt16>(max(rect->left, 0) + 50);
  item->origin_v = static_cast<SInt16>(max(rect->top, 0) + 50);
  item->floating = 1;
  // The picture covers whole tiles.
  item->height = static_cast<SInt16>(item->image->GetYTiles() * kTileSize);
  item->width = static_cast<SInt16>(item->image->GetXTiles() * kTileSize);
  return item;
}

void set_floating_picture(canvas* c, cruiser* item) {
  if (c == nullptr) return;
  Ombrix::Tinvolo::Tools::CToolSelector::StateManager state;
  // A refused state change leaves the canvas and the item as they were.
  if (!state.AcceptStateChange()) return;
  // The tracing-paper display of the clone source does not exist on this platform; only the embedded
  // clone source needs rebuilding.
  if (item && (item->attributes & kCruiserCloneSource)) c->InvalidateEmbeddedCloneSource();
  c->current_floater = item;
  // This assignment also refreshes layer thumbnails through CChangesBool, even when the same item
  // is set again.
  c->changes = true;
  if (item) {
    item->selected = 1;
    c->selected = 0;
  } else {
    c->selected = 1;
    c->marquee_shown = 0;
    c->selection_in_mask = 0;
  }
  if (c == canvas::main_buffer) cruiser::active_cruiser = item;
}

// Puts the canvas itself in active_cruiser when there is no floater, where set_floating_picture
// stores null.
void reset_active_cruiser() {
  canvas* c = canvas::main_buffer;
  if (c == nullptr) return;
  cruiser::active_cruiser = c->current_floater ? c->current_floater : c;
}

void DryDigitalWetWithUndo() {
  canvas* c = canvas::main_buffer;
  if (c == nullptr) return;
  picture* target = c;
  // Only a pixel layer is taken as the target; with any other kind of floater current, the
  // canvas's own wet paint is dried.
  if (c->current_floater && c->current_floater->kind == kKindPixelLayer)
    target = static_cast<picture*>(c->current_floater);
  if (target->digital_wet) media_hook_dry_wet_paint(target);
}

void rec_dry() {}
