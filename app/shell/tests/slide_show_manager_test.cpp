// The play order, the picture sources, loading the picture at the position, and the painting files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/shell/cache.h"
#include "app/shell/slide_show_manager.h"
#include "app/shell/tests/app_fixture.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/graphics/image_codec.h"
#include "platform/services/fakes.h"

namespace lumavista {
namespace {

namespace fs = std::filesystem;
using testing::AppDataTest;

std::vector<uint8_t> PngBytes(int32_t width, int32_t height, uint32_t colour) {
  platform::PixelBuffer buffer(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) buffer.Row(y)[x] = colour;
  return platform::EncodePng(platform::Image(std::move(buffer)));
}

// Records the image notices a picture's tile would get.
class CountingPictureTile : public PictureDelegate {
 public:
  void pictureSelectionChanged(Picture&) override {}
  void PictureGotImage(Picture&) override { ++image_changes; }
  int image_changes = 0;
};

class SlideShowManagerTest : public AppDataTest {
 protected:
  void SetUp() override {
    AppDataTest::SetUp();
    Cache::cache().slideShowSettings = std::make_shared<SlideShow>();
    Cache::cache().preferredStockImageIndex = -1;
  }
  SlideShow& settings() { return *Cache::cache().slideShowSettings; }

  // Every download is answered 200 with `photo`.
  void AnswerEveryDownloadWith(std::vector<uint8_t> photo) {
    http.SetRespond([photo = std::move(photo)](const platform::FakeHttpClient::Request&) {
      platform::HttpResponse reply;
      reply.status = 200;
      reply.body.assign(photo.begin(), photo.end());
      return reply;
    });
  }

  // Every download times out.
  void TimeOutEveryDownload() {
    http.SetRespond([](const platform::FakeHttpClient::Request&) {
      platform::HttpResponse reply;
      reply.failure = platform::HttpFailure::kTimeout;
      reply.error = "Operation timed out";
      return reply;
    });
  }

  // One picture per letter: 'd' a device picture, 'f' a Facebook photo; upper case when painted. The
  // pids are 1, 2, ... and the play order is the identity.
  void UsePictures(std::string_view kinds, int32_t sources) {
    settings().pictures.clear();
    for (char kind : kinds) {
      auto picture = std::make_shared<Picture>();
      picture->isiPadPicture = kind == 'd' || kind == 'D';
      picture->isAutoPaintComplete = kind == 'D' || kind == 'F';
      picture->pid = std::to_string(settings().pictures.size() + 1);
      picture->delegate = tile;
      settings().pictures.push_back(picture);
    }
    settings().slideShowSources = sources;
    manager.pictureArrayIndex.clear();
    for (size_t i = 0; i < kinds.size(); ++i) manager.pictureArrayIndex.push_back(static_cast<int32_t>(i));
  }
  std::shared_ptr<Picture> PictureAtPosition(int32_t position) {
    return settings().pictures[static_cast<size_t>(manager.pictureArrayIndex[static_cast<size_t>(position)])];
  }
  void Touch(const fs::path& path) { platform::WriteFileAtomically(path, std::string_view("x")); }

  // A photo download's body runs at once, on the test's thread; its end waits in `ends` until RunEnds().
  LoaderThreads Loaders() {
    LoaderThreads loaders;
    loaders.startThread = [](LoaderThreads::Task body) { body(); };
    loaders.postToMain = [this](LoaderThreads::Task task) {
      ends.push_back(std::move(task));
      if (!hold_ends) RunEnds();
    };
    return loaders;
  }
  void RunEnds() {
    while (!ends.empty()) {
      LoaderThreads::Task task = std::move(ends.front());
      ends.pop_front();
      task();
    }
  }
  // The show at its first picture fetches the next one ahead; that download's end is held and handed back
  // to be run when the test says (empty, after a failure, when it is not the one download).
  LoaderThreads::Task HoldTheDownloadAhead() {
    hold_ends = true;
    manager.slideShowIndex = 0;
    manager.LoadNextInBackground();
    if (ends.size() != 1u) {
      ADD_FAILURE() << ends.size() << " downloads ahead";
      return {};
    }
    LoaderThreads::Task end = std::move(ends.front());
    ends.pop_front();
    return end;
  }

