/*
 * Lists songs in a table and keeps the picked ones as positions in picked_, in picking order. A
 * tap comes in through didSelectRow and togglePick, which changes picked_ and then has showPick
 * update the row's check mark. The picker is the table's data source and delegate, and picked_ is
 * the sole record of the choice: cells only mirror it, so a cell made anew gets its mark from
 * there. Done and Cancel only tell the delegate and leave songs and picks as they are.
 */
#include "platform/widgets/media_picker.h"

#include <algorithm>
#include <filesystem>

#include "platform/ui/drawing.h"
#include "platform/widgets/theme.h"

namespace platform::ui {
namespace {

constexpr float kButtonWidth = 80.0f;
constexpr float kButtonHeight = 30.0f;
constexpr char kCheckMark[] = "\u2713";

// A song row: the title, the folder it is in below it in grey when it is in one, a check mark when picked.
class SongCell : public TableViewCell {
 public:
  explicit SongCell(MusicItem const& song) : TableViewCell(song.title) {
    // The ID is read as a path: "Rock/Live/a.mp3" shows "Rock/Live", while "a.mp3" has no parent,
    // so the folder line is hidden and the title takes the whole row height.
    const std::string folder = std::filesystem::path(song.persistentID).parent_path().generic_string();
    textLabel().setFont(theme::bodyFont());
    textLabel().setTextColor(theme::kText);
    detail_ = std::make_shared<Label>(Rect(), folder);
    detail_->setFont(Font::system(12.0f));
    detail_->setTextColor(theme::kSecondaryText);
    detail_->setHidden(folder.empty());
    addSubview(detail_);
    check_ = std::make_shared<Label>(Rect(), kCheckMark);
    check_->setFont(Font::boldSystem(18.0f));
    check_->setTextColor(theme::kAccent);
    check_->setAlignment(TextAlignment::kCenter);
    check_->setHidden(true);
    addSubview(check_);
  }
  void setPicked(bool picked) { check_->setHidden(!picked); }
  bool picked() const { return !check_->hidden(); }

  void layoutSubviews() override {
    const Rect b = bounds();
    // The 30 kept free at the right are the 24 of the check mark and 6 between it and the text.
    // The maximum keeps a very narrow row from getting a negative width.
    const float text_width = std::max(0.0f, b.width() - 2 * theme::kPadding - 30.0f);
    if (detail_->hidden()) {
      textLabel().setFrame(Rect(theme::kPadding, 0, text_width, b.height()));
    } else {
      // In a row 44 high the title's frame runs from 4 to 26 and the folder's from 22 to 40, each
      // label centring its text in its own frame.
      textLabel().setFrame(Rect(theme::kPadding, 4, text_width, b.height() / 2));
      detail_->setFrame(Rect(theme::kPadding, b.height() / 2, text_width, b.height() / 2 - 4));
    }
    check_->setFrame(Rect(b.width() - theme::kPadding - 24.0f, 0, 24.0f, b.height()));
  }

