// Scroll views and table views: offsets by code and by dragging, and a table's layout, taps and
// selection through synthetic touches.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/widgets/table_view.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace {

using namespace platform::ui;
using widget_test::Screen;

// Counts the scroll notices. The drag test asks only for more than none, since their number
// depends on how many moves a drag sends.
struct ScrollCounter : ScrollViewDelegate {
  void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
  int scrolls = 0;
};

TEST(ScrollView, OffsetStaysWithinTheContent) {
  ScrollView scroll(Rect(0, 0, 100, 100));
  scroll.setContentSize({300, 250});
  // The largest offset is the content less the view on each axis: 300 - 100 = 200 and 250 - 100 =
  // 150.
  EXPECT_EQ(scroll.maximumContentOffset(), (Point{200, 150}));
  // Each axis is clamped by itself: 500 comes down to 200 and -20 comes up to 0.
  scroll.setContentOffset({500, -20});
  EXPECT_EQ(scroll.contentOffset(), (Point{200, 0}));
  scroll.setContentOffset({50, 60});
  EXPECT_EQ(scroll.contentOffset(), (Point{50, 60}));
  // A width of 80 is less than the view's 100, so x can only be 0; for y the limit becomes 120 -
  // 100 = 20, which pulls 60 back.
  scroll.setContentSize({80, 120});  // smaller: the offset follows
  EXPECT_EQ(scroll.contentOffset(), (Point{0, 20}));
  // A negative and an infinite length both count as 0, so neither can reach the offset limits.
  scroll.setContentSize({-5, 1.0f / 0.0f});
  EXPECT_EQ(scroll.contentSize(), (Size{0, 0}));
  EXPECT_EQ(scroll.contentOffset(), (Point{0, 0}));
}

TEST(ScrollView, ScrollToVisibleMovesTheLeastThatShowsTheRectangle) {
  // One start offset, the rectangle to show and the offset expected afterwards, for a 100 by 100
  // view on 200 by 500 content.
  struct Case {
    Point from;
    Rect rect;
    Point expected;
  };
  // When the rectangle is below or to the right, the offset is its far edge less the view's size:
  // 250 + 30 - 100 = 180 and 150 + 40 - 100 = 90. The limit downwards is 500 - 100 = 400.
  const Case cases[] = {
      {{0, 0}, Rect(10, 10, 20, 20), {0, 0}},        // already shown
      {{0, 0}, Rect(10, 250, 20, 30), {0, 180}},     // below: its bottom at the view's bottom
      {{0, 300}, Rect(10, 100, 20, 30), {0, 100}},   // above: its top at the view's top
      {{0, 0}, Rect(150, 0, 40, 10), {90, 0}},       // to the right
      {{0, 0}, Rect(0, 200, 10, 400), {0, 200}},     // taller than the view: its top
      {{0, 0}, Rect(0, 900, 10, 40), {0, 400}},      // past the content: clamped
  };
  for (Case const& c : cases) {
    ScrollView scroll(Rect(0, 0, 100, 100));
    scroll.setContentSize({200, 500});
    scroll.setContentOffset(c.from);
    scroll.scrollRectToVisible(c.rect, false);
    EXPECT_EQ(scroll.contentOffset(), c.expected) << c.rect.y();
  }
  ScrollView scroll(Rect(0, 0, 100, 100));
  scroll.setContentSize({200, 500});
  scroll.scrollRectToVisible(Rect(0, 300, 10, 10), true);  // no main loop: the move is immediate
  EXPECT_EQ(scroll.contentOffset(), (Point{0, 210}));
}

TEST(ScrollView, DraggingMovesTheContentWithTheFingerAndTellsTheDelegate) {
  Screen screen;
  auto scroll = std::make_shared<ScrollView>(Rect(20, 20, 200, 200));
  scroll->setContentSize({200, 600});
  ScrollCounter counter;
  scroll->setDelegate(&counter);
  screen.root->addSubview(scroll);

  // The finger goes up 100 points and the offset grows by the full 100, so none of the travel is
  // lost in recognising the drag.
  screen.drag({100, 180}, {100, 80});
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 100}));
  EXPECT_FALSE(scroll->isDragging());
  EXPECT_GT(counter.scrolls, 0);
  // The finger comes down 160 points with only 100 to give back, so the offset stops at 0.
  screen.drag({100, 40}, {100, 200});  // past the top: clamped
  EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
}

