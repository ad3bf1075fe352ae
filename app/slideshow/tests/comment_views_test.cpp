// The comment overlays: the strip's layout with and without its "More" tab, its buttons, the list's rows
// that grow with their wrapped lines, the panel's buttons, and their pictures.
#include "app/slideshow/comment_views.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/slideshow/tests/panel_test_support.h"
#include "platform/runloop/run_loop.h"

namespace lumavista {
namespace {

using namespace platform::ui;
using platform::ui::Point;  // not the engine's, which a neighbour in a unity batch may bring
using testing::PanelScreen;

// Checks the two comment overlays by laying them out and drawing them on a test screen, then
// sending touches through its window and comparing what the delegates recorded. The buttons' touch
// rectangles are set by drawing, so a test displays the window before it expects a tap to count,
// while the strip's layout can be asked for without that. Touch points are written in a view's own
// coordinates and converted to the window's before use. Row heights depend on a cell width that is
// static and so shared between tests, which is why the fixture sets it before and after each one.
std::shared_ptr<Comment> MakeComment(std::string text, std::string user, std::string time) {
  auto comment = std::make_shared<Comment>();
  comment->text = std::move(text);
  comment->user = std::move(user);
  comment->commentTime = std::move(time);
  return comment;
}

// Keeps each callback as a word in order of arrival. The list is not cleared between steps, so a
// later expectation in the same test must repeat the earlier events.
struct StripDelegate : SingleCommentViewDelegate {
  void SingleCommentViewClosed(SingleCommentView&) override { events.push_back("closed"); }
  void SingleCommentViewMoreClicked(SingleCommentView&) override { events.push_back("more"); }
  std::vector<std::string> events;
};

struct PanelDelegate : CommentViewDelegate {
  void CommentViewClosed(CommentView&) override { events.push_back("closed"); }
  void CommentViewMinimized(CommentView&) override { events.push_back("minimized"); }
  std::vector<std::string> events;
};

class CommentViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.showPainting();
    CommentViewCell::SetCellWidth(CommentViewCell::kInitialCellWidth);
  }
  // One test widens the cells to 600. Without this reset the static width would leak into whatever
  // runs next in the same process.
  void TearDown() override { CommentViewCell::SetCellWidth(CommentViewCell::kInitialCellWidth); }

  // A strip at the foot of the screen, as the slideshow screen places it.
  std::shared_ptr<SingleCommentView> AddStrip() {
    const Size size = SingleCommentView::getSize();
    auto strip = std::make_shared<SingleCommentView>(Rect(Point{(1024 - size.width) / 2, 620}, size));
    strip->delegate = &strip_delegate;
    screen.root->addSubview(strip);
    return strip;
  }
  // A null target view means window coordinates, which is what the screen's taps take. With the
  // strip at (212, 620) and the root at the window's origin, (25, 30) becomes (237, 650).
  Point InStrip(SingleCommentView const& strip, Point p) { return strip.convertPoint(p, nullptr); }

  // Declared first, so it is built before the screen and its views and destroyed after them.
  platform::MainThreadScope main;
  PanelScreen screen;
  StripDelegate strip_delegate;
  PanelDelegate panel_delegate;
};

TEST_F(CommentViewsTest, TheStripWithoutACommentDrawsItsButtonsOnlyAndTakesNoTapBeforeItsFirstDrawing) {
  EXPECT_EQ(SingleCommentView::getSize(), (Size{600, 60}));
  auto strip = AddStrip();
  strip->setShowMoreButton(true);
  // Not drawn yet: no button has a touch area.
  screen.tap(InStrip(*strip, Point{25, 30}));
  EXPECT_TRUE(strip_delegate.events.empty());

  screen.window.display();
  EXPECT_EQ(strip->closeRect(), Rect(5, 0, 40, 60));
  EXPECT_EQ(strip->viewRect(), Rect(495, -15, 60, 60));
  const SingleCommentView::Layout layout = strip->layout();
  EXPECT_EQ(layout.background, Rect(0, 0, 530, 60));
  EXPECT_EQ(layout.textArea.x(), 60.0f);
  // With the tab the text area is 435 wide, against 510 without it, so showing "More" costs the
  // text 75 points.
  EXPECT_EQ(layout.textArea.width(), 600 - 90 - 15 - 30 - 30);
  // No comment has been set, so the layout has to cope with a missing one and leaves the text
  // rectangle null.
  EXPECT_TRUE(layout.textRect.isNull());
  screen.tap(InStrip(*strip, Point{25, 30}));
  // The tab's touch area starts 15 points above the strip and covers x from 495 to 555 and y from
  // -15 to 45, so this point is inside it.
  screen.tap(InStrip(*strip, Point{525, 20}));
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(strip_delegate.events, (std::vector<std::string>{"closed", "more"}));
}