 private:
  std::shared_ptr<Label> detail_;
  std::shared_ptr<Label> check_;
};

}  // namespace

MediaPicker::MediaPicker(Rect frame, std::vector<MusicItem> songs) : View(frame), songs_(std::move(songs)) {
  setBackgroundColor(theme::kBar);
  setClipsToBounds(true);
  table_ = std::make_shared<TableView>(Rect(), TableStyle::kPlain);
  table_->setRowHeight(kRowHeight);
  table_->setDataSource(this);
  table_->setTableDelegate(this);
  addSubview(table_);

  cancel_ = std::make_shared<Button>(ButtonType::kRoundedRect);
  cancel_->setTitle("Cancel", ControlState::kNormal);
  cancel_->addAction(kControlEventTouchUpInside, [this](Control&) { cancel(); });
  addSubview(cancel_);
  done_ = std::make_shared<Button>(ButtonType::kRoundedRect);
  done_->setTitle("Done", ControlState::kNormal);
  done_->addAction(kControlEventTouchUpInside, [this](Control&) { done(); });
  addSubview(done_);
  title_ = std::make_shared<Label>(Rect(), "Songs");
  title_->setFont(theme::controlFont());
  title_->setTextColor(theme::kText);
  title_->setAlignment(TextAlignment::kCenter);
  addSubview(title_);
  empty_ = std::make_shared<Label>(Rect(), "No music files found");
  empty_->setFont(theme::bodyFont());
  empty_->setTextColor(theme::kSecondaryText);
  empty_->setAlignment(TextAlignment::kCenter);
  empty_->setHidden(!songs_.empty());
  addSubview(empty_);

  // Needs songs_ and the data source in place, as the table asks this object for its rows.
  table_->reloadData();
  setNeedsLayout();
  // Called directly so that the subviews, made with empty frames, have their places as soon as the
  // constructor ends.
  layoutSubviews();
}

// The table is held by shared pointer and may outlive the picker, so its pointers back to this
// object are cleared.
MediaPicker::~MediaPicker() {
  table_->setDataSource(nullptr);
  table_->setTableDelegate(nullptr);
}

void MediaPicker::layoutSubviews() {
  const Rect b = bounds();
  const float button_y = (kBarHeight - kButtonHeight) / 2;
  cancel_->setFrame(Rect(theme::kPadding, button_y, kButtonWidth, kButtonHeight));
  done_->setFrame(Rect(b.width() - theme::kPadding - kButtonWidth, button_y, kButtonWidth, kButtonHeight));
  title_->setFrame(Rect(kButtonWidth + 2 * theme::kPadding, 0,
                        std::max(0.0f, b.width() - 2 * (kButtonWidth + 2 * theme::kPadding)), kBarHeight));
  const Rect list(0, kBarHeight, b.width(), std::max(0.0f, b.height() - kBarHeight));
  table_->setFrame(list);
  empty_->setFrame(list);
}

void MediaPicker::drawRect(cairo_t* cr, Rect) {
  // The last unit of the bar, from 43 to 44. The table starts at 44 and so does not cover it.
  fillRect(cr, Rect(0, kBarHeight - 1, bounds().width(), 1), theme::kSeparator);
}

void MediaPicker::togglePick(size_t position) {
  if (position >= songs_.size()) return;
  // Unpicking closes the gap and a new pick goes to the end: with 4, 1, 7 picked, tapping 1 twice
  // leaves 4, 7, 1.
  if (auto found = std::find(picked_.begin(), picked_.end(), position); found != picked_.end())
    picked_.erase(found);
  else
    picked_.push_back(position);
  showPick(position);
}

void MediaPicker::showPick(size_t position) {
  // When the table gives no cell for the row there is nothing to update here; cellForRow sets the
  // mark when it makes one.
  auto* cell = dynamic_cast<SongCell*>(table_->cellForRow(IndexPath{0, static_cast<int>(position)}));
  if (cell != nullptr) cell->setPicked(std::find(picked_.begin(), picked_.end(), position) != picked_.end());
}

void MediaPicker::done() {
  std::vector<MusicItem> items;
  items.reserve(picked_.size());
  // Copies the songs, so the picker can be used again afterwards. With nothing picked the delegate
  // gets an empty list, not a cancel.
  for (size_t position : picked_) items.push_back(songs_[position]);
  if (delegate_ != nullptr) delegate_->didPickMediaItems(*this, std::move(items));
}

void MediaPicker::cancel() {
  if (delegate_ != nullptr) delegate_->mediaPickerDidCancel(*this);
}

int MediaPicker::numberOfRows(TableView&, int) { return static_cast<int>(songs_.size()); }

std::shared_ptr<TableViewCell> MediaPicker::cellForRow(TableView&, IndexPath path) {
  auto cell = std::make_shared<SongCell>(songs_[static_cast<size_t>(path.row)]);
  cell->setShowsSelection(false);
  cell->setPicked(std::find(picked_.begin(), picked_.end(), static_cast<size_t>(path.row)) != picked_.end());
  return cell;
}

void MediaPicker::didSelectRow(TableView& table, IndexPath path) {
  togglePick(static_cast<size_t>(path.row));
  // The table's own selection is dropped at once, because picks live in picked_ and several rows
  // can be picked together.
  table.deselectRow(path, false);
}

}  // namespace platform::ui
