// Buttons, labels and image views: actions through synthetic touches, per-state content, and what they
// draw.
#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/widgets/button.h"
#include "platform/widgets/image_view.h"
#include "platform/widgets/label.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace {

using namespace platform::ui;
using widget_test::Screen;

// A bitmap of one colour.
Bitmap solidBitmap(int w, int h, double r, double g, double b) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  // The context goes once the painting is done; the surface is released only after the bitmap has
  // been made from it.
  cairo_destroy(cr);
  Bitmap bitmap = Bitmap::fromSurface(s);
  cairo_surface_destroy(s);
  return bitmap;
}

// The button covers x 10 to 130 and y 50 to 76, so {20, 60} is inside. Comparing the whole log
// catches a repeated action as well as a wrong order.
TEST(Button, TapInsideSendsTouchUpInsideOnceAndTouchDownFirst) {
  Screen screen;
  auto button = std::make_shared<Button>(ButtonType::kRoundedRect, Rect(10, 50, 120, 26));
  std::vector<std::string> log;
  button->addAction(kControlEventTouchDown, [&](Control&) { log.push_back("down"); });
  button->addAction(kControlEventTouchUpInside, [&](Control& sender) {
    EXPECT_EQ(&sender, button.get());
    log.push_back("up inside");
  });
  screen.root->addSubview(button);

  screen.window.touchDown({20, 60});
  EXPECT_TRUE(button->highlighted());
  screen.window.touchUp({20, 60});
  EXPECT_FALSE(button->highlighted());
  EXPECT_EQ(log, (std::vector<std::string>{"down", "up inside"}));
}

// The button spans 10 to 110 across and 10 to 50 down: the drag leaves it, comes back at {60, 30},
// then leaves again to the right before the release.
TEST(Button, ReleaseOutsideSendsNothingAndDraggingBackHighlightsAgain) {
  Screen screen;
  auto button = std::make_shared<Button>(ButtonType::kCustom, Rect(10, 10, 100, 40));
  int taps = 0;
  button->addAction(kControlEventTouchUpInside, [&](Control&) { ++taps; });
  screen.root->addSubview(button);

  screen.window.touchDown({50, 30});
  screen.window.touchMoved({200, 200});
  EXPECT_FALSE(button->highlighted());
  screen.window.touchMoved({60, 30});
  EXPECT_TRUE(button->highlighted());
  screen.window.touchMoved({300, 30});
  screen.window.touchUp({300, 30});
  EXPECT_EQ(taps, 0);

  screen.window.cancelTouch();
  screen.window.touchDown({50, 30});
  // Cancelled at a point inside the button, where a release would have counted as a tap, so the
  // count staying at 0 tells the two endings apart.
  screen.window.cancelTouch();
  EXPECT_FALSE(button->highlighted());
  EXPECT_EQ(taps, 0);
}

// The disabled button lies on top of an enabled one and the tap hits both. Nothing may arrive at
// either, so the disabled one has to take the touch, not let it through.
TEST(Button, DisabledSendsNothingAndSwallowsTheTap) {
  Screen screen;
  int behind = 0;
  auto back = std::make_shared<Button>(ButtonType::kCustom, Rect(0, 0, 200, 200));
  back->addAction(kControlEventTouchUpInside, [&](Control&) { ++behind; });
  auto button = std::make_shared<Button>(ButtonType::kRoundedRect, Rect(10, 10, 100, 40));
  int taps = 0;
  // One handler for two events, so a full tap on the enabled button adds 2.
  button->addAction(kControlEventTouchUpInside | kControlEventTouchDown, [&](Control&) { ++taps; });
  button->setEnabled(false);
  screen.root->addSubview(back);
  screen.root->addSubview(button);

  screen.tap({50, 30});
  // Being disabled also has to stop actions sent by code, not just those from touches.
  button->sendActions(kControlEventTouchUpInside);
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(behind, 0);
  EXPECT_FALSE(button->highlighted());
  EXPECT_EQ(button->state(), ControlState::kDisabled);

  button->setEnabled(true);
  screen.tap({50, 30});
  EXPECT_EQ(taps, 2);  // down and up inside
}