TEST_F(CommentViewsTest, AShortCommentIsCentredInTheSpaceLeftOfItsLineAndALongOneIsCut) {
  auto strip = AddStrip();
  strip->setCurrentComment(MakeComment("Lovely colours!", "Anna", "5 minutes ago"));
  strip->setShowMoreButton(true);
  SingleCommentView::Layout layout = strip->layout();
  const Rect area = layout.textArea;
  const float line_width = layout.lineRect.width();
  // The text and the user line share the area, with a gap of 10 between them. What remains is the
  // room in which a short text is centred.
  const float space = area.width() - line_width - 10;
  // Centred in the space: as much room on its left as on its right (within half a point).
  EXPECT_NEAR(layout.textRect.x() - area.x(), area.x() + space - layout.textRect.maxX(), 0.5f);
  EXPECT_EQ(layout.lineRect.x(), layout.textRect.maxX() + 10);
  EXPECT_EQ(layout.lineRect.width(), measureText("Anna (5 minutes ago)", Font::system(12)).width);

  // Placed at y 700, below the first strip's bottom edge at 680, so that both show in the saved
  // picture.
  auto long_strip = std::make_shared<SingleCommentView>(Rect(212, 700, 600, 60));
  long_strip->setCurrentComment(MakeComment(
      "What a wonderful painting of the old harbour, it reminds me of the summer we spent there with the whole "
      "family, years ago",
      "Bartholomew", "07/04/2025"));
  screen.root->addSubview(long_strip);
  layout = long_strip->layout();
  EXPECT_EQ(layout.textRect.x(), layout.textArea.x());
  // A text too long for its room starts at the area's left edge and takes everything up to the
  // user line; the gap of 10 kept for a short text is not taken off here.
  EXPECT_EQ(layout.textRect.width(), layout.textArea.width() - layout.lineRect.width());
  EXPECT_EQ(layout.textArea.width(), 600 - 15 - 30 - 15 - 30);  // no "More": the area is wider
  EXPECT_EQ(layout.background, Rect(0, 0, 600, 60));             // and the background whole
  screen.save("comment-strips.png");
}

TEST_F(CommentViewsTest, WithMoreOffATapWhereTheButtonWasDrawnSendsNothing) {
  auto strip = AddStrip();
  strip->setCurrentComment(MakeComment("Nice", "Anna", "1 hours ago"));
  strip->setShowMoreButton(true);
  screen.window.display();
  const Point more = InStrip(*strip, Point{525, 20});
  screen.tap(more);
  EXPECT_EQ(strip_delegate.events, std::vector<std::string>{"more"});

  strip->setShowMoreButton(false);
  screen.window.display();
  EXPECT_EQ(SingleCommentView::getSize(), (Size{600, 60}));
  // Drawing without the tab leaves the old rectangle in place, so the hit test cannot rely on the
  // rectangle alone and must also heed the flag.
  EXPECT_EQ(strip->viewRect(), Rect(495, -15, 60, 60));  // as last drawn with the tab
  // Touch down and up are sent separately so that the pressed flag can be checked in between.
  screen.window.touchDown(more);
  EXPECT_FALSE(strip->isViewClicked());
  screen.window.touchUp(more);
  EXPECT_EQ(strip_delegate.events, std::vector<std::string>{"more"});
}

