// The photo picker: which files of the pictures folder it offers, the thumbnails its worker delivers to
// the main loop (only those near the screen, a bounded number kept), and what a pick hands over for a
// good and a bad file.
#include "platform/widgets/image_picker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/graphics/image_codec.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"
#include "platform/services/picture_folder.h"
#include "platform/tests/scoped_fixtures.h"
#include "platform/widgets/scroll_view.h"
#include "platform/widgets/thumbnail_cache.h"

namespace platform::ui {
namespace {

namespace fs = std::filesystem;

Image Ramp(int32_t width, int32_t height) {
  PixelBuffer pixels(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      pixels.Row(y)[x] = MakePixel(static_cast<uint8_t>(255 * x / width), static_cast<uint8_t>(255 * y / height), 99);
  return Image(std::move(pixels));
}

struct Recorder : ImagePickerDelegate {
  void imagePickerController(ImagePickerController&, ImagePickerInfo const& info) override { picks.push_back(info); }
  std::vector<ImagePickerInfo> picks;
};

class ImagePickerTest : public ::testing::Test {
 protected:
  fs::path folder() const { return fs::path(dir.path()); }
  void Write(std::string const& name, std::string_view bytes) { WriteFileAtomically(folder() / name, bytes); }

  MainThreadScope main;
  fixture::TempDir dir;
};

TEST_F(ImagePickerTest, OffersThePngAndJpegFilesDirectlyInTheFolderSortedByName) {
  WritePngFile(Ramp(8, 8), folder() / "b.PNG");
  WriteJpegFile(Ramp(8, 8), folder() / "a.jpeg", 90);
  WriteJpegFile(Ramp(8, 8), folder() / "c.jpg", 90);
  Write("notes.txt", "x");
  Write(".hidden.png", "x");
  fs::create_directories(folder() / "sub");
  WritePngFile(Ramp(8, 8), folder() / "sub" / "d.png");
  fs::create_directories(folder() / "folder.png");
  fs::create_symlink(folder() / "c.jpg", folder() / "e.jpg");
  fs::create_symlink(folder() / "missing.jpg", folder() / "f.jpg");
  std::vector<std::string> names;
  for (const fs::path& path : ListPictureFiles(folder())) names.push_back(path.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"a.jpeg", "b.PNG", "c.jpg", "e.jpg"}));
  EXPECT_TRUE(ListPictureFiles(folder() / "nowhere").empty());
  EXPECT_EQ(DefaultPicturesFolder("/srv/photos"), fs::path("/srv/photos"));
}

TEST_F(ImagePickerTest, ThumbnailsArriveOnTheMainLoopAndAPickHandsOverThePicture) {
  WritePngFile(Ramp(300, 200), folder() / "1-wide.png");
  Write("2-broken.jpg", "not a picture");
  WriteJpegFile(Ramp(120, 400), folder() / "3-tall.jpg", 90);
  auto picker = std::make_shared<ImagePickerController>(folder());
  Recorder recorder;
  picker->setDelegate(&recorder);
  ASSERT_EQ(picker->files().size(), 3u);
  picker->view();  // starts the worker
  const auto start = std::chrono::steady_clock::now();
  while (picker->thumbnailsDelivered() < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    main.loop().runOnce();
  ASSERT_EQ(picker->thumbnailsDelivered(), 3u);
  EXPECT_EQ(picker->thumbnail(0).width(), 70);
  EXPECT_EQ(picker->thumbnail(0).height(), 70);
  EXPECT_TRUE(picker->thumbnail(1).empty());  // the broken file keeps its grey place
  EXPECT_EQ(picker->thumbnail(2).height(), 70);
  EXPECT_EQ(ImagePickerController::thumbnailRect(5), Rect(78, 94, 70, 70));

  picker->pick(0);
  picker->pick(1);
  picker->pick(7);  // out of range: nothing
  ASSERT_EQ(recorder.picks.size(), 2u);
  EXPECT_EQ(recorder.picks[0].mediaURL, folder() / "1-wide.png");
  EXPECT_EQ(recorder.picks[0].originalImage.width(), 300);
  EXPECT_TRUE(recorder.picks[0].error.empty());
  EXPECT_TRUE(recorder.picks[1].originalImage.empty());
  EXPECT_FALSE(recorder.picks[1].error.empty());
}

TEST_F(ImagePickerTest, APickerLetGoBeforeItsThumbnailsStopsItsWorker) {
  for (int i = 0; i < 6; ++i) WritePngFile(Ramp(200, 200), folder() / (std::to_string(i) + ".png"));
  {
    auto picker = std::make_shared<ImagePickerController>(folder());
    picker->view();
  }
  const auto start = std::chrono::steady_clock::now();
  while (runningDetachedThreads() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
    main.loop().runOnce();
  EXPECT_EQ(runningDetachedThreads(), 0);
  main.loop().runOnce();  // its late posts find no picker
}

TEST(ThumbnailCache, HoldsAtMostItsCapacityAndLetsTheLeastRecentlyUsedGo) {
  const Bitmap bitmap = Bitmap::fromImage(Ramp(4, 4));
  ThumbnailCache cache(3);
  EXPECT_EQ(cache.put(10, bitmap), std::nullopt);
  EXPECT_EQ(cache.put(11, bitmap), std::nullopt);
  EXPECT_EQ(cache.put(12, bitmap), std::nullopt);
  cache.touch(10);                                   // 11 is now the least recently used
  EXPECT_EQ(cache.put(13, bitmap), std::optional<size_t>(11));
  EXPECT_EQ(cache.put(12, bitmap), std::nullopt);    // replacing one makes no room
  EXPECT_EQ(cache.put(14, bitmap), std::optional<size_t>(10));
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.peek(10), nullptr);
  EXPECT_EQ(cache.peek(11), nullptr);
  for (size_t kept : {12, 13, 14}) EXPECT_NE(cache.peek(kept), nullptr) << kept;
  for (size_t i = 100; i < 1000; ++i) cache.put(i, bitmap);
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(ThumbnailCache(0).capacity(), 1u);
}

// Many pictures: only those near the screen are decoded and at most the bound is kept; scrolling away
// lets the first go, and scrolling back decodes them again.
TEST_F(ImagePickerTest, KeepsTheThumbnailsNearTheScreenOnlyAndDecodesThemAgainWhenScrolledBack) {
  constexpr size_t kFiles = 240;
  constexpr size_t kKept = 48;
  const std::vector<uint8_t> png = EncodePng(Ramp(8, 8));
  for (size_t i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%04zu.png", i);
    WriteFileAtomically(folder() / name, std::span<const uint8_t>(png));
  }
  auto picker = std::make_shared<ImagePickerController>(folder(), kKept);
  ASSERT_EQ(picker->files().size(), kFiles);
  picker->view();
  auto* grid = dynamic_cast<ScrollView*>(picker->view().subviews().at(1).get());
  ASSERT_NE(grid, nullptr);

  // Waits until every file from `first` to `end` has its thumbnail (the wait is a watchdog only).
  const auto wait_for = [&](size_t first, size_t end) {
    const auto start = std::chrono::steady_clock::now();
    const auto all_there = [&] {
      for (size_t i = first; i < end; ++i)
        if (picker->thumbnail(i).empty()) return false;
      return true;
    };
    while (!all_there() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) main.loop().runOnce();
    return all_there();
  };
  // Also waits for the worker to stop: nothing more is on its way.
  const auto settle = [&] {
    const auto start = std::chrono::steady_clock::now();
    while (runningDetachedThreads() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
      main.loop().runOnce();
    main.loop().runOnce();
  };

  ASSERT_TRUE(wait_for(0, 8));  // the first rows, on screen
  settle();
  EXPECT_LE(picker->thumbnailsHeld(), kKept);
  const size_t first_round = picker->thumbnailsDelivered();
  EXPECT_LE(first_round, kKept);        // far files were never decoded
  EXPECT_TRUE(picker->thumbnail(kFiles - 1).empty());

  // To the end: the last files come, the first go.
  grid->setContentOffset(grid->maximumContentOffset());
  ASSERT_TRUE(wait_for(kFiles - 8, kFiles));
  settle();
  EXPECT_LE(picker->thumbnailsHeld(), kKept);
  EXPECT_TRUE(picker->thumbnail(0).empty());
  const size_t second_round = picker->thumbnailsDelivered();

  // Back to the top: the first files are decoded again.
  grid->setContentOffset(Point{0, 0});
  ASSERT_TRUE(wait_for(0, 8));
  settle();
  EXPECT_GT(picker->thumbnailsDelivered(), second_round);
  EXPECT_LE(picker->thumbnailsHeld(), kKept);
  EXPECT_TRUE(picker->thumbnail(kFiles - 1).empty());
}

TEST(ImagePickerThumbnail, IsTheCentredSquareResampled) {
  PixelBuffer pixels(30, 10);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 30; ++x) pixels.Row(y)[x] = x < 10 || x >= 20 ? MakePixel(255, 0, 0) : MakePixel(0, 0, 255);
  const Image thumbnail = ImagePickerController::squareThumbnail(Image(std::move(pixels)));
  ASSERT_EQ(thumbnail.width(), 70);
  ASSERT_EQ(thumbnail.height(), 70);
  for (int32_t x : {0, 35, 69}) EXPECT_EQ(thumbnail.Pixel(x, 35), MakePixel(0, 0, 255)) << x;
  EXPECT_TRUE(ImagePickerController::squareThumbnail(Image()).empty());
}

}  // namespace
}  // namespace platform::ui
