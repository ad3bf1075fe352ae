// A bounded store of thumbnails keyed by the index of their file in a list: at most `capacity` entries,
// the one used least recently dropped to make room. A list view keeps what is on screen and near it and
// decodes a dropped thumbnail again when it comes back into view. Main thread only.
#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/ui/bitmap.h"

namespace platform::ui {

class ThumbnailCache {
 public:
  // A capacity of 0 counts as 1.
  explicit ThumbnailCache(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

  size_t capacity() const { return capacity_; }
  size_t size() const { return entries_.size(); }

  // The thumbnail of file `index`, or null; the lookup does not count as a use.
  Bitmap const* peek(size_t index) const {
    const auto found = entries_.find(index);
    return found == entries_.end() ? nullptr : &found->second.bitmap;
  }
  // Marks the thumbnail of file `index` (when held) as the most recently used.
  void touch(size_t index) {
    const auto found = entries_.find(index);
    if (found != entries_.end()) order_.splice(order_.begin(), order_, found->second.position);
  }
  // Keeps `bitmap` as the thumbnail of file `index` (replacing an older one), as the most recently used.
  // Returns the index whose thumbnail was dropped to make room, if any.
  std::optional<size_t> put(size_t index, Bitmap bitmap) {
    if (const auto found = entries_.find(index); found != entries_.end()) {
      found->second.bitmap = std::move(bitmap);
      touch(index);
      return std::nullopt;
    }
    std::optional<size_t> dropped;
    if (entries_.size() >= capacity_) {
      dropped = order_.back();
      entries_.erase(order_.back());
      order_.pop_back();
    }
    order_.push_front(index);
    entries_.emplace(index, Entry{std::move(bitmap), order_.begin()});
    return dropped;
  }
  void clear() {
    entries_.clear();
    order_.clear();
  }

 private:
  struct Entry {
    Bitmap bitmap;
    std::list<size_t>::iterator position;
  };
  size_t capacity_;
  std::list<size_t> order_;  // most recently used first
  std::unordered_map<size_t, Entry> entries_;
};

}  // namespace platform::ui
