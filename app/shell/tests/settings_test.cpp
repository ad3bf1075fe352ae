// The settings objects, the settings file and the menu tables.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/shell/app_config.h"
#include "app/shell/cache.h"
#include "app/shell/config_manager.h"
#include "app/shell/menu_items.h"
#include "app/shell/slide_show.h"
#include "app/shell/tests/app_fixture.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/services/keyed_archive.h"
#include "platform/services/property_list.h"

namespace lumavista {
namespace {

namespace fs = std::filesystem;
namespace plist = platform::plist;
using testing::AppDataTest;

// Tests derived from this fixture write files directly and through ConfigManager, so both sides
// have to meet at one path inside the fixture's documents() folder.
class SettingsTest : public AppDataTest {
 protected:
  fs::path settingsFile() const { return documents() / ConfigManager::kSettingsFileName; }
};

// Reduces a menu table to its IDs in table order, so one vector comparison checks the entries,
// their order and that none is repeated. The auto parameter lets it take any of the tables,
// whatever their item type, as long as the elements are pointers to something with a menuID.
std::vector<int32_t> Ids(const auto& items) {
  std::vector<int32_t> ids;
  for (const auto& item : items) ids.push_back(item->menuID);
  return ids;
}

// A login whose user ID is fixed at construction, so the album selection tests can choose who is
// logged in.
class FakeSession : public LoginSession {
 public:
  explicit FakeSession(uint64_t uid) : uid_(uid) {}
  uint64_t currentUid() const override { return uid_; }