// Two sections: "Photo Source" with rows of 44 and 60 points, and an untitled one of one row.
struct Sources : TableViewDataSource, TableViewDelegate {
  int numberOfSections(TableView&) override { return 2; }
  int numberOfRows(TableView&, int section) override { return section == 0 ? 2 : 1; }
  // A new cell is made on each call, so state such as the selection has to be carried over by the
  // table when it asks again.
  std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath p) override {
    return std::make_shared<TableViewCell>(p.section == 0 ? (p.row == 0 ? "Facebook Albums" : "Photo Library")
                                                          : "Shuffle");
  }
  // An empty title leaves the section without a title row; its header is then just a 10-point gap.
  std::string titleForHeader(TableView&, int section) override { return section == 0 ? "Photo Source" : ""; }
  float heightForRow(TableView& t, IndexPath p) override { return p == IndexPath{0, 1} ? 60.0f : t.rowHeight(); }
  // Returning no path refuses the selection. The call is logged first, so a refused tap still
  // leaves its "will" entry.
  std::optional<IndexPath> willSelectRow(TableView&, IndexPath p) override {
    log.push_back("will " + name(p));
    if (refuse) return std::nullopt;
    return p;
  }
  void didSelectRow(TableView&, IndexPath p) override { log.push_back("did " + name(p)); }
  void didDeselectRow(TableView&, IndexPath p) override { log.push_back("deselect " + name(p)); }
  static std::string name(IndexPath p) { return std::to_string(p.section) + "." + std::to_string(p.row); }

  bool refuse = false;
  std::vector<std::string> log;
};

struct GroupedTable : ::testing::Test {
  void SetUp() override {
    table = std::make_shared<TableView>(Rect(20, 20, 300, 300), TableStyle::kGrouped);
    table->setDataSource(&sources);
    table->setTableDelegate(&sources);
    // The data source and the delegate are both set before the reload, since titles and row
    // heights come from them.
    table->reloadData();
    screen.root->addSubview(table);
  }
  Screen screen;
  Sources sources;
  std::shared_ptr<TableView> table;
};

TEST_F(GroupedTable, LaysRowsOutBySection) {
  // Section 0: title row 38, rows at 38 (44 high) and 82 (60 high), gap 10; section 1: gap 10, row at 162.
  const float x = TableView::kGroupedInset;
  EXPECT_EQ(table->rectForHeader(0), Rect(0, 0, 300, 38));
  EXPECT_EQ(table->rectForRow({0, 0}), Rect(x, 38, 280, 44));
  EXPECT_EQ(table->rectForRow({0, 1}), Rect(x, 82, 280, 60));
  EXPECT_EQ(table->rectForHeader(1), Rect(0, 152, 300, 10));
  EXPECT_EQ(table->rectForRow({1, 0}), Rect(x, 162, 280, 44));
  // The last row ends at 162 + 44 = 206, and the closing gap of 10 makes 216.
  EXPECT_EQ(table->contentSize(), (Size{300, 216}));
  EXPECT_EQ(table->cellForRow({0, 1})->frame(), table->rectForRow({0, 1}));
  EXPECT_EQ(table->cellForRow({1, 0})->textLabel().text(), "Shuffle");
  // Paths past the last section or row are answered with a null rectangle or no cell, not with an
  // error.
  EXPECT_TRUE(table->rectForRow({2, 0}).isNull());
  EXPECT_EQ(table->cellForRow({0, 2}), nullptr);
  screen.save("widgets_table_grouped.png");
}

