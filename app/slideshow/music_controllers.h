// The music panels of the option menu: the music settings table (the switches "Music", "Shuffle" and
// "Repeat" and the "Current Track" row) and the song picker. The switches act on the player at once and
// store their state in the application settings; a pick becomes the player's queue and the settings'
// songs.
//
// The table cells report to a delegate; the controllers report to theirs (the option menu, which swaps
// the table for the picker and passes menu commands on). Delegates are not owned: each outlives what
// reports to it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app_config.h"
#include "app/shell/menu_items.h"
#include "platform/services/music_library.h"
#include "platform/services/music_player.h"
#include "platform/ui/view_controller.h"
#include "platform/widgets/media_picker.h"
#include "platform/widgets/switch.h"
#include "platform/widgets/table_view.h"

namespace lumavista {

// What the music panels work on.
struct MusicContext {
  std::shared_ptr<platform::MusicPlayer> player;
  std::shared_ptr<const platform::MusicLibrary> library;
  std::shared_ptr<AppConfig> settings;
};

class SwitchTableViewCell;
class TrackTableViewCell;

class SwitchTableViewCellDelegate {
 public:
  virtual ~SwitchTableViewCellDelegate() = default;
  virtual void SwitchCellSelectionChanged(SwitchTableViewCell& cell) = 0;
};

class TrackTableViewCellDelegate {
 public:
  virtual ~TrackTableViewCellDelegate() = default;
  virtual void TrackCellClicked(TrackTableViewCell& cell) = 0;
};

// A row with a caption and an on/off switch; turning the switch tells the delegate.
class SwitchTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr std::string_view kReuseIdentifier = "SwitchTableViewCell";

  SwitchTableViewCell();

  platform::ui::Switch& checkBox() { return *switch_; }
  void switchValueChanged();
  void layoutSubviews() override;

  int32_t optionMenuID = 0;
  SwitchTableViewCellDelegate* delegate = nullptr;

 private:
  std::shared_ptr<platform::ui::Switch> switch_;
};

// The current-track row; a tap on it tells the delegate.
class TrackTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr std::string_view kReuseIdentifier = "TrackTableViewCell";

  TrackTableViewCell();

  platform::ui::Label& trackLabel() { return textLabel(); }
  void touchesEnded(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;

  int32_t optionMenuID = 0;
  TrackTableViewCellDelegate* delegate = nullptr;
};

class SoundOptionMenuControllerDelegate {
 public:
  virtual ~SoundOptionMenuControllerDelegate() = default;
  virtual void CellClicked(int32_t identifier) { (void)identifier; }
  virtual void CellValueChanged(int32_t identifier) { (void)identifier; }
};

// The music settings table: section "Music setting" with a switch row for each of the first three music
// entries (Music, Shuffle, Repeat in the settings' order), section "Current Track" with the track row,
// every row 37 high; rows are never selected. The rows show the player and the settings as they are
// whenever the table is built (reloadData).
class SoundOptionMenuController : public platform::ui::ViewController,
                                  private platform::ui::TableViewDataSource,
                                  private platform::ui::TableViewDelegate,
                                  public SwitchTableViewCellDelegate,
                                  public TrackTableViewCellDelegate {
 public:
  static constexpr float kRowHeight = 37.0f;
  static constexpr float kHeaderHeight = 30.0f;

  explicit SoundOptionMenuController(MusicContext music);
  ~SoundOptionMenuController() override;

  platform::ui::TableView& tableView();
  // The track row's text: the playing song's title; else the first picked song's that the music folder
  // still holds; else "Select".
  std::string trackTitle() const;

  void SwitchCellSelectionChanged(SwitchTableViewCell& cell) override;
  void TrackCellClicked(TrackTableViewCell& cell) override;

  MenuItemList menuItems;
  SoundOptionMenuControllerDelegate* delegate = nullptr;

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  int numberOfSections(platform::ui::TableView& table) override;
  int numberOfRows(platform::ui::TableView& table, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                          platform::ui::IndexPath path) override;
  std::string titleForHeader(platform::ui::TableView& table, int section) override;
  std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView& table, int section) override;
  float heightForHeader(platform::ui::TableView& table, int section) override;
  std::optional<platform::ui::IndexPath> willSelectRow(platform::ui::TableView& table,
                                                      platform::ui::IndexPath path) override;

  MusicContext music_;
};

class MusicPlayerControllerDelegate {
 public:
  virtual ~MusicPlayerControllerDelegate() = default;
  virtual void MusicPlayerControllerSelectionChange() = 0;
};

// The song picker panel: the picker over the music folder's songs, 10 below the panel's top.
class MusicPlayerController : public platform::ui::ViewController, public platform::ui::MediaPickerDelegate {
 public:
  explicit MusicPlayerController(MusicContext music);
  ~MusicPlayerController() override;

  platform::ui::MediaPicker& picker();

  // A pick: each song once (the first pick of it wins), ordered by identifier, becomes the queue and plays,
  // and the settings keep the songs and the playing title; no songs clears the settings' songs and title
  // and leaves the queue alone. Either way the delegate hears of it.
  void didPickMediaItems(platform::ui::MediaPicker& picker, std::vector<platform::MusicItem> items) override;
  // Nothing.
  void mediaPickerDidCancel(platform::ui::MediaPicker& picker) override;

  MusicPlayerControllerDelegate* delegate = nullptr;

 protected:
  void viewDidLoad() override;

 private:
  MusicContext music_;
  std::shared_ptr<platform::ui::MediaPicker> picker_;
};

}  // namespace lumavista
