// Segmented controls and read-only text views.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/text.h"
#include "platform/widgets/segmented_control.h"
#include "platform/widgets/text_view.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace {

using namespace platform::ui;
using widget_test::Screen;

TEST(SegmentedControl, ATapOnAnotherSegmentSelectsItAndSendsOneChange) {
  Screen screen;
  auto styles = std::make_shared<SegmentedControl>(
      std::vector<std::string>{"Oil", "Modern", "Illustration", "Impressionist", "Pen & Ink"},
      Rect(10, 10, 460, SegmentedControl::kDefaultHeight));
  std::vector<int> changes;
  styles->addAction(kControlEventValueChanged,
                    [&](Control& c) { changes.push_back(static_cast<SegmentedControl&>(c).selectedSegmentIndex()); });
  screen.root->addSubview(styles);
  styles->setSelectedSegmentIndex(0);  // by code: no action
  // The five segments share the 460 wide control equally, 460 / 5 = 92 each, and the rectangles
  // are in the control's own coordinates, so the second one starts at 92 and not at 102.
  EXPECT_EQ(styles->segmentRect(1), Rect(92, 0, 92, 30));
  EXPECT_EQ(styles->segmentRect(4).maxX(), 460.0f);

  // Taps are in window coordinates: 10 for the control's left edge, 184 for two segments and 40
  // into the third, so index 2 is hit.
  screen.tap({10 + 92 * 2 + 40, 25});
  screen.tap({10 + 92 * 2 + 40, 25});  // the selected one again: no change
  screen.tap({10 + 20, 25});
  EXPECT_EQ(changes, (std::vector<int>{2, 0}));
  // With five segments 9 is out of range, which clears the selection instead of clamping it to the
  // last one.
  styles->setSelectedSegmentIndex(9);
  EXPECT_EQ(styles->selectedSegmentIndex(), SegmentedControl::kNoSegment);
  styles->setSelectedSegmentIndex(3);
  screen.save("widgets_segmented.png");
}

TEST(TextView, WrapsMarkupAndScrollsThroughIt) {
  Screen screen;
  auto notice = std::make_shared<TextView>(Rect(20, 20, 300, 200));
  std::string text = "<b>Legal notice</b>\n\n";
  for (int i = 0; i < 12; ++i) text += "The paintings made here are yours; the photographs stay with their owners. ";
  notice->setMarkup(text);
  screen.root->addSubview(notice);
  EXPECT_GT(notice->contentSize().height, 400.0f);
  screen.save("widgets_text_view.png");
  // The finger moves up by 60, so the offset grows by 60 only if nothing else adds to it.
  screen.drag({150, 200}, {150, 60});
  EXPECT_EQ(notice->contentOffset().y, 140.0f);

  // Markup that does not parse is shown as it is; plain text is not parsed.
  const Size broken = measureMarkup("<b>open", Font::system(16), 300);
  EXPECT_EQ(broken, measureText("<b>open", Font::system(16), {300, kUnbounded}));
  notice->setText("<i>not markup</i>");
  EXPECT_FALSE(notice->isMarkup());
  // The text wraps at 300 less 10 of padding on either side, and the same 10 above and below adds
  // 20 to the height.
  EXPECT_EQ(notice->contentSize().height, measureText("<i>not markup</i>", Font::system(16), {280, kUnbounded}).height + 20);
}

}  // namespace
