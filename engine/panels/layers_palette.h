// The model behind a layers panel: one named thumbnail promise per layer of the main canvas
// ("layers-thumbnail-source"), the name of the selected layer ("current-layer"), a visibility source per
// layer and the panel's two click responders. It keeps the layer thumbnails and, as a timer client,
// refreshes stale ones on each tick. No panel reads it in this system: thumbnails are never made, the
// timer never ticks and the click handlers do nothing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/foundation/databinding/data_source.h"
#include "engine/foundation/databinding/event_responders.h"
#include "engine/foundation/panels/native_picture.h"
#include "engine/foundation/panels/timer.h"
#include "engine/foundation/strings/kd_string.h"

class cruiser;

class Layers : public Ombrix::Tinvolo::Utility::NativePicturePromiseKeeper,
               public Ombrix::Tinvolo::Framework::ITimerClient {
 public:
  using PromiseList = std::vector<Ombrix::Tinvolo::Utility::NativePicturePromise>;

  struct Thumbs {
    cruiser* layer = nullptr;
    Ombrix::Tinvolo::DataBinding::DataSource<bool>* visible = nullptr;  // owned
  };

  // Something a panel may hang on the model; deleted with it.
  class Extra {
   public:
    virtual ~Extra() = default;
  };

  // The singleton, made on the first call (engine start-up).
  static Layers* getInstance();

  Layers();
  Layers(const Layers&) = delete;
  Layers& operator=(const Layers&) = delete;

  // Marks the thumbnails stale; the layer is not looked at.
  void UpdateLayerThumb(cruiser& item);
  // Rebuilds the lists from the main canvas: the canvas, then every floater in list order (groups
  // included); the current layer ends as the last selected floater, or the canvas. Nothing happens while
  // disabled or without a main canvas.
  void Initialize();
  // Adds one layer: a visibility source under its name and a thumbnail promise, without notifying.
  void AddLayer(cruiser& item);
  // Makes the layer's name the current layer.
  void OnSetSelectedLayer(cruiser& item);

  // The string table's text for the key; empty when the feature "Vavareri-DA" is on.
  std::wstring getReadableString(const std::wstring& key) override;
  ~Layers() override;
  // No thumbnail is rendered in this system.
  Ombrix::Tinvolo::Utility::NativePicture* createPicture(const std::wstring& key) override;
  // When stale and not suspended: flushes the canvas's thumbnail and the current layer's, then tells the
  // list's listeners.
  void Tick() override;

  Ombrix::Tinvolo::DataBinding::DataSource<PromiseList> thumbnails;
  Ombrix::Tinvolo::DataBinding::DataSource<TKdStringUTF8> currentLayer;
  Ombrix::Tinvolo::DataBinding::SelectLayerEventResponder selectLayerResponder;
  Ombrix::Tinvolo::DataBinding::ClickVisibilityBadge visibilityResponder;
  std::map<std::wstring, Thumbs> thumbs;
  Ombrix::Tinvolo::Framework::Timer timer;
  bool enabled = true;
  bool dirty = false;      // thumbnails are stale
  bool suspended = false;  // refreshing is held off
  Extra* extra = nullptr;  // owned; nothing sets it

  static Layers* uniqueInstance;

 private:
  void clearThumbs();
};

// Per-floater callbacks: AddLayer and OnSetSelectedLayer of the singleton.
void AddToLayers(cruiser* item);
void SetSelectedLayer(cruiser* item);
