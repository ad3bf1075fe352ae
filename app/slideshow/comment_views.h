// The Facebook comments of the picture on screen, over the slideshow.
//
// SingleCommentView is a strip with the latest comment on one line, its author and time beside it, a
// close button and, when the picture has more than one comment, a "More" tab. CommentView lists every
// comment of the picture in a table of CommentViewCell rows, with a close and a minimise button. Both
// draw themselves from the bundle images and text, know nothing of Facebook, and report button taps to
// their delegate; the slideshow screen makes them (frames from getSize), places, shows and hides them,
// hands them the comments and is their delegate.
//
// Buttons: a touch that begins or moves only marks the button under the finger (its pressed image
// follows the finger); a touch that ends sends the callback of the button it ends on, wherever it
// began; a cancelled touch sends nothing. The touch areas are set by each drawing, so no tap reaches a
// button before the view was first drawn.
//
// The five images of each class are shared by its instances; an instance that goes away lets them go and
// the next drawing reads them again. Delegates are not owned. Main thread only, but for
// SingleCommentView::setShowMoreButton (any thread).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/comment.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/color.h"
#include "platform/ui/text.h"
#include "platform/ui/view.h"
#include "platform/widgets/table_view.h"

namespace lumavista {

// The colour of the author-and-time line.
inline constexpr platform::ui::Color kCommentUserTimeColor{0.21f, 0.45f, 0.69f, 1.0f};

class SingleCommentView;

class SingleCommentViewDelegate {
 public:
  virtual ~SingleCommentViewDelegate() = default;
  virtual void SingleCommentViewClosed(SingleCommentView& view) { (void)view; }
  virtual void SingleCommentViewMoreClicked(SingleCommentView& view) { (void)view; }
};

class SingleCommentView : public platform::ui::View {
 public:
  static constexpr char const* kBackgroundImage = "comment_background1.png";
  static constexpr char const* kCloseImage = "close.png";
  static constexpr char const* kCloseTappedImage = "close_ontap.png";
  static constexpr char const* kMoreImage = "more.png";
  static constexpr char const* kMoreTappedImage = "more_ontap.png";
  static constexpr float kMargin = 15.0f;
  static constexpr float kTextTop = 35.0f;

  explicit SingleCommentView(platform::ui::Rect frame = platform::ui::Rect());
  ~SingleCommentView() override;

  // The strip's size: the background image's width by the "More" image's height.
  static platform::ui::Size getSize();
  // Reads each of the five images that is not read yet.
  static void initStaticImages();

  std::shared_ptr<Comment> const& currentComment() const { return current_comment_; }
  void setCurrentComment(std::shared_ptr<Comment> comment) { current_comment_ = std::move(comment); }
  // Redraws with the current comment.
  void updateOnCurrentCommentChange() { setNeedsDisplay(); }
  bool showMoreButton() const { return show_more_.load(); }
  // Stores the flag and redraws; from another thread the redraw request is made on the main thread and
  // the call returns once it has been.
  void setShowMoreButton(bool show);
  void UpdateUI() { setNeedsDisplay(); }

  // Where a drawing of the current state puts things, in bounds coordinates.
  struct Layout {
    platform::ui::Rect background;  // the background image, stretched
    platform::ui::Rect textArea;    // the area the text and the author-and-time line share
    platform::ui::Rect textRect;    // the comment's text (null without a comment)
    platform::ui::Rect lineRect;    // the author-and-time line (null without a comment)
  };
  Layout layout() const;

  // Touch areas as the last drawing set them (empty before it).
  platform::ui::Rect closeRect() const { return close_rect_; }
  platform::ui::Rect viewRect() const { return view_rect_; }
  bool isCloseClicked() const { return close_clicked_; }
  bool isViewClicked() const { return view_clicked_; }

