// The music panels over the fake player: the switches drive the player and the settings, the track row
// reads what plays or was picked, and a pick becomes the queue.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/slideshow/music_controllers.h"
#include "app/slideshow/option_view.h"
#include "app/slideshow/tests/panel_test_support.h"
#include "platform/services/fake_music_player.h"
#include "platform/tests/scoped_fixtures.h"

namespace lumavista {
namespace {

using namespace platform::ui;
using platform::MusicItem;
using platform::PlaybackState;
using testing::MenuSettings;
using testing::PanelScreen;

// Checks the sound option table and the song picker against a fake player, three small files in a
// temporary folder and an AppConfig. The fixture builds one sound panel; tests flip its switches
// or hand a pick to a picker controller, then read the outcome from the player, the AppConfig and
// this recorder, which notes the delegate calls of both panels. Panels and tests share the same
// player and AppConfig objects, so a value set directly on either shows in the table once its rows
// are rebuilt. The last test goes through an OptionView with taps, from the Music switch to the
// picker's Done button.
struct MusicRecorder : SoundOptionMenuControllerDelegate, MusicPlayerControllerDelegate {
  void CellClicked(int32_t id) override { clicked.push_back(id); }
  void CellValueChanged(int32_t id) override { changed.push_back(id); }
  void MusicPlayerControllerSelectionChange() override { ++picks; }
  std::vector<int32_t> clicked;
  std::vector<int32_t> changed;
  int picks = 0;
};

class MusicPanelsTest : public ::testing::Test {
 protected:
  // The files are written before the library is made on their folder, and the panel gets its items
  // and delegate before a test first asks for a cell.
  void SetUp() override {
    for (const char* name : {"Band/b.ogg", "a.mp3", "c.wav"}) folder.Write(name, "x");
    library = std::make_shared<platform::MusicLibrary>(folder.path());
    sound = std::make_shared<SoundOptionMenuController>(context());
    sound->menuItems = settings->soundItemArray;
    sound->delegate = &delegate;
    sound->view().setFrame(Rect(0, 0, 300, 240));
  }
  MusicContext context() { return MusicContext{player, library, app}; }
  // Looks the cell up again on each call, since a reload may replace it. A row of another kind
  // makes the reference cast throw, which fails the test.
  SwitchTableViewCell& Switch(int row) {
    return dynamic_cast<SwitchTableViewCell&>(*sound->tableView().cellForRow(IndexPath{0, row}));
  }
  // Flips a switch as a tap would.
  void Flip(int row) {
    // The new state is the opposite of what the box shows now, so two flips of one row switch it
    // on and off again. The handler is called by hand after the box is set, because it is what
    // carries the change to the player and the settings.
    SwitchTableViewCell& cell = Switch(row);
    cell.checkBox().setOn(!cell.checkBox().isOn());
    cell.switchValueChanged();
  }
  // The row's text comes from the player and the settings when the row is built, so the table is
  // reloaded first; otherwise a change made just before could be missed.
  std::string TrackRow() {
    sound->tableView().reloadData();
    return dynamic_cast<TrackTableViewCell&>(*sound->tableView().cellForRow(IndexPath{1, 0})).trackLabel().text();
  }
  // The lookup is dereferenced unchecked, so the identifier must be one of the files SetUp wrote,
  // given relative to the folder, as in "Band/b.ogg".
  MusicItem Song(const char* id) { return *library->itemForIdentifier(id); }

