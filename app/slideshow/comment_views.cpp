/*
 * Draws a one-line comment strip and a larger panel with a scrolling list of comments, and turns
 * touches on their bitmap buttons into delegate calls. Drawing records where the buttons lie, the
 * touch handlers test against those rectangles, and a lifted finger decides which delegate method
 * is called. Each of the two views loads its bitmaps into a set shared by its instances before it
 * measures or draws. The list's rows share one text width, which must be set before their heights
 * are asked for, since measuring and drawing both wrap at it.
 */
#include "app/slideshow/comment_views.h"

#include <optional>
#include <utility>

#include "app/shell/bundle_bitmaps.h"
#include "platform/runloop/run_loop.h"
#include "platform/ui/drawing.h"

namespace lumavista {

using namespace platform::ui;
using platform::ui::Point;  // not the engine's Point, which a header of a neighbouring file may declare

namespace {

Font TextFont() { return Font::system(14.0f); }
Font SmallFont() { return Font::system(12.0f); }
Font ItalicFont() { return Font::italicSystem(14.0f); }

// The five images of a view class, read on first need and shared by its instances.
struct ButtonImages {
  // The order of these members is tied to the name tables below through the slots in load().
  Bitmap background;
  Bitmap close;
  Bitmap close_tapped;
  Bitmap third;  // "More" or minimise
  Bitmap third_tapped;

