// The slideshow screen's painting worker, engine callbacks, timer and navigation, over the fake engine on
// a virtual clock: what a painting keeps when it is interrupted, how the show moves on, and that only one
// engine run happens at a time.
#include "app/slideshow/canvas_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/slideshow/tests/controller_test_support.h"
#include "app/slideshow/play_controls.h"
#include "app/testing/fake_engine.h"
#include "platform/core/files.h"
#include "platform/graphics/image_codec.h"
#include "platform/runloop/worker_thread.h"

namespace lumavista {
namespace {

namespace fs = std::filesystem;
using testing::FakeEngine;
using testing::PhotoPng;

class CanvasControllerTest : public testing::CanvasControllerFixture {
 protected:
  std::shared_ptr<CAutoTinvoloInterface> makeBridge() override {
    engine.bands = 6;
    hold.install(engine);
    return std::make_shared<CAutoTinvoloInterface>(FakeEngine::functions(), clock, [](std::string_view) {});
  }

  // Paints the next `count` pictures of the show to their end, one tick each, the controls hidden after
  // each and a painting's flight into the history strip run out; the timer is left stopped. The show's
  // first tick comes from starting the timer, as in the application: a timer first started by a finished
  // painting would tick at once.
  bool paintPictures(int count) {
    for (int i = 0; i < count; ++i) {
      if (controller->firstTimeTimerStart)
        controller->StartSlideShowTimer();
      else
        controller->onSlideShowTimer();
      if (!settle()) return false;
      if (!finishFlyIn()) return false;
      hooks->menu = false;
    }
    controller->StopSlideShowTimer();
    return true;
  }

