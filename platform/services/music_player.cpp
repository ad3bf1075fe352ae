#include "platform/services/music_player.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "platform/core/log.h"

namespace platform {
namespace {

// The songs of one start that cannot be played named one by one; the rest are counted in one line.
constexpr size_t kSkippedSongsShown = 5;

}  // namespace

QueuedMusicPlayer::QueuedMusicPlayer() : random_(std::random_device{}()) {}

void QueuedMusicPlayer::setQueue(std::vector<MusicItem> items) {
  if (state_ != PlaybackState::kStopped) haltSong();
  becomeStopped();
  queue_ = std::move(items);
  position_ = 0;
  buildOrder(false);
}

void QueuedMusicPlayer::buildOrder(bool keep_current_first) {
  // The queue position of the current song, or the queue's size for none.
  const size_t current = keep_current_first && position_ < order_.size() ? order_[position_] : queue_.size();
  order_.resize(queue_.size());
  std::iota(order_.begin(), order_.end(), size_t{0});
  const bool has_current = current < queue_.size();
  if (shuffle_ == ShuffleMode::kSongs) {
    std::shuffle(order_.begin(), order_.end(), random_);
    if (has_current) std::iter_swap(order_.begin(), std::find(order_.begin(), order_.end(), current));
    position_ = 0;
  } else {
    position_ = has_current ? current : 0;
  }
}

void QueuedMusicPlayer::setShuffleMode(ShuffleMode mode) {
  if (mode == shuffle_) return;
  shuffle_ = mode;
  buildOrder(true);
}

void QueuedMusicPlayer::play() {
  if (queue_.empty()) return;
  if (state_ == PlaybackState::kPaused) {
    resumeSong();
    state_ = PlaybackState::kPlaying;
  } else if (state_ == PlaybackState::kStopped || state_ == PlaybackState::kInterrupted) {
    if (!output_open_) {
      if (!openOutput()) return;
      output_open_ = true;
    }
    startFrom(position_);
  }
}

void QueuedMusicPlayer::pause() {
  if (state_ != PlaybackState::kPlaying) return;
  pauseSong();
  state_ = PlaybackState::kPaused;
}

void QueuedMusicPlayer::stop() {
  if (state_ != PlaybackState::kStopped) haltSong();
  becomeStopped();
  if (shuffle_ == ShuffleMode::kSongs) buildOrder(false);
  position_ = 0;
}

void QueuedMusicPlayer::songFinished() {
  if (state_ != PlaybackState::kPlaying) return;
  if (position_ + 1 < order_.size()) {
    startFrom(position_ + 1);
  } else if (repeat_ == RepeatMode::kAll) {
    if (shuffle_ == ShuffleMode::kSongs) buildOrder(false);
    startFrom(0);
  } else {
    becomeStopped();
    if (shuffle_ == ShuffleMode::kSongs) buildOrder(false);
    position_ = 0;
  }
}

void QueuedMusicPlayer::becomeStopped() {
  state_ = PlaybackState::kStopped;
  if (!output_open_) return;
  output_open_ = false;
  closeOutput();
}

void QueuedMusicPlayer::startFrom(size_t position) {
  // Every song gets one try; past the end of the order only repeat goes round again. A folder of many
  // songs that cannot be played names a few of them, then says how many more were skipped.
  LogQuota skips(kSkippedSongsShown);
  const auto sayLeft = [&skips] {
    if (skips.Left() == 0) return;
    const char* songs = skips.Left() == 1 ? " more song cannot" : " more songs cannot";
    LogLine("music: " + std::to_string(skips.Left()) + songs + " be played; skipped");
  };
  for (size_t tries = 0; tries < order_.size(); ++tries) {
    if (position >= order_.size()) {
      if (repeat_ != RepeatMode::kAll) break;
      position = 0;
    }
    position_ = position;
    if (startSong(queue_[order_[position]])) {
      state_ = PlaybackState::kPlaying;
      sayLeft();
      return;
    }
    if (skips.Take()) LogLine("music: cannot play \"" + queue_[order_[position]].persistentID + "\"; skipped");
    ++position;
  }
  sayLeft();
  becomeStopped();
  position_ = 0;
}

std::optional<MusicItem> QueuedMusicPlayer::nowPlayingItem() const {
  if (position_ >= order_.size()) return std::nullopt;
  return queue_[order_[position_]];
}

void QueuedMusicPlayer::setCurrentTitle(std::string title) {
  if (position_ < order_.size() && !title.empty()) queue_[order_[position_]].title = std::move(title);
}

}  // namespace platform