  std::shared_ptr<CountingPictureTile> tile = std::make_shared<CountingPictureTile>();
  platform::FakeHttpClient http{[](std::function<void()> task) { task(); }};
  bool hold_ends = false;
  std::deque<LoaderThreads::Task> ends;
  SlideShowManager manager{http, Loaders()};
};

TEST_F(SlideShowManagerTest, MovesFilteredByTheSources) {
  const struct {
    const char* what;
    const char* kinds;
    int32_t sources;
    int32_t position;
    int32_t next;
    int32_t previous;
    bool can_next;
    bool can_previous;
    bool complete;
  } rows[] = {
      {"empty list", "", 3, -1, 0, -2, false, false, true},
      {"both sources: neighbours unchecked", "dD", 3, 1, 2, 0, false, false, true},
      {"both sources in the middle", "DdD", 3, 1, 2, 0, true, true, false},
      {"device pictures over Facebook photos only", "fff", 1, -1, -1, -1, false, false, true},
      {"sources 0 match nothing", "dfd", 0, 0, -1, -1, false, false, false},
      {"device pictures skip Facebook photos", "DfFd", 1, 3, -1, 0, false, true, false},
      {"Facebook photos skip device pictures", "FdDf", 2, 0, 3, -1, true, false, true},
      {"Facebook photo before the first picture", "dfd", 2, -1, 1, -1, true, false, true},
      {"previous picture not painted yet", "dfD", 1, 2, -1, 0, false, false, true},
      {"past the end", "dd", 1, 2, -1, 1, false, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    UsePictures(row.kinds, row.sources);
    manager.slideShowIndex = row.position;
    EXPECT_EQ(manager.GetNextIndex(row.position), row.next);
    EXPECT_EQ(manager.GetPreviousIndex(row.position), row.previous);
    EXPECT_EQ(manager.CanGoToNext(), row.can_next);
    EXPECT_EQ(manager.CanGoToPrevious(), row.can_previous);
    EXPECT_EQ(manager.currentAutopaintingComplete(), row.complete);
  }
}

TEST_F(SlideShowManagerTest, EmptyListAndUnmatchedSourcesLoadNothing) {
  UsePictures("", 3);
  manager.StartSlideShowLoop();
  manager.GetNext();
  EXPECT_EQ(settings().currentPicture, nullptr);
  manager.GetCurrent();
  EXPECT_EQ(settings().currentPicture, nullptr);
  EXPECT_EQ(manager.GetPreviousImage(), nullptr);

  UsePictures("ff", 1);
  manager.slideShowIndex = -1;
  settings().currentPicture = settings().pictures[0];
  manager.GetNext();
  EXPECT_EQ(manager.slideShowIndex, -1);
  EXPECT_EQ(settings().currentPicture, nullptr);
}

TEST_F(SlideShowManagerTest, RunForwardToTheEndAndRestart) {
  const fs::path library = Cache::photoLibraryPath();
  UsePictures("dd", 1);
  for (int i = 0; i < 2; ++i) {
    const fs::path file = library / (std::to_string(i + 1) + ".jpg");
    platform::WriteFileAtomically(file, std::span<const uint8_t>(PngBytes(8, 6, 0x336699)));
    settings().pictures[static_cast<size_t>(i)]->URL = file.string();
  }
  manager.slideShowIndex = -1;
  manager.GetNext();
  EXPECT_EQ(manager.slideShowIndex, 0);
  EXPECT_EQ(manager.lastSlideShowIndex, 0);
  ASSERT_EQ(settings().currentPicture, PictureAtPosition(0));
  ASSERT_NE(settings().currentPicture->imageData(), nullptr);
  EXPECT_TRUE(manager.currentImageIsLastPaintedImage());
  settings().currentPicture->isAutoPaintComplete = true;
  ASSERT_TRUE(manager.CanGoToNext());
  manager.GetNext();
  EXPECT_EQ(manager.slideShowIndex, 1);
  // Moving on drops the data of the picture before.
  EXPECT_EQ(PictureAtPosition(0)->imageData(), nullptr);
  EXPECT_TRUE(PictureAtPosition(0)->isAutoPaintComplete);
  EXPECT_TRUE(manager.CanGoToPrevious());
  EXPECT_FALSE(manager.CanGoToNext());

  Touch(Cache::documentsPath() / "Temp0.png");
  manager.restartSlideShow();
  EXPECT_EQ(manager.slideShowIndex, -1);
  EXPECT_EQ(manager.lastSlideShowIndex, -1);
  EXPECT_TRUE(manager.currentAutopaintingComplete());
  EXPECT_FALSE(PictureAtPosition(0)->isAutoPaintComplete);
  EXPECT_EQ(PictureAtPosition(1)->imageData(), nullptr);
  EXPECT_FALSE(fs::exists(Cache::documentsPath() / "Temp0.png"));
  manager.GetNext();
  EXPECT_EQ(manager.slideShowIndex, 0);
}

TEST_F(SlideShowManagerTest, UnshuffledRebuildKeepsTheCurrentPictureCurrent) {
  UsePictures("dddddd", 1);
  manager.pictureArrayIndex = {4, 2, 0, 5, 1, 3};
  manager.slideShowIndex = 3;  // picture 5
  PictureAtPosition(3)->setImageData(std::make_shared<const std::vector<uint8_t>>(1, uint8_t{1}));
  PictureAtPosition(0)->setImageData(std::make_shared<const std::vector<uint8_t>>(1, uint8_t{1}));
  PictureAtPosition(0)->isAutoPaintComplete = true;
  Touch(Cache::documentsPath() / "Temp1.png");
  manager.shufflePictures(false);
  EXPECT_EQ(manager.pictureArrayIndex, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(manager.slideShowIndex, 5);
  EXPECT_EQ(manager.lastSlideShowIndex, 5);
  EXPECT_NE(settings().pictures[5]->imageData(), nullptr);
  EXPECT_EQ(settings().pictures[4]->imageData(), nullptr);
  EXPECT_FALSE(settings().pictures[4]->isAutoPaintComplete);
  EXPECT_FALSE(fs::exists(Cache::documentsPath() / "Temp1.png"));
}

TEST_F(SlideShowManagerTest, ShuffleIsAPermutationThatStartsBeforeTheFirstPicture) {
  UsePictures("dddddddd", 1);
  std::set<std::vector<int32_t>> orders;
  for (int run = 0; run < 20; ++run) {
    manager.slideShowIndex = -1;
    manager.shufflePictures(true);
    std::vector<int32_t> sorted = manager.pictureArrayIndex;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(manager.slideShowIndex, -1);
    orders.insert(manager.pictureArrayIndex);
  }
  EXPECT_GT(orders.size(), 1u);
}

// A shuffled run started again in the same process (the show after the demo show) starts before its first
// position, whatever the run before it reached: its first round reaches every picture.
TEST_F(SlideShowManagerTest, AShuffledRunStartedAgainReachesEveryPictureInItsFirstRound) {
  UsePictures("ddddd", 1);
  settings().shuffleImages = true;
  for (int run = 0; run < 12; ++run) {
    SCOPED_TRACE(run);
    manager.StartSlideShowLoop();
    EXPECT_EQ(manager.slideShowIndex, -1);
    std::set<std::string> seen;
    while (manager.CanGoToNext()) {
      manager.GetNext();
      ASSERT_NE(settings().currentPicture, nullptr);
      seen.insert(*settings().currentPicture->pid);
    }
    EXPECT_EQ(seen.size(), 5u);
    // The screen goes and comes back mid-show: the next run starts from some picture of this one.
    manager.slideShowIndex = run % 5;
  }
  // Unshuffled, a new run starts at position 0 in the identity order.
  settings().shuffleImages = false;
  manager.slideShowIndex = 3;
  manager.StartSlideShowLoop();
  EXPECT_EQ(manager.slideShowIndex, 0);
  EXPECT_EQ(manager.pictureArrayIndex, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(SlideShowManagerTest, ThePreferredDemoPictureStartsTheFirstShuffleOnly) {
  UsePictures("dddddd", 1);
  Cache::cache().preferredStockImageIndex = 3;
  manager.StartSlideShowLoop();  // shuffle off: the identity order
  EXPECT_EQ(manager.slideShowIndex, 0);
  EXPECT_EQ(Cache::cache().preferredStockImageIndex, 3);
  manager.shufflePictures(true);
  ASSERT_GE(manager.slideShowIndex, 0);
  EXPECT_EQ(PictureAtPosition(manager.slideShowIndex)->pid, "4");
  EXPECT_EQ(manager.lastSlideShowIndex, manager.slideShowIndex);
  EXPECT_EQ(Cache::cache().preferredStockImageIndex, -1);
  // A later shuffle keeps the current picture current instead.
  const std::string pid = *PictureAtPosition(manager.slideShowIndex)->pid;
  manager.shufflePictures(true);
  EXPECT_EQ(PictureAtPosition(manager.slideShowIndex)->pid, pid);
}

TEST_F(SlideShowManagerTest, JumpsOnlyToPaintedPictures) {
  UsePictures("dDd", 1);
  manager.slideShowIndex = 2;
  manager.jumpIndex = 0;
  manager.jumpToIndex();
  EXPECT_EQ(manager.slideShowIndex, 2);
  manager.jumpIndex = 5;
  manager.jumpToIndex();
  EXPECT_EQ(manager.slideShowIndex, 2);
  manager.jumpIndex = 1;
  manager.jumpToIndex();
  EXPECT_EQ(manager.slideShowIndex, 1);
  EXPECT_EQ(settings().currentPicture, PictureAtPosition(1));
}

TEST_F(SlideShowManagerTest, PreviousImageOnlyWithLoadedData) {
  UsePictures("ddd", 1);
  manager.slideShowIndex = 2;
  EXPECT_EQ(manager.GetPreviousImage(), nullptr);
  PictureAtPosition(1)->setImageData(std::make_shared<const std::vector<uint8_t>>(1, uint8_t{1}));
  EXPECT_EQ(manager.GetPreviousImage(), PictureAtPosition(1));
  manager.slideShowIndex = 0;
  EXPECT_EQ(manager.GetPreviousImage(), nullptr);
  PictureAtPosition(0)->setImageData(std::make_shared<const std::vector<uint8_t>>(1, uint8_t{1}));
  EXPECT_EQ(manager.GetPreviousImage(), PictureAtPosition(0));
  manager.slideShowIndex = 3;
  EXPECT_EQ(manager.GetPreviousImage(), nullptr);
}

TEST_F(SlideShowManagerTest, LoadsFilesPaintingsAndDownloads) {
  const fs::path library = Cache::photoLibraryPath();
  UsePictures("dDfdd", 3);
  const fs::path device = library / "8.png";
  platform::WriteFileAtomically(device, std::span<const uint8_t>(PngBytes(40, 30, 0x112233)));
  settings().pictures[0]->URL = device.string();
  // The painting of position 1.
  platform::WriteFileAtomically(Cache::documentsPath() / "Temp1.png", std::span<const uint8_t>(PngBytes(20, 10, 0x445566)));
  settings().pictures[1]->URL = device.string();
  settings().pictures[2]->URL = "https://photos.example/3.jpg";
  const std::vector<uint8_t> photo = PngBytes(16, 12, 0x778899);
  AnswerEveryDownloadWith(photo);
  // A stored path outside the imported-pictures folder is not read: the picture's file is missing.
  Touch(Cache::documentsPath() / "outside.png");
  settings().pictures[3]->URL = (library / "../outside.png").string();
  settings().pictures[4]->URL = (library / "missing.png").string();

  // The log says why a device picture is not read: refused, or missing (named by its file).
  std::vector<std::string> log;
  const platform::LogSink previous = platform::SetLogSink([&](std::string_view line) { log.emplace_back(line); });
  const struct {
    int32_t position;
    int32_t width;  // 0: no image
    int32_t height;
    uint32_t colour;
    const char* log;  // the line logged for a picture without an image
    bool missing;
  } expected[] = {{0, 40, 30, 0x112233, nullptr, false},
                  {1, 20, 10, 0x445566, nullptr, false},
                  {2, 16, 12, 0x778899, nullptr, false},
                  {3, 0, 0, 0, "picture file refused: not a file directly in a picture folder", true},
                  {4, 0, 0, 0, "picture file missing: missing.png", true}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.position);
    manager.slideShowIndex = e.position;
    const int before = tile->image_changes;
    log.clear();
    const std::shared_ptr<Picture> picture = manager.GetImageforPicture();
    ASSERT_EQ(picture, PictureAtPosition(e.position));
    EXPECT_GT(tile->image_changes, before);
    EXPECT_EQ(picture->cannotBeOpened, e.width == 0);
    EXPECT_EQ(picture->fileMissing, e.missing);
    if (e.width == 0) {
      EXPECT_EQ(picture->imageData(), nullptr);
      EXPECT_EQ(log, std::vector<std::string>{e.log});
      continue;
    }
    ASSERT_NE(picture->imageData(), nullptr);
    const platform::Image image = platform::DecodeImage(*picture->imageData());
    EXPECT_EQ(image.width(), e.width);
    EXPECT_EQ(image.height(), e.height);
    EXPECT_EQ(image.Pixel(0, 0), e.colour);
  }
  platform::SetLogSink(previous);
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0].url, "https://photos.example/3.jpg");

  // A failed download leaves the photo without data.
  http.SetRespond({});
  PictureAtPosition(2)->setImageData(nullptr);
  PictureAtPosition(2)->URL = "https://photos.example/4.jpg";
  manager.slideShowIndex = 2;
  EXPECT_EQ(manager.GetImageforPicture()->imageData(), nullptr);
}

// A photo's download tells why it brought no picture, in the picture and in the manager's last failure.
TEST_F(SlideShowManagerTest, AFailedDownloadSaysWhy) {
  const std::vector<uint8_t> photo = PngBytes(16, 12, 0x778899);
  const struct {
    const char* what;
    platform::HttpResponse reply;
    const char* failure;  // empty: the photo loads
  } cases[] = {
      {"a photo", {platform::HttpFailure::kNone, "", 200, "image/png", std::string(photo.begin(), photo.end())}, ""},
      {"too late",
       {platform::HttpFailure::kTimeout, "Operation timed out after 30000 milliseconds", 0, "", ""},
       "timed out"},
      {"a server error", {platform::HttpFailure::kNone, "", 500, "text/html", "<html>oops</html>"}, "HTTP 500"},
      {"a closed connection",
       {platform::HttpFailure::kNetwork, "transfer closed with 1000 bytes remaining to read", 0, "", ""},
       "the connection was closed"},
      {"an unreachable host",
       {platform::HttpFailure::kUnreachable, "Failed to connect to 127.0.0.1 port 44207", 0, "", ""},
       "the server could not be reached"},
      {"too large",
       {platform::HttpFailure::kTooLarge, "the reply is larger than 33554432 bytes", 0, "", ""},
       "the reply was too large"},
      {"not an image", {platform::HttpFailure::kNone, "", 200, "text/html", "<html>Welcome</html>"}, "not a picture"},
  };
  UsePictures("f", 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings().pictures[0]->URL = std::string("https://photos.example/") + c.what + ".jpg";  // none kept
    http.SetRespond([&](const platform::FakeHttpClient::Request&) { return c.reply; });
    manager.resetAllImages();
    manager.slideShowIndex = 0;
    const std::shared_ptr<Picture> picture = manager.GetImageforPicture();
    EXPECT_EQ(picture->openFailure, c.failure);
    EXPECT_EQ(picture->cannotBeOpened, *c.failure != '\0');
    EXPECT_EQ(picture->imageData() == nullptr, *c.failure != '\0');
    if (*c.failure != '\0') {
      EXPECT_EQ(manager.lastOpenFailure(), c.failure);
    }
  }
}

// The download runs in the background: the photo comes back without data at once, its download can be
// waited for, and a second load while it runs starts no other. Its end stores the photo; a download whose
// picture dropped its data meanwhile (a reset, the screen's clean-up) stores nothing.
TEST_F(SlideShowManagerTest, DownloadsEndInTheBackgroundAndDroppedOnesStoreNothing) {
  const std::vector<uint8_t> photo = PngBytes(16, 12, 0x778899);
  AnswerEveryDownloadWith(photo);
  UsePictures("ff", 2);
  for (int i = 0; i < 2; ++i) settings().pictures[static_cast<size_t>(i)]->URL = "https://photos.example/" + std::to_string(i) + ".jpg";
  hold_ends = true;
  manager.slideShowIndex = 0;
  const std::shared_ptr<Picture> picture = manager.GetImageforPicture();
  EXPECT_EQ(picture->imageData(), nullptr);
  EXPECT_FALSE(picture->cannotBeOpened);
  const std::shared_ptr<const PhotoDownload> download = manager.downloadOf(*picture);
  ASSERT_NE(download, nullptr);
  EXPECT_FALSE(download->finished());
  manager.GetImageforPicture();
  EXPECT_EQ(http.requests.size(), 1u);
  const int before = tile->image_changes;
  RunEnds();
  EXPECT_TRUE(download->finished());
  EXPECT_NE(picture->imageData(), nullptr);
  EXPECT_GT(tile->image_changes, before);
  EXPECT_EQ(manager.downloadOf(*picture), nullptr);

  // On its way when a new show begins with its picture current: it still ends for the picture, but keeps
  // no file for the new show.
  settings().shuffleImages = false;
  picture->setImageData(nullptr);
  picture->URL = "https://photos.example/new-show.jpg";
  manager.slideShowIndex = 0;
  manager.GetImageforPicture();
  ASSERT_NE(manager.downloadOf(*picture), nullptr);
  manager.StartSlideShowLoop();
  ASSERT_EQ(manager.slideShowIndex, 0);
  RunEnds();
  EXPECT_EQ(manager.downloadOf(*picture), nullptr) << "the show would wait for it for ever";
  EXPECT_NE(picture->imageData(), nullptr);
  EXPECT_TRUE(platform::ListFolder(SlideShowManager::KeptPhotosFolder()).empty());

  // Dropped while on its way.
  manager.slideShowIndex = 1;
  const std::shared_ptr<Picture> second = manager.GetImageforPicture();
  const std::shared_ptr<const PhotoDownload> dropped = manager.downloadOf(*second);
  ASSERT_NE(dropped, nullptr);
  manager.resetAllImages();
  EXPECT_TRUE(dropped->finished());
  EXPECT_EQ(manager.downloadOf(*second), nullptr);
  RunEnds();
  EXPECT_EQ(second->imageData(), nullptr);

  // Left behind by the screen's clean-up, with its picture gone from the list.
  second->URL = "https://photos.example/left.jpg";
  manager.slideShowIndex = 1;
  manager.GetImageforPicture();
  settings().pictures.clear();
  manager.cleanupImageMemory();
  RunEnds();
  EXPECT_EQ(second->imageData(), nullptr);
}

// While a picture is painted the Facebook photo after it is fetched ahead, once; a photo fetched ahead that
// failed is the answer of the load that reaches it, and the next load of it asks again, in the same round
// or a later one. So does the next load after a failed download of its own.
TEST_F(SlideShowManagerTest, TheNextPhotoIsFetchedAheadOnce) {
  UsePictures("dfdf", 3);
  for (int i = 0; i < 4; ++i) settings().pictures[static_cast<size_t>(i)]->URL = "https://photos.example/" + std::to_string(i) + ".jpg";
  TimeOutEveryDownload();
  manager.slideShowIndex = 0;
  manager.LoadNextInBackground();
  manager.LoadNextInBackground();
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0].url, "https://photos.example/1.jpg");
  EXPECT_TRUE(PictureAtPosition(1)->cannotBeOpened);
  manager.GetNext();
  EXPECT_EQ(manager.slideShowIndex, 1);
  EXPECT_EQ(http.requests.size(), 1u);
  EXPECT_TRUE(PictureAtPosition(1)->cannotBeOpened);
  EXPECT_EQ(PictureAtPosition(1)->openFailure, "timed out");
  // The next one of a device picture: nothing to fetch.
  manager.slideShowIndex = 1;
  manager.LoadNextInBackground();
  EXPECT_EQ(http.requests.size(), 1u);
  // Loaded again in the same round (Previous, then Next): asked for again.
  manager.GetImageforPicture();
  EXPECT_EQ(http.requests.size(), 2u);
  // Reached again in a later round, after the restart: asked for again (the third timeout from the host).
  manager.restartSlideShow();
  manager.slideShowIndex = 1;
  manager.GetImageforPicture();
  EXPECT_EQ(http.requests.size(), 3u);
}

// A host whose downloads time out kTimeoutsBeforeGivingUpAHost times in a row is given up for the show:
// its other photos fail at once, "timed out", while another host's photos are still asked for (their
// failures do not break the row). A new show asks every host again.
TEST_F(SlideShowManagerTest, AHostThatTimesOutThreeTimesInARowIsGivenUpForTheShow) {
  UsePictures("fffffff", 0);
  const char* const urls[] = {"https://dead.example/0.jpg",      "https://dead.example/1.jpg",
                              "https://slow.example:8443/2.jpg", "https://dead.example/3.jpg",
                              "https://dead.example/4.jpg",      "https://dead.example/5.jpg",
                              "https://slow.example:8443/6.jpg"};
  for (size_t i = 0; i < 7; ++i) settings().pictures[i]->URL = urls[i];
  const std::vector<uint8_t> photo = PngBytes(16, 12, 0x778899);
  http.SetRespond([&](const platform::FakeHttpClient::Request& request) {
    platform::HttpResponse reply;
    if (request.url.find("slow.example") != std::string::npos) {
      reply.status = 500;  // fails, but not by the clock: the dead host's row goes on
      return reply;
    }
    reply.failure = platform::HttpFailure::kTimeout;
    return reply;
  });
  for (int32_t position = 0; position < 7; ++position) {
    manager.slideShowIndex = position;
    manager.GetImageforPicture();
  }
  std::vector<std::string> asked;
  for (const auto& request : http.requests) asked.push_back(request.url);
  // 0, 1 time out; 2 is another host; 3 is the third timeout in a row from the dead host; 4 and 5 are not asked.
  EXPECT_EQ(asked, (std::vector<std::string>{urls[0], urls[1], urls[2], urls[3], urls[6]}));
  for (int32_t position : {4, 5}) {
    EXPECT_TRUE(PictureAtPosition(position)->cannotBeOpened);
    EXPECT_EQ(PictureAtPosition(position)->openFailure, "timed out");
  }
  EXPECT_EQ(PictureAtPosition(6)->openFailure, "HTTP 500");
  // A new show: the host is asked again.
  manager.StartSlideShowLoop();
  manager.slideShowIndex = 4;
  const size_t before = http.requests.size();
  manager.GetImageforPicture();
  ASSERT_EQ(http.requests.size(), before + 1);
  EXPECT_EQ(http.requests.back().url, *PictureAtPosition(4)->URL);
}

// Each host counts its own timeouts: two hosts timing out by turns never add up, each is given up at its
// own third timeout in a row.
TEST_F(SlideShowManagerTest, TwoHostsTimeoutsAreCountedApart) {
  const char* const urls[] = {"https://a.example/0.jpg", "https://a.example/1.jpg", "https://b.example/2.jpg",
                              "https://b.example/3.jpg", "https://a.example/4.jpg", "https://a.example/5.jpg",
                              "https://b.example/6.jpg", "https://b.example/7.jpg"};
  UsePictures("ffffffff", 2);
  for (size_t i = 0; i < 8; ++i) settings().pictures[i]->URL = urls[i];
  TimeOutEveryDownload();
  for (int32_t position = 0; position < 8; ++position) {
    manager.slideShowIndex = position;
    manager.GetImageforPicture();
  }
  std::vector<std::string> asked;
  for (const auto& request : http.requests) asked.push_back(request.url);
  // a: 0, 1, 4 (its third: given up), 5 not asked; b: 2, 3, 6 (its third), 7 not asked.
  EXPECT_EQ(asked, (std::vector<std::string>{urls[0], urls[1], urls[2], urls[3], urls[4], urls[6]}));
}

// A download that failed is never the answer of a later visit in the same round: neither the failure (of the
// load's own download, or of one fetched ahead, reached after its end or while on its way) nor a file of what
// came. The next visit asks again and gets the photo once the host sends it whole; a kept photo whose file
// was damaged is asked for again too.
TEST_F(SlideShowManagerTest, AFailedDownloadIsAskedForAgainOnTheNextVisitOfTheRound) {
  const std::vector<uint8_t> photo = PngBytes(16, 12, 0x778899);
  const std::string cut(photo.begin(), photo.begin() + static_cast<std::ptrdiff_t>(photo.size() / 2));
  const struct {
    const char* what;
    platform::HttpResponse reply;
  } failures[] = {
      {"too late", {platform::HttpFailure::kTimeout, "Operation timed out", 0, "", ""}},
      {"a server error", {platform::HttpFailure::kNone, "", 500, "text/html", "<html>oops</html>"}},
      {"cut short", {platform::HttpFailure::kNone, "", 200, "image/png", cut}},
      {"empty", {platform::HttpFailure::kNone, "", 200, "image/png", ""}},
  };
  enum class Download { kOwn, kAheadEnded, kAheadOnItsWay };
  const char* const download_names[] = {"its own download", "fetched ahead, ended before the load",
                                         "fetched ahead, reached on its way"};
  UsePictures("dfd", 3);
  int round = 0;
  for (const auto& failure : failures) {
    for (const Download download : {Download::kOwn, Download::kAheadEnded, Download::kAheadOnItsWay}) {
      SCOPED_TRACE(std::string(failure.what) + ", " + download_names[static_cast<int>(download)]);
      const std::shared_ptr<Picture> picture = PictureAtPosition(1);
      picture->URL = "https://photos.example/" + std::to_string(++round) + ".jpg";
      http.SetRespond([&](const platform::FakeHttpClient::Request&) { return failure.reply; });
      http.requests.clear();
      if (download == Download::kOwn) {
        manager.slideShowIndex = 1;
        manager.GetImageforPicture();
      } else {
        hold_ends = download == Download::kAheadOnItsWay;
        manager.slideShowIndex = 0;
        manager.LoadNextInBackground();
        manager.GetNext();
        if (hold_ends) {
          EXPECT_NE(manager.downloadOf(*picture), nullptr);
          RunEnds();
          hold_ends = false;
        }
      }
      ASSERT_EQ(http.requests.size(), 1u);
      EXPECT_TRUE(picture->cannotBeOpened);
      EXPECT_EQ(picture->imageData(), nullptr);
      // Previous, then Next: the same round, the host answers now.
      AnswerEveryDownloadWith(photo);
      manager.GetImageforPicture();
      EXPECT_EQ(http.requests.size(), 2u) << "the failure was taken again";
      EXPECT_FALSE(picture->cannotBeOpened);
      ASSERT_NE(picture->imageData(), nullptr);
      EXPECT_EQ(platform::DecodeImage(*picture->imageData()).Pixel(0, 0), 0x778899u);
      manager.resetAllImages();
    }
  }

  // A kept photo whose file was cut short on the disk.
  const std::shared_ptr<Picture> picture = PictureAtPosition(1);
  manager.slideShowIndex = 1;
  ASSERT_NE(manager.GetImageforPicture()->imageData(), nullptr);
  manager.resetAllImages();
  http.requests.clear();
  for (const platform::FolderEntry& entry : platform::ListFolder(SlideShowManager::KeptPhotosFolder()))
    platform::WriteFileAtomically(SlideShowManager::KeptPhotosFolder() / entry.name, std::string_view(cut));
  manager.GetImageforPicture();
  EXPECT_EQ(http.requests.size(), 1u) << "a damaged kept file stood in for the photo";
  EXPECT_NE(picture->imageData(), nullptr);
}

// A photo once downloaded is kept as a file for the show, private to the user (a folder and files no one
// else may read, whatever the umask lets through): the next round reads it without asking its host, also
// while the host is given up. A new show asks again; the screen's clean-up removes the kept files.
TEST_F(SlideShowManagerTest, ADownloadedPhotoIsKeptForTheRestOfTheShow) {
  UsePictures("fff", 2);
  for (int i = 0; i < 3; ++i)
    settings().pictures[static_cast<size_t>(i)]->URL = "https://photos.example/" + std::to_string(i) + ".jpg";
  AnswerEveryDownloadWith(PngBytes(16, 12, 0x778899));
  manager.slideShowIndex = 0;
  const mode_t umask_before = ::umask(022);
  const std::shared_ptr<const std::vector<uint8_t>> first = manager.GetImageforPicture()->imageData();
  ::umask(umask_before);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(manager.aPictureWasOpened());
  const auto mode = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(SlideShowManager::KeptPhotosFolder()), fs::perms::owner_all);
  const std::vector<platform::FolderEntry> kept = platform::ListFolder(SlideShowManager::KeptPhotosFolder());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(mode(SlideShowManager::KeptPhotosFolder() / kept[0].name), fs::perms::owner_read | fs::perms::owner_write);
  TimeOutEveryDownload();
  for (int32_t position : {1, 2, 1}) {  // three timeouts: the host is given up
    manager.slideShowIndex = position;
    manager.GetImageforPicture();
  }
  ASSERT_EQ(http.requests.size(), 4u);
  manager.restartSlideShow();
  manager.GetNext();
  ASSERT_EQ(manager.slideShowIndex, 0);
  ASSERT_NE(PictureAtPosition(0)->imageData(), nullptr);
  EXPECT_EQ(*PictureAtPosition(0)->imageData(), *first);
  EXPECT_FALSE(PictureAtPosition(0)->cannotBeOpened);
  EXPECT_EQ(http.requests.size(), 4u) << "a kept photo was asked for";
  // The one after it is not fetched ahead either.
  manager.slideShowIndex = 2;
  manager.LoadNextInBackground();
  EXPECT_EQ(http.requests.size(), 4u);

