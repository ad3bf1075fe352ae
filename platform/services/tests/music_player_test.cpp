// The music player's queue (over the fake back-end), the music folder and its song identifiers, and real
// playback of generated WAV files through SDL2_mixer on SDL's silent "dummy" audio driver, with the audio
// device held only while music plays.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/log.h"
#include "platform/runloop/run_loop.h"
#include "platform/services/fake_music_player.h"
#include "platform/services/music_library.h"
#include "platform/services/sdl_music_player.h"
#include "platform/tests/scoped_fixtures.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::vector<MusicItem> Songs(std::initializer_list<const char*> ids) {
  std::vector<MusicItem> items;
  for (const char* id : ids) items.push_back(MusicItem{id, fs::path("/music") / id, fs::path(id).stem().string()});
  return items;
}

std::string NowPlaying(const MusicPlayer& player) {
  std::optional<MusicItem> item = player.nowPlayingItem();
  return item ? item->persistentID : std::string("(none)");
}

TEST(QueuedMusicPlayer, PlaysTheQueueInOrderAndStopsAtTheStartAfterTheLastSong) {
  FakeMusicPlayer player;
  EXPECT_FALSE(player.nowPlayingItem());
  player.play();  // an empty queue plays nothing
  EXPECT_EQ(player.playbackState(), PlaybackState::kStopped);

  player.setQueue(Songs({"a.ogg", "b.ogg", "c.ogg"}));
  EXPECT_EQ(NowPlaying(player), "a.ogg");
  EXPECT_EQ(player.playbackState(), PlaybackState::kStopped);
  player.play();
  player.play();  // while playing: nothing
  EXPECT_EQ(player.playbackState(), PlaybackState::kPlaying);
  player.songFinished();
  player.songFinished();
  EXPECT_EQ(NowPlaying(player), "c.ogg");
  player.songFinished();
  EXPECT_EQ(player.playbackState(), PlaybackState::kStopped);
  EXPECT_EQ(NowPlaying(player), "a.ogg");
  EXPECT_EQ(player.started, (std::vector<std::string>{"a.ogg", "b.ogg", "c.ogg"}));
  player.songFinished();  // a late end while stopped changes nothing
  EXPECT_EQ(player.started.size(), 3u);
}

TEST(QueuedMusicPlayer, RepeatAllStartsTheQueueAgain) {
  FakeMusicPlayer player;
  player.setRepeatMode(RepeatMode::kAll);
  player.setQueue(Songs({"a.ogg", "b.ogg"}));
  player.play();
  for (int i = 0; i < 3; ++i) player.songFinished();
  EXPECT_EQ(player.started, (std::vector<std::string>{"a.ogg", "b.ogg", "a.ogg", "b.ogg"}));
  EXPECT_EQ(player.playbackState(), PlaybackState::kPlaying);
}

TEST(QueuedMusicPlayer, ShuffleKeepsTheCurrentSongAndEveryOtherOnce) {
  FakeMusicPlayer player;
  player.seedShuffle(7);
  player.setQueue(Songs({"1.ogg", "2.ogg", "3.ogg", "4.ogg", "5.ogg", "6.ogg", "7.ogg", "8.ogg"}));
  player.play();
  player.songFinished();  // "2.ogg" plays
  player.setShuffleMode(ShuffleMode::kSongs);
  EXPECT_EQ(NowPlaying(player), "2.ogg");
  std::vector<size_t> order = player.playOrder();
  EXPECT_EQ(order.front(), 1u);
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_NE(player.playOrder(), order) << "eight songs stayed in order";

  // Off again: the queue's order from the current song on.
  player.songFinished();
  const std::string current = NowPlaying(player);
  player.setShuffleMode(ShuffleMode::kOff);
  EXPECT_EQ(NowPlaying(player), current);
  EXPECT_EQ(player.playOrder(), order);
}

TEST(QueuedMusicPlayer, RepeatAndShuffleAreIndependent) {
  FakeMusicPlayer player;
  player.setRepeatMode(RepeatMode::kAll);
  player.setShuffleMode(ShuffleMode::kSongs);
  player.setShuffleMode(ShuffleMode::kOff);
  EXPECT_EQ(player.repeatMode(), RepeatMode::kAll);
  player.setShuffleMode(ShuffleMode::kSongs);
  player.setRepeatMode(RepeatMode::kNone);
  EXPECT_EQ(player.shuffleMode(), ShuffleMode::kSongs);
}

