// The about screens: the four blocks at their frames with the version line, a tapped link handed to the
// opener, the legal notice in its order, closing, and their pictures.
#include "app/slideshow/about_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/slideshow/tests/panel_test_support.h"
#include "app/testing/screen_checks.h"
#include "platform/services/fakes.h"

namespace lumavista {
namespace {

using namespace platform::ui;
using testing::PanelScreen;

class AboutViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen.showPainting();
    configuration.product_page = "https://example.org/lumavista-show";
    configuration.desktop_product_page = "https://example.org/tinvolo-studio";
    about = std::make_shared<Aboutview>(opener, configuration);
    legal = std::make_shared<AboutLegalView>();
    about->setAboutLegalView(legal);
    // As the slideshow screen places them: both centred, the legal panel over the about panel.
    about->view().setFrame(Rect(Point{(1024 - 350) / 2.0f, 200}, Aboutview::kSize));
    legal->view().setFrame(Rect(Point{(1024 - 520) / 2.0f, 160}, AboutLegalView::kSize));
    legal->view().setHidden(true);
    screen.root->addSubview(about->sharedView());
    screen.root->addSubview(legal->sharedView());
    screen.window.display();
  }

  // A point of `block` (window coordinates) on the link to `href`, searched on a 2-point grid.
  static std::optional<Point> OnLink(HtmlView const& block, std::string const& href) {
    for (float y = 1; y < block.bounds().height(); y += 2)
      for (float x = 1; x < block.bounds().width(); x += 2) {
        platform::HtmlLink const* link = block.linkAtPoint(Point{x, y});
        if (link != nullptr && link->href == href) return block.convertPoint(Point{x, y}, nullptr);
      }
    return std::nullopt;
  }

  PanelScreen screen;
  platform::Configuration configuration;
  std::shared_ptr<platform::FakeOpener> opener = std::make_shared<platform::FakeOpener>();
  std::shared_ptr<Aboutview> about;
  std::shared_ptr<AboutLegalView> legal;
};

TEST_F(AboutViewTest, TheFourBlocksSitAtTheirFramesAndTheirTextFits) {
  const Rect frames[] = {Rect(5, 22, 335, 60), Rect(5, 81, 270, 75), Rect(5, 160, 296, 34), Rect(5, 190, 300, 45)};
  for (int i = 0; i < Aboutview::kBlockCount; ++i) {
    HtmlView& block = about->block(i);
    EXPECT_EQ(block.frame(), frames[i]) << i;
    EXPECT_EQ(block.backgroundColor(), Color::white()) << i;
    EXPECT_EQ(block.font(), Font::system(13)) << i;
    // Not scrollable: the text must fit the frame.
    EXPECT_LE(block.contentSize().height + 2 * block.inset(), frames[i].height()) << i << ": " << block.content().text;
  }
  EXPECT_NE(about->block(0).html().find("<b>Lumavista Show</b>"), std::string::npos);
  EXPECT_EQ(about->block(3).content().text, "Ombrix® Lumavista™ Show for Linux\nVersion : 1.11");
  screen.save("about-panel.png");
}

TEST_F(AboutViewTest, ATappedLinkGoesToTheOpenerAndThePanelStaysAsItIs) {
  const std::optional<Point> studio = OnLink(about->block(1), "https://example.org/tinvolo-studio");
  ASSERT_TRUE(studio.has_value());
  screen.tap(*studio);
  const std::optional<Point> show = OnLink(about->block(3), "https://example.org/lumavista-show");
  ASSERT_TRUE(show.has_value());
  screen.tap(*show);
  EXPECT_EQ(opener->links,
            (std::vector<std::string>{"https://example.org/tinvolo-studio", "https://example.org/lumavista-show"}));
  EXPECT_FALSE(about->view().hidden());
  EXPECT_EQ(about->block(1).html(), about->BlockHtml(1));
  // Loads other than a tapped link are allowed; a tapped link never is.
  EXPECT_TRUE(about->shouldStartLoadWithRequest("about:blank", NavigationType::kOther));
  EXPECT_FALSE(about->shouldStartLoadWithRequest("https://example.org/", NavigationType::kLinkClicked));
}