 private:
  uint64_t uid_;
};

TEST_F(SettingsTest, FirstLaunchMakesTheDefaultsAndTheMenuTables) {
  ConfigManager::ReadConfig();
  const Cache& cache = Cache::cache();
  // These two are ASSERTs because the lines below dereference both pointers; a failed EXPECT would
  // go on into a null dereference.
  ASSERT_TRUE(cache.slideShowSettings);
  ASSERT_TRUE(cache.appSettings);
  const SlideShow& show = *cache.slideShowSettings;
  EXPECT_EQ(show.selectedPaintStyle, 16);
  EXPECT_EQ(show.selectedTransition, 21);
  EXPECT_EQ(show.speed, 1);
  EXPECT_EQ(show.repeatRate, 5);
  EXPECT_TRUE(show.shuffleImages);
  EXPECT_EQ(show.slideShowSources, 0);
  EXPECT_TRUE(cache.appSettings->showFacebookComments);
  EXPECT_FALSE(cache.appSettings->MusicON);
  EXPECT_FALSE(cache.appSettings->loginUser);

  // The comparisons are by order, not by set: the sound entries, for one, are expected as 41, 43,
  // 42, 44, which is not numeric order.
  EXPECT_EQ(Ids(show.optionMenuItems), (std::vector<int32_t>{1, 2, 4, 5}));
  EXPECT_EQ(Ids(show.paintStyles), (std::vector<int32_t>{11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(Ids(show.transitions), (std::vector<int32_t>{21, 23}));
  EXPECT_EQ(Ids(show.soundItemArray), (std::vector<int32_t>{41, 43, 42, 44}));
  EXPECT_EQ(Ids(show.saveShareItemArray), (std::vector<int32_t>{52, 53, 51}));
  // ReadConfig leaves this table empty; initSpeedItems fills it in a separate call.
  EXPECT_TRUE(show.speedItemArray.empty());
  EXPECT_EQ(show.paintStyles[3]->text, "Pen & Ink");
  EXPECT_EQ(show.optionMenuItems[3]->text, "Save & Share");
  // Images by name, the disabled one only for "Save & Share"; the music entries have none.
  EXPECT_EQ(std::count(images_asked.begin(), images_asked.end(), "save&share_grey.png"), 1);
  EXPECT_EQ(std::count(images_asked.begin(), images_asked.end(), "Pen&Ink_ontap.png"), 1);
  // The total is 8 + 1 + 12 + 4 + 6 = 31: two images for each option, paint style, transition and
  // share entry, plus the one disabled image. The four sound entries add nothing, so a repeated or
  // additional request shows up here.
  EXPECT_EQ(images_asked.size(), 4u * 2 + 1 + 6 * 2 + 2 * 2 + 3 * 2);
  // Each entry also names its files, for drawing them with their transparency.
  EXPECT_EQ(show.optionMenuItems[3]->disableImageName, "save&share_grey.png");
  EXPECT_EQ(show.paintStyles[3]->selectedImageName, "Pen&Ink_ontap.png");
  EXPECT_TRUE(show.soundItemArray[0]->imageName.empty());
}

// Works on a bare SlideShow, without ReadConfig, which shows that the list needs no other table.
// The IDs run downwards, so the last entry, 31, is "High" and stands for speed 2.
TEST_F(SettingsTest, SpeedListIsBuiltOnlyWhenAsked) {
  SlideShow show;
  ConfigManager::initSpeedItems(show);
  EXPECT_EQ(Ids(show.speedItemArray), (std::vector<int32_t>{33, 32, 31}));
  EXPECT_EQ(show.speedItemArray[2]->text, "High");
}

TEST_F(SettingsTest, SavedSettingsComeBackButNotTheLoginUser) {
  ConfigManager::ReadConfig();
  Cache& cache = Cache::cache();
  SlideShow& show = *cache.slideShowSettings;
  // The values set from here on differ from those a first launch gives, so a setting that was lost
  // and replaced by its default cannot pass for one that came back.
  show.selectedPaintStyle = 13;
  show.selectedTransition = 22;  // the fade: stored, but no menu offers it
  show.speed = 2;
  // The repeat rate has no key of its own in the file. It is derived from the speed, here 2 giving
  // 3, and the check for 3 after the relaunch shows that reading derives it again.
  show.updateOnSpeedChange();
  show.shuffleImages = false;
  show.slideShowSources = 3;
  AppConfig& app = *cache.appSettings;
  app.showFacebookComments = false;
  app.hasPermissions = true;
  // This ID is 2^53 + 1, the first whole number a double cannot hold. Passing it through floating
  // point would turn it into 9007199254740992, which the check on "UserId" below would catch.
  app.loginUser = User{.uid = 9007199254740993ull, .name = "Ada"};
  app.shuffleMusic = true;
  app.MusicON = true;
  app.songTitle = "Now playing";
  // Two paths stay inside the music folder, one is absolute and one climbs out of it. The list is
  // given unfiltered, and the filter is checked on what the next launch reads.
  app.selectedSongs = {"Album/one.ogg", "/etc/passwd", "../outside.ogg", "two.mp3"};
  // Only "a2" is left unselected, so the saved list must skip an album in the middle and keep the
  // order of the others.
  for (const char* aid : {"a1", "a2", "a3"}) {
    auto album = std::make_shared<Album>();
    album->aid = aid;
    album->isSelected = std::string(aid) != "a2";
    app.albums.push_back(album);
  }
  ConfigManager::SaveConfigs();
  // Nothing here assigned selectedAlbums: SaveConfigs rebuilds it from the isSelected flags of the
  // albums. A test that wants stored albums therefore has to set up albums, not this list.
  EXPECT_EQ(app.selectedAlbums, (std::vector<std::string>{"a1", "a3"}));

  // The file's keys, in the archive format.
  const std::optional<plist::Value> file = plist::ReadFile(settingsFile());
  // The archive is walked by hand instead of through ConfigManager, so a change made to writing
  // and reading alike still shows as a change of the file format.
  ASSERT_TRUE(file);
  const plist::Dictionary& root = platform::ArchiveRoot(*file);
  const plist::Dictionary* settings = root.Find("Settings")->As<plist::Dictionary>();
  ASSERT_NE(settings, nullptr);
  const plist::Dictionary* stored_app = settings->Find("AppSettings")->As<plist::Dictionary>();
  const plist::Dictionary* stored_show = settings->Find("SlideShowSettings")->As<plist::Dictionary>();
  ASSERT_NE(stored_app, nullptr);
  ASSERT_NE(stored_show, nullptr);
  // Keys are collected in the order they are stored, so the comparisons fix their order as well as
  // their spelling. Each spelling is part of the format, "sildeshowsource" included: a renamed key
  // would not be found in files saved before.
  std::vector<std::string> app_keys, show_keys;
  for (const auto& [key, value] : *stored_app) app_keys.push_back(key);
  for (const auto& [key, value] : *stored_show) show_keys.push_back(key);
  EXPECT_EQ(app_keys, (std::vector<std::string>{"$class", "VERSION", "FacebookComment", "PermissionFlag", "UserId",
                                                "UserName", "SelectedAlbums", "shuffle", "repeat", "musicOn",
                                                "media"}));
  EXPECT_EQ(show_keys, (std::vector<std::string>{"$class", "VERSION", "PaintStyle", "TransitionStyle", "Speed",
                                                 "Shuffle", "sildeshowsource"}));
  EXPECT_EQ(*stored_app->Find("$class"), plist::Value("AppConfig"));
  EXPECT_EQ(*stored_show->Find("$class"), plist::Value("SlideShow"));
  EXPECT_EQ(*stored_app->Find("UserId"), plist::Value(int64_t{9007199254740993}));
  EXPECT_EQ(*stored_app->Find("VERSION"), plist::Value(1.0));

  // The next launch.
  Cache::reset();
  // The references are taken anew after this read, since show and app were bound to the objects in
  // the cache before the reset.
  ConfigManager::ReadConfig();
  const SlideShow& back = *Cache::cache().slideShowSettings;
  EXPECT_EQ(back.selectedPaintStyle, 13);
  EXPECT_EQ(back.selectedTransition, 22);
  EXPECT_EQ(back.speed, 2);
  EXPECT_EQ(back.repeatRate, 3);
  EXPECT_FALSE(back.shuffleImages);
  EXPECT_EQ(back.slideShowSources, 3);
  // How far the random style rotation has got is state of the running show and has no key in the
  // file, so a launch starts with it not yet randomized.
  EXPECT_FALSE(back.styleIndexRandomized);
  const AppConfig& app_back = *Cache::cache().appSettings;
  EXPECT_FALSE(app_back.showFacebookComments);
  // The permission flag was true when saved and is written as "PermissionFlag", yet it comes back
  // false like the login user. The song title has no key at all.
  EXPECT_FALSE(app_back.hasPermissions);
  EXPECT_FALSE(app_back.loginUser);
  EXPECT_FALSE(app_back.songTitle);
  EXPECT_TRUE(app_back.shuffleMusic);
  EXPECT_FALSE(app_back.repeatMusic);
  EXPECT_TRUE(app_back.MusicON);
  EXPECT_EQ(app_back.selectedAlbums, (std::vector<std::string>{"a1", "a3"}));
  // Song paths that would leave the music folder are dropped.
  EXPECT_EQ(app_back.selectedSongs, (std::vector<std::string>{"Album/one.ogg", "two.mp3"}));

  // The stored fade finds no transition entry, except on the login page.
  EXPECT_EQ(back.GetSelectedTransition(false), nullptr);
  // The argument says whether to answer for the login page. There the result is entry 21 even
  // though 22 is stored, while the normal lookup finds no entry and gives null, so callers have to
  // be ready for null.
  ASSERT_NE(back.GetSelectedTransition(true), nullptr);
  EXPECT_EQ(back.GetSelectedTransition(true)->menuID, 21);
  // Called without an argument, the lookup takes the page from the cache's isloginpage flag, so
  // setting the flag gives the same answer as passing true.
  Cache::cache().isloginpage = true;
  EXPECT_EQ(back.GetSelectedTransition()->menuID, 21);
}

TEST_F(SettingsTest, DamagedSettingsFileStartsFromTheDefaults) {
  ConfigManager::ReadConfig();
  // Style 12 is saved so that the check for 16 below tells the default from a value salvaged out
  // of the damaged text.
  Cache::cache().slideShowSettings->selectedPaintStyle = 12;
  ConfigManager::SaveConfigs();
  const std::string whole = platform::ReadWholeFile(settingsFile()).value();
  const std::vector<std::string> damaged = {
      whole.substr(0, whole.size() / 2),  // truncated
      "",
      "not a property list",
      // A property list, but not an archive of this format.
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Settings</key><integer>3</integer></dict></plist>",
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text.substr(0, 40));
    platform::WriteFileAtomically(settingsFile(), text);
    // The cache is emptied in each round, so the values checked come from this read and not from
    // the round before.
    Cache::reset();
    ConfigManager::ReadConfig();
    EXPECT_EQ(Cache::cache().slideShowSettings->selectedPaintStyle, 16);
    EXPECT_EQ(Cache::cache().slideShowSettings->repeatRate, 5);
    EXPECT_TRUE(Cache::cache().appSettings->showFacebookComments);
    // The menu tables are built on this path as well; a damaged file must not leave the menus
    // empty.
    EXPECT_EQ(Ids(Cache::cache().slideShowSettings->transitions), (std::vector<int32_t>{21, 23}));
  }
}

// A store of Documents that cannot be read (here: larger than the reader reads, which stops root too) is
// moved aside before the launch's defaults are written; when it cannot be moved aside either (folders
// hold every name of its copies), it stays as it was through the launch and the exit.
TEST_F(SettingsTest, AStoreThatCannotBeReadIsMovedAsideOrLeftButNeverReplacedByTheDefaults) {
  // Pairs a file name with the calls that read that store and then write it, so the same steps and
  // checks can run over every store.
  struct Store {
    std::string_view name;
    std::function<void()> launch_and_exit;
  };
  // Each action has to reach a write, or the test would prove nothing. Settings are read and then
  // saved, the hint needs only the creation of the cache, and the two flags are set to the
  // opposite of what was read, so there is a change to store.
  const std::vector<Store> stores = {
      {ConfigManager::kSettingsFileName,
       [this] {
         ConfigManager::ReadConfig();
         // Held (the names of its copies taken): not saved, and the reason says so.
         const std::string why = ConfigManager::SaveConfigs();
         // Tells the two rounds apart from inside the action. With the way blocked, ".damaged" is
         // a folder made by the test; with the way clear, it is the moved file itself, so this is
         // false and the save is expected to succeed with an empty reason.
         const bool held = fs::is_directory(documents() / (std::string(ConfigManager::kSettingsFileName) + ".damaged"));
         if (held)
           EXPECT_NE(why.find("Settings.plist could not be read, nor moved aside (3 copies are kept already"),
                     std::string::npos)
               << why;
         else EXPECT_EQ(why, "");
       }},
      {Cache::kHintFileName, [] { Cache::cache(); }},
      {Cache::kProgressBarFileName,
       [] { Cache::setProgressBarVisibility(!Cache::getProgressBarVisibility()); }},
      {Cache::kPaintAndShareFileName, [] { Cache::setPaintAndShareStatus(!Cache::getPaintAndShareStatus()); }},
  };
  for (const Store& store : stores) {
    // The first round leaves the copy names free, so the store can be moved aside; the second
    // occupies all three, so it has to stay where it is.
    for (const bool way_clear : {true, false}) {
      SCOPED_TRACE(std::string(store.name) + (way_clear ? "" : ", the names of its copies taken"));
      const fs::path path = documents() / store.name;
      const fs::path aside = documents() / (std::string(store.name) + ".damaged");
      const std::vector<fs::path> copies = {aside, documents() / (std::string(store.name) + ".damaged-2"),
                                            documents() / (std::string(store.name) + ".damaged-3")};
      for (const fs::path& copy : copies) {
        fs::remove_all(copy);
        // The folder is given a child so that it is not empty: a file cannot be renamed onto it,
        // and a plain remove does not clear it either.
        if (!way_clear) fs::create_directories(copy / "in the way");
      }
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, "mine", 4), 4);
      // The file now reports 2^30 = 1,073,741,824 bytes, though only four were written. The rest
      // is a hole that takes next to no disk space, so the size limit can be tested cheaply.
      ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);  // sparse
      ::close(fd);
      struct stat before {};
      // Taken after the last change to the file, so that inode, size and time can be compared once
      // the launch is over.
      ASSERT_EQ(::stat(path.c_str(), &before), 0);

      // The cache is emptied on both sides of the action: before it, so the store is really read
      // from disk, and after it, so the next round starts without this one's state.
      Cache::reset();
      store.launch_and_exit();
      Cache::reset();

      struct stat kept {};
      // With the way clear the original must be found under the copy's name, otherwise under its
      // own.
      ASSERT_EQ(::stat((way_clear ? aside : path).c_str(), &kept), 0);
      // The same inode means it is the very same file, renamed or left alone. A copy with equal
      // contents, or a rewritten file put in its place, would have another one.
      EXPECT_EQ(kept.st_ino, before.st_ino);
      EXPECT_EQ(kept.st_size, before.st_size);
      EXPECT_EQ(kept.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      if (way_clear) {
        EXPECT_TRUE(plist::ReadDictionaryFile(path).has_value());  // the store started anew
      } else {
        // The obstacle is still whole, so nothing was deleted to make room for the copy.
        EXPECT_TRUE(fs::is_directory(aside / "in the way"));
      }
      // The rounds share one documents folder, so leftovers would decide how the next one goes.
      for (const fs::path& copy : copies) fs::remove_all(copy);
      fs::remove(path);
    }
  }
}

// Settings that are not saved say why, and what to do: a file read whole but damaged, of which no copy
// could be kept (three are kept already), is named so; settings too large for a file name the list that
// makes them so.
TEST_F(SettingsTest, SettingsNotSavedSayWhatHappenedAndWhatToShorten) {
  ConfigManager::ReadConfig();
  ConfigManager::SaveConfigs();
  // A healthy file is kept in memory, to be put back later and to show that a refused save leaves
  // it byte for byte as it was.
  const std::string whole = platform::ReadWholeFile(settingsFile()).value();
  // Occupies all the names a copy can take, so the damaged text written next has nowhere to go.
  for (const char* copy : {".damaged", ".damaged-2", ".damaged-3"})
    platform::WriteFileAtomically(documents() / (std::string(ConfigManager::kSettingsFileName) + copy), "earlier");
  platform::WriteFileAtomically(settingsFile(), "damaged");
  // ReadConfig is called again without emptying the cache: it reads the file anew and notes that
  // this one must not be overwritten.
  ConfigManager::ReadConfig();
  EXPECT_EQ(ConfigManager::SaveConfigs(),
            settingsFile().string() +
                " was read whole but is damaged, and no copy of it could be kept (3 copies are kept already, "
                "Settings.plist.damaged to Settings.plist.damaged-3), so it is kept as it is (see the log)");
  // The refusal has to protect the file too, not just report: the damaged text is the only one
  // left of it.
  EXPECT_EQ(platform::ReadWholeFile(settingsFile()), "damaged");

  platform::WriteFileAtomically(settingsFile(), whole);
  // Reading a healthy file lifts the hold from the damaged one, otherwise the saves below would
  // fail for the wrong reason.
  ConfigManager::ReadConfig();
  std::vector<std::string>& songs = Cache::cache().appSettings->selectedSongs;
  // Each path has 172 characters plus the digits of its number, about 17.7 million characters in
  // all. That alone is over the limit of 16,777,216 bytes, before any markup, so the song list is
  // certain to be what makes the file too large.
  for (int i = 0; i < 100'000; ++i)
    songs.push_back("a folder of songs/" + std::string(150, 's') + std::to_string(i) + ".ogg");
  const std::string why = ConfigManager::SaveConfigs();
  EXPECT_NE(why.find("would be larger than 16777216 bytes"), std::string::npos) << why;
  EXPECT_NE(why.find("the song list holds 100000 songs: pick fewer songs"), std::string::npos) << why;
  EXPECT_EQ(platform::ReadWholeFile(settingsFile()), whole);
  // With ten songs the same settings save again, so a refusal for size is judged at each save and
  // does not last.
  songs.resize(10);
  EXPECT_EQ(ConfigManager::SaveConfigs(), "");
}

TEST_F(SettingsTest, AnObjectMissingFromTheFileGetsItsDefaultsAlone) {
  // Writes an archive by hand with the slide show object and no "AppSettings" entry, which
  // SaveConfigs would not produce.
  platform::WriteArchiveFile(settingsFile(), [](platform::ArchiveEncoder& root) {
    root.EncodeDictionary("Settings", [](platform::ArchiveEncoder& dict) {
      SlideShow show;
      show.selectedPaintStyle = 14;
      // The speed is set without updateOnSpeedChange, so the repeat rate of 10 checked below can
      // only come from the reading side deriving it from speed 0.
      show.speed = 0;
      dict.EncodeObject("SlideShowSettings", show);
    });
  });
  ConfigManager::ReadConfig();
  EXPECT_EQ(Cache::cache().slideShowSettings->selectedPaintStyle, 14);
  EXPECT_EQ(Cache::cache().slideShowSettings->repeatRate, 10);
  EXPECT_TRUE(Cache::cache().appSettings->showFacebookComments);
}

// The stored settings with some of their values replaced as a damaged file holds them.
void DamageSettingsFile(const fs::path& file, const std::function<void(plist::Dictionary& app, plist::Dictionary& show)>& damage) {
  // The file must be a whole archive holding both objects, since each step down is dereferenced
  // unchecked. The references point into this one value, so whatever the callback changes is what
  // gets written back.
  plist::Value archive = *plist::ReadFile(file);
  plist::Dictionary& top = *archive.As<plist::Dictionary>()->Find("$top")->As<plist::Dictionary>();
  plist::Dictionary& settings = *top.Find("Settings")->As<plist::Dictionary>();
  damage(*settings.Find("AppSettings")->As<plist::Dictionary>(), *settings.Find("SlideShowSettings")->As<plist::Dictionary>());
  plist::WriteFile(file, archive);
}

TEST_F(SettingsTest, AWrongValueFallsBackToItsOwnDefaultTheOthersStayAndTheDamagedFileIsKept) {
  ConfigManager::ReadConfig();
  SlideShow& show = *Cache::cache().slideShowSettings;
  show.selectedPaintStyle = 12;
  show.selectedTransition = 23;
  show.speed = 2;
  show.shuffleImages = false;
  show.slideShowSources = picture_sources::kDevice;
  AppConfig& app = *Cache::cache().appSettings;
  app.showFacebookComments = false;
  app.MusicON = true;
  app.selectedSongs = {"Album/song.ogg"};
  ConfigManager::SaveConfigs();
  // Three kinds of damage at once: a number out of range, a list with one element of the wrong
  // type, and text where a yes or no belongs.
  DamageSettingsFile(settingsFile(), [](plist::Dictionary& app_fields, plist::Dictionary& show_fields) {
    show_fields.Set("Speed", plist::Value(int64_t{1} << 40));  // beyond 32 bits
    app_fields.Set("media", plist::Value(plist::Array{plist::Value("ok.ogg"), plist::Value(int32_t{3})}));
    app_fields.Set("shuffle", plist::Value("sometimes"));
  });
  // The bytes are taken before the launch, as the yardstick for the copy that ReadConfig keeps.
  const std::string damaged = platform::ReadWholeFile(settingsFile()).value();
  std::vector<std::string> log;
  // The sink refers to the local log vector, so the previous one is put back right after the read;
  // a line logged after this test ended would otherwise go to a destroyed vector.
  const platform::LogSink previous = platform::SetLogSink([&](std::string_view line) { log.emplace_back(line); });
  Cache::reset();
  ConfigManager::ReadConfig();
  platform::SetLogSink(previous);

  const SlideShow& back = *Cache::cache().slideShowSettings;
  EXPECT_EQ(back.speed, 1);
  // The repeat rate follows the speed that is used, here the default 1 giving 5, not the value
  // found in the file.
  EXPECT_EQ(back.repeatRate, 5);
  EXPECT_EQ(back.selectedPaintStyle, 12);
  EXPECT_EQ(back.selectedTransition, 23);
  // "Shuffle" of the slide show and "shuffle" of the music are different keys, apart by case
  // alone. Only the second was damaged, so this one keeps its saved false.
  EXPECT_FALSE(back.shuffleImages);
  EXPECT_EQ(back.slideShowSources, picture_sources::kDevice);
  const AppConfig& app_back = *Cache::cache().appSettings;
  EXPECT_FALSE(app_back.showFacebookComments);
  EXPECT_TRUE(app_back.MusicON);
  EXPECT_FALSE(app_back.shuffleMusic);
  // One bad element costs the whole list: "ok.ogg" is a good path, but it is not kept on its own.
  EXPECT_TRUE(app_back.selectedSongs.empty());
  // A single line reports the file, naming the damaged keys together, rather than one line for
  // each value.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("\"Speed\""), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("\"media\""), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("a copy is kept as Settings.plist.damaged"), std::string::npos) << log[0];
  const fs::path copy = documents() / "Settings.plist.damaged";
  // A missing copy reads as empty text here and fails the comparison instead of throwing.
  EXPECT_EQ(platform::ReadWholeFile(copy).value_or(""), damaged);

  // Saving writes the values as read; the copy stays (a later damage keeps its own beside it).
  ConfigManager::SaveConfigs();
  EXPECT_NE(platform::ReadWholeFile(settingsFile()).value(), damaged);
  EXPECT_EQ(platform::ReadWholeFile(copy).value_or(""), damaged);
  platform::WriteFileAtomically(settingsFile(), std::string("not a property list"));
  Cache::reset();
  ConfigManager::ReadConfig();
  EXPECT_EQ(Cache::cache().slideShowSettings->selectedPaintStyle, 16);
  // The second damage keeps its own copy: the first, which holds the settings the user saved, stays.
  EXPECT_EQ(platform::ReadWholeFile(copy).value_or(""), damaged);
  EXPECT_EQ(platform::ReadWholeFile(documents() / "Settings.plist.damaged-2").value_or(""), "not a property list");
}

// Every value the settings file stores and the next launch reads back.
struct StoredValues {
  int32_t paint_style = 0;
  int32_t transition = 0;
  int32_t speed = 0;
  bool shuffle_images = false;
  int32_t sources = 0;
  bool comments = false;
  std::vector<std::string> albums;
  bool shuffle_music = false;
  bool repeat_music = false;
  bool music_on = false;
  std::vector<std::string> songs;
  // The defaulted comparison covers every member, so a new one is compared without further work;
  // ReadBack and PrintTo still have to be extended by hand.
  bool operator==(const StoredValues&) const = default;
};

// GoogleTest finds this overload through the argument's namespace and uses it in failure messages.
// The labels are the keys of the file, so a mismatch points straight to its row in the table of
// cases.
void PrintTo(const StoredValues& v, std::ostream* out) {
  auto list = [](const std::vector<std::string>& items) {
    std::string text = "{";
    // The text starts as "{", so its length exceeds 1 once something has been added, and a comma
    // goes before the later items: "a" and "b" give "{a,b}".
    for (const std::string& item : items) text += (text.size() > 1 ? "," : "") + item;
    return text + "}";
  };
  *out << "PaintStyle " << v.paint_style << ", TransitionStyle " << v.transition << ", Speed " << v.speed
       << ", Shuffle " << v.shuffle_images << ", sildeshowsource " << v.sources << ", FacebookComment " << v.comments
       << ", SelectedAlbums " << list(v.albums) << ", shuffle " << v.shuffle_music << ", repeat " << v.repeat_music
       << ", musicOn " << v.music_on << ", media " << list(v.songs);
}

// Needs both settings objects in the cache, so ReadConfig has to come first.
StoredValues ReadBack() {
  const SlideShow& show = *Cache::cache().slideShowSettings;
  const AppConfig& app = *Cache::cache().appSettings;
  // The values are matched to StoredValues by position. Several neighbours share a type, such as
  // the three music flags, so a swapped pair would compile and mix up the results; keep this in
  // the order of the declaration.
  return {show.selectedPaintStyle, show.selectedTransition, show.speed,       show.shuffleImages,
          show.slideShowSources,   app.showFacebookComments, app.selectedAlbums, app.shuffleMusic,
          app.repeatMusic,         app.MusicON,              app.selectedSongs};
}

TEST_F(SettingsTest, EachStoredValueDamagedAloneFallsBackToItsOwnDefault) {
  // Every value saved away from its default, so a fall-back to any other value shows.
  ConfigManager::ReadConfig();
  SlideShow& show = *Cache::cache().slideShowSettings;
  show.selectedPaintStyle = 12;
  show.selectedTransition = 23;
  show.speed = 2;
  show.updateOnSpeedChange();
  show.shuffleImages = false;
  show.slideShowSources = picture_sources::kDevice;
  AppConfig& app = *Cache::cache().appSettings;
  app.showFacebookComments = false;
  // The stored album list is derived from selected albums at saving, so a real album is needed to
  // get "a1" into the file.
  auto album = std::make_shared<Album>();
  album->aid = "a1";
  album->isSelected = true;
  app.albums = {album};
  app.shuffleMusic = true;
  app.repeatMusic = true;
  app.MusicON = true;
  app.selectedSongs = {"Album/song.ogg"};
  ConfigManager::SaveConfigs();
  const std::string saved = platform::ReadWholeFile(settingsFile()).value();
  Cache::reset();
  ConfigManager::ReadConfig();
  const StoredValues as_saved = ReadBack();
  // An ASSERT, because every case below starts from this state: had a value not been stored, its
  // fall-back would prove nothing.
  ASSERT_EQ(as_saved, (StoredValues{12, 23, 2, false, picture_sources::kDevice, false, {"a1"}, true, true, true,
                                    {"Album/song.ogg"}}));

  // Text is the wrong type for the numbers, flags and song list, and a number is wrong for the
  // album list. The speed instead gets a number of the right type that is too large, and "repeat"
  // gets a list.
  const plist::Value text("sometimes");
  const plist::Value number(int64_t{3});
  // One row per stored value: its key, which of the two objects holds it, the bad value to plant,
  // and the change that turns the saved values into those expected afterwards.
  const struct {
    const char* key;
    bool app;  // an AppSettings value, else a SlideShowSettings one
    plist::Value damaged;
    std::function<void(StoredValues&)> to_default;
  } cases[] = {
      {"PaintStyle", false, text, [](StoredValues& v) { v.paint_style = SlideShow::kDefaultPaintStyle; }},
      {"TransitionStyle", false, text, [](StoredValues& v) { v.transition = SlideShow::kDefaultTransition; }},
      {"Speed", false, plist::Value(int64_t{1} << 40), [](StoredValues& v) { v.speed = SlideShow::kDefaultSpeed; }},
      {"Shuffle", false, text, [](StoredValues& v) { v.shuffle_images = SlideShow::kDefaultShuffleImages; }},
      {"sildeshowsource", false, text, [](StoredValues& v) { v.sources = picture_sources::kNone; }},
      {"FacebookComment", true, text,
       [](StoredValues& v) { v.comments = AppConfig::kDefaultShowFacebookComments; }},
      {"SelectedAlbums", true, number, [](StoredValues& v) { v.albums.clear(); }},
      {"shuffle", true, text, [](StoredValues& v) { v.shuffle_music = false; }},
      {"repeat", true, plist::Value(plist::Array{}), [](StoredValues& v) { v.repeat_music = false; }},
      {"musicOn", true, text, [](StoredValues& v) { v.music_on = false; }},
      {"media", true, text, [](StoredValues& v) { v.songs.clear(); }},
  };
  std::set<std::string> covered;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    covered.insert(c.key);
    // Each round begins with the undamaged file, so exactly one value is wrong at a time.
    platform::WriteFileAtomically(settingsFile(), saved);
    DamageSettingsFile(settingsFile(), [&](plist::Dictionary& app_fields, plist::Dictionary& show_fields) {
      plist::Dictionary& fields = c.app ? app_fields : show_fields;
      // A failed ASSERT returns from the lambda only, not from the test, so the round still goes
      // on to its comparison. The check catches a misspelled key, which Set would otherwise be
      // asked to store as a new one.
      ASSERT_NE(fields.Find(c.key), nullptr) << "not a stored value";
      fields.Set(c.key, c.damaged);
    });
    Cache::reset();
    ConfigManager::ReadConfig();
    StoredValues expected = as_saved;
    c.to_default(expected);
    // The whole set is compared, so damage that also disturbs some other value fails here too.
    EXPECT_EQ(ReadBack(), expected);
  }
  // The table covers every value the file stores, but the login user's, which is never read back.
  std::set<std::string> stored;
  // Used only to walk the two dictionaries; the callback changes nothing. The keys are gathered
  // from the real file, so a value newly added to it without a row in the table makes the final
  // comparison fail.
  DamageSettingsFile(settingsFile(), [&](plist::Dictionary& app_fields, plist::Dictionary& show_fields) {
    for (const plist::Dictionary* fields : {&app_fields, &show_fields})
      for (const auto& [key, value] : *fields) stored.insert(key);
  });
  for (const char* unread : {"$class", "VERSION", "PermissionFlag", "UserId", "UserName"}) stored.erase(unread);
  EXPECT_EQ(covered, stored);
}

TEST(SlideShowSettings, SpeedSetsTheRepeatRateAndOtherSpeedsKeepIt) {
  const struct {
    int32_t speed;
    int32_t rate;
  } cases[] = {{2, 3}, {1, 5}, {0, 10}, {3, 10}, {-1, 10}, {7, 10}};
  for (const auto& c : cases) {
    SlideShow show;
    show.speed = 0;
    // Starts from a rate that speeds 1 and 2 do not give. Speeds 3, -1 and 7 have no rate of their
    // own and must leave this 10 standing.
    show.updateOnSpeedChange();  // 10
    show.speed = c.speed;
    show.updateOnSpeedChange();
    EXPECT_EQ(show.repeatRate, c.rate) << "speed " << c.speed;
  }
}

TEST_F(SettingsTest, PaintStyleForTheEngine) {
  ConfigManager::ReadConfig();
  SlideShow& show = *Cache::cache().slideShowSettings;
  const struct {
    int32_t selected;
    // The engine's numbers cannot be computed from the menu IDs: 11 to 13 give 1 to 3, but 14
    // gives 9 and 15 gives 4. The IDs 0, 17 and 21 belong to no paint style and give 1.
    int32_t engine_style;
  } cases[] = {{11, 1}, {12, 2}, {13, 3}, {14, 9}, {15, 4}, {0, 1}, {17, 1}, {21, 1}};
  for (const auto& c : cases) {
    show.selectedPaintStyle = c.selected;
    EXPECT_EQ(show.GetSelectedPaintStyleForPaintLib(), c.engine_style) << "style " << c.selected;
  }
  // Without the menu table no style has an entry.
  SlideShow bare;
  // The same ID 13 gives 3 once ReadConfig has filled the table, so the answer of 1 shows that the
  // lookup goes through paintStyles.
  bare.selectedPaintStyle = 13;
  EXPECT_EQ(bare.GetSelectedPaintStyleForPaintLib(), 1);
}

TEST_F(SettingsTest, RandomStyleRotationIsAPermutationOfTheFourStylesPerFourDraws) {
  ConfigManager::ReadConfig();
  SlideShow& show = *Cache::cache().slideShowSettings;
  show.selectedPaintStyle = menu_id::kRandom;
  std::set<std::vector<int32_t>> orders;
  for (int run = 0; run < 50; ++run) {
    std::vector<int32_t> four;
    for (int i = 0; i < 4; ++i) four.push_back(show.GetSelectedPaintStyleForPaintLib());
    // Sorting a copy removes the order from the check, so each group of four must hold every style
    // once, while the unsorted draws are kept to compare the orders.
    std::vector<int32_t> sorted = four;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<int32_t>{1, 2, 3, 4})) << "run " << run;
    orders.insert(four);
  }
  EXPECT_GT(orders.size(), 1u);  // the order changes (50 runs giving one order: 1 in 24^49)
  EXPECT_TRUE(show.styleIndexRandomized);
  // 200 draws are 50 full rounds of four, so the index is back at the start.
  EXPECT_EQ(show.styleIndex, 0);
}

