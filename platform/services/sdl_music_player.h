// The music player on SDL2_mixer (music_player.h): the mixer plays one file at a time, so the queue and
// the play order stay in QueuedMusicPlayer and this back-end loads and plays each file in turn. A song's
// title becomes the file's title tag when the mixer reads one.
//
// The audio device is open only while a song plays or is paused (QueuedMusicPlayer's sound output): SDL's
// audio subsystem starts and the device opens when play() starts from a stop, and both end when the player
// stops, so that an idle program runs no audio thread (the mixer's feeds the device about twenty times a
// second, silence or not). A device that cannot be opened then is said in one log line; nothing plays
// and soundAvailable() is false until a later play() opens it.
//
// Threads: made, used and destroyed on the main thread, whose loop must exist (MainThreadScope). The
// mixer tells that a song ended on its audio thread; that call only posts to the main loop, which then
// starts the next song or stops and closes the device (closing waits for the audio thread to end, so it
// is never done from the mixer's calls). One player at a time may use the audio device.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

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
  // Opens the audio device and closes it again, to know that there is one (SDL's audio driver:
  // SDL_AUDIODRIVER chooses; "dummy" plays silently in real time). Throws MusicError when it cannot, or
  // when another player exists.
  SdlMusicPlayer();
  ~SdlMusicPlayer() override;
  SdlMusicPlayer(const SdlMusicPlayer&) = delete;
  SdlMusicPlayer& operator=(const SdlMusicPlayer&) = delete;

  // False after a play() found no device to open, true again once one opens.
  bool soundAvailable() const override { return sound_available_; }

  struct Link;  // the bridge from the mixer's callback to this player

 protected:
  bool startSong(const MusicItem& item) override;
  void haltSong() override;
  void pauseSong() override;
  void resumeSong() override;
  bool openOutput() override;
  void closeOutput() override;

 private:
  // Starts SDL's audio and opens the device through the mixer: an empty string, or why it could not.
  std::string openDevice();
  // Frees the song and closes the device and SDL's audio, when open.
  void closeDevice();
  void freeMusic();

  std::shared_ptr<Link> link_;
  Mix_Music* music_ = nullptr;
  bool device_open_ = false;
  bool sound_available_ = true;
};

}  // namespace platform
