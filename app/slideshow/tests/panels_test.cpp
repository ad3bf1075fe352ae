// The slideshow's panels offscreen: the progress bar's percentage and switch, the history strip's row and
// thumbnail drawing, and the play controls' touch areas and callbacks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/bundle_bitmaps.h"
#include "app/shell/tests/app_fixture.h"
#include "app/slideshow/history_view_controller.h"
#include "app/slideshow/play_controls.h"
#include "app/slideshow/progress_view_controller.h"
#include "platform/core/bundle.h"
#include "platform/graphics/image_codec.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace lumavista {
namespace {

using namespace platform::ui;
using widget_test::Screen;

// The views draw the images the build makes beside the test programs.
class PanelTest : public testing::AppDataTest {
 protected:
  // The base fixture is set up first and, in TearDown, taken down last, so both resets of the
  // bundle images run while it is in place, and no image loaded by one test is carried into the
  // next.
  void SetUp() override {
    AppDataTest::SetUp();
    ResetBundleBitmaps();
  }
  void TearDown() override {
    ResetBundleBitmaps();
    AppDataTest::TearDown();
  }
};

// --- Progress bar ---

class RecordingProgressDelegate : public ProgressViewControllerDelegate {
 public:
  void closeProgressBar() override { events.push_back("close"); }
  // The panel takes the next state of its switch from the stored status, so the delegate must
  // store what it is told. Without the Cache call a second click would report "on" again.
  void enablePaintAndShare(bool on) override {
    events.push_back(on ? "on" : "off");
    Cache::setPaintAndShareStatus(on);
  }
  // Calls are kept as words in the order they arrive, so one comparison checks which calls came,
  // how many and in what order.
  std::vector<std::string> events;
};

TEST_F(PanelTest, TheProgressLabelShowsTheWholePercentageThenDone) {
  ProgressViewController panel;
  EXPECT_EQ(ProgressViewController::percentText(42), "42 %");
  // 0.42 becomes the whole percentage 42 for the label, while the bar takes the fraction itself.
  panel.setPaintProgress(0.42f);
  EXPECT_EQ(panel.progressLabel().text(), "42 %");
  EXPECT_FLOAT_EQ(panel.progressBar().progress(), 0.42f);
  // The same whole percentage once the label has text: nothing changes, not even the bar.
  panel.setPaintProgress(0.427f);
  // 0.427 is still 42 whole percent, so the call stops early and the bar stays at 0.42 instead of
  // moving to 0.427.
  EXPECT_FLOAT_EQ(panel.progressBar().progress(), 0.42f);
  panel.setPaintProgress(0.5f);
  EXPECT_EQ(panel.progressLabel().text(), "50 %");
  panel.setPaintProgress(1.0f);
  EXPECT_EQ(panel.progressLabel().text(), "Done");
}

// Skipping an unchanged percentage must not swallow the first call: 0 % would look unchanged
// against a count that starts at zero, and the label would stay blank.
TEST_F(PanelTest, TheFirstProgressAlwaysWritesTheLabel) {
  ProgressViewController panel;
  panel.setPaintProgress(0.0f);
  EXPECT_EQ(panel.progressLabel().text(), "0 %");
}

TEST_F(PanelTest, TheSwitchReportsTheOppositeOfTheStoredStatusAndTheButtonsReport) {
  ProgressViewController panel;
  RecordingProgressDelegate delegate;
  panel.setDelegate(&delegate);
  // The stored status starts as off, so the first click reports "on", which the delegate stores.
  // The second click then finds it on and reports "off". The button's title is white just while
  // the status is on.
  panel.paintAndShareSwitchClicked();
  EXPECT_EQ(panel.paintAndShareButton().titleColor(ControlState::kNormal), Color::white());
  panel.paintAndShareSwitchClicked();
  EXPECT_NE(panel.paintAndShareButton().titleColor(ControlState::kNormal), Color::white());
  panel.closeButtonClicked();
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"on", "off", "close"}));
  // Two separate switches of visibility: this one hides the panel's whole view, the one below just
  // the paint-and-share part inside it.
  panel.showProgressBar(false);
  EXPECT_TRUE(panel.view().hidden());
  panel.showPaintAndShareView(false);
  EXPECT_TRUE(panel.paintAndShareView().hidden());
}