TEST(QueuedMusicPlayer, PauseResumesWhereItWasAndStopOrANewQueueHalts) {
  FakeMusicPlayer player;
  player.setQueue(Songs({"a.ogg", "b.ogg"}));
  player.play();
  player.songFinished();
  player.pause();
  EXPECT_EQ(player.playbackState(), PlaybackState::kPaused);
  player.play();
  EXPECT_EQ(player.resumes, 1);
  EXPECT_EQ(NowPlaying(player), "b.ogg");
  player.stop();
  EXPECT_EQ(player.halts, 1);
  EXPECT_EQ(NowPlaying(player), "a.ogg");
  player.play();
  player.setQueue(Songs({"c.ogg"}));
  EXPECT_EQ(player.halts, 2);
  EXPECT_EQ(player.playbackState(), PlaybackState::kStopped);
  EXPECT_EQ(NowPlaying(player), "c.ogg");
}

TEST(QueuedMusicPlayer, SongsThatCannotPlayAreSkippedAndTagTitlesReplaceFileNames) {
  FakeMusicPlayer player;
  player.unplayable = {"b.ogg"};
  player.tag_titles = {{"c.ogg", "Song of C"}};
  player.setQueue(Songs({"a.ogg", "b.ogg", "c.ogg"}));
  player.play();
  EXPECT_EQ(player.nowPlayingItem()->title, "a");
  player.songFinished();
  EXPECT_EQ(NowPlaying(player), "c.ogg");
  EXPECT_EQ(player.nowPlayingItem()->title, "Song of C");

  // Nothing playable: the player stops instead of going round for ever, even with repeat.
  FakeMusicPlayer broken;
  broken.setRepeatMode(RepeatMode::kAll);
  broken.unplayable = {"a.ogg", "b.ogg"};
  broken.setQueue(Songs({"a.ogg", "b.ogg"}));
  broken.play();
  EXPECT_EQ(broken.playbackState(), PlaybackState::kStopped);
}

// A queue of many songs that cannot be played names the first five, then says how many more there were:
// one line for all of them, whether a playable song ends the run or none does.
TEST(QueuedMusicPlayer, ManySongsThatCannotPlayAreNamedAFewAndCountedInOneLine) {
  const struct {
    int broken;
    bool playable_last;
    const char* last_line;
  } cases[] = {
      {1000, true, "music: 995 more songs cannot be played; skipped"},
      {1000, false, "music: 996 more songs cannot be played; skipped"},
      {6, true, "music: 1 more song cannot be played; skipped"},
  };
  std::vector<std::string> lines;
  struct SinkRestored {
    LogSink previous;
    ~SinkRestored() { SetLogSink(std::move(previous)); }
  } sink{SetLogSink([&lines](std::string_view line) { lines.emplace_back(line); })};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.broken << (c.playable_last ? " and a playable song" : ""));
    FakeMusicPlayer player;
    std::vector<MusicItem> queue;
    for (int i = 0; i < c.broken; ++i) {
      const std::string id = "broken-" + std::to_string(i) + ".ogg";
      queue.push_back(MusicItem{id, fs::path("/music") / id, id});
      player.unplayable.insert(id);
    }
    queue.push_back(MusicItem{"fine.ogg", "/music/fine.ogg", "fine"});
    if (!c.playable_last) player.unplayable.insert("fine.ogg");
    lines.clear();
    player.setQueue(queue);
    player.play();
    EXPECT_EQ(player.playbackState(), c.playable_last ? PlaybackState::kPlaying : PlaybackState::kStopped);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "music: cannot play \"broken-0.ogg\"; skipped");
    EXPECT_EQ(lines[4], "music: cannot play \"broken-4.ogg\"; skipped");
    EXPECT_EQ(lines[5], c.last_line);
  }
}

