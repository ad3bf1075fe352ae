// The slideshow screen's settings popover: a grouped table over the bundle's panel image with three
// sections, "Photo Source" (a check-marked row and an add button per picture source; the device pictures
// alone when no Facebook server is configured), "Settings" (the
// Facebook comment, picture shuffle and progress-bar switches) and "More" (feedback mail, when it has an
// address to go to, tell-a-friend mail, the about screen). Choices go straight into the shared settings (the Cache's SlideShow and
// AppConfig, its flags and the progress-bar store); the delegate, the slideshow screen, hears what changed.
// Every row is built from the settings when the table asks for it.
//
// The source rows never take away the only source: unchecking it checks it again, and a source the
// slideshow has no pictures of cannot be checked. The delegate is not owned. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/cache.h"
#include "app/slideshow/music_controllers.h"
#include "platform/widgets/button.h"
#include "platform/widgets/image_view.h"
#include "platform/widgets/label.h"
#include "platform/widgets/table_view.h"

namespace lumavista {

class SourceTableViewCell;

class SourceTableViewCellDelegate {
 public:
  virtual ~SourceTableViewCellDelegate() = default;
  virtual void SourceTableViewCellAddButtonClicked(SourceTableViewCell& cell) = 0;
};

// A picture-source row: the check mark, the source's name and its add button.
class SourceTableViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr std::string_view kReuseIdentifier = "SourceTableViewCell";
  // optionMenuID of the two rows.
  static constexpr int32_t kFacebookAlbums = 1;
  static constexpr int32_t kPhotoLibrary = 2;

  SourceTableViewCell();

  platform::ui::Label& sourceName() { return *name_; }
  platform::ui::ImageView& checkBox() { return *check_; }
  platform::ui::Button& addButton() { return *add_; }
  // Shows "checkmark.png" when isSourceChecked, nothing otherwise.
  void updateOnSourceCheckedChange();
  void addButtonClicked();
  void layoutSubviews() override;

  SourceTableViewCellDelegate* delegate = nullptr;
  bool isSourceChecked = false;
  int32_t optionMenuID = 0;

 private:
  std::shared_ptr<platform::ui::Label> name_;
  std::shared_ptr<platform::ui::ImageView> check_;
  std::shared_ptr<platform::ui::Button> add_;
};

class SlideShowSettingViewDelegate {
 public:
  virtual ~SlideShowSettingViewDelegate() = default;
  // After every switch change: 1 Facebook comments, 2 shuffle images, 3 progress bar.
  virtual void SlideShowSettingViewSettingChange(int32_t identifier, bool on) {
    (void)identifier;
    (void)on;
  }
  virtual void SlideShowSettingViewShowAlbumClicked() {}
  // "Feedback" or "Friend"; the delegate hides the panel.
  virtual void SlideShowSettingViewEmailClicked(const std::string& kind) { (void)kind; }
  virtual void ShowAboutview() {}
};

class SlideShowSettingView : public platform::ui::View,
                             private platform::ui::TableViewDataSource,
                             private platform::ui::TableViewDelegate,
                             public SwitchTableViewCellDelegate,
                             public SourceTableViewCellDelegate {
 public:
  // Switch identifiers of the "Settings" section.
  static constexpr int32_t kFacebookCommentsSwitch = 1;
  static constexpr int32_t kShuffleImagesSwitch = 2;
  static constexpr int32_t kProgressBarSwitch = 3;
  static constexpr float kHeaderHeight = 50.0f;
  // Rows about as high as the music table's (37): the popover's background then ends above the
  // landscape main menu.
  static constexpr float kRowHeight = 35.0f;

  // The panel's size: the background image's width, and its height plus 15.
  static platform::ui::Size getSize();

  SlideShowSettingView(platform::ui::Rect frame, Cache& cache);
  ~SlideShowSettingView() override;

  platform::ui::TableView& tView() { return *table_; }

  void SwitchCellSelectionChanged(SwitchTableViewCell& cell) override;
  void SourceTableViewCellAddButtonClicked(SourceTableViewCell& cell) override;

  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;

  SlideShowSettingViewDelegate* delegate = nullptr;
  // Whether "More" offers the feedback mail (it has somewhere to go); reload the table after a change.
  bool feedbackOffered = true;

 private:
  void configure();
  int numberOfSections(platform::ui::TableView& table) override;
  int numberOfRows(platform::ui::TableView& table, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                          platform::ui::IndexPath path) override;
  std::string titleForHeader(platform::ui::TableView& table, int section) override;
  std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView& table, int section) override;
  float heightForHeader(platform::ui::TableView& table, int section) override;
  void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
  void sourceRowTapped(SourceTableViewCell& cell);
  // The entry of kMoreRowTitles that row `row` of "More" shows.
  int moreEntry(int row) const;

  Cache& cache_;
  std::shared_ptr<platform::ui::TableView> table_;
};

}  // namespace lumavista