TEST_F(CommentViewsTest, ATapCountsWhereItEndsAndTheButtonFollowsTheFinger) {
  auto strip = AddStrip();
  strip->setShowMoreButton(true);
  screen.window.display();
  const Point close = InStrip(*strip, Point{25, 30});
  // Clear of both buttons: close ends at x 45 and the tab begins at x 495.
  const Point text = InStrip(*strip, Point{300, 30});
  // Begins on close, ends on the text: nothing; the pressed image followed the finger off the button.
  screen.window.touchDown(close);
  EXPECT_TRUE(strip->isCloseClicked());
  screen.window.touchMoved(text);
  EXPECT_FALSE(strip->isCloseClicked());
  screen.window.touchUp(text);
  EXPECT_TRUE(strip_delegate.events.empty());
  // Begins on the text, ends on close: closed.
  screen.window.touchDown(text);
  screen.window.touchMoved(close);
  screen.window.touchUp(close);
  EXPECT_EQ(strip_delegate.events, std::vector<std::string>{"closed"});
  EXPECT_FALSE(strip->isCloseClicked());
  // A cancelled touch clears the pressed flag and sends nothing.
  screen.window.touchDown(close);
  // Called directly with no touches and no event, so the handler must clear its state without
  // reading either.
  strip->touchesCancelled({}, nullptr);
  EXPECT_FALSE(strip->isCloseClicked());
}

TEST_F(CommentViewsTest, TheMoreTabCanBeSwitchedFromAnotherThread) {
  auto strip = AddStrip();
  screen.window.display();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    strip->setShowMoreButton(true);  // returns once the main thread has taken the redraw
    done = true;
  });
  // The setter on the worker waits for this thread, so the loop has to run before the join.
  // Joining first would leave each thread waiting for the other.
  main.loop().runWhile([&] { return !done.load(); });
  worker.join();
  EXPECT_TRUE(strip->showMoreButton());
  screen.window.display();
  EXPECT_EQ(strip->viewRect(), Rect(495, -15, 60, 60));
}

TEST_F(CommentViewsTest, RowHeightsGrowWithTheWrappedLinesAtTheCellWidth) {
  EXPECT_EQ(CommentViewCell::cellWidth(), 200.0f);
  const Font text_font = Font::system(14);
  const Font italic = Font::italicSystem(14);
  const float one_line = text_font.metrics().lineHeight;
  auto short_comment = MakeComment("Great!", "Anna", "5 minutes ago");
  auto long_comment = MakeComment(
      "This one looks just like the painting in my grandmother's hall, the one with the boats and the lighthouse",
      "Anna", "5 minutes ago");
  auto long_user = MakeComment("Great!", "Bartholomew Fitzgerald-Montgomery", "07/04/2025");

  // The height is 25 points of fixed spacing (5 above, 5 between, 15 below) plus the two wrapped
  // texts. The width of 200 is written in rather than read from the cell, so the result stays the
  // same after the cell width changes.
  const auto expected = [&](Comment const& c) {
    return 5 + measureText(*c.text, text_font, {200, kUnbounded}).height + 5 +
           measureText(CommentViewCell::GetUserTimeString(c), italic, {200, kUnbounded}).height + 15;
  };
  const float short_height = CommentViewCell::calculateHeight(*short_comment);
  EXPECT_EQ(short_height, expected(*short_comment));
  // At least three more lines than the short comment, less one point to allow for rounding.
  EXPECT_GE(CommentViewCell::calculateHeight(*long_comment), short_height + 3 * one_line - 1);
  EXPECT_EQ(CommentViewCell::calculateHeight(*long_comment), expected(*long_comment));
  // Here the comment is short and it is the user line that wraps, so both texts must count towards
  // the height.
  EXPECT_GT(CommentViewCell::calculateHeight(*long_user), short_height + one_line - 1);
  EXPECT_EQ(CommentViewCell::GetUserTimeString(*long_user), "Bartholomew Fitzgerald-Montgomery (07/04/2025)");
  // Wider cells: fewer lines.
  CommentViewCell::SetCellWidth(600);
  // The cells are now 600 wide, but the expected value is still the one for 200, which makes this
  // a comparison of wide against narrow.
  EXPECT_LT(CommentViewCell::calculateHeight(*long_comment), expected(*long_comment));
}