// The sound output is open exactly while a song plays or is paused: every way to a stop closes it, and an
// output that cannot be opened starts nothing.
TEST(QueuedMusicPlayer, TheSoundOutputIsOpenOnlyWhileASongPlaysOrIsPaused) {
  const struct {
    const char* way;
    void (*stop)(FakeMusicPlayer&);
  } ways[] = {
      {"stop()", [](FakeMusicPlayer& p) { p.stop(); }},
      {"a new queue", [](FakeMusicPlayer& p) { p.setQueue(Songs({"c.ogg"})); }},
      {"the end of the last song", [](FakeMusicPlayer& p) { p.songFinished(), p.songFinished(); }},
      {"paused, then stop()", [](FakeMusicPlayer& p) { p.pause(), p.stop(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    FakeMusicPlayer player;
    player.setQueue(Songs({"a.ogg", "b.ogg"}));
    EXPECT_FALSE(player.output_open);
    player.play();
    EXPECT_TRUE(player.output_open);
    player.pause();
    EXPECT_TRUE(player.output_open) << "a paused song resumes where it was";
    player.play();
    player.songFinished();  // the next song plays on the output already open
    EXPECT_EQ(player.output_opens, 1);
    player.play();
    way.stop(player);
    EXPECT_EQ(player.playbackState(), PlaybackState::kStopped);
    EXPECT_FALSE(player.output_open);
    player.play();  // and again
    EXPECT_TRUE(player.output_open);
    EXPECT_EQ(player.output_opens, 2);
  }

  // Nothing in the queue can be played: the output closes again.
  FakeMusicPlayer broken;
  broken.unplayable = {"a.ogg"};
  broken.setQueue(Songs({"a.ogg"}));
  broken.play();
  EXPECT_EQ(broken.output_opens, 1);
  EXPECT_FALSE(broken.output_open);

  // An output that cannot be opened: nothing starts, and a later play() tries again.
  FakeMusicPlayer silent;
  silent.output_fails = true;
  silent.setQueue(Songs({"a.ogg"}));
  silent.play();
  EXPECT_EQ(silent.playbackState(), PlaybackState::kStopped);
  EXPECT_TRUE(silent.started.empty());
  silent.output_fails = false;
  silent.play();
  EXPECT_EQ(silent.started, std::vector<std::string>{"a.ogg"});
  EXPECT_TRUE(silent.output_open);
}

// --- The music folder ---

class MusicFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    music.Write("b.mp3", "x");
    music.Write("A/one.ogg", "x");
    music.Write("A/cover.jpg", "x");
    music.Write("A/Two.FLAC", "x");
    music.Write(".hidden/secret.ogg", "x");
    music.Write(".dot.wav", "x");
    outside.Write("elsewhere.ogg", "x");
    fs::create_directory(fs::path(music.path()) / "folder.ogg");
    fs::create_symlink(fs::path(outside.path()) / "elsewhere.ogg", fs::path(music.path()) / "link-out.ogg");
    fs::create_symlink(fs::path(music.path()) / "b.mp3", fs::path(music.path()) / "link-in.mp3");
  }
  fixture::TempDir music;
  fixture::TempDir outside;
};

TEST_F(MusicFolderTest, SongsAreTheAudioFilesBelowTheFolderByIdentifier) {
  MusicLibrary library(music.path());
  std::vector<std::string> ids;
  for (const MusicItem& song : library.songs()) ids.push_back(song.persistentID);
  EXPECT_EQ(ids, (std::vector<std::string>{"A/Two.FLAC", "A/one.ogg", "b.mp3", "link-in.mp3"}));
  EXPECT_EQ(library.songs()[1].title, "one");
  EXPECT_TRUE(MusicLibrary("/no/such/folder").songs().empty());
}

TEST_F(MusicFolderTest, IdentifiersResolveOnlyInsideTheFolder) {
  MusicLibrary library(music.path());
  const std::string outside_file = (fs::path(outside.path()) / "elsewhere.ogg").string();
  struct Case {
    std::string id;
    bool found;
  };
  const Case cases[] = {
      {"b.mp3", true},          {"A/one.ogg", true},     {"link-in.mp3", true},
      {"A/../b.mp3", false},    {"../b.mp3", false},     {outside_file, false},
      {"link-out.ogg", false},  {"missing.ogg", false},  {"A/cover.jpg", false},
      {"folder.ogg", false},    {"", false},             {std::string("b.mp3\0x", 7), false},
  };
  for (const Case& c : cases) EXPECT_EQ(library.itemForIdentifier(c.id).has_value(), c.found) << c.id;
  std::optional<MusicItem> item = library.itemForIdentifier("A/one.ogg");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->path, fs::canonical(music.path()) / "A/one.ogg");

  std::vector<MusicItem> kept = library.itemsForIdentifiers({"b.mp3", "../x.ogg", "A/one.ogg", "gone.ogg"});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].persistentID, "b.mp3");
  EXPECT_EQ(kept[1].persistentID, "A/one.ogg");
}

