/*
 * Shares pictures among promises by key, with a count of holders kept in the keeper. A promise
 * asks its keeper only when getPicture is first called, then holds the pointer until giveBack
 * returns it. The keeper owns the pictures: it creates one on demand and deletes it when the count
 * falls to 0 or when the keeper itself is cleaned up. A keeper must therefore outlive every
 * promise that still holds one of its pictures.
 */
#include "engine/foundation/panels/native_picture.h"

#include <cstdlib>

#include "platform/graphics/image.h"

namespace Ombrix::Tinvolo::Utility {

// ---- NativePicture ----

NativePicture::NativePicture(const NativePicture* source) {
  InitNativeBitmap();
  if (source) image = source->NativeClone();
}

NativePicture::~NativePicture() { DisposeNativeBitmap(); }

// Overwrites the pointers without releasing them, so it is only for a picture that owns no bitmap
// yet; otherwise use DisposeNativeBitmap.
void NativePicture::InitNativeBitmap() {
  image = nullptr;
  pixels = nullptr;
  bitmapTag = -1;
  context = nullptr;
}

platform::Image* NativePicture::NativeClone() const { return image ? new platform::Image(*image) : nullptr; }

// Each pointer is nulled once released, so a second call finds nothing to release.
void NativePicture::DisposeNativeBitmap() {
  delete context;
  context = nullptr;
  delete image;
  image = nullptr;
  if (pixels) std::free(pixels);
  bitmapTag = -1;
  pixels = nullptr;
}

// ---- NativePicturePromiseKeeper ----

NativePicture* NativePicturePromiseKeeper::retrievePicture(const std::wstring& key) {
  // Inserts an entry for an unknown key. If createPicture answers null, the entry stays with count
  // 0 and the next retrieval tries again.
  CountedPicture& entry = pictures[key];
  if (!entry.picture) entry.picture = createPicture(key);
  if (entry.picture) ++entry.count;
  return entry.picture;
}

void NativePicturePromiseKeeper::returnPicture(const std::wstring& key, NativePicture* picture) {
  if (!picture) return;
  auto it = pictures.find(key);
  // Checks identity as well as key, so a pointer the keeper no longer holds under this key cannot
  // lower the count of its successor.
  if (it == pictures.end() || it->second.picture != picture) return;
  if (it->second.count > 0) --it->second.count;
  // With two holders the count goes 2, 1, 0, and only the second return deletes the picture and
  // drops the key.
  if (it->second.count == 0) {
    delete it->second.picture;
    pictures.erase(it);
  }
}

// By now the derived part is gone, so cleanUp deletes the pictures directly and calls no virtual
// method of the keeper.
NativePicturePromiseKeeper::~NativePicturePromiseKeeper() { cleanUp(); }

void NativePicturePromiseKeeper::cleanUp() {
  while (!pictures.empty()) {
    auto first = pictures.begin();
    delete first->second.picture;
    pictures.erase(first);
  }
}

// ---- EmptyNativePicturePromiseKeeper ----

EmptyNativePicturePromiseKeeper EmptyNativePicturePromiseKeeper::mgFaultyKeeper;

std::wstring EmptyNativePicturePromiseKeeper::getReadableString(const std::wstring&) { return std::wstring(); }

NativePicture* EmptyNativePicturePromiseKeeper::createPicture(const std::wstring&) { return nullptr; }

void EmptyNativePicturePromiseKeeper::disposePicture(const std::wstring&, NativePicture*) {}

// ---- NativePicturePromise ----

NativePicturePromise::NativePicturePromise() : key(L"N/A"), keeper(&EmptyNativePicturePromiseKeeper::mgFaultyKeeper) {}

NativePicturePromise::NativePicturePromise(const std::wstring& k, NativePicturePromiseKeeper* kp)
    : key(k), keeper(kp ? kp : &EmptyNativePicturePromiseKeeper::mgFaultyKeeper) {}

NativePicturePromise::NativePicturePromise(const NativePicturePromise& other)
    : picture(nullptr), key(other.key), keeper(other.keeper) {}

NativePicturePromise& NativePicturePromise::operator=(const NativePicturePromise& other) {
  if (this == &other) return *this;
  // Must come before key and keeper change, since the return needs the old values of both.
  giveBack();
  key = other.key;
  keeper = other.keeper;
  return *this;
}

// A promise that holds no picture has nothing to return, and so never touches its keeper: the empty
// keeper may already be gone when static promises end at process exit.
NativePicturePromise::~NativePicturePromise() { giveBack(); }

bool NativePicturePromise::operator==(const NativePicturePromise& other) const {
  return keeper == other.keeper && key == other.key;
}

// A null answer is not remembered, so each further call asks the keeper again.
NativePicture* NativePicturePromise::getPicture() const {
  if (!picture) picture = keeper->retrievePicture(key);
  return picture;
}

void NativePicturePromise::Flush() const { giveBack(); }

// Clearing the pointer makes a repeated call harmless: one retrieval is matched by one return.
void NativePicturePromise::giveBack() const {
  if (picture) keeper->returnPicture(key, picture);
  picture = nullptr;
}

}  // namespace Ombrix::Tinvolo::Utility
