#include "platform/services/sdl_music_player.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/core/log.h"
#include "platform/runloop/run_loop.h"

namespace platform {

// What the mixer's finished hook needs: the main loop to post to, the player (main thread only; null once
// it is gone) and the number of the song started last, so that the end of a song that was halted or
// replaced meanwhile is ignored.
struct SdlMusicPlayer::Link {
  std::weak_ptr<RunLoop> loop;
  SdlMusicPlayer* player = nullptr;
  std::atomic<uint64_t> song{0};
};

namespace {

std::mutex g_link_mutex;
std::weak_ptr<SdlMusicPlayer::Link> g_link;  // guarded by g_link_mutex; set while a player exists

// On the mixer's audio thread (or inside Mix_HaltMusic): no mixer call here, only a post.
void SDLCALL MusicFinished() {
  std::shared_ptr<SdlMusicPlayer::Link> link;
  {
    std::lock_guard<std::mutex> lock(g_link_mutex);
    link = g_link.lock();
  }
  if (!link) return;
  std::shared_ptr<RunLoop> loop = link->loop.lock();
  if (!loop) return;
  const uint64_t song = link->song.load();
  std::weak_ptr<SdlMusicPlayer::Link> weak = link;
  loop->post([weak, song] {
    std::shared_ptr<SdlMusicPlayer::Link> alive = weak.lock();
    if (alive && alive->player != nullptr && alive->song.load() == song) alive->player->songFinished();
  });
}

}  // namespace

SdlMusicPlayer::SdlMusicPlayer() : link_(std::make_shared<Link>()) {
  std::shared_ptr<RunLoop> loop = RunLoop::main();
  if (!loop) throw MusicError("the music player needs the main loop");
  link_->loop = loop;
  link_->player = this;
  {
    std::lock_guard<std::mutex> lock(g_link_mutex);
    if (!g_link.expired()) throw MusicError("another music player holds the audio device");
    g_link = link_;
  }
  // Decoders that are not installed are simply unavailable; WAV needs none.
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3 | MIX_INIT_FLAC | MIX_INIT_OPUS | MIX_INIT_MOD | MIX_INIT_MID);
  // A machine without sound is known at start, so that the music settings can say so; the device is not
  // kept open for music that may never be chosen.
  const std::string reason = openDevice();
  if (!reason.empty()) {
    Mix_Quit();
    std::lock_guard<std::mutex> lock(g_link_mutex);
    g_link.reset();
    throw MusicError(reason);
  }
  closeDevice();
}

SdlMusicPlayer::~SdlMusicPlayer() {
  link_->player = nullptr;
  closeDevice();
  Mix_Quit();
  std::lock_guard<std::mutex> lock(g_link_mutex);
  g_link.reset();
}

std::string SdlMusicPlayer::openDevice() {
  if (device_open_) return {};
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::string("cannot start the audio: ") + SDL_GetError();
  if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 2048) != 0) {
    std::string reason = std::string("cannot open the audio device: ") + Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return reason;
  }
  Mix_HookMusicFinished(MusicFinished);
  device_open_ = true;
  return {};
}

void SdlMusicPlayer::closeDevice() {
  if (!device_open_) return;
  freeMusic();
  ++link_->song;  // a song's end reported meanwhile no longer counts
  Mix_HookMusicFinished(nullptr);
  Mix_CloseAudio();  // waits for the audio thread to end: no call of the mixer's comes after it
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_open_ = false;
}

bool SdlMusicPlayer::openOutput() {
  const std::string reason = openDevice();
  sound_available_ = reason.empty();
  if (!sound_available_) LogLine("music: no sound: " + reason);
  return sound_available_;
}

void SdlMusicPlayer::closeOutput() { closeDevice(); }

void SdlMusicPlayer::freeMusic() {
  if (music_ == nullptr) return;
  Mix_HaltMusic();
  Mix_FreeMusic(music_);
  music_ = nullptr;
}

bool SdlMusicPlayer::startSong(const MusicItem& item) {
  freeMusic();
  ++link_->song;  // the end of the song before this one (halted just now) no longer counts
  music_ = Mix_LoadMUS(item.path.c_str());
  if (music_ == nullptr) {
    LogLine("music: " + item.persistentID + ": " + Mix_GetError());
    return false;
  }
  if (Mix_PlayMusic(music_, 1) != 0) {
    LogLine("music: " + item.persistentID + ": " + Mix_GetError());
    freeMusic();
    return false;
  }
  const char* title = Mix_GetMusicTitleTag(music_);
  if (title != nullptr && *title != '\0') setCurrentTitle(title);
  return true;
}

void SdlMusicPlayer::haltSong() {
  freeMusic();
  ++link_->song;
}

void SdlMusicPlayer::pauseSong() { Mix_PauseMusic(); }

void SdlMusicPlayer::resumeSong() { Mix_ResumeMusic(); }

}  // namespace platform
