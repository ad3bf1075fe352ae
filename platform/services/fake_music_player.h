// A music player for headless tests: the queue logic of QueuedMusicPlayer over a back-end that records
// the files it is asked to start and plays nothing. The test ends a song with songFinished(), makes a
// file unplayable by naming it in `unplayable`, gives titles the "file" would carry in `tag_titles`, and
// makes the sound output fail to open with `output_fails`; `output_open` tells whether it is open.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/services/music_player.h"

namespace platform {

class FakeMusicPlayer : public QueuedMusicPlayer {
 public:
  std::vector<std::string> started;  // identifiers, in the order they were started
  int halts = 0;
  int pauses = 0;
  int resumes = 0;
  std::set<std::string> unplayable;
  std::map<std::string, std::string> tag_titles;
  // The stand-in for a player without an audio device says so.
  bool sound_available = true;
  bool soundAvailable() const override { return sound_available; }
  bool output_open = false;
  int output_opens = 0;
  bool output_fails = false;

 protected:
  bool startSong(const MusicItem& item) override {
    if (unplayable.count(item.persistentID) != 0) return false;
    started.push_back(item.persistentID);
    if (auto tag = tag_titles.find(item.persistentID); tag != tag_titles.end()) setCurrentTitle(tag->second);
    return true;
  }
  void haltSong() override { ++halts; }
  void pauseSong() override { ++pauses; }
  void resumeSong() override { ++resumes; }
  bool openOutput() override {
    if (output_fails) return false;
    ++output_opens;
    output_open = true;
    return true;
  }
  void closeOutput() override { output_open = false; }
};

}  // namespace platform