  manager.StartSlideShowLoop();
  EXPECT_FALSE(manager.aPictureWasOpened());
  EXPECT_TRUE(platform::ListFolder(SlideShowManager::KeptPhotosFolder()).empty());
  for (const auto& picture : settings().pictures) picture->setImageData(nullptr);
  manager.slideShowIndex = 0;
  manager.GetImageforPicture();
  EXPECT_EQ(http.requests.size(), 5u) << "a new show took an earlier show's photo";
  AnswerEveryDownloadWith(PngBytes(16, 12, 0x778899));
  manager.slideShowIndex = 1;
  manager.GetImageforPicture();
  EXPECT_FALSE(platform::ListFolder(SlideShowManager::KeptPhotosFolder()).empty());
  manager.cleanupImageMemory();
  EXPECT_FALSE(fs::exists(SlideShowManager::KeptPhotosFolder()));
}

// A host given up (its downloads timed out, it could not be reached or it closed the connection) is asked
// again once its pause has passed, and not before, whatever the rounds: the next load that reaches one of its
// photos asks for it in the background and still fails at once, so no load waits for the host. A retry that
// fails so gives the host up again at once, for twice the pause (at most kLongestHostRetrySeconds); the log
// states each pause and each retry comes when it says. Any answer takes the host back, and the photo of the
// retry is kept for the next load.
TEST_F(SlideShowManagerTest, AHostGivenUpIsAskedAgainInTheBackgroundWhenItsPauseIsOver) {
  const struct {
    platform::HttpFailure kind;
    const char* text;
  } failures[] = {{platform::HttpFailure::kTimeout, "timed out"},
                  {platform::HttpFailure::kUnreachable, "the server could not be reached"},
                  {platform::HttpFailure::kNetwork, "the connection was closed"}};
  std::vector<std::string> log;
  const platform::LogSink previous = platform::SetLogSink([&](std::string_view line) {
    if (line.starts_with("Photo host")) log.emplace_back(line);
  });
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.text);
    manager.StartSlideShowLoop();
    http.requests.clear();
    log.clear();
    auto clock = std::make_shared<platform::VirtualClock>();
    manager.clock = clock;
    UsePictures("ffffff", 2);
    for (int i = 0; i < 6; ++i)
      settings().pictures[static_cast<size_t>(i)]->URL = "https://photos.example/" + std::to_string(i) + ".jpg";
    bool stalled = true;
    const std::vector<uint8_t> photo = PngBytes(16, 12, 0x778899);
    http.SetRespond([&](const platform::FakeHttpClient::Request&) {
      platform::HttpResponse reply;
      if (stalled) {
        reply.failure = failure.kind;
        return reply;
      }
      reply.status = 200;
      reply.body.assign(photo.begin(), photo.end());
      return reply;
    });
    const auto load = [&](int32_t position) {
      manager.slideShowIndex = position;
      return manager.GetImageforPicture();
    };
    const auto seconds = [](double s) {
      return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(s));
    };
    const auto given_up = [&](int failures_in_a_row, int pause) {
      return "Photo host given up after " + std::to_string(failures_in_a_row) + " failures in a row (" +
             failure.text + "): its photos are skipped for " + std::to_string(pause) +
             " s, then the next one reached is asked for again.";
    };
    const auto asked_again = [](int after, int pause) {
      return "Photo host asked again, " + std::to_string(after) + " s after it was given up (its pause: " +
             std::to_string(pause) + " s).";
    };
    EXPECT_EQ(manager.secondsUntilAHostIsAskedAgain(), std::nullopt);
    for (int32_t position : {0, 1, 2}) load(position);
    ASSERT_EQ(http.requests.size(), 3u);
    EXPECT_EQ(log, std::vector<std::string>{given_up(3, 30)});
    EXPECT_EQ(manager.secondsUntilAHostIsAskedAgain(), kFirstHostRetrySeconds);
    clock->advance(seconds(kFirstHostRetrySeconds - 1));
    EXPECT_TRUE(load(3)->cannotBeOpened);
    EXPECT_EQ(load(3)->openFailure, failure.text);
    // New rounds, also after one that showed a picture, do not shorten the pause.
    PictureAtPosition(1)->isiPadPicture = true;
    PictureAtPosition(1)->URL = (Cache::photoLibraryPath() / "1.png").string();
    platform::WriteFileAtomically(*PictureAtPosition(1)->URL, std::span<const uint8_t>(photo));
    for (int round = 0; round < 2; ++round) {
      manager.restartSlideShow();
      ASSERT_NE(load(1)->imageData(), nullptr);
      EXPECT_TRUE(load(3)->cannotBeOpened);
    }
    EXPECT_EQ(http.requests.size(), 3u) << "asked again before the pause was over";

    // The pause is over: the load that reaches a photo asks for it, but fails at once, not waiting for it;
    // while it is on its way the others fail at once too and are not asked for.
    clock->advance(seconds(1));
    hold_ends = true;
    const std::shared_ptr<Picture> retried = load(3);
    EXPECT_EQ(http.requests.size(), 4u);
    EXPECT_TRUE(retried->cannotBeOpened);
    EXPECT_EQ(retried->openFailure, failure.text);
    EXPECT_EQ(manager.downloadOf(*retried), nullptr) << "the show would wait for the host";
    const std::shared_ptr<const PhotoDownload> retry = manager.askingAHostAgain();
    ASSERT_NE(retry, nullptr);
    EXPECT_FALSE(retry->finished());
    EXPECT_EQ(manager.secondsUntilAHostIsAskedAgain(), 0.0);
    EXPECT_TRUE(load(4)->cannotBeOpened);
    EXPECT_TRUE(load(3)->cannotBeOpened);
    EXPECT_EQ(http.requests.size(), 4u);
    RunEnds();
    hold_ends = false;
    EXPECT_TRUE(retry->finished());
    EXPECT_EQ(manager.askingAHostAgain(), nullptr);
    // It failed so: given up again at once, for twice as long, and so on up to the longest pause.
    int pause = 2 * static_cast<int>(kFirstHostRetrySeconds);
    for (int retry_number = 0; retry_number < 5; ++retry_number) {
      SCOPED_TRACE(retry_number);
      EXPECT_EQ(manager.secondsUntilAHostIsAskedAgain(), pause);
      const size_t before = http.requests.size();
      clock->advance(seconds(pause - 1));
      manager.restartSlideShow();
      EXPECT_TRUE(load(5)->cannotBeOpened);
      EXPECT_EQ(http.requests.size(), before);
      clock->advance(seconds(1));
      EXPECT_TRUE(load(5)->cannotBeOpened);
      EXPECT_EQ(http.requests.size(), before + 1);
      pause = std::min(2 * pause, static_cast<int>(kLongestHostRetrySeconds));
    }
    EXPECT_EQ(manager.secondsUntilAHostIsAskedAgain(), kLongestHostRetrySeconds);
    // The log said each pause, and each retry came when it said.
    const std::vector<std::string> expected_log = {
        given_up(3, 30),   asked_again(30, 30),   given_up(4, 60),   asked_again(60, 60),
        given_up(5, 120),  asked_again(120, 120), given_up(6, 240),  asked_again(240, 240),
        given_up(7, 300),  asked_again(300, 300), given_up(8, 300),  asked_again(300, 300),
        given_up(9, 300)};
    EXPECT_EQ(log, expected_log);

    // The host answers the retry: taken back, the retried photo kept for the next load, the others asked for.
    clock->advance(seconds(kLongestHostRetrySeconds));
    stalled = false;
    size_t before = http.requests.size();
    EXPECT_TRUE(load(0)->cannotBeOpened);
    EXPECT_EQ(http.requests.size(), before + 1);
    EXPECT_EQ(manager.secondsUntilAHostIsAskedAgain(), std::nullopt);
    EXPECT_EQ(log.back(), "Photo host answers again: its photos are asked for again.");
    EXPECT_NE(load(0)->imageData(), nullptr);
    EXPECT_EQ(http.requests.size(), before + 1) << "the photo of the retry was not kept";
    EXPECT_NE(load(2)->imageData(), nullptr);
    EXPECT_EQ(http.requests.size(), before + 2);
  }
  platform::SetLogSink(previous);
}