TEST_F(GroupedTable, TapReportsTheSectionAndRowAndMovesTheSelection) {
  // The table starts at window y 20, so this is content y 100, inside row 1, which covers 82 to
  // 142.
  screen.tap({100, 20 + 100});  // section 0, row 1
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
  EXPECT_TRUE(table->cellForRow({0, 1})->selected());
  screen.tap({100, 20 + 170});  // section 1, row 0
  // The new row is asked about before the old one is deselected, so a refusal can still leave the
  // old selection alone.
  EXPECT_EQ(sources.log, (std::vector<std::string>{"will 0.1", "did 0.1", "will 1.0", "deselect 0.1", "did 1.0"}));
  EXPECT_FALSE(table->cellForRow({0, 1})->selected());
  EXPECT_TRUE(table->cellForRow({1, 0})->selected());
  screen.save("widgets_table_selected.png");

  sources.log.clear();
  screen.tap({100, 20 + 20});   // the header: no row
  screen.tap({100, 20 + 147});  // the gap between the sections
  EXPECT_TRUE(sources.log.empty());
}

TEST_F(GroupedTable, ARefusedSelectionSelectsNothing) {
  sources.refuse = true;
  screen.tap({100, 20 + 50});
  EXPECT_EQ(sources.log, (std::vector<std::string>{"will 0.0"}));
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  EXPECT_FALSE(table->cellForRow({0, 0})->selected());
}

TEST_F(GroupedTable, CodeSelectsAndDeselectsWithoutTheDelegateAndReloadKeepsTheSelection) {
  table->selectRow({1, 0}, false);
  EXPECT_TRUE(table->cellForRow({1, 0})->selected());
  // The selection belongs to the path, not to the cell object, so the cell shown after a reload
  // must be marked as selected again.
  table->reloadData();
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 0}));
  EXPECT_TRUE(table->cellForRow({1, 0})->selected());
  table->deselectRow({1, 0}, true);
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  EXPECT_FALSE(table->cellForRow({1, 0})->selected());
  // A path outside the table is ignored.
  table->selectRow({5, 5}, false);
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  EXPECT_TRUE(sources.log.empty());
}

TEST_F(GroupedTable, ADragScrollsInsteadOfSelecting) {
  // At 300 points high the 216 points of content would not scroll. At 120 the limit is 216 - 120 =
  // 96, so the drag of 90 is not clamped.
  table->setFrame(Rect(20, 20, 300, 120));
  screen.drag({100, 130}, {100, 40});
  EXPECT_EQ(table->contentOffset(), (Point{0, 90}));
  EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
  // Taps now land on rows through the offset: window y 20 + 80 is content y 170, section 1.
  screen.tap({100, 20 + 80});
  EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{1, 0}));
}

TEST(TableView, PlainTableSpansTheWidthWithHeaderViews) {
  // Gives no cells of its own, and the table is expected to supply one for each such row. The
  // header view sets only the height: its 30 is kept, while its width of 10 is stretched to the
  // table's.
  struct Plain : TableViewDataSource, TableViewDelegate {
    int numberOfRows(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override { return nullptr; }
    std::shared_ptr<View> viewForHeader(TableView&, int) override {
      return std::make_shared<View>(Rect(0, 0, 10, 30));
    }
  } plain;
  // Declared after the data source, so the table is destroyed before the object its pointers lead
  // to.
  TableView table(Rect(0, 0, 200, 300));
  table.setDataSource(&plain);
  table.setTableDelegate(&plain);
  table.reloadData();
  EXPECT_EQ(table.rectForHeader(0), Rect(0, 0, 200, 30));
  // Two rows of 44 lie above this one, under the header: 30 + 88 = 118.
  EXPECT_EQ(table.rectForRow({0, 2}), Rect(0, 30 + 88, 200, 44));
  ASSERT_NE(table.cellForRow({0, 0}), nullptr);
  table.setFrame(Rect(0, 0, 240, 300));
  // Lays the cells out at once for the new width; this table is in no window that would be drawn.
  table.layoutIfNeeded();
  EXPECT_EQ(table.cellForRow({0, 2})->frame(), Rect(0, 118, 240, 44));
}

}  // namespace
