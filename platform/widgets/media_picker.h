// The song picker: the songs of the music folder in a list, any number of them picked with a tap each (a
// second tap unpicks), and a bar with Cancel, the title and Done. Done hands the delegate the songs picked,
// in the order they were picked; Cancel tells it nothing was chosen. Either way the picker stays where it
// is until its owner removes it.
#pragma once

#include <memory>
#include <vector>

#include "platform/services/music_player.h"
#include "platform/widgets/button.h"
#include "platform/widgets/table_view.h"

namespace platform::ui {

class MediaPicker;

class MediaPickerDelegate {
 public:
  virtual ~MediaPickerDelegate() = default;
  virtual void didPickMediaItems(MediaPicker& picker, std::vector<MusicItem> items) = 0;
  virtual void mediaPickerDidCancel(MediaPicker& picker) = 0;
};

class MediaPicker : public View, private TableViewDataSource, private TableViewDelegate {
 public:
  static constexpr float kBarHeight = 44.0f;
  static constexpr float kRowHeight = 44.0f;

  MediaPicker(Rect frame, std::vector<MusicItem> songs);
  ~MediaPicker() override;

  // Not owned.
  void setDelegate(MediaPickerDelegate* delegate) { delegate_ = delegate; }

  const std::vector<MusicItem>& songs() const { return songs_; }
  // Positions in songs(), in picking order.
  const std::vector<size_t>& picked() const { return picked_; }
  // Picks the song at `position`, or unpicks it when picked; nothing for a position out of range.
  void togglePick(size_t position);
  // What the bar's buttons do.
  void done();
  void cancel();

  TableView& tableView() { return *table_; }
  Button& doneButton() { return *done_; }
  Button& cancelButton() { return *cancel_; }

  void layoutSubviews() override;
  void drawRect(cairo_t* cr, Rect dirty) override;

 private:
  int numberOfRows(TableView& table, int section) override;
  std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath path) override;
  void didSelectRow(TableView& table, IndexPath path) override;
  void showPick(size_t position);

  std::vector<MusicItem> songs_;
  std::vector<size_t> picked_;
  MediaPickerDelegate* delegate_ = nullptr;
  std::shared_ptr<TableView> table_;
  std::shared_ptr<Button> cancel_;
  std::shared_ptr<Button> done_;
  std::shared_ptr<Label> title_;
  std::shared_ptr<Label> empty_;
};

}  // namespace platform::ui