// A photo on its way when its host is given up (fetched ahead meanwhile) is not waited for: the load that
// reaches it fails at once with the host's failure, and the download ends in the background, keeping the
// photo for the next load if it comes.
TEST_F(SlideShowManagerTest, APhotoOnItsWayWhenItsHostIsGivenUpIsNotWaitedFor) {
  manager.clock = std::make_shared<platform::VirtualClock>();
  UsePictures("ffff", 2);
  for (int i = 0; i < 4; ++i)
    settings().pictures[static_cast<size_t>(i)]->URL = "https://photos.example/" + std::to_string(i) + ".jpg";
  AnswerEveryDownloadWith(PngBytes(16, 12, 0x778899));
  LoaderThreads::Task ahead_end = HoldTheDownloadAhead();
  ASSERT_TRUE(ahead_end);
  TimeOutEveryDownload();
  for (int32_t position : {2, 3, 0}) {
    manager.slideShowIndex = position;
    manager.GetImageforPicture();
  }
  RunEnds();
  ASSERT_EQ(manager.secondsUntilAHostIsAskedAgain(), kFirstHostRetrySeconds);
  manager.slideShowIndex = 0;
  manager.GetNext();
  const std::shared_ptr<Picture> reached = PictureAtPosition(1);
  EXPECT_EQ(manager.downloadOf(*reached), nullptr) << "the load waits for a host given up";
  EXPECT_TRUE(reached->cannotBeOpened);
  EXPECT_EQ(reached->openFailure, "timed out");
  const size_t asked = http.requests.size();
  ahead_end();
  EXPECT_EQ(reached->imageData(), nullptr) << "a photo passed by got its data later";
  EXPECT_EQ(manager.secondsUntilAHostIsAskedAgain(), std::nullopt);
  manager.slideShowIndex = 1;
  EXPECT_NE(manager.GetImageforPicture()->imageData(), nullptr);
  EXPECT_EQ(http.requests.size(), asked) << "the photo that came was not kept";
}

