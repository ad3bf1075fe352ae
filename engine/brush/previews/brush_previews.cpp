/*
 * Fills three named data sources with picture promises, one per key of a string-table category. A
 * shared base constructor does the registering and publishing, and each subclass supplies only its
 * source name and category. Promises point back to their keeper, which answers with readable text
 * but no picture.
 */
#include "engine/brush/previews/brush_previews.h"

#include "engine/foundation/databinding/data_source_names.h"

namespace Names = Ombrix::Tinvolo::DataBinding::DataSourceNames;
using Ombrix::Tinvolo::Utility::String::Table;

// Publishing waits for the constructor body because it needs both the registered list and the
// stored category name.
BrushPreviewKeeper::BrushPreviewKeeper(const std::string& source_name, const std::wstring& category)
    : previews(source_name, PromiseList(), false), category_name(category) {
  publish_category_keys(previews, this, *Table::instance(), category_name);
}

std::wstring BrushPreviewKeeper::getReadableString(const std::wstring& key) {
  return Table::instance()->getString(category_name, key);
}

Ombrix::Tinvolo::Utility::NativePicture* BrushPreviewKeeper::createPicture(const std::wstring&) { return nullptr; }

BrushListPreviews* BrushListPreviews::uniqueInstance = nullptr;
BrushSizePreviews* BrushSizePreviews::uniqueInstance = nullptr;
BrushOpacityPreviews* BrushOpacityPreviews::uniqueInstance = nullptr;

BrushListPreviews::BrushListPreviews() : BrushPreviewKeeper(Names::kBrushImageSource, L"BrushKeyStrings") {}
BrushSizePreviews::BrushSizePreviews() : BrushPreviewKeeper(Names::kBrushSizeImageSource, L"BrushSizeKeyStrings") {}
BrushOpacityPreviews::BrushOpacityPreviews()
    : BrushPreviewKeeper(Names::kBrushOpacityImageSource, L"BrushOpacityKeyStrings") {}

// The first call builds the keeper and thereby publishes its list; later calls only return the
// same pointer.
BrushListPreviews* BrushListPreviews::getInstance() {
  if (!uniqueInstance) uniqueInstance = new BrushListPreviews();
  return uniqueInstance;
}

BrushSizePreviews* BrushSizePreviews::getInstance() {
  if (!uniqueInstance) uniqueInstance = new BrushSizePreviews();
  return uniqueInstance;
}

BrushOpacityPreviews* BrushOpacityPreviews::getInstance() {
  if (!uniqueInstance) uniqueInstance = new BrushOpacityPreviews();
  return uniqueInstance;
}
