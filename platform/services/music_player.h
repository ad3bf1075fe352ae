// The application's music player: a queue of songs from the music folder played one after another, with
// repeat and shuffle, as the slideshow's music switches drive it.
//
// A song is an audio file of the music folder (music_library.h), known by its identifier, its path
// relative to that folder. The queue is the songs set last; the play order is the queue's order, or a
// shuffled one while shuffle is on. play() starts the current song (the first of the order after a new
// queue or a stop) or resumes a paused one; when a song ends the next one of the order starts; after the
// last one the player stops at the start of the order, or, with repeat "all", starts the order again (a
// new shuffle when shuffling). A song that cannot be played is skipped. The modes' numbers are fixed, so
// a mode written as a number (in a log line, say) always means the same one.
//
// QueuedMusicPlayer holds that logic; a back-end plays single files under it (SdlMusicPlayer, and the fake
// of the tests). The back-end's sound output is open only while a song plays or is paused: opened when
// play() starts from a stop, closed whenever the player stops (stop(), a new queue, the end of the order,
// nothing playable), so an idle player holds no device and runs no audio thread. Main thread only: a
// back-end whose audio ends on another thread reports it through the main loop (songFinished).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace platform {

enum class RepeatMode : int32_t { kNone = 1, kAll = 3 };
enum class ShuffleMode : int32_t { kOff = 1, kSongs = 2 };
enum class PlaybackState : int32_t { kStopped = 0, kPlaying = 1, kPaused = 2, kInterrupted = 3 };

struct MusicItem {
  std::string persistentID;    // the path relative to the music folder
  std::filesystem::path path;  // the file
  std::string title;           // the file's base name, or the title tag once the player has read it

  bool operator==(const MusicItem&) const = default;
};

class MusicPlayer {
 public:
  virtual ~MusicPlayer() = default;

  // Stops what plays and makes `items` the queue, the first of the order current. An empty list empties
  // the queue.
  virtual void setQueue(std::vector<MusicItem> items) = 0;
  virtual const std::vector<MusicItem>& queue() const = 0;
  // Starts or resumes the current song; nothing with an empty queue or while playing, and nothing but a
  // log line when the sound output cannot be opened.
  virtual void play() = 0;
  virtual void pause() = 0;
  // Stops; the first song of the order becomes current.
  virtual void stop() = 0;

  virtual RepeatMode repeatMode() const = 0;
  virtual void setRepeatMode(RepeatMode mode) = 0;
  virtual ShuffleMode shuffleMode() const = 0;
  // Turning shuffle on shuffles the order, the current song first; off restores the queue's order at the
  // current song.
  virtual void setShuffleMode(ShuffleMode mode) = 0;

  virtual PlaybackState playbackState() const = 0;
  // The current song: none only with an empty queue.
  virtual std::optional<MusicItem> nowPlayingItem() const = 0;
  // False when no sound reaches the listener (no audio device could be opened, at start or at the last
  // play()): songs are queued and played in silence, or not at all.
  virtual bool soundAvailable() const { return true; }
};

class QueuedMusicPlayer : public MusicPlayer {
 public:
  QueuedMusicPlayer();

  void setQueue(std::vector<MusicItem> items) override;
  const std::vector<MusicItem>& queue() const override { return queue_; }
  void play() override;
  void pause() override;
  void stop() override;
  RepeatMode repeatMode() const override { return repeat_; }
  void setRepeatMode(RepeatMode mode) override { repeat_ = mode; }
  ShuffleMode shuffleMode() const override { return shuffle_; }
  void setShuffleMode(ShuffleMode mode) override;
  PlaybackState playbackState() const override { return state_; }
  std::optional<MusicItem> nowPlayingItem() const override;

  // The song started last has ended: the next one of the order starts (see above).
  void songFinished();
  // The shuffles' random numbers (tests make them repeatable).
  void seedShuffle(uint32_t seed) { random_.seed(seed); }
  // The queue positions in play order.
  const std::vector<size_t>& playOrder() const { return order_; }

 protected:
  // The back-end. startSong answers whether the file plays (false: it is skipped), after which the
  // song's title may be replaced by what the file says (setCurrentTitle).
  virtual bool startSong(const MusicItem& item) = 0;
  virtual void haltSong() = 0;
  virtual void pauseSong() = 0;
  virtual void resumeSong() = 0;
  // The sound output: opened before the first song of a play() from a stop (false: it cannot be, and
  // nothing starts; the back-end has said why), closed after the player stopped. Each is called only when
  // it changes something.
  virtual bool openOutput() { return true; }
  virtual void closeOutput() {}
  void setCurrentTitle(std::string title);

 private:
  // The player has stopped: the output closes.
  void becomeStopped();
  void buildOrder(bool keep_current_first);
  // Starts the song at `position` of the order or the first playable one after it, wrapping around at most
  // once; stops when none plays.
  void startFrom(size_t position);

  std::vector<MusicItem> queue_;
  std::vector<size_t> order_;
  size_t position_ = 0;  // in order_
  RepeatMode repeat_ = RepeatMode::kNone;
  ShuffleMode shuffle_ = ShuffleMode::kOff;
  PlaybackState state_ = PlaybackState::kStopped;
  bool output_open_ = false;
  std::mt19937 random_;
};

}  // namespace platform
