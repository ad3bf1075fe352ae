// One picture of the slideshow: a device picture (a demo picture or an imported photo) or a Facebook
// photo.
//
// Threads: every member is for the main thread, except imageData(), which the painting worker may read
// while the main thread replaces it. The background load (RetrieveImage) works on copies and hands its
// result to the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shell/loader_threads.h"

namespace lumavista {

class Picture;

// The tile that shows a picture.
class PictureDelegate {
 public:
  virtual ~PictureDelegate() = default;
  virtual void pictureSelectionChanged(Picture& picture) = 0;
  // The picture's image data arrived, or was dropped or replaced.
  virtual void PictureGotImage(Picture& picture) = 0;
};

class Picture : public std::enable_shared_from_this<Picture> {
 public:
  // One photo by id; the placeholder "%@" takes the photo id.
  static constexpr std::string_view kQuery =
      "select pid, aid, owner, src_big, caption, created, object_id from photo where pid = '%@'";
  static std::string getQuery() { return std::string(kQuery); }

  // The archived form (the list of imported pictures): its class name and keys.
  static constexpr std::string_view kArchiveClassName = "Picture";
  static constexpr std::string_view kArchiveVersionKey = "VERSION";
  static constexpr std::string_view kArchiveUrlKey = "url";
  static constexpr std::string_view kArchiveCaptionKey = "cap";
  static constexpr std::string_view kArchivePidKey = "pid";
  static constexpr std::string_view kArchiveIPadPictureKey = "iPadPicture";

  // The Facebook photo id; for device pictures a decimal number (1, 2, ... for the demo pictures in listing
  // order, the file number for imported ones).
  std::optional<std::string> pid;
  std::optional<std::string> aid;    // the album holding the photo
  std::optional<std::string> owner;  // the owner's user id
  // The large image's download address (Facebook photos) or the file's full path (device pictures).
  std::optional<std::string> URL;
  std::optional<std::string> caption;  // for device pictures the file name without its extension
  std::optional<std::string> ellipsiscaption;  // the caption as shown (the tiles may shorten it)
  nlohmann::json creationDate;  // as the reply gives it (seconds since 1970); null when absent
  std::optional<std::string> object_Id;  // the key of the photo's comments
  std::weak_ptr<PictureDelegate> delegate;
  bool isSelected = true;  // takes part in the slideshow
  bool isAutoPaintComplete = false;  // painted to its end in this slideshow run
  // With isAutoPaintComplete: what was kept for it is its photograph, passed over by Next before any
  // painting of it began, not a painting (main thread).
  bool keptUnpainted = false;
  bool isiPadPicture = false;  // a device picture (demo or imported)
  bool cannotBeOpened = false;  // its last load found no picture that could be read (main thread)
  // Why that load failed, for messages and log lines: "timed out", "HTTP 500", the connection's error,
  // "not a picture"; empty when it did not fail or the reason is unknown (main thread).
  std::string openFailure;
  bool fileMissing = false;  // its load failed because its file is not there (main thread)

  // The loaded picture as PNG bytes; null until loaded and after it is dropped. Any thread.
  std::shared_ptr<const std::vector<uint8_t>> imageData() const;
  // Main thread; tells no one (notifyDelegateOnImageChange does).
  void setImageData(std::shared_ptr<const std::vector<uint8_t>> data);

  // Fills the photo from one reply row: pid, aid, owner, URL from "src_big", caption and ellipsiscaption
  // from "caption", creationDate from "created", object_Id from "object_id". A missing column makes its
  // property absent.
  void fillPicture(const nlohmann::json& row);

  // The archived form, through any keyed coder with Encode/DecodeDouble, String and Bool: the version 1.0,
  // URL, the shown caption and pid (each left out when absent) and whether it is a device picture.
  template <class Encoder>
  void EncodeWithCoder(Encoder& coder) const;
  // A picture read back: URL, both captions from the shown one, pid and isiPadPicture; not selected (the
  // archive does not hold the selection), no image data, no delegate. The version is not read.
  template <class Decoder>
  static std::shared_ptr<Picture> DecodeWithCoder(const Decoder& coder);

  // Whether something (a file, a folder, a link, even a broken one) is at `path`; false for "".
  static bool FileIsThere(const std::string& path);

  // Tell the delegate, when there is one.
  void updateOnSelectChange();
  void notifyDelegateOnImageChange();

  // Loads the picture in the background: a detached thread reads the file at URL, decodes it, makes its
  // thumbnail (at most 110 pixels a side) and encodes it as PNG; the main thread then stores the data
  // (null when the file could not be read or decoded, cannotBeOpened and fileMissing saying so), sends
  // PictureGotImage to the delegate it has at that moment, and then runs `loaded` when given. Returns at
  // once. The picture must be owned by a shared_ptr (the load keeps it alive).
  void RetrieveImage(const LoaderThreads& threads = LoaderThreads::platformDefault(),
                     std::function<void()> loaded = nullptr);

 private:
  mutable std::mutex image_mutex_;
  std::shared_ptr<const std::vector<uint8_t>> image_data_;
};

template <class Encoder>
void Picture::EncodeWithCoder(Encoder& coder) const {
  coder.EncodeDouble(kArchiveVersionKey, 1.0);
  if (URL) coder.EncodeString(kArchiveUrlKey, *URL);
  if (ellipsiscaption) coder.EncodeString(kArchiveCaptionKey, *ellipsiscaption);
  if (pid) coder.EncodeString(kArchivePidKey, *pid);
  coder.EncodeBool(kArchiveIPadPictureKey, isiPadPicture);
}

template <class Decoder>
std::shared_ptr<Picture> Picture::DecodeWithCoder(const Decoder& coder) {
  auto picture = std::make_shared<Picture>();
  picture->URL = coder.DecodeString(kArchiveUrlKey);
  picture->caption = coder.DecodeString(kArchiveCaptionKey);
  picture->ellipsiscaption = picture->caption;
  picture->pid = coder.DecodeString(kArchivePidKey);
  picture->isiPadPicture = coder.DecodeBool(kArchiveIPadPictureKey);
  picture->isSelected = false;
  return picture;
}

}  // namespace lumavista
