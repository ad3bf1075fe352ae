/*
 * Flattens visible watercolour and liquid-ink layers into the canvas in two passes: the first
 * collects them in list order, the second renders, imprints and disposes each one.
 */
#include "engine/autopaint/media_layer_drop.h"

#include <vector>

#include "engine/media/liquid_ink/liquid_ink_layer.h"
#include "engine/media/watercolour/water_color_layer.h"
#include "engine/picture/model/picture_model.h"
#include "engine/picture/selection/floating_selection.h"

int drop_media_layers(canvas* c) {
  if (c == nullptr) return 0;
  // Collected first because dropping unlinks a layer, which would break a walk still following its
  // links.
  std::vector<cruiser*> media;
  for (queue* q = c->children.next; q != &c->children; q = q->next) {
    cruiser* item = owner_of<cruiser>(q);
    if (item->kind != kKindWaterColour && item->kind != kKindLiquidInk) continue;
    if (item->attributes & (kCruiserHidden | kCruiserCloneSource)) continue;
    media.push_back(item);
  }
  for (cruiser* item : media) {
    // The layer's pixels show its planes as they are now, wet paint included.
    if (auto* water = dynamic_cast<water_color_layer*>(item))
      water->draw_R(nullptr, false);
    else if (auto* ink = dynamic_cast<liquid_ink_layer*>(item))
      ink->m2d_draw_R(nullptr);
    drop_floating_selection(c, item, 0, 0, true);  // imprinted, then unlinked
    // The active pointer is reset before disposal so that it never refers to a freed layer.
    if (cruiser::active_cruiser == item) reset_active_cruiser();
    dispose_cruiser(item);
  }
  return static_cast<int>(media.size());
}