// A photo awaited too long with nothing kept to pass it for (a show's start) is overdue: the photos after it
// on other hosts are asked for in the background, one per host and at most kPhotosAskedForAnOverdueOne, none
// of its own host's nor a device picture; once one of them has come, the overdue photo is passed for it, its
// download going on, and its host is asked for no other photo meanwhile.
TEST_F(SlideShowManagerTest, AnOverduePhotoHasThePhotosAfterItOnOtherHostsAskedForAndIsPassedForOneThatComes) {
  manager.clock = std::make_shared<platform::VirtualClock>();
  const char* const urls[] = {"https://hangs.example/0.jpg", "https://hangs.example/1.jpg", "https://a.example/2.jpg",
                              "https://a.example/3.jpg",     "",                            "https://b.example/5.jpg",
                              "https://c.example/6.jpg",     "https://d.example/7.jpg",     "https://e.example/8.jpg"};
  UsePictures("ffffdffff", 3);
  for (size_t i = 0; i < std::size(urls); ++i)
    if (*urls[i] != '\0') settings().pictures[i]->URL = urls[i];
  AnswerEveryDownloadWith(PngBytes(16, 12, 0x778899));
  hold_ends = true;
  manager.slideShowIndex = 0;
  const std::shared_ptr<Picture> awaited = manager.GetImageforPicture();
  ASSERT_NE(manager.downloadOf(*awaited), nullptr);
  EXPECT_FALSE(manager.passPhotoOnItsWay(*awaited)) << "passed with nothing kept";
  manager.photoOverdue(*awaited);
  std::vector<std::string> asked;
  for (const auto& request : http.requests) asked.push_back(request.url);
  EXPECT_EQ(asked, (std::vector<std::string>{urls[0], urls[2], urls[5], urls[6], urls[7]}));
  EXPECT_FALSE(manager.passPhotoOnItsWay(*awaited)) << "passed before another photo came";
  // The photo of the host b comes first (the awaited one's end waits on).
  ASSERT_EQ(ends.size(), 5u);
  const uint64_t came = manager.photosCome();
  LoaderThreads::Task b_end = std::move(ends[2]);
  ends.erase(ends.begin() + 2);
  b_end();
  EXPECT_EQ(manager.photosCome(), came + 1);
  EXPECT_NE(PictureAtPosition(5)->imageData(), nullptr);
  EXPECT_TRUE(manager.passPhotoOnItsWay(*awaited));
  EXPECT_EQ(awaited->openFailure, kPhotoStillOnItsWay);
  manager.GetNext();
  EXPECT_EQ(PictureAtPosition(1)->openFailure, kHostNotAnsweredYet);
  EXPECT_EQ(http.requests.size(), 5u) << "the host that has not answered was asked again";
  hold_ends = false;
  RunEnds();
}

