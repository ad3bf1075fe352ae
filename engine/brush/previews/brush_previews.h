// Brush previews: three keepers of preview pictures, one per brush variant key, brush size key and brush
// opacity key. Each publishes in a named data source one picture promise for every key of its
// string-table category, in the order of the keys' stored indices, and notifies the source once when the
// list is built. No preview picture is made: a promise of these keepers always yields null.
//
//   BrushListPreviews     "brush-image-source"          category "BrushKeyStrings"
//   BrushSizePreviews     "brush-size-image-source"     category "BrushSizeKeyStrings"
//   BrushOpacityPreviews  "brush-opacity-image-source"  category "BrushOpacityKeyStrings"
//
// The engine start-up makes the three once (getInstance, in this order); they are never destroyed.
#pragma once

#include "engine/foundation/databinding/data_source.h"
#include "engine/foundation/panels/native_picture.h"
#include "engine/foundation/strings/string_table.h"

#include <string>
#include <vector>

// Appends a promise of `keeper` for every key of the category, by stored index 0 .. count − 1, to the
// source's list without notifying, then notifies the source once (also for an empty category).
template <class Source>
void publish_category_keys(Source& source, Ombrix::Tinvolo::Utility::NativePicturePromiseKeeper* keeper,
                           Ombrix::Tinvolo::Utility::String::Table& table, const std::wstring& category) {
  const UInt32 count = table.getStringCount(category);
  for (UInt32 i = 0; i < count; ++i)
    source->push_back(Ombrix::Tinvolo::Utility::NativePicturePromise(table.getKey(category, i), keeper));
  source.notify();
}

// What the three keepers share: the named list and the category its keys come from.
class BrushPreviewKeeper : public Ombrix::Tinvolo::Utility::NativePicturePromiseKeeper {
 public:
  using PromiseList = std::vector<Ombrix::Tinvolo::Utility::NativePicturePromise>;

  BrushPreviewKeeper(const BrushPreviewKeeper&) = delete;
  BrushPreviewKeeper& operator=(const BrushPreviewKeeper&) = delete;

  // The key's text in the keeper's category; "~" + key + "~" when the category lacks it.
  std::wstring getReadableString(const std::wstring& key) override;
  // Unregisters the list, then releases whatever the keeper holds.
  ~BrushPreviewKeeper() override = default;
  // No preview is made: null for every key.
  Ombrix::Tinvolo::Utility::NativePicture* createPicture(const std::wstring& key) override;

  const std::wstring& category() const { return category_name; }

  // The published promises (not persistent).
  Ombrix::Tinvolo::DataBinding::DataSource<PromiseList> previews;

 protected:
  // Registers the list under `source_name` and fills it from the category of the engine's string table.
  BrushPreviewKeeper(const std::string& source_name, const std::wstring& category);

 private:
  std::wstring category_name;
};

class BrushListPreviews : public BrushPreviewKeeper {
 public:
  static BrushListPreviews* getInstance();
  BrushListPreviews();
  static BrushListPreviews* uniqueInstance;
};

class BrushSizePreviews : public BrushPreviewKeeper {
 public:
  static BrushSizePreviews* getInstance();
  BrushSizePreviews();
  static BrushSizePreviews* uniqueInstance;
};

class BrushOpacityPreviews : public BrushPreviewKeeper {
 public:
  static BrushOpacityPreviews* getInstance();
  BrushOpacityPreviews();
  static BrushOpacityPreviews* uniqueInstance;
};