TEST(MusicFolder, TheConfiguredFolderThenTheUsersMusicFolder) {
  fixture::TempDir home;
  fixture::ScopedEnv home_env("HOME", home.path().c_str());
  fixture::ScopedEnv config_env("XDG_CONFIG_HOME", nullptr);
  fixture::ScopedEnv music_env("XDG_MUSIC_DIR", nullptr);
  EXPECT_EQ(DefaultMusicFolder(""), fs::path(home.path()) / "Music");
  home.Write(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Songs\"\n");
  EXPECT_EQ(DefaultMusicFolder(""), fs::path(home.path()) / "Songs");
  {
    fixture::ScopedEnv xdg("XDG_MUSIC_DIR", "/srv/music");
    EXPECT_EQ(DefaultMusicFolder(""), fs::path("/srv/music"));
    EXPECT_EQ(DefaultMusicFolder("/media/tunes"), fs::path("/media/tunes"));
  }
}

// --- SDL2_mixer ---

// SDL's threads that feed an audio device ("SDLAudioP<n>") in this process.
int AudioThreads() {
  int threads = 0;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.starts_with("SDLAudio")) ++threads;
  }
  return threads;
}

// The audio device as the process holds it: the mixer has it open, and SDL's thread that feeds it runs.
// Both or neither: the thread names itself once it runs and is gone from the process's list a moment after
// the device closes, so the count is awaited (a watchdog ends a wait for a thread that never comes or goes).
bool AudioDeviceOpen() {
  const bool mixer_open = Mix_QuerySpec(nullptr, nullptr, nullptr) != 0;
  const int want = mixer_open ? 1 : 0;
  const auto watchdog = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int threads = AudioThreads();
  while (threads != want && std::chrono::steady_clock::now() < watchdog) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    threads = AudioThreads();
  }
  EXPECT_EQ(threads, want) << "the mixer " << (mixer_open ? "open" : "closed") << ", " << threads
                           << " audio threads";
  return mixer_open;
}

// A mono 16-bit WAV file of a sine tone.
std::string ToneWav(double seconds, double frequency) {
  constexpr uint32_t kRate = 22050;
  const uint32_t samples = static_cast<uint32_t>(seconds * kRate);
  std::string data;
  auto put32 = [&data](uint32_t v) { for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(v >> (8 * i))); };
  auto put16 = [&data](uint16_t v) { for (int i = 0; i < 2; ++i) data.push_back(static_cast<char>(v >> (8 * i))); };
  data += "RIFF";
  put32(36 + samples * 2);
  data += "WAVEfmt ";
  put32(16);
  put16(1);  // PCM
  put16(1);  // mono
  put32(kRate);
  put32(kRate * 2);
  put16(2);
  put16(16);
  data += "data";
  put32(samples * 2);
  for (uint32_t i = 0; i < samples; ++i)
    put16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(2 * M_PI * frequency * i / kRate))));
  return data;
}

