// HTML views: what they show, and that a tap on a link (and only on a link) reaches the delegate.
#include "platform/widgets/html_view.h"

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

struct Recorder : HtmlViewDelegate {
  void htmlViewLinkTapped(HtmlView&, std::string const& url) override { urls.push_back(url); }
  std::vector<std::string> urls;
};

// A point of the view (bounds coordinates) on the link `href`, searched on a 2-point grid.
std::optional<Point> PointOnLink(HtmlView const& view, std::string const& href) {
  for (float y = 1; y < view.bounds().height(); y += 2)
    for (float x = 1; x < view.bounds().width(); x += 2) {
      platform::HtmlLink const* link = view.linkAtPoint(Point{x, y});
      if (link != nullptr && link->href == href) return Point{x, y};
    }
  return std::nullopt;
}

TEST(HtmlView, ATapOnALinkReachesTheDelegateAndATapBesideItDoesNot) {
  Screen screen;
  auto view = std::make_shared<HtmlView>(Rect(20, 20, 270, 75));
  view->loadHTMLString("Want to paint by hand? Try <a href=\"https://example.org/studio\">the studio</a>, "
                       "our <b>desktop</b> painting program.");
  Recorder recorder;
  view->delegate = &recorder;
  screen.root->addSubview(view);
  EXPECT_EQ(view->content().text, "Want to paint by hand? Try the studio, our desktop painting program.");
  EXPECT_LE(view->contentSize().width, 270.0f - 2 * view->inset());

  const std::optional<Point> on = PointOnLink(*view, "https://example.org/studio");
  ASSERT_TRUE(on.has_value());
  screen.tap(Point{20 + on->x, 20 + on->y});
  EXPECT_EQ(recorder.urls, std::vector<std::string>{"https://example.org/studio"});

  // On plain text, below the text, and a touch that leaves the link before it ends: nothing.
  screen.tap(Point{20 + view->inset() + 3, 20 + view->inset() + 5});
  screen.tap(Point{20 + 250, 20 + 72});
  screen.drag(Point{20 + on->x, 20 + on->y}, Point{25, 90});
  EXPECT_EQ(recorder.urls.size(), 1u);
  screen.save("widgets_html_view.png");
}

TEST(HtmlView, LinksNeedADelegateAndANewDocumentReplacesThem) {
  Screen screen;
  auto view = std::make_shared<HtmlView>(Rect(0, 0, 300, 45));
  view->loadHTMLString("<a href=\"https://example.org/\">first</a>");
  screen.root->addSubview(view);
  const std::optional<Point> on = PointOnLink(*view, "https://example.org/");
  ASSERT_TRUE(on.has_value());
  screen.tap(*on);  // no delegate: nothing happens, nothing breaks
  view->loadHTMLString("plain <b>text</b>");
  EXPECT_EQ(view->linkAtPoint(*on), nullptr);
  EXPECT_TRUE(view->content().links.empty());
}

TEST(TableView, WithoutSeparatorsAndPlatesTheGroundShowsThrough) {
  Screen screen;
  screen.root->setBackgroundColor(Color::rgb255(200, 0, 0));
  struct Rows : TableViewDataSource {
    int numberOfRows(TableView&, int) override { return 3; }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override { return nullptr; }
  } rows;
  auto table = std::make_shared<TableView>(Rect(0, 0, 200, 200), TableStyle::kGrouped);
  table->setDataSource(&rows);
  table->setBackgroundColor(Color::clear());
  table->setPlateColor(Color::clear());
  table->setSeparatorStyle(TableSeparatorStyle::kNone);
  table->reloadData();
  screen.root->addSubview(table);
  // Where a plate's edge and the line under the first row would be: the red ground.
  const Rect first = table->rectForRow(IndexPath{0, 0});
  EXPECT_EQ(screen.pixel(static_cast<int>(first.x()), static_cast<int>(first.midY())), 0xC80000u);
  EXPECT_EQ(screen.pixel(static_cast<int>(first.midX()), static_cast<int>(first.maxY() - 1)), 0xC80000u);
  table->setSeparatorStyle(TableSeparatorStyle::kSingleLine);
  table->setPlateColor(Color::white());
  EXPECT_NE(screen.pixel(static_cast<int>(first.midX()), static_cast<int>(first.maxY() - 1)), 0xC80000u);
}

}  // namespace
