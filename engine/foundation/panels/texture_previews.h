// The keeper and list of the paper-texture previews a texture panel would show: the list
// "texture-image-source" stays empty and no preview is made.
#pragma once

#include <string>
#include <vector>

#include "engine/foundation/databinding/data_source.h"
#include "engine/foundation/panels/native_picture.h"

class AppliedTexturePreviews : public Ombrix::Tinvolo::Utility::NativePicturePromiseKeeper {
 public:
  using PromiseList = std::vector<Ombrix::Tinvolo::Utility::NativePicturePromise>;

  // The singleton, made on the first call (engine start-up).
  static AppliedTexturePreviews* getInstance();

  AppliedTexturePreviews();
  AppliedTexturePreviews(const AppliedTexturePreviews&) = delete;
  AppliedTexturePreviews& operator=(const AppliedTexturePreviews&) = delete;

  // The string table's text for the key.
  std::wstring getReadableString(const std::wstring& key) override;
  ~AppliedTexturePreviews() override = default;
  // No preview is made.
  Ombrix::Tinvolo::Utility::NativePicture* createPicture(const std::wstring& key) override;

  // Fills the list with the available textures: none here; answers 0.
  int create_applied_texture_previews();

  Ombrix::Tinvolo::DataBinding::DataSource<PromiseList> textures;

  static AppliedTexturePreviews* uniqueInstance;
};