TEST(Button, SimulatedTouchEndIsATap) {
  auto button = std::make_shared<Button>();
  int taps = 0;
  button->addAction(kControlEventTouchUpInside, [&](Control&) { ++taps; });
  // No touches, no event, no press before it and no window around the button: the call alone must
  // count as a release inside.
  button->touchesEnded({}, nullptr);
  EXPECT_EQ(taps, 1);
  // A control not held by a shared pointer sends its actions too.
  Button plain;
  plain.addAction(kControlEventTouchUpInside, [&](Control&) { ++taps; });
  plain.sendActions(kControlEventTouchUpInside);
  // Both buttons add to the same counter, one each.
  EXPECT_EQ(taps, 2);
}

TEST(Button, StateContentFallsBackToNormal) {
  Button button(ButtonType::kCustom);
  const Bitmap normal = solidBitmap(4, 4, 1, 0, 0);
  const Bitmap on_tap = solidBitmap(4, 4, 0, 1, 0);
  button.setImage(normal, ControlState::kNormal);
  button.setImage(on_tap, ControlState::kSelected);
  button.setTitle("Effect Settings", ControlState::kNormal);
  button.setTitle("Busy", ControlState::kDisabled);

  // Comparing surface pointers shows which bitmap was chosen without drawing anything.
  EXPECT_EQ(button.currentImage().surface(), normal.surface());
  EXPECT_EQ(button.image(ControlState::kHighlighted).surface(), normal.surface());
  button.setSelected(true);
  EXPECT_EQ(button.state(), ControlState::kSelected);
  EXPECT_EQ(button.currentImage().surface(), on_tap.surface());
  button.setHighlighted(true);
  // The button is still selected here, so this fixes the precedence: highlighted beats selected.
  // That state has no title of its own, hence the normal one.
  EXPECT_EQ(button.state(), ControlState::kHighlighted);
  EXPECT_EQ(button.currentTitle(), "Effect Settings");
  button.setEnabled(false);
  EXPECT_EQ(button.currentTitle(), "Busy");
  // Disabling has to clear the highlight set a few steps above.
  EXPECT_FALSE(button.highlighted());
}

TEST(Button, DrawsItsStateImageCentredAndItsTitle) {
  Screen screen;
  auto custom = std::make_shared<Button>(ButtonType::kCustom, Rect(20, 20, 60, 60));
  custom->setImage(solidBitmap(20, 20, 1, 0, 0), ControlState::kNormal);
  custom->setImage(solidBitmap(20, 20, 0, 0, 1), ControlState::kSelected);
  auto rounded = std::make_shared<Button>(ButtonType::kRoundedRect, Rect(100, 20, 160, 40));
  rounded->setTitle("Effect Settings", ControlState::kNormal);
  screen.root->addSubview(custom);
  screen.root->addSubview(rounded);

  // The button's centre is at {50, 50} and the 20 by 20 image covers 40 to 60 both ways, so {25,
  // 25} is on the button but off the image.
  EXPECT_EQ(screen.pixel(50, 50), 0xFF0000u);
  EXPECT_EQ(screen.pixel(25, 25), 0xFFFFFFu);  // outside the centred image
  custom->setSelected(true);
  EXPECT_EQ(screen.pixel(50, 50), 0x0000FFu);
  // The rounded plate's border, and some accent-coloured title ink in the middle row.
  EXPECT_NE(screen.pixel(180, 20), 0xFFFFFFu);
  bool ink = false;
  // Row 40 is the middle of the plate. The scan keeps 10 points away from either end so that the
  // border does not pass for title ink.
  for (int x = 110; x < 250; ++x) ink = ink || screen.pixel(x, 40) != 0xFFFFFFu;
  EXPECT_TRUE(ink);
  screen.save("widgets_buttons.png");
}

