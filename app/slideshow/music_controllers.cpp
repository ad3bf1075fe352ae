/*
 * Builds the music table and the song picker, and carries each user action to the player and the
 * stored settings. Cells hand switch changes and touches to the table's controller, which either
 * applies them or passes a menu identifier to its own delegate; in OptionView that replaces the
 * table with the picker. A finished pick is stored and queued here, and the delegate is then told
 * to move on. Both controllers share the player, settings and library through their MusicContext:
 * the first two must be set, while a null library counts as having no songs.
 */
#include "app/slideshow/music_controllers.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/widgets/label.h"

namespace lumavista {

using platform::MusicItem;
using platform::PlaybackState;
using namespace platform::ui;

namespace {

constexpr char kSelectTitle[] = "Select";
constexpr char kNoSoundTitle[] = "No sound: no audio device";

// A section header: white bold 16-point title on a clear ground, in a 200 x 20 view at (10, 0).
std::shared_ptr<View> HeaderView(std::string title, Rect frame, Rect label_frame) {
  auto header = std::make_shared<View>(frame);
  auto label = std::make_shared<Label>(label_frame, std::move(title));
  label->setBackgroundColor(Color::clear());
  label->setTextColor(Color::white());
  label->setFont(Font::boldSystem(16.0f));
  header->addSubview(label);
  return header;
}

}  // namespace

// --- Cells ---

SwitchTableViewCell::SwitchTableViewCell() {
  switch_ = std::make_shared<Switch>();
  // The action holds a bare pointer to this cell, so the switch must not fire once the cell is
  // gone.
  switch_->addAction(kControlEventValueChanged, [this](Control&) { switchValueChanged(); });
  addSubview(switch_);
  setShowsSelection(false);
}

void SwitchTableViewCell::switchValueChanged() {
  if (delegate != nullptr) delegate->SwitchCellSelectionChanged(*this);
}

void SwitchTableViewCell::layoutSubviews() {
  const Rect b = bounds();
  const Size s = Switch::kSize;
  // The switch keeps 10 points from the right edge and the caption ends 10 points before it: in a
  // row 300 wide, a switch 50 wide starts at 240 and the caption covers 10 to 230. Rounding keeps
  // the switch on a whole point vertically, and the max stops a row not yet sized from giving the
  // caption a negative width.
  switch_->setFrame(Rect(b.width() - 10.0f - s.width, std::round((b.height() - s.height) / 2), s.width, s.height));
  textLabel().setFrame(Rect(10.0f, 0, std::max(0.0f, b.width() - 30.0f - s.width), b.height()));
}

TrackTableViewCell::TrackTableViewCell() { setShowsSelection(false); }

void TrackTableViewCell::touchesEnded(TouchSet const& touches, TouchEvent const* event) {
  // The table behind the row still ends its own tracking of the touch.
  TableViewCell::touchesEnded(touches, event);
  if (delegate != nullptr) delegate->TrackCellClicked(*this);
}

// --- The music settings table ---

SoundOptionMenuController::SoundOptionMenuController(MusicContext music) : music_(std::move(music)) {}

// The table is shared and can outlive this controller, so its bare pointers back here are cleared.
// The check avoids asking for a view that was never loaded.
SoundOptionMenuController::~SoundOptionMenuController() {
  if (isViewLoaded()) {
    tableView().setDataSource(nullptr);
    tableView().setTableDelegate(nullptr);
  }
}

// The cast holds because loadView installs a TableView as the view.
TableView& SoundOptionMenuController::tableView() { return static_cast<TableView&>(view()); }

void SoundOptionMenuController::loadView() { setView(std::make_shared<TableView>(Rect(), TableStyle::kGrouped)); }

void SoundOptionMenuController::viewDidLoad() {
  TableView& table = tableView();
  table.setBackgroundColor(Color::clear());
  table.setRowHeight(kRowHeight);
  table.setAllowsSelection(false);
  // Both pointers must be in place before reloadData, which gets its rows through them. menuItems
  // must be filled by then too, as OptionView does before it asks for the view; a later change
  // needs another reload.
  table.setDataSource(this);
  table.setTableDelegate(this);
  table.reloadData();
}

int SoundOptionMenuController::numberOfSections(TableView&) { return 2; }

int SoundOptionMenuController::numberOfRows(TableView&, int section) {
  // The cap also bounds the index cellForRow uses unchecked: five entries give three rows, two
  // give two.
  if (section == 0) return static_cast<int>(std::min<size_t>(3, menuItems.size()));
  return section == 1 ? 1 : 0;
}

std::string SoundOptionMenuController::titleForHeader(TableView&, int section) {
  return section == 0 ? "Music setting" : "Current Track";
}

std::shared_ptr<View> SoundOptionMenuController::viewForHeader(TableView& table, int section) {
  return HeaderView(titleForHeader(table, section), Rect(10, 0, 200, 20), Rect(20, 5, 200, 20));
}

float SoundOptionMenuController::heightForHeader(TableView&, int) { return kHeaderHeight; }

std::optional<IndexPath> SoundOptionMenuController::willSelectRow(TableView&, IndexPath) { return std::nullopt; }

std::shared_ptr<TableViewCell> SoundOptionMenuController::cellForRow(TableView&, IndexPath path) {
  if (path.section == 1) {
    auto cell = std::make_shared<TrackTableViewCell>();
    cell->trackLabel().setText(trackTitle());
    cell->delegate = this;
    cell->optionMenuID = menu_id::kMusicTrack;
    return cell;
  }
  const MenuItem& item = *menuItems[static_cast<size_t>(path.row)];
  auto cell = std::make_shared<SwitchTableViewCell>();
  cell->optionMenuID = item.menuID;
  cell->textLabel().setText(item.text);
  cell->delegate = this;
  switch (item.menuID) {
    case menu_id::kMusicOnOff: {
      // Read from the player, not from settings.MusicON, so the row shows what is really
      // happening; any state other than these three counts as on.
      const PlaybackState state = music_.player->playbackState();
      cell->checkBox().setOn(state != PlaybackState::kStopped && state != PlaybackState::kPaused &&
                             state != PlaybackState::kInterrupted);
      break;
    }
    case menu_id::kMusicRepeat:
      cell->checkBox().setOn(music_.settings->repeatMusic);
      break;
    case menu_id::kMusicShuffle:
      cell->checkBox().setOn(music_.settings->shuffleMusic);
      break;
    default:
      break;
  }
  return cell;
}

std::string SoundOptionMenuController::trackTitle() const {
  // Tested first, so without a device the row says so even when songs are stored. A playing item
  // with an empty title falls through to the stored songs.
  if (!music_.player->soundAvailable()) return kNoSoundTitle;
  if (music_.player->playbackState() == PlaybackState::kPlaying)
    if (std::optional<MusicItem> now = music_.player->nowPlayingItem(); now && !now->title.empty()) return now->title;
  // The first picked song that is still in the music folder; other entries are dropped.
  if (music_.library)
    for (const std::string& identifier : music_.settings->selectedSongs)
      if (std::optional<MusicItem> song = music_.library->itemForIdentifier(identifier)) return song->title;
  return kSelectTitle;
}

void SoundOptionMenuController::SwitchCellSelectionChanged(SwitchTableViewCell& cell) {
  const bool on = cell.checkBox().isOn();
  platform::MusicPlayer& player = *music_.player;
  AppConfig& settings = *music_.settings;
  switch (cell.optionMenuID) {
    case menu_id::kMusicOnOff:
      if (on) {
        settings.MusicON = true;
        player.play();
        // With nothing to play after play(), the user is sent to the picker as if the track row
        // had been tapped. This comes last because the delegate may take the table off screen.
        if (!player.nowPlayingItem() && delegate != nullptr) delegate->CellClicked(menu_id::kMusicTrack);
      } else {
        player.stop();
        settings.MusicON = false;
      }
      break;
    case menu_id::kMusicRepeat:
      // Set on the player for immediate effect and in the settings because cellForRow reads them
      // back when the table is rebuilt.
      player.setRepeatMode(on ? platform::RepeatMode::kAll : platform::RepeatMode::kNone);
      settings.repeatMusic = on;
      break;
    case menu_id::kMusicShuffle:
      player.setShuffleMode(on ? platform::ShuffleMode::kSongs : platform::ShuffleMode::kOff);
      settings.shuffleMusic = on;
      break;
    case menu_id::kMusicTrack:
      if (delegate != nullptr) delegate->CellValueChanged(menu_id::kMusicTrack);
      break;
    default:
      break;
  }
}

void SoundOptionMenuController::TrackCellClicked(TrackTableViewCell& cell) {
  if (delegate != nullptr) delegate->CellClicked(cell.optionMenuID);
}

// --- The song picker ---

MusicPlayerController::MusicPlayerController(MusicContext music) : music_(std::move(music)) {}

MusicPlayerController::~MusicPlayerController() {
  // The picker is null if the view never loaded; otherwise it may still be held elsewhere and must
  // not call back here.
  if (picker_) picker_->setDelegate(nullptr);
}

MediaPicker& MusicPlayerController::picker() {
  view();  // the picker comes with the view
  return *picker_;
}

void MusicPlayerController::viewDidLoad() {
  const Rect b = view().bounds();
  std::vector<MusicItem> songs = music_.library ? music_.library->songs() : std::vector<MusicItem>{};
  picker_ = std::make_shared<MediaPicker>(Rect(0, 10, b.width(), b.height()), std::move(songs));
  // The frame comes from the bounds at load time, and the panel is sized again later, so the
  // picker has to stretch with it.
  picker_->setAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
  picker_->setDelegate(this);
  view().addSubview(picker_);
}

void MusicPlayerController::didPickMediaItems(MediaPicker&, std::vector<MusicItem> items) {
  std::vector<MusicItem> collection;
  if (!items.empty()) {
    std::map<std::string, MusicItem> by_identifier;
    // try_emplace leaves the item untouched when its identifier is already present, so picks B, A,
    // B end as A, B with the first B kept.
    for (MusicItem& item : items) by_identifier.try_emplace(item.persistentID, std::move(item));
    for (auto& [identifier, item] : by_identifier) collection.push_back(std::move(item));
  }
  AppConfig& settings = *music_.settings;
  // Cleared before the test, so an empty pick leaves nothing stored and the title stays unset if
  // the player reports no current item.
  settings.songTitle.reset();
  settings.selectedSongs.clear();
  if (!collection.empty()) {
    std::vector<std::string> identifiers;
    // The identifiers are copied out first because setQueue takes the collection by move.
    for (const MusicItem& item : collection) identifiers.push_back(item.persistentID);
    music_.player->setQueue(std::move(collection));
    music_.player->play();
    // A pick made with the Music switch off (through the track row) starts the music too: the switch,
    // which reads the player, then shows On, and the stored setting says so, so that the next launch plays.
    if (music_.player->playbackState() == PlaybackState::kPlaying) settings.MusicON = true;
    if (std::optional<MusicItem> now = music_.player->nowPlayingItem()) settings.songTitle = now->title;
    settings.selectedSongs = std::move(identifiers);
  }
  // Told last, once the settings are complete, since the delegate may rebuild the panel from them.
  if (delegate != nullptr) delegate->MusicPlayerControllerSelectionChange();
}

void MusicPlayerController::mediaPickerDidCancel(MediaPicker&) {}

}  // namespace lumavista
