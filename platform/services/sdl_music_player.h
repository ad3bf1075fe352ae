// The music player on SDL2_mixer (music_player.h): the mixer plays one file at a time, so the queue and
// the play order stay in QueuedMusicPlayer and this back-end loads and plays each file in turn. A song's
// title becomes the file's title tag when the mixer reads one.
//
// Threads: made, used and destroyed on the main thread, whose loop must exist (MainThreadScope). The
// mixer tells that a song ended on its audio thread; that call only posts to the main loop, which then
// starts the next song. One player at a time holds the audio device.
#pragma once

#include <memory>
#include <stdexcept>

#include "platform/services/music_player.h"

typedef struct _Mix_Music Mix_Music;

namespace platform {

class RunLoop;

// The audio device or the mixer could not be opened.
class MusicError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SdlMusicPlayer : public QueuedMusicPlayer {
 public:
  // Opens the audio device (SDL's audio driver: SDL_AUDIODRIVER chooses; "dummy" plays silently in real
  // time). Throws MusicError when it cannot, or when another player holds it.
  SdlMusicPlayer();
  ~SdlMusicPlayer() override;
  SdlMusicPlayer(const SdlMusicPlayer&) = delete;
  SdlMusicPlayer& operator=(const SdlMusicPlayer&) = delete;

  struct Link;  // the bridge from the mixer's callback to this player

 protected:
  bool startSong(const MusicItem& item) override;
  void haltSong() override;
  void pauseSong() override;
  void resumeSong() override;

 private:
  void freeMusic();

  std::shared_ptr<Link> link_;
  Mix_Music* music_ = nullptr;
};

}  // namespace platform