TEST(SlideShowSettings, MenuSelectionByGroup) {
  SlideShow show;
  show.selectedPaintStyle = 12;
  show.selectedTransition = 23;
  show.speed = 1;
  for (int32_t id : {12, 23, 32}) EXPECT_TRUE(show.isMenuItemSelected(id)) << id;
  // Includes the neighbours within each group, such as 11 and 31, and IDs of menus in which these
  // three settings choose nothing.
  for (int32_t id : {1, 2, 3, 4, 5, 11, 16, 21, 22, 31, 33, 34, 40, 41, 42, 43, 44, 51, 52, 53, 0, -1})
    EXPECT_FALSE(show.isMenuItemSelected(id)) << id;
  // Speed IDs run against the speeds: 33 minus the speed gives the entry, so 2 is 31, 1 is 32 and
  // 0 is 33.
  show.speed = 2;
  EXPECT_TRUE(show.isMenuItemSelected(31));
  show.speed = 0;
  EXPECT_TRUE(show.isMenuItemSelected(33));
}

TEST(SlideShowSettings, ProcessPicturesTellsWhichKindsTheListHolds) {
  SlideShow show;
  // Both flags start as true with an empty list, so the call has to clear them; flags that were
  // only ever switched on would stay stale after pictures are removed.
  show.containsFacebookPictures = show.containsiPadPictures = true;
  show.processPictures();
  EXPECT_FALSE(show.containsFacebookPictures);
  EXPECT_FALSE(show.containsiPadPictures);
  auto device = std::make_shared<Picture>();
  device->isiPadPicture = true;
  auto photo = std::make_shared<Picture>();
  show.pictures = {device, device};
  show.processPictures();
  EXPECT_TRUE(show.containsiPadPictures);
  EXPECT_FALSE(show.containsFacebookPictures);
  show.pictures = {device, photo};
  show.processPictures();
  EXPECT_TRUE(show.containsiPadPictures);
  EXPECT_TRUE(show.containsFacebookPictures);
}