TEST(Label, AlignsTruncatesAndWraps) {
  Screen screen;
  auto left = std::make_shared<Label>(Rect(10, 10, 200, 30), "Left");
  auto right = std::make_shared<Label>(Rect(10, 50, 200, 30), "Right");
  right->setAlignment(TextAlignment::kRight);
  auto cut = std::make_shared<Label>(Rect(10, 90, 120, 30), "A title much too long for its label");
  auto wrapped = std::make_shared<Label>(Rect(10, 130, 200, 100),
                                         "Several words that wrap onto more than one line of the label");
  wrapped->setNumberOfLines(0);
  wrapped->setLineBreak(LineBreak::kWordWrap);
  for (auto const& l : {left, right, cut, wrapped}) screen.root->addSubview(l);

  // Gives the first and last column with ink in a band of rows; each label has its own band. A
  // blank band gives {1000, -1}, which fails the checks on the left label's first column and the
  // right label's last.
  auto inkColumns = [&](int y0, int y1) {
    int first = 1000, last = -1;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < 480; ++x)
        if (screen.pixel(x, y) != 0xFFFFFFu) first = std::min(first, x), last = std::max(last, x);
    return std::pair{first, last};
  };
  EXPECT_LT(inkColumns(10, 40).first, 15);
  EXPECT_GT(inkColumns(50, 80).second, 200);
  // Together with the check before it, this shows the short word pushed to the right edge at 210,
  // with the label's left part empty.
  EXPECT_GT(inkColumns(50, 80).first, 140);
  EXPECT_LT(inkColumns(90, 120).second, 130);  // cut to the width with an ellipsis
  EXPECT_LE(inkColumns(130, 230).second, 210);

  const Size one = left->sizeThatFits({kUnbounded, kUnbounded});
  const Size many = wrapped->sizeThatFits({200, kUnbounded});
  // The unbounded size is that of a single line, so the long text at 200 wide must take more than
  // twice that height.
  EXPECT_GT(many.height, 2 * one.height);
  EXPECT_FALSE(left->userInteractionEnabled());
  screen.save("widgets_labels.png");
}

TEST(Label, SizeToFitTakesTheTextsSize) {
  Label label(Rect(5, 5, 0, 0), "Photo Library");
  // Starts from an empty frame, so the size can come only from the text. The origin has to stay
  // where it was.
  label.sizeToFit();
  EXPECT_EQ(label.frame().size, measureText("Photo Library", label.font()));
  EXPECT_EQ(label.frame().origin, (Point{5, 5}));
}

TEST(ImageView, ScaleToFillAndAspectFit) {
  Screen screen;
  auto fill = std::make_shared<ImageView>(Rect(10, 10, 100, 50), solidBitmap(10, 10, 0, 0.5, 0));
  auto fit = std::make_shared<ImageView>(Rect(150, 10, 100, 50), solidBitmap(10, 10, 0, 0.5, 0));
  fit->setContentMode(ContentMode::kAspectFit);
  screen.root->addSubview(fill);
  screen.root->addSubview(fit);

  // The smaller scale wins: min(100 / 10, 50 / 10) = 5 makes the image 50 by 50, centred at (100 -
  // 50) / 2 = 25. The rectangle is in the view's own coordinates; on screen it covers x 175 to
  // 225.
  EXPECT_EQ(fit->imageRect(), Rect(25, 0, 50, 50));
  // Near the view's corner, which an aspect-fit image would leave bare, so colour here shows the
  // stretching. Half green reads back as 0x80.
  EXPECT_EQ(screen.pixel(12, 12), 0x008000u);
  EXPECT_EQ(screen.pixel(155, 30), 0xFFFFFFu);
  EXPECT_EQ(screen.pixel(200, 30), 0x008000u);
  // An empty bitmap takes the image away: the background shows again and the image rectangle is
  // null.
  fill->setImage(Bitmap());
  EXPECT_EQ(screen.pixel(12, 12), 0xFFFFFFu);
  EXPECT_TRUE(fill->imageRect().isNull());
}

}  // namespace
