/*
 * Turns the main canvas and its floaters into a list of thumbnail promises, with a map from layer
 * name to visibility source beside it. Initialize rebuilds both, and its floater walks go through
 * the free callbacks, which hand each floater to the singleton. Later changes only set a stale
 * flag; Tick then flushes the affected promises, notifies the listeners and clears the flag.
 */
#include "engine/panels/layers_palette.h"

#include "engine/foundation/databinding/data_source_names.h"
#include "engine/foundation/services/features.h"
#include "engine/foundation/strings/string_table.h"
#include "engine/picture/model/floater_list.h"
#include "engine/picture/model/picture_model.h"

using Ombrix::Tinvolo::DataBinding::DataSource;
using Ombrix::Tinvolo::Utility::NativePicture;
using Ombrix::Tinvolo::Utility::NativePicturePromise;
namespace Names = Ombrix::Tinvolo::DataBinding::DataSourceNames;
namespace Responders = Ombrix::Tinvolo::DataBinding::EventResponderNames;

Layers* Layers::uniqueInstance = nullptr;


Layers* Layers::getInstance() {
  if (!uniqueInstance) uniqueInstance = new Layers();
  return uniqueInstance;
}

Layers::Layers()
    : thumbnails(Names::kLayersThumbnailSource, PromiseList(), false),
      currentLayer(Names::kCurrentLayer, TKdStringUTF8(), false),
      selectLayerResponder(Responders::kSelectLayerEvent, *this),
      visibilityResponder(Responders::kVisibilityBadgeClickEvent, *this),
      timer(this, 1000) {}

Layers::~Layers() {
  delete extra;
  extra = nullptr;
  clearThumbs();
}

void Layers::clearThumbs() {
  // The map holds plain pointers, so each source must be deleted before clear() drops the entries.
  for (auto& [key, entry] : thumbs) delete entry.visible;
  thumbs.clear();
}

void Layers::UpdateLayerThumb(cruiser&) { dirty = true; }

void Layers::Initialize() {
  canvas* c = canvas::main_buffer;
  if (!enabled || !c) return;
  thumbnails->clear();
  clearThumbs();
  AddLayer(*c);
  for_all_floaters_including_group(c, &AddToLayers);
  thumbnails.notify();
  // Set before the walk below, which overwrites it once for each selected floater; with none
  // selected the canvas stays current.
  currentLayer = c->name;
  for_all_selected_floaters(&SetSelectedLayer);
}

void Layers::AddLayer(cruiser& item) {
  const std::wstring key = item.name;
  // A new name gets an empty entry here, whose null source makes the delete below do nothing.
  Thumbs& entry = thumbs[key];
  // A later layer of the same name takes the entry over; the earlier visibility source goes with it.
  delete entry.visible;
  entry = Thumbs();
  entry.layer = &item;
  entry.visible = new DataSource<bool>((item.attributes & kCruiserHidden) == 0);
  // The list is not keyed by name: two layers called the same give two promises but share one map
  // entry.
  thumbnails->push_back(NativePicturePromise(key, this));
}

void Layers::OnSetSelectedLayer(cruiser& item) {
  const std::wstring wide = item.name;
  currentLayer = TKdStringUTF8(wide);
}

std::wstring Layers::getReadableString(const std::wstring& key) {
  if (Ombrix::Tinvolo::Feature::Enabled("Vavareri-DA")) return std::wstring();
  return Ombrix::Tinvolo::Utility::String::Table::instance()->getString(key, '_');
}

NativePicture* Layers::createPicture(const std::wstring&) { return nullptr; }

void Layers::Tick() {
  if (!dirty || suspended) return;
  PromiseList& promises = *thumbnails.operator->();
  const std::wstring current = currentLayer.getValue();
  for (std::size_t i = 0; i < promises.size(); ++i) {
    // Index 0 is the canvas because Initialize adds it before the floaters. Among the rest, the
    // search ends at the first promise with the current name.
    if (i == 0) {
      promises[0].Flush();  // the canvas: always made afresh
    } else if (promises[i].getKey() == current) {
      promises[i].Flush();
      break;
    }
  }
  thumbnails.notify();
  dirty = false;
}

void AddToLayers(cruiser* item) {
  if (item) Layers::getInstance()->AddLayer(*item);
}

void SetSelectedLayer(cruiser* item) {
  if (item) Layers::getInstance()->OnSetSelectedLayer(*item);
}
