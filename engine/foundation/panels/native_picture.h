// Named picture promises: a promise names a picture by a key and the keeper that can make it.
//
// Only what the preference conversions and the data sources need is here so far: a promise with its
// key and keeper, copy, assignment and equality, and the empty keeper that default promises point to.
// No picture is ever retrieved through a promise, so `picture` stays null.
#pragma once

#include <string>

namespace Ombrix::Tinvolo::Utility {

class NativePicture;

// Makes the pictures named by keys and shares them among the promises that hold them.
class NativePicturePromiseKeeper {
 public:
  virtual ~NativePicturePromiseKeeper() = default;
};

// A keeper that makes nothing; default-constructed promises point to its one instance.
class EmptyNativePicturePromiseKeeper : public NativePicturePromiseKeeper {
 public:
  static EmptyNativePicturePromiseKeeper mgFaultyKeeper;
};

class NativePicturePromise {
 public:
  // Key "N/A", the empty keeper.
  NativePicturePromise();
  NativePicturePromise(const std::wstring& key, NativePicturePromiseKeeper* keeper);
  // A copy names the same picture but holds none.
  NativePicturePromise(const NativePicturePromise& other);
  NativePicturePromise& operator=(const NativePicturePromise& other);
  virtual ~NativePicturePromise();

  // Same keeper (by identity) and equal keys.
  bool operator==(const NativePicturePromise& other) const;
  bool operator!=(const NativePicturePromise& other) const { return !(*this == other); }

  const std::wstring& getKey() const { return key; }
  NativePicturePromiseKeeper* getKeeper() const { return keeper; }

 private:
  mutable NativePicture* picture = nullptr;
  std::wstring key;
  NativePicturePromiseKeeper* keeper;
};

}  // namespace Ombrix::Tinvolo::Utility