  // Declared before the library, so the folder is destroyed after the fixture's own hold on the
  // library is gone.
  fixture::TempDir folder;
  std::shared_ptr<platform::MusicLibrary> library;
  std::shared_ptr<platform::FakeMusicPlayer> player = std::make_shared<platform::FakeMusicPlayer>();
  std::shared_ptr<AppConfig> app = std::make_shared<AppConfig>();
  std::shared_ptr<SlideShow> settings = MenuSettings();
  std::shared_ptr<SoundOptionMenuController> sound;
  MusicRecorder delegate;
};

// Rows 0, 1, 2 of the table are Music, Shuffle, Repeat.
constexpr int kMusicRow = 0;
constexpr int kShuffleRow = 1;
constexpr int kRepeatRow = 2;

TEST_F(MusicPanelsTest, TheTableShowsThreeSwitchesAndTheTrackRow) {
  TableView& table = sound->tableView();
  ASSERT_EQ(table.numberOfSections(), 2);
  EXPECT_EQ(table.numberOfRows(0), 3);
  EXPECT_EQ(table.numberOfRows(1), 1);
  EXPECT_EQ(Switch(kMusicRow).textLabel().text(), "Music");
  EXPECT_EQ(Switch(kShuffleRow).optionMenuID, menu_id::kMusicShuffle);
  EXPECT_EQ(Switch(kRepeatRow).textLabel().text(), "Repeat");
  EXPECT_EQ(table.rectForRow(IndexPath{0, 0}).height(), 37);
  EXPECT_EQ(table.rectForHeader(1).height(), 30);

  // The switches show the player and the settings as they are when the rows are built.
  app->repeatMusic = true;
  player->setQueue({Song("a.mp3")});
  player->play();
  table.reloadData();
  EXPECT_TRUE(Switch(kMusicRow).checkBox().isOn());
  EXPECT_FALSE(Switch(kShuffleRow).checkBox().isOn());
  EXPECT_TRUE(Switch(kRepeatRow).checkBox().isOn());
  // The test never writes MusicON, so the Music switch follows the player here, and a paused
  // player counts as off.
  player->pause();
  table.reloadData();
  EXPECT_FALSE(Switch(kMusicRow).checkBox().isOn());
}

TEST_F(MusicPanelsTest, MusicOnWithAnEmptyQueueAsksForThePicker) {
  Flip(kMusicRow);
  // The setting turns on although there is nothing to play yet; the picker is asked for through
  // the delegate, as if the track row had been tapped.
  EXPECT_TRUE(app->MusicON);
  EXPECT_EQ(delegate.clicked, (std::vector<int32_t>{menu_id::kMusicTrack}));

  // With a queue it only plays; off stops.
  delegate.clicked.clear();
  Flip(kMusicRow);
  EXPECT_FALSE(app->MusicON);
  player->setQueue({Song("a.mp3")});
  Flip(kMusicRow);
  EXPECT_EQ(player->playbackState(), PlaybackState::kPlaying);
  EXPECT_TRUE(delegate.clicked.empty());
  Flip(kMusicRow);
  // Switching off stops the player rather than pausing it.
  EXPECT_EQ(player->playbackState(), PlaybackState::kStopped);
  EXPECT_FALSE(app->MusicON);
}

TEST_F(MusicPanelsTest, RepeatAndShuffleSwitchesAreIndependent) {
  Flip(kRepeatRow);
  Flip(kShuffleRow);
  EXPECT_EQ(player->repeatMode(), platform::RepeatMode::kAll);
  EXPECT_EQ(player->shuffleMode(), platform::ShuffleMode::kSongs);
  EXPECT_TRUE(app->repeatMusic && app->shuffleMusic);
  Flip(kShuffleRow);
  EXPECT_EQ(player->shuffleMode(), platform::ShuffleMode::kOff);
  EXPECT_EQ(player->repeatMode(), platform::RepeatMode::kAll);
  EXPECT_FALSE(app->shuffleMusic);
  Flip(kShuffleRow);
  Flip(kRepeatRow);
  EXPECT_EQ(player->repeatMode(), platform::RepeatMode::kNone);
  EXPECT_EQ(player->shuffleMode(), platform::ShuffleMode::kSongs);
  EXPECT_FALSE(app->repeatMusic);
  // These two switches write to the player and the settings directly; the delegate hears nothing
  // from them.
  EXPECT_TRUE(delegate.clicked.empty() && delegate.changed.empty());
}

TEST_F(MusicPanelsTest, TheTrackRowReadsWhatPlaysOrWasPickedElseSelect) {
  EXPECT_EQ(TrackRow(), "Select");
  // Entries that name no song of the folder are dropped.
  app->selectedSongs = {"../outside.ogg", "gone.ogg"};
  EXPECT_EQ(TrackRow(), "Select");
  app->selectedSongs = {"../outside.ogg", "a.mp3"};
  EXPECT_EQ(TrackRow(), "a");
  // The stored order decides: the first entry that names a song of the folder gives the title,
  // here "c" from c.wav.
  app->selectedSongs = {"c.wav", "a.mp3"};
  EXPECT_EQ(TrackRow(), "c");
  // While a song plays, its title, even when it was not picked.
  player->setQueue({Song("Band/b.ogg")});
  player->tag_titles = {{"Band/b.ogg", "The B Side"}};
  player->play();
  EXPECT_EQ(TrackRow(), "The B Side");
  player->stop();
  EXPECT_EQ(TrackRow(), "c");

  auto& track = dynamic_cast<TrackTableViewCell&>(*sound->tableView().cellForRow(IndexPath{1, 0}));
  // Ends a touch on the cell directly, with no touches and no event, which is enough for the row
  // to report its click.
  track.touchesEnded({}, nullptr);
  EXPECT_EQ(delegate.clicked, (std::vector<int32_t>{menu_id::kMusicTrack}));
}

TEST_F(MusicPanelsTest, WithoutAnAudioDeviceTheTrackRowSaysNoSoundCanBePlayedAndTheSwitchesStillWork) {
  player->sound_available = false;
  app->selectedSongs = {"a.mp3"};
  EXPECT_EQ(TrackRow(), "No sound: no audio device");
  Flip(kRepeatRow);
  EXPECT_TRUE(app->repeatMusic);
  player->setQueue({Song("a.mp3")});
  Flip(kMusicRow);
  EXPECT_TRUE(app->MusicON);
  // The message wins over the title even now, with a song queued and the Music switch on.
  EXPECT_EQ(TrackRow(), "No sound: no audio device");
}

TEST_F(MusicPanelsTest, APickIsQueuedOnceEachByIdentifierAndPlays) {
  MusicPlayerController picker_panel(context());
  picker_panel.delegate = &delegate;
  MediaPicker& picker = picker_panel.picker();
  // The picked c, a, c, b become Band/b.ogg, a.mp3, c.wav: the second c is dropped and the rest
  // are sorted by identifier. Capitals sort before small letters, so "Band" comes ahead of
  // "a.mp3".
  picker_panel.didPickMediaItems(picker, {Song("c.wav"), Song("a.mp3"), Song("c.wav"), Song("Band/b.ogg")});
  std::vector<std::string> queued;
  for (const MusicItem& item : player->queue()) queued.push_back(item.persistentID);
  EXPECT_EQ(queued, (std::vector<std::string>{"Band/b.ogg", "a.mp3", "c.wav"}));
  EXPECT_EQ(player->playbackState(), PlaybackState::kPlaying);
  EXPECT_TRUE(app->MusicON);  // the music the pick started is the stored setting too
  EXPECT_EQ(app->selectedSongs, queued);
  // The title is that of the first song queued, not of the first one picked, which was c.
  EXPECT_EQ(app->songTitle, "b");
  EXPECT_EQ(delegate.picks, 1);

  // No items: the settings forget the pick; the queue stays.
  picker_panel.didPickMediaItems(picker, {});
  EXPECT_FALSE(app->songTitle);
  EXPECT_TRUE(app->selectedSongs.empty());
  EXPECT_EQ(player->queue().size(), 3u);
  // An empty pick is still reported to the delegate, unlike a cancel.
  EXPECT_EQ(delegate.picks, 2);
  // Cancel does nothing.
  picker_panel.mediaPickerDidCancel(picker);
  EXPECT_EQ(delegate.picks, 2);
}

TEST_F(MusicPanelsTest, TurningMusicOnThroughTheMenuOpensThePickerWhoseDoneQueuesTheSongs) {
  PanelScreen screen;
  auto panel = std::make_shared<OptionView>(Rect(), settings, context());
  struct Clicks : OptionViewDelegate {
    void menuItemClick(int32_t id) override { ids.push_back(id); }
    std::vector<int32_t> ids;
  } clicks;
  panel->delegate = &clicks;
  screen.root->addSubview(panel);
  // The kind of menu and its items are set before configure, which builds the panel from them.
  panel->isMainMenu = false;
  panel->optionMenuButtonID = menu_id::kMusic;
  panel->menuItems = settings->soundItemArray;
  panel->configure();
  screen.window.display();

  auto& music = dynamic_cast<SwitchTableViewCell&>(*panel->soundController->tableView().cellForRow(IndexPath{0, 0}));
  // The player's queue is empty, so switching Music on makes the panel replace its table with the
  // picker.
  screen.tapView(music.checkBox());
  ASSERT_TRUE(panel->musicPlayerVisible);
  MediaPicker& picker = panel->musicPickerController->picker();
  ASSERT_EQ(picker.songs().size(), 3u);
  screen.window.display();
  screen.save("music-picker.png");

  // Pick c.wav and Band/b.ogg (rows 2 and 0), then Done.
  TableView& list = picker.tableView();
  screen.tapView(*list.cellForRow(IndexPath{0, 2}));
  screen.tapView(*list.cellForRow(IndexPath{0, 0}));
  screen.tapView(*list.cellForRow(IndexPath{0, 1}));
  screen.tapView(*list.cellForRow(IndexPath{0, 1}));  // picked and unpicked
  // Holds row indices in the order of tapping; the queue below is in identifier order instead.
  EXPECT_EQ(picker.picked(), (std::vector<size_t>{2, 0}));
  screen.tapView(picker.doneButton());
  EXPECT_EQ(app->selectedSongs, (std::vector<std::string>{"Band/b.ogg", "c.wav"}));
  EXPECT_EQ(player->playbackState(), PlaybackState::kPlaying);
  EXPECT_EQ(clicks.ids, (std::vector<int32_t>{0}));
  EXPECT_FALSE(panel->showMusicPlayController);
}

}  // namespace
}  // namespace lumavista
