// The slideshow screen's controller over the real painting engine, end to end: two small demo photographs,
// a painting interrupted by Next in mid-course and the next one by the screen's teardown. The paintings are
// held at a band on screen (not timed), so the interruptions land in mid-course on every run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/slideshow/tests/controller_test_support.h"
#include "app/slideshow/tests/picture_output.h"
#include "platform/core/files.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_scaling.h"

namespace lumavista {
namespace {

namespace fs = std::filesystem;

// A demo photograph at 96 x 64 pixels: a few seconds of painting under the sanitizers.
platform::Image DemoPhoto(const char* name) {
  return platform::ResampleImage(platform::DecodeImageFile(fs::path(testing::ResourceFolder()) / "demo" / name), 96, 64);
}

// How many pixels of two images of one size differ.
int DifferingPixels(const platform::Image& a, const platform::Image& b) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) differing += a.Pixel(x, y) != b.Pixel(x, y);
  return differing;
}

class CanvasControllerRealEngineTest : public testing::CanvasControllerFixture {
 protected:
  std::shared_ptr<CAutoTinvoloInterface> makeBridge() override {
    return std::make_shared<CAutoTinvoloInterface>(realEngineFunctions(), clock, [](std::string_view) {});
  }
  std::string applicationPath() const override { return testing::ResourceFolder(); }
};

TEST_F(CanvasControllerRealEngineTest, NextInMidPaintingKeepsThePartialPaintingAndTeardownKeepsNothing) {
  const platform::Image photos[] = {DemoPhoto("coffee.png"), DemoPhoto("chelsea.png")};
  UsePictures(2, [&photos](int i) { return platform::EncodePng(photos[i]); });

  // The first painting (some 1,700 bands in all) waits with its 600th band on screen until Next has asked
  // it to stop.
  std::weak_ptr<CAutoTinvoloInterface> weak_bridge = bridge;
  environment->holdAfterBand(600, [weak_bridge] {
    const auto b = weak_bridge.lock();
    return b == nullptr || b->stopRequested();
  });
  controller->StartSlideShowTimer();
  ASSERT_TRUE(spinUntil([this] { return environment->held(); }));
  const std::shared_ptr<Picture> first = pictureAt(0);
  EXPECT_EQ(manager.slideShowIndex, 0);
  EXPECT_FALSE(first->isAutoPaintComplete);

  // Next waits for the stopped worker; the worker it starts waits for the main thread to pick its
  // picture, so what is seen here is what the stopped painting left.
  controller->nextButtonClicked();
  EXPECT_EQ(controller->stopReason.load(), kStopByNext);  // the engine did not finish: a partial painting
  EXPECT_TRUE(first->isAutoPaintComplete);
  const std::optional<std::string> kept_bytes = platform::ReadWholeFile(PaintingFile(0));
  ASSERT_TRUE(kept_bytes.has_value());
  EXPECT_EQ(kept_bytes, platform::ReadWholeFile(Cache::documentsPath() / "Temp.png"));
  ASSERT_NE(first->imageData(), nullptr);
  EXPECT_EQ(std::string(first->imageData()->begin(), first->imageData()->end()), *kept_bytes);
  const platform::Image kept = platform::DecodeImageFile(PaintingFile(0));
  ASSERT_EQ(kept.width(), 96);
  ASSERT_EQ(kept.height(), 64);
  // Strokes were laid (the painting is not the photograph), and it is what the canvas shows now.
  EXPECT_GT(DifferingPixels(kept, photos[0]), 96 * 64 / 10);
  ASSERT_EQ(canvas->source().width(), 96);
  EXPECT_EQ(DifferingPixels(kept, canvas->source()), 0);
  ASSERT_EQ(history->thumbnailArray().size(), 1u);
  EXPECT_EQ(history->thumbnailArray()[0]->slideShowIndex(), 0);
  EXPECT_EQ(fs::path(history->thumbnailArray()[0]->paintingPath()), PaintingFile(0));
  testing::WriteSideBySide(photos[0], kept, "controller_real_engine_next.png");

  // The fly-in brought the controls up: the next picture shows unpainted, the controls go a second after
  // the fly-in, and the tick repeatRate later paints it. Teardown meets that painting in mid-course.
  std::weak_ptr<CanvasController> weak_controller = controller;
  environment->holdAfterBand(environment->bands() + 300, [weak_controller] {
    const auto c = weak_controller.lock();
    return c == nullptr || c->viewCleanupInProgress.load();
  });
  ASSERT_TRUE(spinUntil([this] { return environment->held(); }));
  EXPECT_EQ(manager.slideShowIndex, 1);
  const std::shared_ptr<Picture> second = pictureAt(1);
  controller->releaseResources();
  EXPECT_TRUE(controller->released());
  EXPECT_FALSE(CanvasController::autoPaintRunning());
  EXPECT_FALSE(second->isAutoPaintComplete);
  EXPECT_TRUE(history->thumbnailArray().empty());
  EXPECT_FALSE(fs::exists(PaintingFile(1)));
}

