/*
 * Makes the one Layers object on first use and marks thumbnails stale through a flag that nothing
 * here clears.
 */
#include "engine/foundation/panels/layers_palette.h"

Layers* Layers::uniqueInstance = nullptr;

Layers* Layers::getInstance() {
  if (!uniqueInstance) uniqueInstance = new Layers();
  return uniqueInstance;
}

void Layers::UpdateLayerThumb(cruiser&) { dirty = true; }

void Layers::Initialize() {}
