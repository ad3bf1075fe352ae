// The model behind a layers panel: it keeps the layer thumbnails and refreshes them when they are stale.
#pragma once

class cruiser;

class Layers {
 public:
  // The singleton, made on the first call.
  static Layers* getInstance();
  // Marks the thumbnails stale; the layer is not looked at.
  void UpdateLayerThumb(cruiser& item);
  // Rebuilds the layer list from the main canvas; no panel shows it yet, so there is nothing to rebuild.
  void Initialize();

  bool dirty = false;

  static Layers* uniqueInstance;
};