// The progress label over a real painting, read as the bar's timer reads it while the painting is held at
// a band on screen: it rises with the painting, says "Done" over the finished painting, and leaves "Done"
// as soon as the next, unpainted picture is shown.
TEST_F(CanvasControllerRealEngineTest, TheProgressLabelFollowsThePaintingAndSaysDoneOnlyWhenItIsFinished) {
  const platform::Image photos[] = {DemoPhoto("coffee.png"), DemoPhoto("chelsea.png")};
  UsePictures(2, [&photos](int i) { return platform::EncodePng(photos[i]); });
  controller->showProgressBar();
  ASSERT_NE(controller->progressController, nullptr);
  platform::ui::Label& label = controller->progressController->progressLabel();

  // Held at bands spread over the painting (some 1,700 in all), until the label has been read.
  const int bands[] = {150, 450, 900, 1300};
  std::vector<std::string> labels;
  bool started = false;
  for (int band : bands) {
    auto read = std::make_shared<std::atomic<bool>>(false);
    environment->holdAfterBand(band, [read] { return read->load(); });
    if (!started) controller->StartSlideShowTimer(), started = true;
    ASSERT_TRUE(spinUntil([this] { return environment->held(); })) << "band " << band;
    controller->setProgress();  // what the bar's timer does every second
    labels.push_back(label.text());
    read->store(true);
  }
  const std::shared_ptr<Picture> first = pictureAt(0);
  ASSERT_TRUE(spinUntil([&first] { return first->isAutoPaintComplete; }));
  ASSERT_TRUE(settle());

  controller->setProgress();
  const std::string finished = label.text();

  std::string line;
  for (const std::string& l : labels) line += l + ", ";
  std::printf("labels: %s%s\n", line.c_str(), finished.c_str());
  // Every reading during the painting is a percentage, rising, and above 0 from the 450th band on (the canvas
  // is then mostly covered by the first, broad strokes).
  int previous = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    ASSERT_NE(labels[i], "Done") << "band reading " << i;
    const int percent = std::atoi(labels[i].c_str());
    if (bands[i] >= 450) {
      EXPECT_GT(percent, 0) << labels[i] << " at band " << bands[i];
    }
    EXPECT_GE(percent, previous) << labels[i];
    previous = percent;
  }
  EXPECT_GE(previous, std::atoi(labels[0].c_str()) + 10) << "the label did not follow the painting";
  EXPECT_EQ(finished, "Done");

  // Next shows the next picture unpainted (the controls are up): the label no longer says "Done". The
  // finished painting's flight runs out first and the controls stay up, so no tick paints the next picture
  // however long the show takes to reach it.
  ASSERT_TRUE(finishFlyIn());
  hooks->menu = true;
  controller->nextButtonClicked();
  ASSERT_TRUE(spinUntil([this] { return manager.slideShowIndex == 1; }));
  ASSERT_TRUE(settle());
  EXPECT_FALSE(pictureAt(1)->isAutoPaintComplete);
  EXPECT_EQ(label.text(), "0 %");
}

}  // namespace
}  // namespace lumavista