TEST_F(CommentViewsTest, TheListShowsItsCommentsInOrderAndAnEmptyListShowsNone) {
  EXPECT_EQ(CommentView::getSize(), (Size{250, 400}));
  auto panel = std::make_shared<CommentView>(Rect(Point{760, 180}, CommentView::getSize()));
  screen.root->addSubview(panel);
  EXPECT_EQ(panel->tView().frame(), Rect(10, 30, 230, 340));
  EXPECT_EQ(panel->tView().numberOfRows(0), 0);

  std::vector<std::shared_ptr<Comment>> comments = {
      MakeComment("Lovely colours!", "Anna", "5 minutes ago"),
      MakeComment("This one looks just like the painting in my grandmother's hall, with the boats and the "
                  "lighthouse at dusk.",
                  "Bartholomew", "2 hours ago"),
      MakeComment("Can you paint the one from the beach next?", "Chloé", "07/04/2025")};
  panel->setListArray(comments);
  panel->adjustForOrientation();
  // The top moves down from 30 to 55 and the height shrinks by the same 25, so the bottom edge
  // stays at 370.
  EXPECT_EQ(panel->tView().frame(), Rect(15, 55, 220, 315));
  EXPECT_EQ(CommentViewCell::cellWidth(), 200.0f);
  // Stops the test if the count is wrong, since the loop below asks for each of the three rows.
  ASSERT_EQ(panel->tView().numberOfRows(0), 3);
  for (int row = 0; row < 3; ++row) {
    auto* cell = dynamic_cast<CommentViewCell*>(panel->tView().cellForRow(IndexPath{0, row}));
    ASSERT_NE(cell, nullptr);
    // Compares pointers: the cell must hold the very comment object that was passed in, not one
    // with equal text.
    EXPECT_EQ(cell->comment(), comments[static_cast<size_t>(row)]);
    EXPECT_EQ(panel->tView().rectForRow(IndexPath{0, row}).height(),
              CommentViewCell::calculateHeight(*comments[static_cast<size_t>(row)]));
  }
  EXPECT_GT(panel->tView().rectForRow(IndexPath{0, 1}).height(), panel->tView().rectForRow(IndexPath{0, 0}).height());

  // Both overlays over a painting, as the slideshow screen shows them.
  auto strip = AddStrip();
  strip->setCurrentComment(comments[2]);
  strip->setShowMoreButton(true);
  screen.save("comment-overlays.png");

  panel->setListArray({});
  EXPECT_EQ(panel->tView().numberOfRows(0), 0);
}

TEST_F(CommentViewsTest, ATouchMovingFromCloseOntoMinimiseEndsAsAMinimise) {
  auto panel = std::make_shared<CommentView>(Rect(Point{760, 180}, CommentView::getSize()));
  panel->delegate = &panel_delegate;
  screen.root->addSubview(panel);
  screen.window.display();
  EXPECT_EQ(panel->closeRect(), Rect(5, 5, 40, 40));
  EXPECT_EQ(panel->minimizeRect(), Rect(200, 5, 40, 40));
  const Point close = panel->convertPoint(Point{25, 25}, nullptr);
  // The centre of the minimise button, which spans x 200 to 240 and y 5 to 45.
  const Point minimize = panel->convertPoint(Point{220, 25}, nullptr);

  screen.window.touchDown(close);
  EXPECT_TRUE(panel->isCloseClicked());
  screen.window.touchMoved(minimize);
  // The press moves over to the button now under the finger, so at most one of the two is shown
  // pressed, and the lift counts for the one where the touch ends.
  EXPECT_TRUE(panel->isMinimizeClicked());
  EXPECT_FALSE(panel->isCloseClicked());
  screen.window.touchUp(minimize);
  EXPECT_EQ(panel_delegate.events, std::vector<std::string>{"minimized"});
  EXPECT_FALSE(panel->isMinimizeClicked());

  screen.tap(close);
  // At x 125 the tap falls between close, ending at 45, and minimise, starting at 200, so it adds
  // no event.
  screen.tap(panel->convertPoint(Point{125, 20}, nullptr));  // between the buttons
  EXPECT_EQ(panel_delegate.events, (std::vector<std::string>{"minimized", "closed"}));
}

}  // namespace
}  // namespace lumavista