TEST_F(AboutViewTest, WithoutConfiguredPagesTheBlocksCarryNoLinks) {
  platform::Configuration none;
  none.desktop_product_page = "javascript:alert(1)";  // never a link
  auto plain = std::make_shared<Aboutview>(opener, none);
  for (int i = 0; i < Aboutview::kBlockCount; ++i) {
    EXPECT_TRUE(plain->block(i).content().links.empty()) << i;
    EXPECT_EQ(plain->BlockHtml(i).find("<a "), std::string::npos) << i;
  }
  EXPECT_NE(plain->block(1).content().text.find("Ombrix Tinvolo Studio"), std::string::npos);
}

TEST_F(AboutViewTest, TheLegalNoticeKeepsItsOrderAndClosingTheAboutPanelHidesItToo) {
  const std::string notice = legal->legalTextView().text();
  EXPECT_EQ(notice, AboutLegalView::LegalNotice("1.11"));
  const std::vector<std::string> in_order = {"Copyright ©",
                                             "Ombrix® Lumavista™ Show 1.11",
                                             "may not be reproduced",
                                             "are trademarks or registered trademarks of Ombrix",
                                             "based in part on the work of the Independent JPEG Group",
                                             "Other brand and product names",
                                             "Not all components are part of every version"};
  size_t at = 0;
  for (std::string const& part : in_order) {
    const size_t found = notice.find(part, at);
    ASSERT_NE(found, std::string::npos) << part;
    at = found + part.size();
  }
  EXPECT_EQ(notice.find("\n\n\n"), std::string::npos);

  screen.tapView(about->legalButton());
  EXPECT_FALSE(legal->view().hidden());
  screen.save("about-legal.png");
  screen.tapView(legal->closeButton());
  EXPECT_TRUE(legal->view().hidden());
  EXPECT_FALSE(about->view().hidden());

  // OK while the legal panel is up (it covers the about panel: OK is pressed through its action).
  about->showCopyright();
  about->ok().sendActions(kControlEventTouchUpInside);
  EXPECT_TRUE(about->view().hidden());
  EXPECT_TRUE(legal->view().hidden());
  // The next opening starts without the legal panel.
  about->view().setHidden(false);
  EXPECT_TRUE(legal->view().hidden());
}


// The slideshow screen brings the about panel forward when it shows it: the legal notice must still open
// in front of it, and every text of both panels reads at 4.5 : 1 or better over any backdrop.
TEST_F(AboutViewTest, TheLegalNoticeOpensInFrontOfTheAboutPanelAndBothRead) {
  screen.root->bringSubviewToFront(&about->view());
  screen.tapView(about->legalButton());
  ASSERT_FALSE(legal->view().hidden());
  EXPECT_TRUE(testing::ViewsDrawnOver(legal->view()).empty());
  EXPECT_FALSE(testing::ViewsDrawnOver(about->view()).empty());
  screen.save("about-legal.png");

  for (const char* backdrop : {"white", "black", "painting"}) {
    screen.root->subviews().front()->setHidden(std::string(backdrop) != "painting");
    screen.root->setBackgroundColor(std::string(backdrop) == "white" ? Color::white() : Color::black());
    auto expect_legible = [&](View const& view, std::function<void(bool)> const& show) {
      const testing::TextContrast contrast =
          testing::MeasureTextContrast(screen.window, view.convertRect(view.bounds(), nullptr), show);
      EXPECT_GE(contrast.ratio, 4.5) << backdrop << ": " << contrast.describe();
    };
    TextView& notice = legal->legalTextView();
    const std::string text = notice.text();
    expect_legible(notice, [&](bool shown) { notice.setText(shown ? text : std::string()); });
    expect_legible(legal->closeButton(), [&](bool shown) {
      legal->closeButton().setTitle(shown ? "Close" : "", ControlState::kNormal);
    });
    // The about panel's own texts, with the notice closed.
    legal->view().setHidden(true);
    for (int i = 0; i < Aboutview::kBlockCount; ++i) {
      HtmlView& block = about->block(i);
      expect_legible(block, [&](bool shown) { block.loadHTMLString(shown ? about->BlockHtml(i) : std::string()); });
    }
    for (Button* button : {&about->ok(), &about->legalButton()}) {
      const std::string title = button->title(ControlState::kNormal);
      expect_legible(*button, [&](bool shown) { button->setTitle(shown ? title : "", ControlState::kNormal); });
    }
    legal->view().setHidden(false);
  }
}

}  // namespace
}  // namespace lumavista
