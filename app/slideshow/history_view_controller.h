// The history strip: a horizontally scrolling row of small pictures of the paintings finished so far, shown
// inside the play panel. Tapping one asks the slideshow screen to jump back to that slide.
//
// Thumbnail k of the row sits at (74 × k + 7, 0, 67, 67); the content is 74 × n + 7 points wide for n
// thumbnails. A thumbnail keeps only the path of its painting file (written and deleted by others) and
// reads the file each time it draws; a file that is missing or cannot be decoded draws nothing. Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"
#include "platform/widgets/scroll_view.h"

namespace lumavista {

class HistoryThumbnailView;

class HistoryThumbnailViewDelegate {
 public:
  virtual ~HistoryThumbnailViewDelegate() = default;
  virtual void historyThumbnailTapped(int32_t slideShowIndex, HistoryThumbnailView& thumbnail) = 0;
};

// Where a picture of `image` pixels is drawn inside `inner`: scaled to the inner width when wider than
// high, else to its height; sizes and the centring offsets rounded down. Empty for an image with no pixels.
platform::ui::Rect ThumbnailPictureRect(platform::ui::Rect inner, float width, float height);

class HistoryThumbnailView : public platform::ui::View {
 public:
  static constexpr float kSide = 67.0f;
  static constexpr float kStep = 74.0f;    // side plus the 7-point gap
  static constexpr float kMargin = 7.0f;   // before the first thumbnail and after each
  static constexpr float kInset = 3.0f;    // the picture's area inside the bounds

  explicit HistoryThumbnailView(platform::ui::Rect frame);

  int32_t slideShowIndex() const { return slide_show_index_; }
  void setSlideShowIndex(int32_t index) { slide_show_index_ = index; }
  std::string const& paintingPath() const { return painting_path_; }
  void setPaintingPath(std::string path);
  bool thumbnailSelected() const { return selected_; }
  void setThumbnailSelected(bool selected);
  // Not owned: the slideshow screen outlives the strip.
  void setDelegate(HistoryThumbnailViewDelegate* delegate) { delegate_ = delegate; }
  HistoryThumbnailViewDelegate* delegate() const { return delegate_; }

  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;
  void touchesEnded(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;

 private:
  int32_t slide_show_index_ = -1;
  std::string painting_path_;
  bool selected_ = false;
  HistoryThumbnailViewDelegate* delegate_ = nullptr;
};

class HistoryViewController : public platform::ui::ViewController {
 public:
  // The strip's view at creation; the play panel gives it the size of its container.
  static constexpr platform::ui::Size kDefaultSize{560, 67};

  // Adds a hidden thumbnail for `path` at the end of the row, widens the content and scrolls it into view
  // without animation. The caller un-hides it when its fly-in ends.
  std::shared_ptr<HistoryThumbnailView> addThumbnailWithDelegate(HistoryThumbnailViewDelegate* delegate,
                                                                 int32_t slideIndex, std::string const& path);
  // Selects thumbnail i and deselects the others (only deselects for an i outside the row).
  void selectThumbnail(int32_t i);
  // Scrolls thumbnail i into view, animated; nothing for an i outside the row.
  void scrollToThumbnail(int32_t i);
  void desselectAllThumbnails();
  // Removes thumbnails i and after (nothing for an i outside the row) and shrinks the content.
  void removeThumbnailsFromIndex(int32_t i);
  void removeAllThumbnails();

  std::vector<std::shared_ptr<HistoryThumbnailView>> const& thumbnailArray() const { return thumbnails_; }
  platform::ui::ScrollView& scrollView();
  platform::ui::View& contentView();

 protected:
  void loadView() override;

 private:
  void resizeContent();

  std::shared_ptr<platform::ui::ScrollView> scroll_view_;
  std::shared_ptr<platform::ui::View> content_view_;
  std::vector<std::shared_ptr<HistoryThumbnailView>> thumbnails_;
};

}  // namespace lumavista