  SingleCommentViewDelegate* delegate = nullptr;

  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;
  void touchesBegan(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void touchesMoved(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void touchesEnded(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void touchesCancelled(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  // Marks the button under one of the touches (none when there is no touch).
  void hitTestButtons(platform::ui::TouchSet const& touches);

 private:
  void configure();

  std::shared_ptr<Comment> current_comment_;
  std::atomic<bool> show_more_{false};
  platform::ui::Rect close_rect_;
  platform::ui::Rect view_rect_;
  bool close_clicked_ = false;
  bool view_clicked_ = false;
};

// One row of the comment list: the comment's text in white and, below it, its author and time in
// italics, both wrapped to the class-wide cell width.
class CommentViewCell : public platform::ui::TableViewCell {
 public:
  static constexpr char const* kReuseIdentifier = "CommentViewCell";
  static constexpr float kInitialCellWidth = 200.0f;

  CommentViewCell();

  // The width the rows' text wraps to (200 until set).
  static void SetCellWidth(float width);
  static float cellWidth();
  // 5 + text height + 5 + author-and-time height + 15.
  static float calculateHeight(Comment const& comment);
  // "<user> (<time>)"; a missing value is empty.
  static std::string GetUserTimeString(Comment const& comment);

  std::shared_ptr<Comment> const& comment() const { return comment_; }
  void setComment(std::shared_ptr<Comment> comment);

  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;

 private:
  std::shared_ptr<Comment> comment_;
};

class CommentView;

class CommentViewDelegate {
 public:
  virtual ~CommentViewDelegate() = default;
  virtual void CommentViewClosed(CommentView& view) { (void)view; }
  virtual void CommentViewMinimized(CommentView& view) { (void)view; }
};

class CommentView : public platform::ui::View,
                    private platform::ui::TableViewDataSource,
                    private platform::ui::TableViewDelegate {
 public:
  static constexpr char const* kBackgroundImage = "comment_background2.png";
  static constexpr char const* kCloseImage = "close.png";
  static constexpr char const* kCloseTappedImage = "close_ontap.png";
  static constexpr char const* kMinimizeImage = "ico_minimize.png";
  static constexpr char const* kMinimizeTappedImage = "ico_minimize_ontap.png";

  explicit CommentView(platform::ui::Rect frame = platform::ui::Rect());
  ~CommentView() override;

  // The background image's size.
  static platform::ui::Size getSize();
  static void initImages();

  // The table fills the panel below its buttons: (15, 55, width - 30, height - 85); the rows wrap to the
  // table's width less 20. The slideshow screen calls it after each rotation and layout change.
  void adjustForOrientation();

  std::vector<std::shared_ptr<Comment>> const& listArray() const { return list_; }
  // Keeps the comments (in the order given) and reloads the table.
  void setListArray(std::vector<std::shared_ptr<Comment>> comments);
  platform::ui::TableView& tView() const { return *table_; }

  platform::ui::Rect closeRect() const { return close_rect_; }
  platform::ui::Rect minimizeRect() const { return minimize_rect_; }
  bool isCloseClicked() const { return close_clicked_; }
  bool isMinimizeClicked() const { return minimize_clicked_; }

  CommentViewDelegate* delegate = nullptr;

  void drawRect(cairo_t* cr, platform::ui::Rect dirty) override;
  void touchesBegan(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void touchesMoved(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void touchesEnded(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void touchesCancelled(platform::ui::TouchSet const& touches, platform::ui::TouchEvent const* event) override;
  void hitTestButtons(platform::ui::TouchSet const& touches);

 private:
  void Configure();
  int numberOfRows(platform::ui::TableView& table, int section) override;
  std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table,
                                                          platform::ui::IndexPath path) override;
  float heightForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;

  std::vector<std::shared_ptr<Comment>> list_;
  std::shared_ptr<platform::ui::TableView> table_;
  platform::ui::Rect close_rect_;
  platform::ui::Rect minimize_rect_;
  bool close_clicked_ = false;
  bool minimize_clicked_ = false;
};

}  // namespace lumavista
