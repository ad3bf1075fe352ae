/*
 * Fills the settings table from the shared Cache and writes choices straight back to it. The table
 * asks for row counts and cells, which depend on FacebookOffered() and feedbackOffered, so the
 * counting, cell-building and tap code must shift their row numbers in the same way. A switch
 * stores its value before the delegate hears of it, because the delegate acts on the stored
 * setting. A tap on a source row changes the playing sources with no call to the delegate, while
 * the add buttons and the "More" rows hand over to it.
 */
#include "app/slideshow/slide_show_setting_view.h"

#include <algorithm>
#include <cmath>

#include "app/albums/facebook_services.h"
#include "app/shell/bundle_bitmaps.h"
#include "platform/ui/drawing.h"
#include "platform/widgets/theme.h"

namespace lumavista {

using namespace platform::ui;

namespace {

constexpr char kBackgroundName[] = "options_background.png";
constexpr char kCheckMarkName[] = "checkmark.png";

// The rows of the three sections.
constexpr int kSourceRows = 2;
constexpr int kSettingRows = 3;
constexpr int kMoreRows = 3;
enum Section { kSourceSection = 0, kSettingSection = 1, kMoreSection = 2 };

// The identifier serves three times: as the cell's optionMenuID, as the switch case that reads and
// stores the value, and as the number the delegate receives.
struct SwitchRow {
  int32_t identifier;
  const char* caption;
};
// Facebook Comments has to stay first: without a Facebook server cellForRow skips exactly one
// entry from the front.
constexpr SwitchRow kSwitchRows[kSettingRows] = {
    {SlideShowSettingView::kFacebookCommentsSwitch, "Facebook Comments"},
    {SlideShowSettingView::kShuffleImagesSwitch, "Shuffle Images"},
    {SlideShowSettingView::kProgressBarSwitch, "Progress Bar"},
};
// The order must match MoreEntry, with the feedback entry first, since moreEntry() leaves it out
// by adding one to the row.
constexpr const char* kMoreRowTitles[kMoreRows] = {"Give us Feedback", "Tell a Friend", "About Lumavista Show"};
enum MoreEntry { kFeedbackEntry = 0, kTellAFriendEntry = 1, kAboutEntry = 2 };

// With kBoth stored, the check holds for either source; otherwise only for the one stored.
bool Plays(int32_t sources, int32_t source) {
  return sources == source || sources == picture_sources::kBoth;
}

}  // namespace

// --- SourceTableViewCell ---

SourceTableViewCell::SourceTableViewCell() {
  setShowsSelection(false);
  // The base cell's own label gives way to name_, which layoutSubviews places between the check
  // mark and the button.
  textLabel().setHidden(true);
  check_ = std::make_shared<ImageView>();
  check_->setContentMode(ContentMode::kAspectFit);
  addSubview(check_);
  name_ = std::make_shared<Label>();
  name_->setFont(theme::bodyFont());
  name_->setTextColor(theme::kText);
  addSubview(name_);
  add_ = std::make_shared<Button>(ButtonType::kRoundedRect);
  add_->setTitle("Add", ControlState::kNormal);
  // The action holds a bare pointer to the cell, so the button must not be kept in use longer than
  // its cell.
  add_->addAction(kControlEventTouchUpInside, [this](Control&) { addButtonClicked(); });
  addSubview(add_);
}

void SourceTableViewCell::updateOnSourceCheckedChange() {
  check_->setImage(isSourceChecked ? BundleBitmap(kCheckMarkName) : Bitmap());
}

void SourceTableViewCell::addButtonClicked() {
  if (delegate != nullptr) delegate->SourceTableViewCellAddButtonClicked(*this);
}

void SourceTableViewCell::layoutSubviews() {
  const Rect b = bounds();
  constexpr float kMark = 24.0f;
  constexpr float kButtonWidth = 60.0f;
  constexpr float kButtonHeight = 30.0f;
  // Centred and rounded to whole units: in a cell 35 high the mark starts at round(5.5) = 6 and
  // the button at round(2.5) = 3.
  check_->setFrame(Rect(theme::kPadding, std::round((b.height() - kMark) / 2), kMark, kMark));
  add_->setFrame(Rect(b.width() - theme::kPadding - kButtonWidth, std::round((b.height() - kButtonHeight) / 2),
                      kButtonWidth, kButtonHeight));
  const float name_x = 2 * theme::kPadding + kMark;
  // The name gets what is left between mark and button; the lower bound of 0 keeps a narrow cell
  // from giving it a negative width.
  name_->setFrame(Rect(name_x, 0, std::max(0.0f, add_->frame().x() - theme::kPadding - name_x), b.height()));
}

// --- SlideShowSettingView ---

Size SlideShowSettingView::getSize() {
  const Bitmap background = BundleBitmap(kBackgroundName);
  return Size{background.size().width, background.size().height + 15.0f};
}

SlideShowSettingView::SlideShowSettingView(Rect frame, Cache& cache) : View(frame), cache_(cache) { configure(); }

SlideShowSettingView::~SlideShowSettingView() {
  // The table is shared and points back at this view as data source and delegate, so both links
  // are cut in case it outlives the view.
  table_->setDataSource(nullptr);
  table_->setTableDelegate(nullptr);
}

void SlideShowSettingView::configure() {
  setOpaque(false);
  const Rect b = bounds();
  // Inset by 20 at the sides and 45 at the top; the height less 60 leaves 15 free at the bottom.
  table_ = std::make_shared<TableView>(Rect(20, 45, b.width() - 40, b.height() - 60), TableStyle::kGrouped);
  table_->setTableDelegate(this);
  table_->setDataSource(this);
  addSubview(table_);
  table_->setScrollEnabled(false);
  table_->setRowHeight(kRowHeight);
  table_->setBackgroundColor(Color::clear());
  table_->reloadData();
  setNeedsDisplay();
}

void SlideShowSettingView::drawRect(cairo_t* cr, Rect) { drawBitmap(cr, BundleBitmap(kBackgroundName), Point{}); }

int SlideShowSettingView::numberOfSections(TableView&) { return 3; }

int SlideShowSettingView::numberOfRows(TableView&, int section) {
  switch (section) {
    // Without a Facebook server the chooser offers the device pictures only, and so does this section.
    case kSourceSection: return FacebookOffered() ? kSourceRows : kSourceRows - 1;
    // Nor are there comments to show: the Facebook Comments switch goes too.
    case kSettingSection: return FacebookOffered() ? kSettingRows : kSettingRows - 1;
    case kMoreSection: return feedbackOffered ? kMoreRows : kMoreRows - 1;
    default: return 0;
  }
}

std::string SlideShowSettingView::titleForHeader(TableView&, int section) {
  switch (section) {
    case kSourceSection: return "Photo Source";
    case kSettingSection: return "Settings";
    case kMoreSection: return "More";
    default: return {};
  }
}

std::shared_ptr<View> SlideShowSettingView::viewForHeader(TableView& table, int section) {
  auto header = std::make_shared<View>(Rect(10, 50, 300, 44));
  auto label = std::make_shared<Label>(Rect(20, 10, 200, 44), titleForHeader(table, section));
  label->setBackgroundColor(Color::clear());
  label->setTextColor(Color::white());
  label->setFont(Font::boldSystem(16.0f));
  header->addSubview(label);
  return header;
}

float SlideShowSettingView::heightForHeader(TableView&, int) { return kHeaderHeight; }

std::shared_ptr<TableViewCell> SlideShowSettingView::cellForRow(TableView&, IndexPath path) {
  // The shared SlideShow must exist before the table first loads, which already happens in the
  // constructor.
  const SlideShow& show = *cache_.slideShowSettings;
  if (path.section == kSourceSection) {
    auto cell = std::make_shared<SourceTableViewCell>();
    // Row 0 is Facebook only while it is offered; otherwise row 0 is the Photo Library, the
    // section's single row.
    const bool facebook = path.row == 0 && FacebookOffered();
    cell->optionMenuID = facebook ? SourceTableViewCell::kFacebookAlbums : SourceTableViewCell::kPhotoLibrary;
    cell->sourceName().setText(facebook ? "Facebook Albums" : "Photo Library");
    cell->isSourceChecked =
        Plays(show.slideShowSources, facebook ? picture_sources::kFacebook : picture_sources::kDevice);
    cell->delegate = this;
    // Setting isSourceChecked alone does not change the picture on show; this call does.
    cell->updateOnSourceCheckedChange();
    return cell;
  }
  if (path.section == kSettingSection) {
    // Without Facebook, row 0 takes entry 1 (Shuffle Images) and row 1 takes entry 2 (Progress
    // Bar).
    const SwitchRow& row = kSwitchRows[path.row + (FacebookOffered() ? 0 : 1)];
    auto cell = std::make_shared<SwitchTableViewCell>();
    cell->optionMenuID = row.identifier;
    cell->textLabel().setText(row.caption);
    cell->delegate = this;
    switch (row.identifier) {
      case kFacebookCommentsSwitch: cell->checkBox().setOn(cache_.appSettings->showFacebookComments); break;
      case kShuffleImagesSwitch: cell->checkBox().setOn(show.shuffleImages); break;
      case kProgressBarSwitch: cell->checkBox().setOn(Cache::getProgressBarVisibility()); break;
      default: break;
    }
    return cell;
  }
  auto cell = std::make_shared<TableViewCell>(kMoreRowTitles[moreEntry(path.row)]);
  cell->textLabel().setFont(theme::bodyFont());
  cell->textLabel().setTextColor(theme::kText);
  return cell;
}

void SlideShowSettingView::SwitchCellSelectionChanged(SwitchTableViewCell& cell) {
  const bool on = cell.checkBox().isOn();
  switch (cell.optionMenuID) {
    case kFacebookCommentsSwitch: cache_.appSettings->showFacebookComments = on; break;
    case kShuffleImagesSwitch: cache_.slideShowSettings->shuffleImages = on; break;
    case kProgressBarSwitch: Cache::setProgressBarVisibility(on); break;
    default: break;
  }
  // Comes after the store: the delegate's handler for the comments switch reads
  // showFacebookComments back from the Cache.
  if (delegate != nullptr) delegate->SlideShowSettingViewSettingChange(cell.optionMenuID, on);
}

void SlideShowSettingView::SourceTableViewCellAddButtonClicked(SourceTableViewCell& cell) {
  // The flags are set before the delegate is called, because its answer is to leave the slideshow
  // for the album chooser.
  if (cell.optionMenuID == SourceTableViewCell::kFacebookAlbums) cache_.isAppUsingiPadLibrary = false;
  if (cell.optionMenuID == SourceTableViewCell::kPhotoLibrary) cache_.isAppUsingiPadLibrary = true;
  cache_.isCanvas = true;
  if (delegate != nullptr) delegate->SlideShowSettingViewShowAlbumClicked();
}

// Flips the check, then corrects it against what may play. With both playing, a tap on Facebook
// leaves kDevice; with kDevice alone, a tap on Facebook gives kBoth; with Facebook alone, its tap
// is undone by the last branch.
void SlideShowSettingView::sourceRowTapped(SourceTableViewCell& cell) {
  SlideShow& show = *cache_.slideShowSettings;
  cell.isSourceChecked = !cell.isSourceChecked;
  cell.updateOnSourceCheckedChange();
  const bool facebook = cell.optionMenuID == SourceTableViewCell::kFacebookAlbums;
  const bool has_pictures = facebook ? show.containsFacebookPictures : show.containsiPadPictures;
  // The source added to the other one, or the one that stays when this one goes.
  const int32_t other = facebook ? picture_sources::kDevice : picture_sources::kFacebook;
  if (!has_pictures) {
    // The stored sources stay as they are here; only the mark is taken back.
    cell.isSourceChecked = false;
  } else if (cell.isSourceChecked) {
    if (show.slideShowSources == other) show.slideShowSources = picture_sources::kBoth;
  } else if (show.slideShowSources == picture_sources::kBoth) {
    show.slideShowSources = other;
  } else {
    cell.isSourceChecked = true;
  }
  // The branches above may have reversed the flip, so the mark is drawn again from the final
  // state.
  cell.updateOnSourceCheckedChange();
}

// With feedback offered the row is the entry itself; without it row 0 becomes 1 (Tell a Friend)
// and row 1 becomes 2 (About).
int SlideShowSettingView::moreEntry(int row) const { return feedbackOffered ? row : row + 1; }

void SlideShowSettingView::didSelectRow(TableView& table, IndexPath path) {
  if (path.section == kSourceSection) {
    // When the cast gives null, the tap changes nothing.
    if (auto* cell = dynamic_cast<SourceTableViewCell*>(table.cellForRow(path))) sourceRowTapped(*cell);
  } else if (path.section == kMoreSection) {
    switch (moreEntry(path.row)) {
      case kFeedbackEntry:
        if (delegate != nullptr) delegate->SlideShowSettingViewEmailClicked("Feedback");
        break;
      case kTellAFriendEntry:
        if (delegate != nullptr) delegate->SlideShowSettingViewEmailClicked("Friend");
        break;
      case kAboutEntry:
        if (delegate != nullptr) delegate->ShowAboutview();
        // The popover hides itself here, while for the mail entries that is left to the delegate.
        setHidden(true);
        break;
      default:
        break;
    }
  }
  table.deselectRow(path, true);
}

}  // namespace lumavista