TEST(SdlMusicPlayer, PlaysGeneratedWavFilesOneAfterAnotherOnTheDummyDriver) {
  fixture::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  fixture::TempDir music;
  music.Write("1 first.wav", ToneWav(0.15, 440));
  music.Write("2 broken.wav", "RIFF this is no wave");
  music.Write("3 third.wav", ToneWav(0.15, 660));
  MainThreadScope main_thread;
  MusicLibrary library(music.path());
  SdlMusicPlayer player;
  EXPECT_THROW(SdlMusicPlayer(), MusicError);  // one player holds the device
  EXPECT_FALSE(AudioDeviceOpen()) << "no song chosen yet";

  player.setQueue(library.songs());
  ASSERT_EQ(player.queue().size(), 3u);
  player.play();
  ASSERT_EQ(player.playbackState(), PlaybackState::kPlaying);
  EXPECT_TRUE(AudioDeviceOpen());
  EXPECT_EQ(player.nowPlayingItem()->title, "1 first");

  // The mixer ends each song on its audio thread; the main loop then starts the next one, skipping the
  // file it cannot read, and stops after the last, closing the device.
  std::set<std::string> heard;
  const bool ended = main_thread.loop().runWhile(
      [&] {
        if (player.playbackState() == PlaybackState::kPlaying) heard.insert(player.nowPlayingItem()->persistentID);
        return player.playbackState() == PlaybackState::kPlaying;
      },
      std::chrono::seconds(20));
  EXPECT_TRUE(ended);
  EXPECT_EQ(heard, (std::set<std::string>{"1 first.wav", "3 third.wav"}));
  EXPECT_EQ(player.playbackState(), PlaybackState::kStopped);
  EXPECT_FALSE(AudioDeviceOpen());

  // Stopping halts at once; the halted song's end does not start another.
  player.play();
  player.stop();
  main_thread.loop().runWhile([] { return true; }, std::chrono::milliseconds(400));
  EXPECT_EQ(player.playbackState(), PlaybackState::kStopped);
  EXPECT_FALSE(AudioDeviceOpen());
}

// Music switched on and off again and again, paused, given a new queue, or of files none of which plays:
// the device is open exactly while a song plays or is paused, and each start plays.
TEST(SdlMusicPlayer, HoldsTheAudioDeviceOnlyWhileASongPlaysOrIsPaused) {
  fixture::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  fixture::TempDir music;
  music.Write("long.wav", ToneWav(30, 440));
  music.Write("x broken.wav", "RIFF this is no wave");
  MainThreadScope main_thread;
  MusicLibrary library(music.path());
  SdlMusicPlayer player;
  player.setQueue(library.songs());
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    player.play();
    ASSERT_EQ(player.playbackState(), PlaybackState::kPlaying);
    EXPECT_EQ(player.nowPlayingItem()->persistentID, "long.wav");
    EXPECT_TRUE(AudioDeviceOpen());
    EXPECT_TRUE(Mix_PlayingMusic());
    if (round % 2 == 1) {
      player.pause();
      EXPECT_TRUE(AudioDeviceOpen());
    }
    if (round == 4) {
      player.setQueue(library.itemsForIdentifiers({"x broken.wav"}));
    } else {
      player.stop();
    }
    EXPECT_FALSE(AudioDeviceOpen());
  }
  // Only a file that cannot be played: the device opens for it and closes again.
  player.play();
  EXPECT_EQ(player.playbackState(), PlaybackState::kStopped);
  EXPECT_FALSE(AudioDeviceOpen());
  // Destroyed while a song plays: the device closes with it.
  player.setQueue(library.songs());
  player.play();
  EXPECT_TRUE(AudioDeviceOpen());
}

// The device found at start that cannot be opened when music is chosen (unplugged, taken): one line says
// so, nothing plays and the music settings say there is no sound, until a later start opens it.
TEST(SdlMusicPlayer, ADeviceThatCannotBeOpenedWhenMusicIsChosenIsSaidAndLeavesThePlayerStopped) {
  fixture::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  fixture::TempDir music;
  music.Write("song.wav", ToneWav(30, 440));
  MainThreadScope main_thread;
  MusicLibrary library(music.path());
  SdlMusicPlayer player;
  player.setQueue(library.songs());
  std::vector<std::string> lines;
  struct SinkRestored {
    LogSink previous;
    ~SinkRestored() { SetLogSink(std::move(previous)); }
  } sink{SetLogSink([&lines](std::string_view line) { lines.emplace_back(line); })};
  {
    fixture::ScopedEnv gone("SDL_AUDIODRIVER", "no-such-driver");
    player.play();
  }
  EXPECT_EQ(player.playbackState(), PlaybackState::kStopped);
  EXPECT_FALSE(player.soundAvailable());
  EXPECT_FALSE(AudioDeviceOpen());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("music: no sound: cannot start the audio: ")) << lines[0];

  player.play();
  EXPECT_EQ(player.playbackState(), PlaybackState::kPlaying);
  EXPECT_TRUE(player.soundAvailable());
  EXPECT_TRUE(AudioDeviceOpen());
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace platform