// Records the selection notices an album's tile would get.
class CountingAlbumTile : public AlbumDelegate {
 public:
  void albumSelectionChanged(Album&) override { ++selection_changes; }
  // Ignored, so that the counter reflects selection changes and nothing else.
  void albumGotThumbnail(Album&) override {}
  int selection_changes = 0;
};

class AlbumSelectionTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The middle album is the upload album that one of the tests expects to be passed over. Having
    // it between two ordinary ones shows that the selection goes on after it.
    for (const char* name : {"Holidays", "Ombrix Lumavista Show Photos", "Garden"}) {
      auto album = std::make_shared<Album>();
      album->aid = std::string("aid-") + name;
      album->name = name;
      album->delegate = tile;
      config.albums.push_back(album);
    }
    // Set beforehand, so that a test can see whether the update switched it off.
    config.startSildshow = true;
  }
  // Writes the remembered selection the way the update reads it, with the user ID as text. An
  // empty list still writes the file and an empty array, which is a different case from having no
  // file.
  void Remember(const std::string& uid, const std::vector<std::string>& aids) {
    plist::Dictionary dict;
    dict.Set("UserId", plist::Value(uid));
    plist::Array array;
    for (const std::string& aid : aids) array.emplace_back(aid);
    dict.Set("arrayofalbum", plist::Value(std::move(array)));
    plist::WriteFile(documents() / "rememberData.plist", plist::Value(std::move(dict)));
  }
  std::vector<bool> Selected() const {
    std::vector<bool> flags;
    for (const auto& album : config.albums) flags.push_back(album->isSelected);
    return flags;
  }

  // The albums refer to the tile weakly, so the fixture has to own it; otherwise the notices would
  // have no receiver and the counts would stay zero.
  std::shared_ptr<CountingAlbumTile> tile = std::make_shared<CountingAlbumTile>();
  AppConfig config;
};