// A download asked before its host was given up that fails after the give-up is no retry: the pause runs
// on as the give-up set it, neither doubled nor started again, and the host is not given up a second time.
TEST_F(SlideShowManagerTest, ADownloadAskedBeforeTheGiveUpThatFailsAfterItLeavesThePauseAsItWas) {
  auto clock = std::make_shared<platform::VirtualClock>();
  manager.clock = clock;
  UsePictures("ffff", 2);
  for (int i = 0; i < 4; ++i)
    settings().pictures[static_cast<size_t>(i)]->URL = "https://photos.example/" + std::to_string(i) + ".jpg";
  std::vector<std::string> log;
  struct Restored {
    platform::LogSink previous;
    ~Restored() { platform::SetLogSink(std::move(previous)); }
  } sink{platform::SetLogSink([&](std::string_view line) {
    if (line.starts_with("Photo host")) log.emplace_back(line);
  })};
  TimeOutEveryDownload();
  LoaderThreads::Task ahead_end = HoldTheDownloadAhead();
  ASSERT_TRUE(ahead_end);
  for (int32_t position : {2, 3, 0}) {
    manager.slideShowIndex = position;
    manager.GetImageforPicture();
  }
  RunEnds();
  ASSERT_EQ(manager.secondsUntilAHostIsAskedAgain(), kFirstHostRetrySeconds);
  ASSERT_EQ(log.size(), 1u);
  clock->advance(std::chrono::seconds(10));
  ahead_end();  // the download fetched ahead fails now, after the give-up
  EXPECT_EQ(manager.secondsUntilAHostIsAskedAgain(), kFirstHostRetrySeconds - 10) << "the pause changed";
  EXPECT_EQ(log.size(), 1u) << "given up again: " << log.back();
}

