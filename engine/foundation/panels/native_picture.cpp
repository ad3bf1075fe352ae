#include "engine/foundation/panels/native_picture.h"

namespace Ombrix::Tinvolo::Utility {

EmptyNativePicturePromiseKeeper EmptyNativePicturePromiseKeeper::mgFaultyKeeper;

NativePicturePromise::NativePicturePromise() : key(L"N/A"), keeper(&EmptyNativePicturePromiseKeeper::mgFaultyKeeper) {}

NativePicturePromise::NativePicturePromise(const std::wstring& k, NativePicturePromiseKeeper* kp)
    : key(k), keeper(kp ? kp : &EmptyNativePicturePromiseKeeper::mgFaultyKeeper) {}

NativePicturePromise::NativePicturePromise(const NativePicturePromise& other)
    : picture(nullptr), key(other.key), keeper(other.keeper) {}

NativePicturePromise& NativePicturePromise::operator=(const NativePicturePromise& other) {
  if (this != &other) {
    picture = nullptr;
    key = other.key;
    keeper = other.keeper;
  }
  return *this;
}

NativePicturePromise::~NativePicturePromise() = default;

bool NativePicturePromise::operator==(const NativePicturePromise& other) const {
  return keeper == other.keeper && key == other.key;
}

}  // namespace Ombrix::Tinvolo::Utility
