/*
 * Fills a picture from a reply row and loads its thumbnail on a worker thread. The worker uses
 * only copies and its own local values; the flags, the image data, the delegate call and the
 * callback are left to a task posted to the main thread. The mutex guards just the pointer to the
 * bytes, which are const once published.
 */
#include "app/shell/picture.h"

#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/albums/image_scaling_extras.h"
#include "app/shell/reply_values.h"
#include "platform/graphics/image_codec.h"

namespace lumavista {

// The lock covers only the copy of the pointer; the caller's copy keeps those bytes alive when the
// main thread swaps in others.
std::shared_ptr<const std::vector<uint8_t>> Picture::imageData() const {
  std::lock_guard lock(image_mutex_);
  return image_data_;
}

void Picture::setImageData(std::shared_ptr<const std::vector<uint8_t>> data) {
  std::lock_guard lock(image_mutex_);
  image_data_ = std::move(data);
}

void Picture::fillPicture(const nlohmann::json& row) {
  pid = replyColumnText(row, "pid");
  aid = replyColumnText(row, "aid");
  owner = replyColumnText(row, "owner");
  URL = replyColumnText(row, "src_big");
  caption = replyColumnText(row, "caption");
  ellipsiscaption = caption;
  const auto created = row.is_object() ? row.find("created") : row.end();
  creationDate = row.is_object() && created != row.end() ? *created : nlohmann::json();
  object_Id = replyColumnText(row, "object_id");
}

void Picture::updateOnSelectChange() {
  if (const std::shared_ptr<PictureDelegate> d = delegate.lock()) d->pictureSelectionChanged(*this);
}

void Picture::notifyDelegateOnImageChange() {
  if (const std::shared_ptr<PictureDelegate> d = delegate.lock()) d->PictureGotImage(*this);
}

void Picture::RetrieveImage(const LoaderThreads& threads, std::function<void()> loaded) {
  std::shared_ptr<Picture> self = shared_from_this();
  std::string path = URL.value_or(std::string());
  threads.startThread([self = std::move(self), path = std::move(path), post = threads.postToMain,
                       loaded = std::move(loaded)]() mutable {
    std::shared_ptr<const std::vector<uint8_t>> data;
    bool missing = false;
    try {
      const platform::Image thumbnail = imageByScalingProportionallyToSizeOne(platform::DecodeImageFile(path));
      // An empty thumbnail leaves data null without an exception, so missing stays false and only
      // cannotBeOpened is set.
      if (!thumbnail.empty()) data = std::make_shared<const std::vector<uint8_t>>(platform::EncodePng(thumbnail));
    } catch (const std::exception&) {
      // Unreadable or undecodable: the picture gets no image data, and its delegate still hears of it.
      missing = !FileIsThere(path);
    }
    post([self = std::move(self), data = std::move(data), missing, loaded = std::move(loaded)]() mutable {
      // Both flags are worked out before data is moved away, and everything is stored before the
      // delegate and then loaded run, so both see the finished state.
      self->cannotBeOpened = data == nullptr;
      self->fileMissing = data == nullptr && missing;
      self->setImageData(std::move(data));
      self->notifyDelegateOnImageChange();
      if (loaded) loaded();
    });
  });
}

bool Picture::FileIsThere(const std::string& path) {
  std::error_code error;
  // The error code overload reports a failed lookup as not there instead of throwing, which
  // matters inside the worker's catch block.
  return !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace lumavista