TEST_F(SlideShowManagerTest, OnTheLoginPageThePreviousPictureLosesItsPainting) {
  UsePictures("DD", 1);
  for (const auto& picture : settings().pictures)
    picture->setImageData(std::make_shared<const std::vector<uint8_t>>(1, uint8_t{1}));
  manager.slideShowIndex = 1;
  manager.GetImageforPicture();
  EXPECT_EQ(PictureAtPosition(0)->imageData(), nullptr);
  EXPECT_TRUE(PictureAtPosition(0)->isAutoPaintComplete);

  PictureAtPosition(0)->setImageData(std::make_shared<const std::vector<uint8_t>>(1, uint8_t{1}));
  manager.isLoginPage = true;
  manager.GetImageforPicture();
  EXPECT_EQ(PictureAtPosition(0)->imageData(), nullptr);
  EXPECT_FALSE(PictureAtPosition(0)->isAutoPaintComplete);
  EXPECT_NE(PictureAtPosition(1)->imageData(), nullptr);
}

TEST_F(SlideShowManagerTest, ResetsForgetPaintingsFromThePositionOn) {
  UsePictures("DDDD", 1);
  for (int i = 0; i < 4; ++i) Touch(Cache::documentsPath() / SlideShowManager::PaintingFileName(i));
  manager.slideShowIndex = 2;
  manager.resetFurtherImages();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PictureAtPosition(i)->isAutoPaintComplete, i < 2);
    EXPECT_EQ(fs::exists(Cache::documentsPath() / SlideShowManager::PaintingFileName(i)), i < 2);
  }
  manager.resetAllImages();
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(PictureAtPosition(i)->isAutoPaintComplete);
  EXPECT_FALSE(fs::exists(Cache::documentsPath() / "Temp0.png"));
  manager.delete_temp_image_at_index(7);  // nothing there: no error

  PictureAtPosition(3)->isAutoPaintComplete = true;
  PictureAtPosition(3)->setImageData(std::make_shared<const std::vector<uint8_t>>(1, uint8_t{1}));
  manager.cleanupImageMemory();
  EXPECT_EQ(manager.slideShowIndex, 0);
  EXPECT_EQ(manager.lastSlideShowIndex, 0);
  EXPECT_EQ(PictureAtPosition(3)->imageData(), nullptr);
  EXPECT_FALSE(PictureAtPosition(3)->isAutoPaintComplete);
}

TEST_F(SlideShowManagerTest, CleanUpRemovesOnlyThePaintingFiles) {
  const fs::path docs = Cache::documentsPath();
  const std::vector<std::string> removed = {"Temp.png", "Temp0.png", "Temp12.png"};
  const std::vector<std::string> kept = {"Temperature.png", "Temp1a.png", "Temp3.PNG", "photo.png", "Settings.plist",
                                         "iPadImages/8.png", "iPadImages/Temp4.png", "sub/Temp5.png"};
  for (const auto& name : removed) Touch(docs / name);
  for (const auto& name : kept) {
    fs::create_directories((docs / name).parent_path());
    Touch(docs / name);
  }
  fs::create_directories(docs / "Temp6.png");  // a folder under a painting's name
  manager.delete_all_temp_image_files();
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(docs / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(docs / name)) << name;
  EXPECT_TRUE(fs::is_directory(docs / "Temp6.png"));
}

}  // namespace
}  // namespace lumavista