TEST_F(PanelTest, TheProgressPanelCentresItsContainerAndDrawsAtTheFootOfTheScreen) {
  Screen screen({1024, 768});
  screen.root->setBackgroundColor(Color::rgb255(90, 110, 80));
  ProgressViewController panel;
  // The frame comes before adjustForOrientation, because the container is placed within the
  // panel's width: (1024 - 700) / 2 = 162 from the left.
  panel.view().setFrame(Rect(0, 768 - ProgressViewController::kPanelHeight, 1024, ProgressViewController::kPanelHeight));
  panel.adjustForOrientation();
  EXPECT_EQ(panel.containerView().frame(), Rect(162, 5, 700, 50));
  panel.applyPaintAndShareAppearance(true);
  panel.setPaintProgress(0.42f);
  screen.root->addSubview(panel.sharedView());
  screen.save("progress_panel.png");
  // The panel is still in the same window, so the second picture shows the finished state with the
  // switch's other look, redrawn over the first.
  panel.setPaintProgress(1.0f);
  panel.applyPaintAndShareAppearance(false);
  screen.save("progress_panel_done.png");
}

// --- History strip ---

class RecordingThumbnailDelegate : public HistoryThumbnailViewDelegate {
 public:
  void historyThumbnailTapped(int32_t index, HistoryThumbnailView&) override { taps.push_back(index); }
  std::vector<int32_t> taps;
};

