/*
 * Fills an album from a reply row, loads its cover and passes changes to its delegate.
 * RetrieveImage goes from the calling thread to a worker and back, and only the posted step writes
 * coverImage. The delegate is held weakly and locked for each call, so one that has gone is
 * skipped.
 */
#include "app/shell/album.h"

#include <exception>
#include <span>
#include <utility>

#include "app/shell/reply_values.h"
#include "platform/graphics/image_codec.h"

namespace lumavista {

void Album::fillAlbum(const nlohmann::json& row) {
  aid = replyColumnText(row, "aid");
  name = replyColumnText(row, "name");
  ellipsisName = name;
  description = replyColumnText(row, "description");
  // A row that is not an object takes end() here and ends as null, which also wipes the date of an
  // earlier fill.
  const auto modified = row.is_object() ? row.find("modified") : row.end();
  modifiedDate = row.is_object() && modified != row.end() ? *modified : nlohmann::json();
  owner = replyColumnText(row, "owner");
  pictureCount = replyColumnInt32(row, "size");
  cover_pid = replyColumnText(row, "cover_pid");
}

void Album::updateOnSelectChange() {
  if (const std::shared_ptr<AlbumDelegate> d = delegate.lock()) d->albumSelectionChanged(*this);
}

void Album::notifyDelegateOnCoverImageChange() {
  if (const std::shared_ptr<AlbumDelegate> d = delegate.lock()) d->albumGotThumbnail(*this);
}

void Album::RetrieveImage(std::shared_ptr<platform::HttpClient> http, const LoaderThreads& threads) {
  std::shared_ptr<Album> self = shared_from_this();
  // Copied before the thread starts, so a later change to coverImageURL cannot race with the
  // download.
  std::string url = coverImageURL.value_or(std::string());
  threads.startThread([self = std::move(self), http = std::move(http), url = std::move(url),
                       post = threads.postToMain]() mutable {
    platform::Image cover;
    if (http && !url.empty()) {
      const platform::HttpResponse reply = http->Get(url, platform::HttpOptions{kCoverTimeoutSeconds, kMaxCoverBytes});
      try {
        if (reply.ok())
          cover = platform::DecodeImage(std::span<const uint8_t>(
              reinterpret_cast<const uint8_t*>(reply.body.data()), reply.body.size()));
      } catch (const std::exception&) {
        cover = platform::Image();  // not an image: the album keeps no cover
      }
    }
    // Posted even when nothing was loaded, so an empty image replaces an older cover.
    post([self = std::move(self), cover = std::move(cover)]() mutable {
      self->coverImage = std::move(cover);
      self->notifyDelegateOnCoverImageChange();
    });
  });
}

}  // namespace lumavista
