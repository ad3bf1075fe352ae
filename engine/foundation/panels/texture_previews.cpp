/*
 * Creates the preview keeper on first request and hands out the same heap object afterwards.
 * Nothing here deletes it, so pointers to it stay usable.
 */
#include "engine/foundation/panels/texture_previews.h"

#include "engine/foundation/databinding/data_source_names.h"
#include "engine/foundation/strings/string_table.h"

AppliedTexturePreviews* AppliedTexturePreviews::uniqueInstance = nullptr;

AppliedTexturePreviews* AppliedTexturePreviews::getInstance() {
  if (!uniqueInstance) uniqueInstance = new AppliedTexturePreviews();
  return uniqueInstance;
}

AppliedTexturePreviews::AppliedTexturePreviews()
    : textures(Ombrix::Tinvolo::DataBinding::DataSourceNames::kTextureImageSource, PromiseList(), false) {
  // The textures member is already constructed under its source name at this point, so the fill
  // step has a list to work on.
  create_applied_texture_previews();
}

std::wstring AppliedTexturePreviews::getReadableString(const std::wstring& key) {
  return Ombrix::Tinvolo::Utility::String::Table::instance()->getString(key, '_');
}

Ombrix::Tinvolo::Utility::NativePicture* AppliedTexturePreviews::createPicture(const std::wstring&) { return nullptr; }

int AppliedTexturePreviews::create_applied_texture_previews() { return 0; }