TEST_F(AlbumSelectionTest, NoRememberedFileSelectsEveryAlbum) {
  config.UpdateFacebookAlbumSelection(FakeSession(0), documents());
  EXPECT_EQ(Selected(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(tile->selection_changes, 3);
  EXPECT_TRUE(config.startSildshow);
}

TEST_F(AlbumSelectionTest, AnotherUserSelectsEveryAlbum) {
  // The remembered album belongs to user 41, so for user 42 the list is ignored, and all albums
  // are selected as if there were no file.
  Remember("41", {"aid-Garden"});
  config.UpdateFacebookAlbumSelection(FakeSession(42), documents());
  EXPECT_EQ(Selected(), (std::vector<bool>{true, true, true}));
}

TEST_F(AlbumSelectionTest, TheSameUserGetsTheRememberedAlbumsAndTheOthersKeepTheirFlag) {
  // The ID is 2^63 - 1, which loses its last digits if it passes through a double. "aid-gone"
  // matches none of the albums and has no effect.
  Remember("9223372036854775807", {"aid-Garden", "aid-gone"});
  config.albums[0]->isSelected = true;
  config.UpdateFacebookAlbumSelection(FakeSession(9223372036854775807ull), documents());
  EXPECT_EQ(Selected(), (std::vector<bool>{true, false, true}));
  // Only "Garden" is notified. "Holidays" was selected beforehand and is not in the remembered
  // list, so it keeps its flag without a notice.
  EXPECT_EQ(tile->selection_changes, 1);
}

TEST_F(AlbumSelectionTest, TheSameUserWithNothingRememberedAndNoDevicePicturesSkipsTheUploadAlbum) {
  Remember("42", {});
  config.UpdateFacebookAlbumSelection(FakeSession(42), documents());
  EXPECT_EQ(Selected(), (std::vector<bool>{true, false, true}));
  // Three notices for two selected albums: the upload album is told as well, although its flag
  // ends as false.
  EXPECT_EQ(tile->selection_changes, 3);
  EXPECT_FALSE(config.startSildshow);
}

TEST_F(AlbumSelectionTest, TheSameUserWithNothingRememberedButDevicePicturesChangesNothing) {
  Remember("42", {});
  // This picture is the only difference from the test before. With it, an empty remembered list
  // counts as a choice of no albums, so nothing is selected and the show may still start.
  config.iPadPictures.push_back(std::make_shared<Picture>());
  config.UpdateFacebookAlbumSelection(FakeSession(42), documents());
  EXPECT_EQ(Selected(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(tile->selection_changes, 0);
  EXPECT_TRUE(config.startSildshow);
}

TEST(AppConfigSettings, ClearDelegatesAndThumbnailsDetachesTheTiles) {
  AppConfig config;
  // The test keeps its own reference to the tile, so the expired delegate checked below can only
  // mean that the album let go of it, not that the tile was destroyed.
  auto tile = std::make_shared<CountingAlbumTile>();
  auto album = std::make_shared<Album>();
  album->delegate = tile;
  album->coverImage = platform::Image(platform::PixelBuffer(4, 4));
  config.albums.push_back(album);
  auto picture = std::make_shared<Picture>();
  picture->setImageData(std::make_shared<const std::vector<uint8_t>>(3, uint8_t{1}));
  config.iPadPictures.push_back(picture);
  config.ClearDelegatesAndThumbnails();
  EXPECT_TRUE(album->delegate.expired());
  EXPECT_TRUE(album->coverImage.empty());
  EXPECT_EQ(picture->imageData(), nullptr);
}

TEST(AppConfigSettings, SongPathsMustStayInsideTheMusicFolder) {
  // Two dots count only when they are a whole path component, so "..a.ogg" and "a..b/c" are
  // ordinary names.
  for (const char* good : {"a.ogg", "Band/Album/01 Song.mp3", "..a.ogg", "a..b/c"})
    EXPECT_TRUE(IsPlainRelativeSongPath(good)) << good;
  // Any ".." component is refused, wherever the path would end: "a/.." leads back to the music
  // folder itself and is still turned down.
  for (const char* bad : {"", "/abs.ogg", "../up.ogg", "a/../../b.ogg", "a/.."})
    EXPECT_FALSE(IsPlainRelativeSongPath(bad)) << bad;
}

}  // namespace
}  // namespace lumavista
