// One Facebook album.
//
// Threads: main thread only. The cover download (RetrieveImage) works on copies and hands its result to
// the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/shell/loader_threads.h"
#include "platform/graphics/image.h"
#include "platform/services/http.h"

namespace lumavista {

class Album;

// The tile that shows an album.
class AlbumDelegate {
 public:
  virtual ~AlbumDelegate() = default;
  virtual void albumSelectionChanged(Album& album) = 0;
  // The cover image arrived (or its download failed), or it changed.
  virtual void albumGotThumbnail(Album& album) = 0;
};

class Album : public std::enable_shared_from_this<Album> {
 public:
  std::optional<std::string> aid;
  std::optional<std::string> name;
  std::optional<std::string> ellipsisName;  // the name as shown (the album tile shortens it)
  std::optional<std::string> description;
  nlohmann::json modifiedDate;  // as the reply gives it; null when absent
  std::optional<std::string> owner;
  int32_t pictureCount = 0;               // "size"
  std::optional<std::string> cover_pid;   // "0" when the album has no cover
  std::optional<std::string> coverImageURL;  // the cover photo's small image
  platform::Image coverImage;             // empty until downloaded, and when the download failed
  bool isSelected = false;                // the album's photos take part in the slideshow
  std::weak_ptr<AlbumDelegate> delegate;

  // Fills the album from one reply row: aid, name and ellipsisName from "name", description, modifiedDate
  // from "modified", owner, pictureCount from "size" read as an integer (0 when missing), cover_pid. A
  // missing text column makes its property absent.
  void fillAlbum(const nlohmann::json& row);

  // Tell the delegate, when there is one.
  void updateOnSelectChange();
  void notifyDelegateOnCoverImageChange();

  // The largest cover downloaded, and how long its download may take.
  static constexpr size_t kMaxCoverBytes = size_t{4} << 20;
  static constexpr double kCoverTimeoutSeconds = 30.0;

  // Downloads the cover in the background: a detached thread fetches coverImageURL through `http` and
  // decodes it; the main thread then stores it as coverImage (empty when there is no URL or client, or the
  // download or decoding failed) and sends albumGotThumbnail to the delegate it has at that moment.
  // Returns at once. The album must be owned by a shared_ptr (the load keeps it and the client alive).
  void RetrieveImage(std::shared_ptr<platform::HttpClient> http,
                     const LoaderThreads& threads = LoaderThreads::platformDefault());
};

}  // namespace lumavista
