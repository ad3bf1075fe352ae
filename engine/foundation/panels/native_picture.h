// Small pictures shown by panels (layer thumbnails, sketchbook pages, texture previews), published as
// named promises instead of pictures.
//
// A promise names a picture by a key and the keeper that can make it. A keeper makes each named picture
// on its first retrieval, shares it among every holder of the key and deletes it when the last holder
// returns it. A promise returns the picture it holds when it is flushed, reassigned or destroyed; a copy
// of a promise holds no picture. Nothing in this system asks a promise for its picture, so keepers stay
// empty in practice; the classes are complete all the same.
#pragma once

#include <list>
#include <map>
#include <string>

#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/types.h"

namespace platform {
class Image;
class PixelBuffer;
}  // namespace platform

namespace Ombrix::Tinvolo::Utility {

// A named reference from a picture to something it shows; nothing adds one in this system.
struct PictureReference {
  TKdStringUTF8 name;
};

// A picture of a panel: a platform image, with an optional drawing buffer and raw pixel block.
class NativePicture {
 public:
  // An empty picture; with a source, its image is a clone of the source's image.
  explicit NativePicture(const NativePicture* source = nullptr);
  NativePicture(const NativePicture&) = delete;
  NativePicture& operator=(const NativePicture&) = delete;
  // Releases the bitmap, then the references.
  virtual ~NativePicture();

  // No bitmap: every part null, the bitmap tag -1.
  void InitNativeBitmap();
  // A new image that shares the picture's pixels (an image is read-only); the caller owns it. Null when
  // the picture has no image.
  platform::Image* NativeClone() const;
  // Releases the drawing buffer, the image and the pixel block, and clears the bitmap tag.
  void DisposeNativeBitmap();

  platform::PixelBuffer* context = nullptr;  // the writable drawing buffer, null when none
  std::list<PictureReference> references;
  platform::Image* image = nullptr;          // owned, null when none
  void* pixels = nullptr;                    // from malloc, null when none
  SInt32 bitmapTag = -1;                     // -1 whenever no bitmap is attached
};

// Makes the pictures named by keys and shares them, counted, among their holders.
class NativePicturePromiseKeeper {
 public:
  struct CountedPicture {
    NativePicture* picture = nullptr;
    SInt32 count = 0;  // holders
  };

  NativePicturePromiseKeeper() = default;
  NativePicturePromiseKeeper(const NativePicturePromiseKeeper&) = delete;
  NativePicturePromiseKeeper& operator=(const NativePicturePromiseKeeper&) = delete;

  // The picture of the key, made by createPicture on the first retrieval (and again after it was
  // deleted); each retrieval that answers a picture counts one holder more. Null when nothing was made.
  virtual NativePicture* retrievePicture(const std::wstring& key);
  // Gives back a picture obtained from retrievePicture: the last holder's return deletes it. A null
  // picture, an unknown key or a picture other than the key's changes nothing.
  virtual void returnPicture(const std::wstring& key, NativePicture* picture);
  // Display text of a key.
  virtual std::wstring getReadableString(const std::wstring& key) = 0;
  // Deletes every picture still kept.
  virtual ~NativePicturePromiseKeeper();
  // Makes the picture of a key, or answers null.
  virtual NativePicture* createPicture(const std::wstring& key) = 0;

  // Deletes every kept picture and forgets every key, whatever their counts.
  void cleanUp();

  const std::map<std::wstring, CountedPicture>& getPictures() const { return pictures; }

 protected:
  std::map<std::wstring, CountedPicture> pictures;
};

// A keeper that makes nothing; default-constructed promises point to its one instance.
class EmptyNativePicturePromiseKeeper : public NativePicturePromiseKeeper {
 public:
  EmptyNativePicturePromiseKeeper() = default;
  ~EmptyNativePicturePromiseKeeper() override = default;

  std::wstring getReadableString(const std::wstring& key) override;
  NativePicture* createPicture(const std::wstring& key) override;
  virtual void disposePicture(const std::wstring& key, NativePicture* picture);

  static EmptyNativePicturePromiseKeeper mgFaultyKeeper;
};

class NativePicturePromise {
 public:
  // Key "N/A", the empty keeper.
  NativePicturePromise();
  // A null keeper stands for the empty keeper.
  NativePicturePromise(const std::wstring& key, NativePicturePromiseKeeper* keeper);
  // A copy names the same picture but holds none.
  NativePicturePromise(const NativePicturePromise& other);
  // Returns the held picture to its keeper, then names the other's picture (holding none).
  NativePicturePromise& operator=(const NativePicturePromise& other);
  // Returns the held picture to its keeper.
  virtual ~NativePicturePromise();

  // Same keeper (by identity) and equal keys.
  bool operator==(const NativePicturePromise& other) const;
  bool operator!=(const NativePicturePromise& other) const { return !(*this == other); }

  const std::wstring& getKey() const { return key; }
  NativePicturePromiseKeeper* getKeeper() const { return keeper; }

  // The promised picture: the held one, or the keeper's retrieval of the key (kept from then on).
  NativePicture* getPicture() const;
  // Whether a picture is held.
  bool holdsPicture() const { return picture != nullptr; }
  // Returns the held picture to the keeper, so that the next request makes it afresh.
  void Flush() const;

 private:
  void giveBack() const;

  mutable NativePicture* picture = nullptr;
  std::wstring key;
  NativePicturePromiseKeeper* keeper;
};

}  // namespace Ombrix::Tinvolo::Utility