  FakeEngine engine;
  testing::BandHold hold;
};

TEST_F(CanvasControllerTest, TheFirstTickPaintsThePictureKeepsItAndRestartsTheTimer) {
  controller->StartSlideShowTimer();
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager.slideShowIndex, 0);
  EXPECT_TRUE(pictureAt(0)->isAutoPaintComplete);
  EXPECT_EQ(engine.bandsPainted(), 6);
  EXPECT_EQ(controller->stopReason.load(), kStopFinished);
  EXPECT_TRUE(fs::exists(Cache::documentsPath() / "Temp0.png"));
  ASSERT_EQ(history->thumbnailArray().size(), 1u);
  EXPECT_FALSE(controller->userActionInProgress.load());
  EXPECT_TRUE(engine.protocolErrors().empty());
  EXPECT_EQ(engine.lastApplicationPath(), "/bundle");
  // The first painting flies in and brings the controls up; they go again a second later.
  EXPECT_TRUE(hooks->menu);
  ASSERT_TRUE(spinUntil([this] { return !hooks->menu; }, 3.0));
  EXPECT_FALSE(history->thumbnailArray()[0]->hidden());
  EXPECT_TRUE(hooks->awake_);
  // Hiding the controls again starts the next picture repeatRate (5 s) later.
  ASSERT_TRUE(spinUntil([this] { return manager.slideShowIndex == 1; }, 5.5));
  ASSERT_TRUE(settle());
}

// A painting interrupted in mid-course: what is kept depends on who stopped it.
TEST_F(CanvasControllerTest, AnInterruptedPaintingIsKeptOnlyWhenNextOrTeardownSaysSo) {
  struct Case {
    const char* name;
    std::function<void(CanvasController&)> interrupt;
    bool kept;  // painted flag, thumbnail and Temp0.png
  };
  const Case cases[] = {
      {"Next", [](CanvasController& c) { c.nextButtonClicked(); }, true},
      {"Play", [](CanvasController& c) { c.playButtonClickedDueToStyleChange = true; c.playButtonClicked(); }, false},
      {"teardown", [](CanvasController& c) { c.releaseResources(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    hold.at(2);
    controller->StartSlideShowTimer();
    ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
    // Each move waits for the interrupted worker; the worker it starts next waits for the main thread
    // to pick its picture, so what is seen here is what the interrupted one left.
    const std::shared_ptr<Picture> first = pictureAt(0);
    c.interrupt(*controller);
    EXPECT_EQ(first->isAutoPaintComplete, c.kept);
    EXPECT_EQ(fs::exists(Cache::documentsPath() / "Temp0.png"), c.kept);
    if (!controller->released()) {
      const bool has_thumbnail = !history->thumbnailArray().empty() && history->thumbnailArray()[0]->slideShowIndex() == 0;
      EXPECT_EQ(has_thumbnail, c.kept);
    }
    ASSERT_TRUE(settle());
    EXPECT_TRUE(engine.protocolErrors().empty());
  }
}

TEST_F(CanvasControllerTest, TheSimpleTransitionShowsThePhotographAndRestartsTheTimer) {
  Cache::cache().slideShowSettings->selectedTransition = 23;
  controller->StartSlideShowTimer();
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager.slideShowIndex, 0);
  EXPECT_TRUE(engine.calls().empty());
  EXPECT_FALSE(pictureAt(0)->isAutoPaintComplete);
  EXPECT_FALSE(controller->userActionInProgress.load());
  ASSERT_NE(controller->slideShowTimer, nullptr);
  EXPECT_TRUE(controller->slideShowTimer->isValid());
  // repeatRate (5 s) later the next picture shows.
  ASSERT_TRUE(spinUntil([this] { return manager.slideShowIndex == 1; }, 6.0));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(engine.calls().empty());
}

// The progress describes the canvas: the finished painting's "Done" stays until the next picture is placed,
// then the bar starts again from 0.
TEST_F(CanvasControllerTest, TheProgressLeavesDoneOnlyWhenTheNextPictureIsPlaced) {
  std::vector<float> when_placed;
  hooks->onCaption = [this, &when_placed] { when_placed.push_back(controller->paintingProgress.load()); };
  controller->StartSlideShowTimer();
  ASSERT_TRUE(spinUntil([&when_placed] { return when_placed.size() >= 2; }, 60.0));
  EXPECT_EQ(when_placed[1], 1.0f) << "the bar left Done before the next picture was on the canvas";
  hooks->onCaption = nullptr;
  controller->StopSlideShowTimer();
  ASSERT_TRUE(settle());
}

// Going back to a finished painting, by Previous or by its thumbnail: the bar reads "Done" for it, not the
// "0 %" of a picture still to be painted.
TEST_F(CanvasControllerTest, GoingBackToAFinishedPaintingTheBarReadsDone) {
  struct Case {
    const char* name;
    std::function<void(CanvasController&, HistoryViewController&)> back;
  };
  const Case cases[] = {
      {"Previous", [](CanvasController& c, HistoryViewController&) { c.previousButtonClicked(); }},
      {"thumbnail",
       [](CanvasController& c, HistoryViewController& h) { c.historyThumbnailTapped(0, *h.thumbnailArray()[0]); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    controller->showProgressBar();
    ASSERT_TRUE(paintPictures(2));
    ASSERT_EQ(manager.slideShowIndex, 1);
    c.back(*controller, *history);
    ASSERT_TRUE(settle());
    ASSERT_EQ(manager.slideShowIndex, 0);
    ASSERT_TRUE(pictureAt(0)->isAutoPaintComplete);
    EXPECT_FLOAT_EQ(controller->paintingProgress.load(), 1.0f);
    EXPECT_EQ(controller->progressController->progressLabel().text(), "Done");
  }
}

TEST_F(CanvasControllerTest, ASecondWorkerWaitsForTheFirstAndTheLastRequestWins) {
  hold.at(1);
  controller->StartSlideShowTimer();
  ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
  controller->StopSlideShowTimer();
  controller->getPictureInThread(PictureSelector::GetNext);
  ASSERT_TRUE(spinUntil([this] { return countLog("Waiting for earlier auto-painting thread to finish.\n") == 1; }));
  EXPECT_EQ(manager.slideShowIndex, 0);  // the second has not picked its picture yet
  bridge->stopPlayback();                // let the first go (a stop from the timer: nothing is kept)
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager.slideShowIndex, 1);
  EXPECT_TRUE(engine.protocolErrors().empty());
}

// At the last picture, each move that goes on clears the history strip and starts the show over.
TEST_F(CanvasControllerTest, AtTheLastPictureTheTickNextAndPlayRestartTheShowWithAnEmptyHistory) {
  struct Case {
    const char* name;
    std::function<void(CanvasController&)> move;
  };
  const Case cases[] = {
      {"tick", [](CanvasController& c) { c.onSlideShowTimer(); }},
      {"Next", [](CanvasController& c) { c.nextButtonClicked(); }},
      {"Play", [](CanvasController& c) { c.playButtonClicked(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    UsePictures(2);
    ASSERT_TRUE(paintPictures(2));
    ASSERT_EQ(manager.slideShowIndex, 1);
    ASSERT_EQ(history->thumbnailArray().size(), 2u);
    ASSERT_FALSE(manager.CanGoToNext());
    ASSERT_FALSE(controller->userActionInProgress.load());
    c.move(*controller);
    ASSERT_TRUE(settle());
    EXPECT_EQ(manager.slideShowIndex, 0);
    EXPECT_TRUE(pictureAt(0)->isAutoPaintComplete);
    ASSERT_EQ(history->thumbnailArray().size(), 1u);
    EXPECT_EQ(history->thumbnailArray()[0]->slideShowIndex(), 0);
  }
}

TEST_F(CanvasControllerTest, APictureThatCannotBeOpenedIsLeftUnpaintedAndTheShowMovesOn) {
  engine.openSucceeds = false;
  // A stale working file from an earlier picture must not be kept for this one.
  platform::WriteFileAtomically(Cache::documentsPath() / "Temp.png", std::span<const uint8_t>(PhotoPng(8, 8, 9)));
  controller->StartSlideShowTimer();
  ASSERT_TRUE(settle());
  EXPECT_FALSE(pictureAt(0)->isAutoPaintComplete);
  EXPECT_FALSE(fs::exists(Cache::documentsPath() / "Temp0.png"));
  EXPECT_TRUE(history->thumbnailArray().empty());
  EXPECT_FALSE(controller->userActionInProgress.load());
  ASSERT_NE(controller->slideShowTimer, nullptr);
  EXPECT_TRUE(controller->slideShowTimer->isValid());
}

TEST_F(CanvasControllerTest, ATickWhileTheControlsAreUpDoesNothing) {
  hooks->menu = true;
  controller->onSlideShowTimer();
  main->loop().runOnce();
  EXPECT_FALSE(controller->userActionInProgress.load());
  EXPECT_FALSE(controller->busyIndicator->isAnimating());
  EXPECT_EQ(platform::runningDetachedThreads(), 0);
  EXPECT_EQ(manager.slideShowIndex, -1);
}

TEST_F(CanvasControllerTest, RepaintingAPositionReplacesItsPaintingFile) {
  controller->StartSlideShowTimer();
  ASSERT_TRUE(settle());
  const std::optional<std::string> first = platform::ReadWholeFile(Cache::documentsPath() / "Temp0.png");
  ASSERT_TRUE(first.has_value());
  // Paint the same position again from a different photograph.
  pictureAt(0)->isAutoPaintComplete = false;
  pictureAt(0)->setImageData(std::make_shared<const std::vector<uint8_t>>(PhotoPng(40, 30, 250)));
  ASSERT_TRUE(finishFlyIn());
  ASSERT_FALSE(hooks->menu);
  controller->stopReason.store(kStopByTimer);
  controller->getPictureInThread(PictureSelector::GetCurrent);
  ASSERT_TRUE(settle());
  const std::optional<std::string> second = platform::ReadWholeFile(Cache::documentsPath() / "Temp0.png");
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
  EXPECT_EQ(*second, *platform::ReadWholeFile(Cache::documentsPath() / "Temp.png"));
}

TEST_F(CanvasControllerTest, NextOnAnUnpaintedPictureWhileNothingPaintsKeepsThePhotograph) {
  Cache::cache().slideShowSettings->selectedTransition = 23;
  controller->StartSlideShowTimer();
  ASSERT_TRUE(settle());
  Cache::cache().slideShowSettings->selectedTransition = 21;
  ASSERT_FALSE(pictureAt(0)->isAutoPaintComplete);
  hooks->menu = true;  // the controls are up: the next picture is shown, not painted
  controller->nextButtonClicked();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(pictureAt(0)->isAutoPaintComplete);
  EXPECT_TRUE(fs::exists(Cache::documentsPath() / "Temp0.png"));
  ASSERT_FALSE(history->thumbnailArray().empty());
  EXPECT_EQ(history->thumbnailArray()[0]->slideShowIndex(), 0);
  EXPECT_EQ(manager.slideShowIndex, 1);
}

TEST_F(CanvasControllerTest, BusyCommandsAreRefusedWithTheLogLine) {
  controller->userActionInProgress.store(true);
  controller->nextButtonClicked();
  controller->previousButtonClicked();
  EXPECT_EQ(countLog("User action in progress!\n"), 2u);
  EXPECT_EQ(platform::runningDetachedThreads(), 0);
}

TEST_F(CanvasControllerTest, TeardownGivesUpOnAHungScreenUpdateAfterFourSecondsAndTheWorkerEndsHarmlessly) {
  auto let_go = std::make_shared<std::atomic<bool>>(false);
  environment->holdAfterBand(1, [let_go] { return let_go->load(); });
  controller->StartSlideShowTimer();
  ASSERT_TRUE(spinUntil([this] { return environment->held(); }));
  const std::shared_ptr<Picture> first = pictureAt(0);
  // Time moves on while the main thread waits in the teardown.
  std::atomic<bool> torn_down{false};
  std::thread time([&] {
    while (!torn_down.load()) {
      clock->advance(std::chrono::milliseconds(500));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  controller->releaseResources();  // returns although the update still hangs
  torn_down.store(true);
  time.join();
  EXPECT_TRUE(controller->released());
  EXPECT_TRUE(CanvasController::autoPaintRunning());
  EXPECT_EQ(controller->canvas, nullptr);
  EXPECT_EQ(controller->autoTinvoloInterface, nullptr);
  let_go->store(true);
  ASSERT_TRUE(settle());
  EXPECT_FALSE(first->isAutoPaintComplete);
  EXPECT_FALSE(fs::exists(Cache::documentsPath() / "Temp0.png"));
  EXPECT_TRUE(engine.protocolErrors().empty());
}

// Leaving the screen from inside a worker's request (the display lost while the main thread places the
// worker's picture) waits for no worker, which can go on only once the request returns; the worker then
// ends harmlessly, its later requests doing nothing.
TEST_F(CanvasControllerTest, TeardownInsideAWorkersRequestWaitsForNoWorker) {
  testing::HangWatchdog watchdog("a teardown inside a worker's request did not finish");
  const std::shared_ptr<Picture> first = pictureAt(0);  // the teardown empties the show
  bool inside = false;
  hooks->onCaption = [&] {
    if (controller->released()) return;
    inside = platform::RunLoop::main()->servingWaiter();
    controller->releaseResources();
  };
  controller->StartSlideShowTimer();
  ASSERT_TRUE(spinUntil([this] { return controller->released(); }));
  ASSERT_TRUE(settle());
  watchdog.finished();
  EXPECT_TRUE(inside);
  EXPECT_FALSE(first->isAutoPaintComplete);
  EXPECT_FALSE(fs::exists(Cache::documentsPath() / "Temp0.png"));
  EXPECT_TRUE(engine.protocolErrors().empty());
}

TEST_F(CanvasControllerTest, TheProgressPanelFollowsThePaintingAndEndsAtOne) {
  controller->showProgressBar();
  ASSERT_NE(controller->progressController, nullptr);
  EXPECT_TRUE(controller->progressBarVisible.load());
  EXPECT_TRUE(Cache::getProgressBarVisibility());
  controller->StartSlideShowTimer();
  ASSERT_TRUE(settle());
  EXPECT_FLOAT_EQ(controller->paintingProgress.load(), 1.0f);
  EXPECT_EQ(controller->progressUpdateTimer, nullptr);  // stopped by the completed painting
  EXPECT_FLOAT_EQ(controller->progressController->progressBar().progress(), 1.0f);
  controller->enablePaintAndShare(true);
  EXPECT_TRUE(controller->paintAndShareEnabled);
  EXPECT_TRUE(Cache::getPaintAndShareStatus());
  controller->closeProgressBar();
  EXPECT_FALSE(controller->progressBarVisible.load());
  EXPECT_EQ(controller->progressController, nullptr);
  EXPECT_FALSE(Cache::getProgressBarVisibility());
}

TEST_F(CanvasControllerTest, TheLoginDialogStopsThePaintingWithoutWaitingAndNoWorkerStartsAfterIt) {
  hold.at(1);
  controller->StartSlideShowTimer();
  ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
  const std::shared_ptr<Picture> first = pictureAt(0);
  controller->stopPainting();
  EXPECT_TRUE(controller->showingFacebookLoginDialog.load());
  EXPECT_EQ(controller->stopReason.load(), kStopByCommand);
  ASSERT_TRUE(settle());
  // A share command's stop keeps the painting, and the timer stays off.
  EXPECT_TRUE(first->isAutoPaintComplete);
  EXPECT_FALSE(controller->slideShowTimer->isValid());
  controller->getPictureInThread(PictureSelector::GetNext);
  EXPECT_EQ(platform::runningDetachedThreads(), 0);
}

TEST_F(CanvasControllerTest, RapidMovesNeverRunTwoPaintingsAtOnce) {
  UsePictures(5);
  std::atomic<int> active{0};
  std::atomic<int> most{0};
  engine.beforeBand = [&](int) {
    const int now = active.fetch_add(1) + 1;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {}
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    active.fetch_sub(1);
  };
  controller->StartSlideShowTimer();
  const auto end = clock->now() + std::chrono::seconds(20);
  int step = 0;
  while (clock->now() < end) {
    clock->advance(std::chrono::milliseconds(50));
    main->loop().runOnce();
    switch (step++ % 7) {
      case 0: controller->nextButtonClicked(); break;
      case 2: controller->previousButtonClicked(); break;
      case 4: controller->playButtonClicked(); break;
      case 5: controller->userActionInProgress.store(false); break;  // as a first screen refresh would
      default: break;
    }
  }
  engine.beforeBand = nullptr;
  ASSERT_TRUE(settle());
  EXPECT_LE(most.load(), 1);
  EXPECT_TRUE(engine.protocolErrors().empty());
}

TEST_F(CanvasControllerTest, TheFadeTransitionPaintsOutOfSightWhileThePreviousPaintingStaysOnScreen) {
  Cache::cache().slideShowSettings->selectedTransition = 22;
  ASSERT_TRUE(paintPictures(1));
  ASSERT_TRUE(pictureAt(0)->isAutoPaintComplete);
  const platform::Image first_painting = platform::DecodeImageFile(PaintingFile(0));
  EXPECT_EQ(environment->bands(), 0);  // nothing of the painting reached the screen
  // The finished painting is the canvas's picture, shown when the next painting begins.
  ASSERT_EQ(canvas->source().width(), first_painting.width());

  hold.at(2);
  controller->onSlideShowTimer();
  ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
  EXPECT_EQ(manager.slideShowIndex, 1);
  // While the second is painted out of sight, the screen shows the first painting.
  ASSERT_EQ(canvas->prevSource().width(), first_painting.width());
  ASSERT_EQ(canvas->prevSource().height(), first_painting.height());
  for (int y = 0; y < first_painting.height(); ++y)
    for (int x = 0; x < first_painting.width(); ++x)
      ASSERT_EQ(canvas->prevSource().Pixel(x, y), first_painting.Pixel(x, y)) << x << "," << y;
  EXPECT_EQ(environment->bands(), 0);
  controller->stopReason.store(kStopByCommand);  // a stop that keeps the painting
  bridge->stopPlayback();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(pictureAt(1)->isAutoPaintComplete);
  EXPECT_TRUE(fs::exists(PaintingFile(1)));
  EXPECT_EQ(environment->bands(), 0);
}

TEST_F(CanvasControllerTest, AHistoryTapDropsTheRunningPaintingAndJumpsToThePaintedPicture) {
  ASSERT_TRUE(paintPictures(2));
  hold.at(2);
  controller->onSlideShowTimer();
  ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
  ASSERT_EQ(history->thumbnailArray().size(), 2u);
  HistoryThumbnailView& tapped = *history->thumbnailArray()[0];
  HistoryThumbnailView& other = *history->thumbnailArray()[1];

  // Busy: refused, and the tapped thumbnail does not stay selected.
  controller->userActionInProgress.store(true);
  tapped.setThumbnailSelected(true);
  controller->historyThumbnailTapped(0, tapped);
  EXPECT_EQ(countLog("User action in progress!\n"), 1u);
  EXPECT_FALSE(tapped.thumbnailSelected());
  EXPECT_FALSE(engine.stopFlag());

  controller->userActionInProgress.store(false);
  tapped.setThumbnailSelected(true);
  other.setThumbnailSelected(true);
  controller->dontStartSlideshowAfterUIFadeOut = false;  // the fly-in's simulated tap set it too
  controller->historyThumbnailTapped(0, tapped);
  EXPECT_EQ(controller->stopReason.load(), kStopByPlay);
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager.slideShowIndex, 0);
  EXPECT_FALSE(pictureAt(2)->isAutoPaintComplete);
  EXPECT_FALSE(fs::exists(PaintingFile(2)));
  EXPECT_EQ(history->thumbnailArray().size(), 2u);
  EXPECT_FALSE(other.thumbnailSelected());
  EXPECT_TRUE(controller->dontStartSlideshowAfterUIFadeOut);
}

TEST_F(CanvasControllerTest, PreviousDropsTheRunningPaintingAndDoesNothingAtTheFirstPicture) {
  ASSERT_TRUE(paintPictures(1));
  ASSERT_EQ(manager.slideShowIndex, 0);
  controller->previousButtonClicked();  // nothing before the first picture
  EXPECT_FALSE(controller->userActionInProgress.load());
  EXPECT_EQ(platform::runningDetachedThreads(), 0);

  ASSERT_TRUE(paintPictures(1));
  hold.at(2);
  controller->onSlideShowTimer();
  ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
  ASSERT_EQ(manager.slideShowIndex, 2);
  controller->dontStartSlideshowAfterUIFadeOut = false;  // the fly-in's simulated tap set it too
  controller->previousButtonClicked();
  ASSERT_TRUE(settle());
  EXPECT_EQ(manager.slideShowIndex, 1);
  EXPECT_FALSE(pictureAt(2)->isAutoPaintComplete);
  EXPECT_FALSE(fs::exists(PaintingFile(2)));
  EXPECT_EQ(history->thumbnailArray().size(), 2u);
  EXPECT_TRUE(controller->dontStartSlideshowAfterUIFadeOut);
}

TEST_F(CanvasControllerTest, PlayDuringAPaintingOnlyHidesTheControls) {
  hold.at(2);
  controller->StartSlideShowTimer();
  ASSERT_TRUE(spinUntil([this] { return hold.held(); }));
  controller->playButtonClicked();  // controls hidden: nothing
  EXPECT_EQ(hooks->taps, 0);
  hooks->menu = true;
  controller->playButtonClicked();  // controls shown: they go
  EXPECT_EQ(hooks->taps, 1);
  EXPECT_FALSE(hooks->menu);
  EXPECT_FALSE(engine.stopFlag());
  EXPECT_EQ(manager.slideShowIndex, 0);
  controller->stopReason.store(kStopByTimer);
  bridge->stopPlayback();
  ASSERT_TRUE(settle());
}

TEST_F(CanvasControllerTest, ThePlayPanelsButtonsFollowWhereTheShowCanGo) {
  controller->playPanel = std::make_shared<PlayPanelController>();
  PlayPanelController& panel = *controller->playPanel;
  // The hand-over of the first picture: nothing before it, more after it.
  ASSERT_TRUE(paintPictures(1));
  EXPECT_FALSE(panel.previousButton().enabled());
  EXPECT_TRUE(panel.nextButton().enabled());
  // The last picture, a painted one before it.
  manager.slideShowIndex = 2;
  pictureAt(1)->isAutoPaintComplete = true;
  controller->UpdatePlayView();
  EXPECT_TRUE(panel.previousButton().enabled());
  EXPECT_FALSE(panel.nextButton().enabled());
}

TEST_F(CanvasControllerTest, LeavingTheScreenLetsTheScreenSaverBackStopsTheMusicAndReleases) {
  ASSERT_TRUE(paintPictures(1));
  EXPECT_TRUE(hooks->awake_);
  controller->viewWillDisappear();
  EXPECT_FALSE(hooks->awake_);
  EXPECT_EQ(hooks->music_stops, 1);
  EXPECT_TRUE(controller->released());
  EXPECT_EQ(controller->canvas, nullptr);
  EXPECT_FALSE(fs::exists(PaintingFile(0)));  // the painting files go with the show
}

TEST_F(CanvasControllerTest, TheFirstPaintingFliesFromTheCanvasIntoItsThumbnail) {
  controller->onSlideShowTimer();
  ASSERT_TRUE(settle());
  ASSERT_NE(controller->paintingAnimationImageView, nullptr);
  const platform::ui::ImageView& flying = *controller->paintingAnimationImageView;
  ASSERT_TRUE(spinUntil([&flying] { return flying.hidden(); }, 1.0));
  // It lands on thumbnail 0 of the strip at (7, 0, 67, 67), inset by 3 to (10, 3, 61, 61): scaled by
  // 61 / 40 to 61 x 45.75, centred: y = 3 + floor((61 - 45.75) / 2) = 10; the strip is at y 160.
  EXPECT_EQ(flying.frame(), platform::ui::Rect(10, 170, 61, 45));
  EXPECT_FALSE(history->thumbnailArray()[0]->hidden());
}

}  // namespace
}  // namespace lumavista