  // Fills only the slots that are still empty, so repeated calls are cheap and a bitmap that came
  // back empty is tried again next time. The names must come in slot order: background, close,
  // close tapped, third, third tapped.
  void load(char const* const (&names)[5]) {
    Bitmap* slots[] = {&background, &close, &close_tapped, &third, &third_tapped};
    for (size_t i = 0; i < 5; ++i) {
      if (slots[i]->empty()) *slots[i] = BundleBitmap(names[i]);
    }
  }
  void forget() { *this = ButtonImages{}; }
};

ButtonImages g_strip_images;
ButtonImages g_panel_images;

constexpr char const* kStripImageNames[5] = {SingleCommentView::kBackgroundImage, SingleCommentView::kCloseImage,
                                             SingleCommentView::kCloseTappedImage, SingleCommentView::kMoreImage,
                                             SingleCommentView::kMoreTappedImage};
constexpr char const* kPanelImageNames[5] = {CommentView::kBackgroundImage, CommentView::kCloseImage,
                                             CommentView::kCloseTappedImage, CommentView::kMinimizeImage,
                                             CommentView::kMinimizeTappedImage};

// One width for the rows of every panel. CommentView::adjustForOrientation() changes it, and a
// table has to be reloaded before its row heights follow.
float g_cell_width = CommentViewCell::kInitialCellWidth;

// Where one of the touches is in `view`, or nothing for a simulated call without touches.
std::optional<Point> TouchLocation(TouchSet const& touches, View const& view) {
  if (touches.empty()) return std::nullopt;
  // With several fingers down, only the first touch of the set counts.
  return touches.front()->locationInView(&view);
}

std::string OrEmpty(std::optional<std::string> const& text) { return text.value_or(std::string()); }

}  // namespace

// --- The single-comment strip ---

SingleCommentView::SingleCommentView(Rect frame) : View(frame) { configure(); }

// Empties the set even if another strip is alive. That strip recovers because getSize(), layout()
// and drawRect() each load the images again before using them.
SingleCommentView::~SingleCommentView() { g_strip_images.forget(); }

void SingleCommentView::configure() { initStaticImages(); }

void SingleCommentView::initStaticImages() { g_strip_images.load(kStripImageNames); }

Size SingleCommentView::getSize() {
  initStaticImages();
  // The width comes from the background but the height from the "More" bitmap, whether or not that
  // tab is shown.
  return Size{g_strip_images.background.size().width, g_strip_images.third.size().height};
}

// May be called off the main thread: the flag is stored first, so the update sees the new value,
// and the caller then waits until the main thread has run it. The caller must therefore not hold
// anything the main thread is waiting for, and must keep the view alive during the call. With no
// main loop only the flag changes.
void SingleCommentView::setShowMoreButton(bool show) {
  show_more_.store(show);
  if (platform::onMainThread()) {
    UpdateUI();
    return;
  }
  if (const std::shared_ptr<platform::RunLoop> main = platform::RunLoop::main()) {
    main->performAndWait([this] { UpdateUI(); });
  }
}

SingleCommentView::Layout SingleCommentView::layout() const {
  initStaticImages();
  ButtonImages const& images = g_strip_images;
  const Rect b = bounds();
  const float m = kMargin;
  const Size background = images.background.size();
  const Size close = images.close.size();
  const Size more = images.third.size();
  const bool show_more = showMoreButton();
  Layout layout;
  // Both stay null when there is no comment; drawRect() returns before using them in that case.
  layout.textRect = Rect::null();
  layout.lineRect = Rect::null();

  // The background is shorter when the "More" tab takes its right end.
  layout.background =
      Rect(b.x(), b.y(), show_more ? background.width - more.width + 20.0f : background.width, background.height);
  // The text starts after the close button and gives up room on the right for the tab. For a strip
  // 700 wide, a tab of 100 and a close image of 30, the width is 700 - 100 - 15 - 30 - 30 = 525.
  const float text_width =
      show_more ? b.width() - more.width - 15.0f - close.width - 30.0f : b.width() - m - close.width - m - 30.0f;
  layout.textArea = Rect(close.width + 2 * m, kTextTop, text_width, TextFont().metrics().xHeight);
  if (current_comment_ == nullptr) return layout;

  // The author-and-time line goes on the right of the text, the text into the space left of it: a short
  // text centred there, a long one from the area's left edge.
  const Rect area = layout.textArea;
  const Size line = measureText(CommentViewCell::GetUserTimeString(*current_comment_), SmallFont(),
                                Size{area.width(), SmallFont().metrics().xHeight});
  const float space = area.width() - line.width - 10.0f;
  const std::string comment = OrEmpty(current_comment_->text);
  const float x_height = TextFont().metrics().xHeight;
  const Size text = measureText(comment, TextFont(), Size{space, x_height}, LineBreak::kTailTruncation);
  // A text cut to fit measures a little less than the space: what counts is whether it fits whole.
  const bool fits = measureText(comment, TextFont(), Size{kUnbounded, x_height}, LineBreak::kTailTruncation).width < space;
  // With an area 400 wide and a line of 120, the space is 270. A text of 100 then starts 135 - 50
  // = 85 into the area and the line starts at 85 + 100 + 10 = 195. A text exactly as wide as the
  // space counts as not fitting and starts at the left edge.
  layout.textRect = fits ? Rect(area.x() + space / 2.0f - text.width / 2.0f, area.y(), text.width, area.height())
                         : Rect(area.x(), area.y(), area.width() - line.width, area.height());
  layout.lineRect = Rect(layout.textRect.x() + layout.textRect.width() + 10.0f, layout.textRect.y(), line.width, line.height);
  return layout;
}

void SingleCommentView::drawRect(cairo_t* cr, Rect) {
  initStaticImages();
  ButtonImages const& images = g_strip_images;
  const float m = kMargin;
  const float h = bounds().height();
  const Size background = images.background.size();
  const Size close = images.close.size();
  const Size more = images.third.size();
  const Layout at = layout();

  // Drawn first because the tab overlaps it: with a background of 700 and a tab of 100, the
  // shortened background ends at 620 while the tab starts at 590.
  drawBitmap(cr, images.background, at.background);

  drawBitmap(cr, close_clicked_ ? images.close_tapped : images.close, Point{m, h / 2.0f - close.height / 2.0f - m});
  // The touch area spans the strip's full height, so a tap above or below the close image still
  // counts.
  close_rect_ = Rect(5, 0, close.width + 10.0f, h);

  // The "More" tab reaches above the strip's top edge.
  if (showMoreButton()) {
    drawBitmap(cr, view_clicked_ ? images.third_tapped : images.third, Point{background.width - more.width - 10.0f, -10.0f});
    // Updated only while the tab is shown, so an old rectangle survives after the tab is hidden.
    // This is why hitTestButtons() also asks showMoreButton().
    view_rect_ = Rect(background.width - more.width - 15.0f, -15.0f, more.width - 30.0f, more.height);
    drawText(cr, "More", TextFont(), Rect(background.width - more.width + 15.0f, 15.0f, more.width, more.height),
             Color::black(), LineBreak::kTailTruncation, TextAlignment::kLeft);
  }

  if (current_comment_ == nullptr) return;
  drawText(cr, OrEmpty(current_comment_->text), TextFont(), at.textRect, Color::white(), LineBreak::kTailTruncation,
           TextAlignment::kLeft);
  drawText(cr, CommentViewCell::GetUserTimeString(*current_comment_), SmallFont(), at.lineRect, kCommentUserTimeColor,
           LineBreak::kWordWrap, TextAlignment::kCenter);
}

// Leaves at most one button pressed, and "More" wins where the two areas overlap. A call without
// touches presses neither. The rectangles are those of the last drawing.
void SingleCommentView::hitTestButtons(TouchSet const& touches) {
  close_clicked_ = false;
  view_clicked_ = false;
  if (const std::optional<Point> at = TouchLocation(touches, *this)) {
    if (view_rect_.contains(*at) && showMoreButton()) {
      view_clicked_ = true;
    } else if (close_rect_.contains(*at)) {
      close_clicked_ = true;
    }
  }
  setNeedsDisplay();
}

void SingleCommentView::touchesBegan(TouchSet const& touches, TouchEvent const*) { hitTestButtons(touches); }
// Testing again on each move lets a finger slide off a button to release it, or onto the other one
// to press it.
void SingleCommentView::touchesMoved(TouchSet const& touches, TouchEvent const*) { hitTestButtons(touches); }

// Only the place where the finger lifts matters, not where it went down. The result is copied
// before the flags are cleared, so the button is back to its normal image by the time the delegate
// is told, and no member is used after that call.
void SingleCommentView::touchesEnded(TouchSet const& touches, TouchEvent const*) {
  hitTestButtons(touches);
  const bool close = close_clicked_;
  const bool more = view_clicked_ && showMoreButton();
  close_clicked_ = false;
  view_clicked_ = false;
  setNeedsDisplay();
  if (delegate == nullptr) return;
  if (close) {
    delegate->SingleCommentViewClosed(*this);
  } else if (more) {
    delegate->SingleCommentViewMoreClicked(*this);
  }
}

// A cancelled touch only releases the buttons; the delegate hears nothing.
void SingleCommentView::touchesCancelled(TouchSet const&, TouchEvent const*) {
  close_clicked_ = false;
  view_clicked_ = false;
  setNeedsDisplay();
}

// --- A row of the comment list ---

CommentViewCell::CommentViewCell() {
  setShowsSelection(false);
  // The row paints its own two texts in drawRect(), so the built-in label must not show as well.
  textLabel().setHidden(true);
}

void CommentViewCell::SetCellWidth(float width) { g_cell_width = width; }
float CommentViewCell::cellWidth() { return g_cell_width; }

std::string CommentViewCell::GetUserTimeString(Comment const& comment) {
  // A missing part becomes empty text but the brackets stay: with neither user nor time the result
  // is " ()".
  return OrEmpty(comment.user) + " (" + OrEmpty(comment.commentTime) + ")";
}

float CommentViewCell::calculateHeight(Comment const& comment) {
  const Size text = measureText(OrEmpty(comment.text), TextFont(), Size{g_cell_width, kUnbounded});
  const Size line = measureText(GetUserTimeString(comment), ItalicFont(), Size{g_cell_width, kUnbounded});
  return 5.0f + text.height + 5.0f + line.height + 15.0f;
}

void CommentViewCell::setComment(std::shared_ptr<Comment> comment) {
  comment_ = std::move(comment);
  setNeedsDisplay();
}

void CommentViewCell::drawRect(cairo_t* cr, Rect dirty) {
  // The base class paints first so that the texts end up on top of whatever it draws.
  TableViewCell::drawRect(cr, dirty);
  if (comment_ == nullptr) return;
  const std::string text = OrEmpty(comment_->text);
  const std::string line = GetUserTimeString(*comment_);
  const Size text_size = measureText(text, TextFont(), Size{g_cell_width, kUnbounded});
  const Size line_size = measureText(line, ItalicFont(), Size{g_cell_width, kUnbounded});
  drawText(cr, text, TextFont(), Rect(Point{10, 5}, text_size), Color::white());
  drawText(cr, line, ItalicFont(), Rect(Point{10, 5 + text_size.height + 5}, line_size), kCommentUserTimeColor);
}

// --- The comment list ---

CommentView::CommentView(Rect frame) : View(frame) { Configure(); }

CommentView::~CommentView() {
  // The table is shared and could outlive the panel, so its pointers back to this object are
  // cleared before the panel goes.
  table_->setDataSource(nullptr);
  table_->setTableDelegate(nullptr);
  g_panel_images.forget();
}

void CommentView::initImages() { g_panel_images.load(kPanelImageNames); }

Size CommentView::getSize() {
  initImages();
  return g_panel_images.background.size();
}

void CommentView::Configure() {
  initImages();
  const Rect b = bounds();
  // Plain rather than grouped: a grouped table's rows stand in from its sides, and the rows draw their text
  // from x 10 over the cell width (the table's width less 20), so they must span the table to show it whole.
  table_ = std::make_shared<TableView>(Rect(10, 30, b.width() - 20, b.height() - 60), TableStyle::kPlain);
  // The delegate and data source are set before the reload below, which asks them for rows. The
  // list is still empty then, so the table starts without any.
  table_->setTableDelegate(this);
  table_->setDataSource(this);
  addSubview(table_);
  // The panel's own background shows through the table: no ground, no plates, no lines.
  table_->setBackgroundColor(Color::clear());
  table_->setPlateColor(Color::clear());
  table_->setAllowsSelection(false);
  table_->setSeparatorStyle(TableSeparatorStyle::kNone);
  table_->setSeparatorColor(Color::clear());
  table_->reloadData();
}

// Gives the table its final place and derives the row width from it. A panel of 400 by 300 gets a
// table of 370 by 215 and a row width of 350, so text drawn from x 10 ends at 360, inside the
// table.
void CommentView::adjustForOrientation() {
  const Rect b = bounds();
  table_->setFrame(Rect(15, 55, b.width() - 30, b.height() - 85));
  const float width = table_->frame().width() - 20.0f;
  // Compared before SetCellWidth() overwrites the old value; an unchanged width saves the reload.
  const bool changed = width != CommentViewCell::cellWidth();
  CommentViewCell::SetCellWidth(width);
  // The rows' heights follow the new width.
  if (changed) table_->reloadData();
}

// Replaces the whole list. Entries must not be null, because heightForRow() dereferences them.
void CommentView::setListArray(std::vector<std::shared_ptr<Comment>> comments) {
  list_ = std::move(comments);
  table_->reloadData();
}

int CommentView::numberOfRows(TableView&, int) { return static_cast<int>(list_.size()); }

std::shared_ptr<TableViewCell> CommentView::cellForRow(TableView&, IndexPath path) {
  // A fresh cell is made for each request, so no row can show a comment left over from an earlier
  // use. A row outside the list makes at() throw.
  auto cell = std::make_shared<CommentViewCell>();
  cell->setBackgroundColor(Color::clear());
  cell->textLabel().setBackgroundColor(Color::clear());
  cell->setComment(list_.at(static_cast<size_t>(path.row)));
  cell->setNeedsDisplay();
  return cell;
}

float CommentView::heightForRow(TableView&, IndexPath path) {
  return CommentViewCell::calculateHeight(*list_.at(static_cast<size_t>(path.row)));
}

void CommentView::drawRect(cairo_t* cr, Rect) {
  initImages();
  ButtonImages const& images = g_panel_images;
  const Rect b = bounds();
  const float w = b.width();
  const Size close = images.close.size();
  const Size minimize = images.third.size();
  // The background is drawn into the panel's full bounds, unlike the strip's, which keeps its
  // bitmap's height.
  drawBitmap(cr, images.background, b);
  // Each touch area reaches 5 points past its image on every side: a close image of 30 by 30 is
  // drawn from 10 to 40 and answers from 5 to 45.
  close_rect_ = Rect(5, 5, close.width + 10.0f, close.height + 10.0f);
  drawBitmap(cr, close_clicked_ ? images.close_tapped : images.close, Point{10, 10});
  // Measured from the right edge, so it follows the panel's width: at 400 wide, a 30 wide image
  // lies at 355 to 385 and its touch area at 350 to 390.
  minimize_rect_ = Rect(w - minimize.width - 20.0f, 5, minimize.width + 10.0f, minimize.height + 10.0f);
  drawBitmap(cr, minimize_clicked_ ? images.third_tapped : images.third, Point{w - minimize.width - 15.0f, 10});
}

// Works as in the strip, with minimise tested before close. It needs no visibility check because
// both buttons are drawn every time.
void CommentView::hitTestButtons(TouchSet const& touches) {
  close_clicked_ = false;
  minimize_clicked_ = false;
  if (const std::optional<Point> at = TouchLocation(touches, *this)) {
    if (minimize_rect_.contains(*at)) {
      minimize_clicked_ = true;
    } else if (close_rect_.contains(*at)) {
      close_clicked_ = true;
    }
  }
  setNeedsDisplay();
}

void CommentView::touchesBegan(TouchSet const& touches, TouchEvent const*) { hitTestButtons(touches); }
void CommentView::touchesMoved(TouchSet const& touches, TouchEvent const*) { hitTestButtons(touches); }

// As in the strip, the lifting point decides and the delegate is called last, after the pressed
// state has been cleared.
void CommentView::touchesEnded(TouchSet const& touches, TouchEvent const*) {
  hitTestButtons(touches);
  const bool close = close_clicked_;
  const bool minimize = minimize_clicked_;
  close_clicked_ = false;
  minimize_clicked_ = false;
  setNeedsDisplay();
  if (delegate == nullptr) return;
  if (close) {
    delegate->CommentViewClosed(*this);
  } else if (minimize) {
    delegate->CommentViewMinimized(*this);
  }
}

void CommentView::touchesCancelled(TouchSet const&, TouchEvent const*) {
  close_clicked_ = false;
  minimize_clicked_ = false;
  setNeedsDisplay();
}

}  // namespace lumavista
