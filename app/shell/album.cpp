#include "app/shell/album.h"

#include <exception>
#include <utility>

#include "app/shell/reply_values.h"

namespace lumavista {

void Album::fillAlbum(const nlohmann::json& row) {
  aid = replyColumnText(row, "aid");
  name = replyColumnText(row, "name");
  ellipsisName = name;
  description = replyColumnText(row, "description");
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

}  // namespace lumavista