// Builds a gradient: red rises from 40 to the right, blue falls from 220 downwards, green stays at
// 120. No pixel can equal the grey 128, 128, 128 used as background below, so a drawn picture can
// be told from bare background by a single pixel.
platform::Image Painting(int width, int height) {
  platform::PixelBuffer pixels(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.Row(y)[x] = platform::MakePixel(static_cast<uint8_t>(40 + x * 200 / width), 120,
                                             static_cast<uint8_t>(220 - y * 180 / height));
  return platform::Image(std::move(pixels));
}

// The longer side fills the 61 points and the fractions are dropped last. For 1024 x 683 the
// height is 61 * 683 / 1024 = 40.7, so 40, and the top is 3 + (61 - 40.7) / 2 = 13.2, so 13. For
// 576 x 768 the width is 45.75 and the left edge 10.6, giving 45 and 10; centring the already cut
// 45 would give 11. An empty painting gives an empty rectangle instead of a division by zero.
TEST(ThumbnailPictureRect, FitsThePaintingIntoTheInnerSquare) {
  const Rect inner(3, 3, 61, 61);
  EXPECT_EQ(ThumbnailPictureRect(inner, 1024, 683), Rect(3, 13, 61, 40));
  EXPECT_EQ(ThumbnailPictureRect(inner, 576, 768), Rect(10, 3, 45, 61));
  EXPECT_EQ(ThumbnailPictureRect(inner, 100, 100), Rect(3, 3, 61, 61));
  EXPECT_TRUE(ThumbnailPictureRect(inner, 0, 0).isEmpty());
}

TEST_F(PanelTest, ThumbnailsLineUpInTheRowAndTheContentGrowsAndShrinks) {
  HistoryViewController strip;
  // The row starts with a 7-point margin, and each thumbnail adds its 67 points and another 7. The
  // content is therefore 7 + 74 * count wide: 7 when empty, 81 for one, 229 for three.
  EXPECT_EQ(strip.scrollView().contentSize().width, 7.0f);
  RecordingThumbnailDelegate delegate;
  // The path names no file. That does not matter here, since layout needs no picture and the
  // thumbnails are never drawn.
  for (int k = 0; k < 3; ++k) strip.addThumbnailWithDelegate(&delegate, k, "/nowhere.png");
  // The third thumbnail starts at 7 + 2 * 74 = 155.
  EXPECT_EQ(strip.thumbnailArray()[2]->frame(), Rect(155, 0, 67, 67));
  // A thumbnail is hidden when added, so the tests that draw one must show it themselves.
  EXPECT_TRUE(strip.thumbnailArray()[2]->hidden());
  EXPECT_EQ(strip.contentView().frame().width(), 229.0f);
  EXPECT_EQ(strip.scrollView().contentSize().width, 229.0f);

  strip.removeThumbnailsFromIndex(3);   // the count: nothing
  strip.removeThumbnailsFromIndex(-1);  // negative: nothing
  EXPECT_EQ(strip.thumbnailArray().size(), 3u);
  // Removes the thumbnail at the given index and those after it, so just the first is left.
  strip.removeThumbnailsFromIndex(1);
  EXPECT_EQ(strip.thumbnailArray().size(), 1u);
  EXPECT_EQ(strip.scrollView().contentSize().width, 81.0f);
  strip.removeAllThumbnails();
  EXPECT_TRUE(strip.thumbnailArray().empty());
  EXPECT_EQ(strip.contentView().frame().width(), 7.0f);
}

TEST_F(PanelTest, SelectionMovesToOneThumbnailAndATapReportsItsSlide) {
  HistoryViewController strip;
  RecordingThumbnailDelegate delegate;
  // Slide numbers start at 10 to keep them apart from positions in the row: selectThumbnail takes
  // a position, while a tap reports the slide number given here.
  for (int k = 0; k < 3; ++k) strip.addThumbnailWithDelegate(&delegate, 10 + k, "/nowhere.png");
  strip.selectThumbnail(1);
  EXPECT_TRUE(strip.thumbnailArray()[1]->thumbnailSelected());
  strip.selectThumbnail(2);
  EXPECT_FALSE(strip.thumbnailArray()[1]->thumbnailSelected());
  EXPECT_TRUE(strip.thumbnailArray()[2]->thumbnailSelected());
  // A position past the end selects nothing but still clears the old selection.
  strip.selectThumbnail(7);
  EXPECT_FALSE(strip.thumbnailArray()[2]->thumbnailSelected());
  // The handler is called directly, without a window or a touch. The delegate merely records, so
  // the selection checked next is made by the strip's own code.
  strip.thumbnailArray()[0]->touchesEnded({}, nullptr);
  EXPECT_TRUE(strip.thumbnailArray()[0]->thumbnailSelected());
  EXPECT_EQ(delegate.taps, std::vector<int32_t>{10});
  strip.desselectAllThumbnails();
  EXPECT_FALSE(strip.thumbnailArray()[0]->thumbnailSelected());
}

TEST_F(PanelTest, ThumbnailsDrawTheirPaintingFramedAndAMissingFileDrawsNothing) {
  const std::filesystem::path wide = documents() / "Temp0.png";
  const std::filesystem::path tall = documents() / "Temp1.png";
  // This file exists but holds no image, whereas Temp3.png below is never written. The braces
  // around the stream close it, so the text is on disk before anything is drawn.
  const std::filesystem::path damaged = documents() / "Temp2.png";
  platform::WritePngFile(Painting(1024, 683), wide);
  platform::WritePngFile(Painting(576, 768), tall);
  { std::ofstream(damaged) << "not a picture"; }

  // The window is as high as a thumbnail, so a y in the pixel checks is also a y inside the
  // thumbnail. Four thumbnails end at 229 + 67 = 296, within the 320 points.
  Screen screen({320, 67});
  screen.root->setBackgroundColor(Color::rgb255(128, 128, 128));
  HistoryViewController strip;
  strip.view().setFrame(Rect(0, 0, 320, 67));
  screen.root->addSubview(strip.sharedView());
  RecordingThumbnailDelegate delegate;
  for (auto const& path : {wide, tall, damaged, documents() / "Temp3.png"}) {
    strip.addThumbnailWithDelegate(&delegate, 0, path.string())->setHidden(false);
  }
  strip.selectThumbnail(1);
  screen.save("history_strip.png");
  // Wide, not selected: picture at (3, 13, 61, 40) with a 1-point black frame.
  EXPECT_EQ(screen.pixel(7 + 2, 12), 0x000000u);
  // A point inside the picture, whose rows run from 13 to 52. The check after it, at row 8, lies
  // above the frame at row 12 and must show the background.
  EXPECT_NE(screen.pixel(7 + 30, 30), 0x808080u);
  EXPECT_EQ(screen.pixel(7 + 30, 8), 0x808080u);
  // Tall, selected: picture at (10, 3, 45, 61) in a 3-point white frame, darkened by a tenth.
  const float x1 = 81;
  // The white frame covers x 7 to 9 inside the thumbnail, just left of the picture at 10, so 8 is
  // white and 5 is background. Pure white here also shows that the darkening leaves the frame
  // alone.
  EXPECT_EQ(screen.pixel(static_cast<int>(x1) + 8, 30), 0xFFFFFFu);
  EXPECT_EQ(screen.pixel(static_cast<int>(x1) + 5, 30), 0x808080u);
  // Damaged and missing: nothing drawn.
  EXPECT_EQ(screen.pixel(155 + 33, 33), 0x808080u);
  EXPECT_EQ(screen.pixel(229 + 33, 33), 0x808080u);
}

// A painting's bands under the controls repaint the strip over and over: a thumbnail keeps the pixels it
// drew, so a repaint from below reads no file (here the file is gone by then, and the picture stays).
TEST_F(PanelTest, AThumbnailRepaintedFromBelowKeepsItsPictureWithoutReadingItsFileAgain) {
  const std::filesystem::path kept = documents() / "Temp0.png";
  platform::WritePngFile(Painting(1024, 683), kept);
  Screen screen({320, 67});
  screen.root->setBackgroundColor(Color::rgb255(128, 128, 128));
  HistoryViewController strip;
  strip.view().setFrame(Rect(0, 0, 320, 67));
  screen.root->addSubview(strip.sharedView());
  strip.addThumbnailWithDelegate(nullptr, 0, kept.string())->setHidden(false);
  // Reading the pixel draws the window for the first time, and this has to happen while the file
  // still exists.
  const uint32_t drawn = screen.pixel(7 + 30, 30);
  // Stops the test if nothing was drawn; otherwise the loop would compare background with
  // background and pass.
  ASSERT_NE(drawn, 0x808080u);
  std::filesystem::remove(kept);
  for (int band = 0; band < 3; ++band) {
    // Just the root is marked for drawing, not the thumbnail, which is how a change beneath the
    // strip reaches it.
    screen.root->setNeedsDisplay();
    EXPECT_EQ(screen.pixel(7 + 30, 30), drawn) << "band " << band;
  }
}

// --- Play controls ---

class RecordingPlayDelegate : public PlayControlsDelegate, public PlayControlsHintDelegate,
                              public SlideshowControlsHintDelegate {
 public:
  // One object serves three delegate interfaces and writes to one list, so the order of calls is
  // checked across the controls and both hints.
  void previousButtonClicked() override { events.push_back("previous"); }
  void playButtonClicked() override { events.push_back("play"); }
  void nextButtonClicked() override { events.push_back("next"); }
  void playControlsHintClosed() override { events.push_back("play hint"); }
  void slideshowControlsHintClosed() override { events.push_back("slideshow hint"); }
  std::vector<std::string> events;
};

TEST_F(PanelTest, TheSelfDrawnStripsTouchAreasSitFivePointsFromItsEnds) {
  CanvasPlayView strip(Rect(0, 0, 300, 80));
  EXPECT_EQ(strip.previousRect(), Rect(5, 10, 60, 60));
  // The right area is measured from the strip's far end: 300 - 5 - 60 = 235, and 500 - 65 = 435
  // for the wide strip. Vertically the areas are centred: (80 - 60) / 2 = 10 and (120 - 60) / 2 =
  // 30.
  EXPECT_EQ(strip.nextRect(), Rect(235, 10, 60, 60));
  EXPECT_EQ(strip.playRect(), Rect(120, 10, 60, 60));  // the 60 x 60 play image, centred
  CanvasPlayView wide(Rect(0, 0, 500, 120));
  EXPECT_EQ(wide.previousRect(), Rect(5, 30, 60, 60));
  EXPECT_EQ(wide.nextRect(), Rect(435, 30, 60, 60));
}

TEST_F(PanelTest, TheSelfDrawnStripReportsTheButtonUnderTheLiftedFinger) {
  Screen screen({1024, 768});
  screen.root->setBackgroundColor(Color::rgb255(60, 70, 90));
  auto strip = std::make_shared<CanvasPlayView>(Rect(0, 0, 300, 80));
  RecordingPlayDelegate delegate;
  strip->setDelegate(&delegate);
  screen.root->addSubview(strip);
  // Moves the strip from the window's corner to the middle, x = (1024 - 300) / 2 = 362, and to 40
  // points above the centred y of 344.
  strip->adjustForOrientation();
  EXPECT_EQ(strip->frame(), Rect(362, 304, 300, 80));
  // Read after the move, since the taps below are given in the strip's own coordinates and shifted
  // by this origin.
  const Point origin = strip->frame().origin;
  auto at = [&](float x, float y) { return Point{origin.x + x, origin.y + y}; };
  screen.tap(at(30, 40));   // previous
  screen.tap(at(150, 40));  // play
  screen.tap(at(270, 40));  // next
  screen.tap(at(100, 40));  // between: nothing
  // A touch that starts on play and is lifted outside every area reports nothing.
  screen.window.touchDown(at(150, 40));
  EXPECT_TRUE(strip->isPlayButtonClicked());
  // The point lies in the gap between previous and play and above the areas' top edge at 10. The
  // pressed state follows the finger and is dropped on the move, before the finger lifts.
  screen.window.touchMoved(at(100, 5));
  EXPECT_FALSE(strip->isPlayButtonClicked());
  screen.window.touchUp(at(100, 5));
  // Five touches give three reports: the tap in the gap and the touch that slid off play add
  // nothing.
  EXPECT_EQ(delegate.events, (std::vector<std::string>{"previous", "play", "next"}));
  // Disabled arrows still report: the screen decides.
  strip->setNextDisabled(true);
  screen.window.touchDown(at(270, 40));
  // Saved between touch down and touch up, so the picture shows the pressed state.
  screen.save("canvas_play_view_pressed_next_disabled.png");
  screen.window.touchUp(at(270, 40));
  EXPECT_EQ(delegate.events.back(), "next");
  screen.save("canvas_play_view.png");
}

TEST_F(PanelTest, ThePlayPanelAndTheHintsReportToTheirDelegates) {
  Screen screen({1024, 768});
  screen.root->setBackgroundColor(Color::rgb255(60, 70, 90));
  PlayPanelController panel;
  RecordingPlayDelegate delegate;
  panel.setDelegate(&delegate);
  panel.view().setFrame(Rect(232, 560, 560, 160));
  screen.root->addSubview(panel.sharedView());
  HistoryViewController history;
  // The frame is relative to the panel's history area, hence the zero origin with that area's
  // size.
  history.view().setFrame(Rect(Point{}, panel.historyView().frame().size));
  panel.historyView().addSubview(history.sharedView());
  platform::WritePngFile(Painting(1024, 683), documents() / "Temp0.png");
  platform::WritePngFile(Painting(576, 768), documents() / "Temp1.png");
  history.addThumbnailWithDelegate(nullptr, 0, (documents() / "Temp0.png").string())->setHidden(false);
  history.addThumbnailWithDelegate(nullptr, 1, (documents() / "Temp1.png").string())->setHidden(false);
  history.selectThumbnail(1);

  PlayControlsHintViewController play_hint;
  play_hint.setDelegate(&delegate);
  play_hint.view().setFrame(Rect(Point{512 - 180, 560 - 96}, HintViewController::kBubbleSize));
  screen.root->addSubview(play_hint.sharedView());
  SlideshowControlsHintViewController slideshow_hint;
  slideshow_hint.setDelegate(&delegate);
  slideshow_hint.view().setFrame(Rect(Point{512 - 180, 384 - 96}, HintViewController::kBubbleSize));
  screen.root->addSubview(slideshow_hint.sharedView());
  // Saved before the taps, while both hints are still open.
  screen.save("play_panel_and_hints.png");

  // The strip's frame is relative to the panel, so the panel's origin (232, 560) is added to get
  // window coordinates.
  const Point strip = Point{232 + PlayPanelController::kStripFrame.x(), 560 + PlayPanelController::kStripFrame.y()};
  screen.tap(Point{strip.x + 35, strip.y + 40});
  screen.tap(Point{strip.x + 150, strip.y + 40});
  screen.tap(Point{strip.x + 265, strip.y + 40});
  // Unlike the self-drawn strip, which reports a disabled arrow, this panel has a real button that
  // ignores the touch. "next" therefore appears just once in the list below.
  panel.nextButton().setEnabled(false);
  screen.tap(Point{strip.x + 265, strip.y + 40});  // disabled: nothing
  screen.tap(Point{512 + 180 - 25, 560 - 96 + 25});  // the play hint's close button
  // The second hint's close button, found like the first: 25 points in from the bubble's right
  // edge and 25 down from its top.
  screen.tap(Point{512 + 180 - 25, 384 - 96 + 25});
  EXPECT_EQ(delegate.events,
            (std::vector<std::string>{"previous", "play", "next", "play hint", "slideshow hint"}));
}

}  // namespace
}  // namespace lumavista
