// A slideshow of Facebook photos over a slow photo host. While a photo is awaited the screen stays usable:
// the busy indicator turns, a tap shows the controls and "Back to Albums" leaves at once, before the host has
// answered. A photo that does not come within its time is skipped with one log line naming why, each photo is
// asked for once, and a show none of whose photos come ends with its message over the chooser. A single late
// photo leaves the others painted, and the photo after the one being painted is fetched meanwhile.
//
// Each case runs over the project's fake Facebook server through the application's HTTP client, and over a
// host inside the test (the ThreadSanitizer tree runs only that one: its curl is not instrumented). The
// host's delay is longer than any case; the cases wait for events, and the photo time limit is short only
// where a photo is meant to time out.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/albums/nav_bar.h"
#include "app/shell/cache.h"
#include "app/shell/tests/app_fixture.h"
#include "app/slideshow/slideshow_screen.h"
#include "app/slideshow/tests/panel_test_support.h"
#include "app/slideshow/tests/slideshow_screen_fixture.h"
#include "app/slideshow/tests/timeline_test_support.h"
#include "app/testing/fake_engine.h"
#include "platform/core/log.h"
#include "platform/facebook/tests/fake_facebook_server.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"
#include "platform/services/curl_http_client.h"
#include "platform/services/fake_music_player.h"
#include "platform/tests/asan_detect.h"
#include "platform/tests/scoped_fixtures.h"
#include "platform/ui/window.h"
#include "platform/widgets/navigation_controller.h"

namespace lumavista {
namespace {

namespace fs = std::filesystem;
using platform::MainThreadScope;
using platform::VirtualClock;
using platform::ui::Rect;
using platform::ui::Size;

// Longer than any case: a delayed photo comes only when a case lets it go (or when it times out).
constexpr int kForeverMs = 600000;
// The photo time limit of a case where some photos are late and the others must come: far beyond what a photo
// on time takes on a loaded machine, short enough for the late ones.
constexpr double kLimitForSomeLate = 1.0;
// The log's line when the photo host is given up after the third photo that timed out.
constexpr const char* kGivenUpLine =
    "Photo host given up after 3 failures in a row (timed out): its photos are skipped for 30 s, then the next one "
    "reached is asked for again.";

// Where the photos come from, delayed as FakeFacebookServer::DelayImages says.
class PhotoHost {
 public:
  virtual ~PhotoHost() = default;
  virtual platform::HttpClient& http() = 0;
  virtual std::string photoUrl(const std::string& pid) = 0;
  virtual void delay(int ms, std::string only) = 0;
  void delay(int ms) { delay(ms, {}); }
  virtual int asked() = 0;
  virtual int answered() = 0;
  // A photo on a second host, which takes every request and answers none until released.
  virtual std::string hangingPhotoUrl(const std::string& pid) = 0;
  virtual void releaseHangingHost() = 0;
  // Requests that came from the main thread (none should).
  virtual int askedOnMainThread() { return main_thread_requests_; }

 protected:
  std::atomic<int> main_thread_requests_{0};
};

// The fake Facebook server through the application's HTTP client.
class FakeServerHost : public PhotoHost, private platform::HttpClient {
 public:
  platform::HttpClient& http() override { return *this; }
  std::string photoUrl(const std::string& pid) override { return server_.Url("/img/" + pid + ".jpg"); }
  void delay(int ms, std::string only) override { server_.DelayImages(ms, std::move(only)); }
  int asked() override { return server_.ImagesAsked(); }
  int answered() override { return server_.ImagesAnswered(); }
  std::string hangingPhotoUrl(const std::string& pid) override {
    if (!hanging_) {
      hanging_.emplace();
      hanging_->DelayImages(kForeverMs);
    }
    return hanging_->Url("/img/" + pid + ".jpg");
  }
  void releaseHangingHost() override {
    if (hanging_) hanging_->DelayImages(0);
  }

 private:
  platform::HttpResponse Get(const std::string& url, const platform::HttpOptions& options) override {
    if (platform::onMainThread()) ++main_thread_requests_;
    return curl_.Get(url, options);
  }
  void Post(platform::HttpPost request, platform::HttpCompletion completion) override {
    curl_.Post(std::move(request), std::move(completion));
  }

  fixture::FakeFacebookServer server_;
  std::optional<fixture::FakeFacebookServer> hanging_;
  platform::CurlHttpClient curl_;
};

// The same host inside the test: a request waits for the delay, or times out as the client's would. A
// request from the main thread fails at once, so a test of a download on the screen's thread does not hang.
class InProcessHost : public PhotoHost, private platform::HttpClient {
 public:
  ~InProcessHost() override {
    delay(0, {});
    releaseHangingHost();
  }
  platform::HttpClient& http() override { return *this; }
  std::string photoUrl(const std::string& pid) override { return "http://127.0.0.1:9/img/" + pid + ".jpg"; }
  std::string hangingPhotoUrl(const std::string& pid) override { return kHangingHost + ("/img/" + pid + ".jpg"); }
  void releaseHangingHost() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      hanging_released_ = true;
    }
    changed_.notify_all();
  }
  void delay(int ms, std::string only) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      delay_ms_ = ms;
      only_ = std::move(only);
      ++generation_;
    }
    changed_.notify_all();
  }
  int asked() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_;
  }
  int answered() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return answered_;
  }

 private:
  platform::HttpResponse Get(const std::string& url, const platform::HttpOptions& options) override {
    const std::string name = url.substr(url.rfind('/') + 1, url.size() - url.rfind('/') - 5);
    std::unique_lock<std::mutex> lock(mutex_);
    ++asked_;
    platform::HttpResponse reply;
    if (platform::onMainThread()) {
      ++main_thread_requests_;
      reply.failure = platform::HttpFailure::kTimeout;
      reply.error = "asked for on the main thread";
      return reply;
    }
    if (url.starts_with(kHangingHost)) {
      // Taken, and answered only once released, or never within the client's time limit.
      const auto limit = std::chrono::duration<double>(options.timeout_seconds);
      if (!changed_.wait_for(lock, limit, [this] { return hanging_released_; })) {
        reply.failure = platform::HttpFailure::kTimeout;
        reply.error = "Operation timed out";
        return reply;
      }
      reply.status = 200;
      reply.content_type = "image/jpeg";
      reply.body = fixture::FakeFacebookServer::ImageBytes(name);
      return reply;
    }
    if (delay_ms_ > 0 && (only_.empty() || name.find(only_) != std::string::npos)) {
      const uint64_t generation = generation_;
      const auto limit = std::chrono::duration<double>(options.timeout_seconds);
      const auto wait = std::min<std::chrono::duration<double>>(limit, std::chrono::milliseconds(delay_ms_));
      const bool ended = changed_.wait_for(lock, wait, [&] { return generation != generation_; });
      if (!ended && limit <= std::chrono::milliseconds(delay_ms_)) {
        reply.failure = platform::HttpFailure::kTimeout;
        reply.error = "Operation timed out";
        return reply;
      }
    }
    ++answered_;
    reply.status = 200;
    reply.content_type = "image/jpeg";
    reply.body = fixture::FakeFacebookServer::ImageBytes(name);
    return reply;
  }
  void Post(platform::HttpPost, platform::HttpCompletion) override {}

  static constexpr const char* kHangingHost = "http://127.0.0.2:9";
  std::mutex mutex_;
  bool hanging_released_ = false;
  std::condition_variable changed_;
  int delay_ms_ = 0;
  std::string only_;
  uint64_t generation_ = 0;
  int asked_ = 0;
  int answered_ = 0;
};

enum class HostKind { kFakeServer, kInProcess };

class SlowPhotoHostTest : public testing::SlideShowScreenFixture, public ::testing::WithParamInterface<HostKind> {
 protected:
  void SetUp() override {
#ifdef TINVOLO_TEST_TSAN
    if (GetParam() == HostKind::kFakeServer) GTEST_SKIP() << "curl is not built for ThreadSanitizer";
#endif
    SlideShowScreenFixture::SetUp();
    if (GetParam() == HostKind::kFakeServer)
      host = std::make_unique<FakeServerHost>();
    else
      host = std::make_unique<InProcessHost>();
    SlideShow& settings = *Cache::cache().slideShowSettings;
    settings.slideShowSources = picture_sources::kFacebook;
    const char* const photos[][2] = {{"101", "Beach"}, {"102", "Dunes"}, {"201", "Snow"}};
    for (const auto& [pid, caption] : photos) {
      auto picture = std::make_shared<Picture>();
      picture->pid = pid;
      picture->caption = caption;
      picture->URL = host->photoUrl(pid);
      settings.pictures.push_back(picture);
    }
    Cache::setSlideshowControlsHintVisibility(false);
    manager.emplace(host->http());
  }

  // The delayed photos let go before the screen's downloads are waited for.
  void TearDown() override {
    if (host == nullptr) return;
    ReleaseScreen();
    host->delay(0);
    host->releaseHangingHost();
    SlideShowScreenFixture::TearDown();
    manager.reset();
    host.reset();
  }

  // The screen pushed over a chooser-like screen whose title the back button shows.
  void Show() {
    const Size size{1024, 748};
    window.emplace(size);
    auto chooser = std::make_shared<platform::ui::ViewController>();
    chooser->setTitle("Back to Albums");
    navigation = std::make_shared<platform::ui::NavigationController>(chooser);
    window->setRootViewController(navigation);
    navigation->view().setFrame(Rect(0, 0, size.width, size.height));
    SlideShowScreenServices services;
    services.manager = &*manager;
    services.music = MusicContext{std::make_shared<platform::FakeMusicPlayer>(),
                                  std::make_shared<platform::MusicLibrary>(music_folder.path()), Cache::cache().appSettings};
    services.peers = std::make_shared<SlideShowScreenPeers>();
    services.album = std::make_shared<platform::FolderPhotoAlbum>(fs::path(saved.path()) / "Saved");
    services.makeEngineBridge = [this] {
      return std::make_shared<CAutoTinvoloInterface>(testing::FakeEngine::functions(), clock, [](std::string_view) {});
    };
    services.applicationPath = "/bundle";
    services.navigation = navigation.get();
    screen = std::make_shared<SlideShowScreen>(services);
    navigation->pushViewController(screen, false);
    main->loop().runOnce();
  }

  CanvasController& controller() { return *screen->controller; }
  bool spinUntil(const std::function<bool()>& done, double virtual_seconds = 30.0) {
    return timeline->spinUntil(done, virtual_seconds);
  }
  // The main loop with the virtual clock moving a frame per pass, also while a worker or a download runs.
  bool spinUntilWithin(const std::function<bool()>& done, double virtual_seconds) {
    const auto end = clock->now() + std::chrono::nanoseconds(static_cast<int64_t>(virtual_seconds * 1e9));
    while (!done()) {
      if (clock->now() >= end) return false;
      clock->advance(platform::ui::kAnimationFrameInterval);
      main->loop().runOnce();
    }
    return true;
  }
  void spinFor(double seconds) { timeline->spinFor(seconds); }
  // The main loop with the virtual clock moving a frame per pass unless a painting worker runs (and its canvas
  // is at rest), as spinUntil does, but whatever a download on its way does: a request that hangs holds no
  // time still. A real-time limit keeps a show that stands still from hanging the test.
  bool spinWhilePaintingsGoOnUntil(const std::function<bool()>& done) {
    const auto real_end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (!done()) {
      if (std::chrono::steady_clock::now() > real_end) return false;
      const Canvas* canvas =
          screen != nullptr && screen->controller != nullptr ? screen->controller->canvas.get() : nullptr;
      if (!CanvasController::autoPaintRunning() || (canvas != nullptr && !canvas->isAnimationCompleted()))
        clock->advance(platform::ui::kAnimationFrameInterval);
      main->loop().runOnce();
    }
    return true;
  }
  void TapAt(platform::ui::Point p) {
    window->touchDown(p);
    window->touchUp(p);
  }
  // The picture at the position is painted and no painting runs.
  bool paintedAt(int32_t index) {
    const std::shared_ptr<Picture>& picture = controller().currentPicture;
    return manager->slideShowIndex == index && !CanvasController::autoPaintRunning() && picture != nullptr &&
           picture->isAutoPaintComplete;
  }
  // The pid of the picture whose painting has ended, added to `painted` unless it is its last already.
  void notePainting(std::vector<std::string>& painted) {
    const std::shared_ptr<Picture>& picture = controller().currentPicture;
    if (!CanvasController::autoPaintRunning() && picture != nullptr && picture->isAutoPaintComplete &&
        (painted.empty() || painted.back() != *picture->pid))
      painted.push_back(*picture->pid);
  }
  // More photos of the host in the show, after the three of every case.
  void AddPhotos(std::initializer_list<const char*> pids) {
    SlideShow& settings = *Cache::cache().slideShowSettings;
    for (const char* pid : pids) {
      auto picture = std::make_shared<Picture>();
      picture->pid = pid;
      picture->caption = std::string("Photo ") + pid;
      picture->URL = host->photoUrl(pid);
      settings.pictures.push_back(picture);
    }
  }
  // 101 and 102 painted first, and nothing but them since: before the host was given up its photos that
  // did not come were passed for the photos kept.
  static void ExpectOnlyTheKeptPhotos(const std::vector<std::string>& painted) {
    ASSERT_GE(painted.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(painted.begin(), painted.begin() + 2), (std::vector<std::string>{"101", "102"}));
    for (const std::string& pid : painted) EXPECT_TRUE(pid == "101" || pid == "102") << pid;
  }
  size_t countLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(log_mutex);
    return static_cast<size_t>(std::count(log.begin(), log.end(), line));
  }
  // The busy indicator in sight: the busy overlay's until the first picture is shown, then the screen's.
  platform::ui::ActivityIndicator& VisibleBusyIndicator() {
    if (screen->splashScreenVisible && screen->activityViewController != nullptr &&
        !screen->activityViewController->view().hidden())
      return screen->activityViewController->activityIndicator();
    return *controller().busyIndicator;
  }
  // Its pixels as drawn now.
  std::vector<uint32_t> BusyIndicatorPixels() {
    window->display();
    const platform::Image shot = window->snapshot();
    platform::ui::ActivityIndicator& busy = VisibleBusyIndicator();
    const Rect r = busy.convertRect(busy.bounds(), nullptr);
    std::vector<uint32_t> pixels;
    for (int32_t y = static_cast<int32_t>(r.y()); y < static_cast<int32_t>(r.y() + r.height()); ++y)
      for (int32_t x = static_cast<int32_t>(r.x()); x < static_cast<int32_t>(r.x() + r.width()); ++x)
        pixels.push_back(shot.Pixel(x, y));
    return pixels;
  }

  std::unique_ptr<PhotoHost> host;
  std::optional<SlideShowManager> manager;
};

// Every photo late, far beyond the test (a minute's time limit too): the first photo is asked for, and while it is
// awaited the busy indicator turns, a tap brings the controls and "Back to Albums" returns to the chooser
// within a second of virtual time, all before the host has answered anything.
TEST_P(SlowPhotoHostTest, WhileAPhotoIsAwaitedTheScreenAnswersAndBackToAlbumsLeavesAtOnce) {
  host->delay(kForeverMs);
  manager->photoDownloadTimeoutSeconds = 60;
  Show();
  ASSERT_TRUE(spinUntil([this] { return host->asked() >= 1; }, 0.0));
  spinFor(0.5);  // the navigation bar has gone
  EXPECT_FALSE(VisibleBusyIndicator().hidden());
  EXPECT_TRUE(VisibleBusyIndicator().isAnimating());
  const std::vector<uint32_t> before = BusyIndicatorPixels();
  window->writePng(testing::PanelScreen::outputPath("slow-photo-host-busy-1.png"));
  spinFor(0.25);
  EXPECT_NE(BusyIndicatorPixels(), before) << "the busy indicator stands still";
  window->writePng(testing::PanelScreen::outputPath("slow-photo-host-busy-2.png"));

  TapAt({120, 200});
  spinFor(0.4);
  EXPECT_TRUE(screen->controlsShown());
  platform::ui::Button& back = navigation->navigationBar().backButton();
  ASSERT_FALSE(back.hidden());
  EXPECT_TRUE(back.currentTitle().ends_with("Back to Albums")) << back.currentTitle();
  window->display();
  window->writePng(testing::PanelScreen::outputPath("slow-photo-host-waiting.png"));
  const Rect b = back.convertRect(back.bounds(), nullptr);
  TapAt({b.midX(), b.midY()});
  EXPECT_TRUE(spinUntilWithin(
      [this] { return navigation->topViewController() != screen.get() && controller().released(); }, 1.0));
  EXPECT_EQ(host->answered(), 0) << "the screen waited for the photo";
  EXPECT_EQ(host->askedOnMainThread(), 0);
  EXPECT_FALSE(CanvasController::autoPaintRunning());
}

// Every photo too late for a short time limit: each is asked for once and skipped with one line naming why,
// and the show ends with the message over the chooser, the cause at hand for it.
TEST_P(SlowPhotoHostTest, AShowWhosePhotosAllComeTooLateEndsWithTheMessageAndTheCause) {
  host->delay(kForeverMs);
  manager->photoDownloadTimeoutSeconds = 0.2;
  Show();
  ASSERT_TRUE(spinUntil([this] { return navigation->topViewController() != screen.get() && controller().released(); }, 0.0));
  spinFor(0.5);
  EXPECT_EQ(host->asked(), 3) << "each photo once";
  EXPECT_EQ(host->askedOnMainThread(), 0);
  EXPECT_EQ(countLog("Picture skipped, it cannot be opened (timed out): Beach"), 1u);
  EXPECT_EQ(countLog("Picture skipped, it cannot be opened (timed out): Dunes"), 1u);
  EXPECT_EQ(countLog("No picture of the slideshow can be opened (timed out)."), 1u);
  EXPECT_EQ(manager->lastOpenFailure(), "timed out");
  EXPECT_TRUE(NoPictureMessageShown());
}

// A dead host: after three photos in a row have timed out, its other photos are not asked for and the show
// ends with the message at once, the cause "timed out".
TEST_P(SlowPhotoHostTest, ADeadHostIsGivenUpAfterThreeTimeoutsInARowAndTheShowEnds) {
  AddPhotos({"202", "203", "204"});
  host->delay(kForeverMs);
  manager->photoDownloadTimeoutSeconds = 0.2;
  Show();
  ASSERT_TRUE(
      spinUntil([this] { return navigation->topViewController() != screen.get() && controller().released(); }, 0.0));
  EXPECT_EQ(host->asked(), kTimeoutsBeforeGivingUpAHost);
  EXPECT_EQ(countLog("No picture of the slideshow can be opened (timed out)."), 1u);
  EXPECT_TRUE(NoPictureMessageShown());
}

// One photo too late: the others are painted, and the photo after the one being painted is asked for while it
// is painted. The late photo is asked for again on its next visit.
TEST_P(SlowPhotoHostTest, OneLatePhotoIsSkippedAndTheOthersArePainted) {
  host->delay(kForeverMs, "102");
  manager->photoDownloadTimeoutSeconds = kLimitForSomeLate;
  hold.at(2);
  Show();
  ASSERT_TRUE(spinUntil([this] { return hold.held(); }, 0.0));
  EXPECT_TRUE(spinUntil([this] { return host->asked() >= 2; }, 0.0)) << "the next photo was not fetched during the painting";
  hold.letGo();
  ASSERT_TRUE(spinUntil([this] { return paintedAt(0); }, 0.0));
  const double interval = Cache::cache().slideShowSettings->repeatRate;
  EXPECT_TRUE(spinUntil([this] { return paintedAt(2); }, 2 * interval + 30));
  EXPECT_GE(countLog("Picture skipped, it cannot be opened (timed out): Dunes"), 1u);
  EXPECT_EQ(host->askedOnMainThread(), 0);
  EXPECT_FALSE(controller().userActionInProgress.load());
}

// The photo host stalls after the show has painted: three photos in a row time out and the host is given
// up, but the show does not end. It paints what it can meanwhile (the photos it downloaded, kept for the
// show, without asking for them again) or, with nothing it can paint, waits with the busy indicator turning
// for the time the host is asked again; once the host answers, the show goes on by itself and paints its
// photos again. Never the message that no picture can be opened.
TEST_P(SlowPhotoHostTest, AHostThatStallsAfterTheShowHasPaintedIsWaitedForAndTheShowGoesOn) {
  const struct {
    const char* what;
    bool keptLost;  // the kept photos are gone once the host is given up: nothing can be painted meanwhile
    bool back;      // the host answers again
  } stalls[] = {
      {"stalled, then back", false, true},
      {"stalled with nothing to paint meanwhile, then back", true, true},
      {"stalled for good", false, false},
  };
  for (const auto& stall : stalls) {
    SCOPED_TRACE(stall.what);
    {
      std::lock_guard<std::mutex> lock(log_mutex);
      log.clear();
    }
    AddPhotos({"202", "203", "204", "205"});
    // 101 and 102 come; from 201 on the host sends nothing.
    host->delay(kForeverMs, "20");
    manager->photoDownloadTimeoutSeconds = kLimitForSomeLate;
    Show();
    std::vector<std::string> painted;  // the pids painted, in order
    // `done`, watching the paintings meanwhile; a show that ends ends the wait too.
    const auto watch = [&](const std::function<bool()>& done) {
      return [&, done] {
        notePainting(painted);
        return done() || controller().released();
      };
    };
    const auto going_on = [&] { return !controller().released() && !NoPictureMessageShown(); };
    const std::string given_up = kGivenUpLine;
    ASSERT_TRUE(spinUntil(watch([&] { return countLog(given_up) == 1; }), 0.0));
    ASSERT_TRUE(going_on());
    ExpectOnlyTheKeptPhotos(painted);
    // From now on the host sends nothing at all.
    host->delay(kForeverMs);
    const size_t painted_before = painted.size();
    const int asked_before = host->asked();
    if (stall.keptLost) {
      for (const platform::FolderEntry& entry : platform::ListFolder(SlideShowManager::KeptPhotosFolder()))
        fs::remove(SlideShowManager::KeptPhotosFolder() / entry.name);
      ASSERT_TRUE(spinUntil(
          watch([&] { return countLog("No picture of the slideshow can be opened now (timed out): the show waits "
                                      "for its photo host.") >= 1 &&
                             !testing::Timeline::workerRunning(); }),
          0.0));
      ASSERT_TRUE(going_on()) << "the show ended";
      spinFor(1.0);
      EXPECT_FALSE(VisibleBusyIndicator().hidden());
      EXPECT_TRUE(VisibleBusyIndicator().isAnimating());
      EXPECT_TRUE(controller().slideShowTimerRunning()) << "nothing will wake the show";
      EXPECT_FALSE(testing::Timeline::workerRunning()) << "a worker runs while the show waits";
      window->display();
      window->writePng(testing::PanelScreen::outputPath("stalled-photo-host-waiting.png"));
    } else {
      // The photos downloaded before are painted again (the host sends nothing), not asked for again: the
      // only photo asked is the host's retry once its pause is over.
      ASSERT_TRUE(spinUntil(watch([&] { return painted.size() >= painted_before + 2; }), 0.0));
      ASSERT_TRUE(going_on()) << "the show ended";
      // Both kept photos, in the show's order from wherever it stood at the give-up (how many it had painted
      // by then depends on the machine's speed).
      std::vector<std::string> after(painted.begin() + static_cast<std::ptrdiff_t>(painted_before), painted.end());
      std::sort(after.begin(), after.end());
      EXPECT_EQ(after, (std::vector<std::string>{"101", "102"}));
      EXPECT_LE(host->asked() - asked_before, 1) << "a kept photo was downloaded again";
    }
    if (stall.back) {
      host->delay(0);
      // A wait's pause passes at once: the show is not woken before it.
      if (stall.keptLost) {
        const std::optional<double> pause = manager->secondsUntilAHostIsAskedAgain();
        ASSERT_TRUE(pause.has_value());
        clock->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(*pause)));
      }
      ASSERT_TRUE(spinUntil(watch([&] { return !painted.empty() && painted.back().starts_with("20"); }), 0.0));
      ASSERT_TRUE(going_on()) << "the show ended";
      EXPECT_EQ(countLog("Photo host answers again: its photos are asked for again."), 1u);
    } else {
      // Another round: still on, painting what it has.
      ASSERT_TRUE(spinUntil(watch([&] { return painted.size() >= painted_before + 4; }), 0.0));
      ASSERT_TRUE(going_on()) << "the show ended";
      for (size_t i = painted_before; i < painted.size(); ++i) EXPECT_TRUE(painted[i] == "101" || painted[i] == "102");
    }
    EXPECT_EQ(navigation->topViewController(), screen.get());
    EXPECT_FALSE(controller().released());
    EXPECT_FALSE(NoPictureMessageShown());
    EXPECT_EQ(countLog("No picture of the slideshow can be opened (timed out)."), 0u);
    EXPECT_EQ(host->askedOnMainThread(), 0);
    TearDown();
    SetUp();
  }
}

// The photo host hangs from a photo on, before anything has timed out (the time limit is longer than the
// test): the show does not stand still for it from the first hang on. The photo that does not come is passed
// for the photos kept, which are painted round after round while it is awaited in the background, and the
// host is asked for no other photo meanwhile.
TEST_P(SlowPhotoHostTest, FromTheFirstHangTheKeptPhotosArePaintedWithoutWaitingForTheHost) {
  AddPhotos({"202", "203"});
  host->delay(kForeverMs, "20");
  manager->photoDownloadTimeoutSeconds = kForeverMs / 1000.0;
  Show();
  std::vector<std::string> painted;
  const auto watch = [&](const std::function<bool()>& done) {
    return [&, done] {
      notePainting(painted);
      return done() || controller().released();
    };
  };
  ASSERT_TRUE(spinUntil(watch([&] { return painted.size() >= 2; }), 0.0));
  ASSERT_EQ(painted, (std::vector<std::string>{"101", "102"}));
  const int asked = host->asked();
  EXPECT_TRUE(spinWhilePaintingsGoOnUntil(watch([&] { return painted.size() >= 5; })))
      << "the show stands still for the photo that does not come";
  ExpectOnlyTheKeptPhotos(painted);
  EXPECT_EQ(countLog("Picture passed for now (its photo is still on its way): Snow"), 1u);
  EXPECT_GE(countLog("Picture passed for now (its host has not answered yet): Photo 202"), 1u);
  EXPECT_LE(host->asked(), std::max(asked, 3)) << "the host was asked for more photos while one hung";
  EXPECT_EQ(host->answered(), 2);
  EXPECT_FALSE(controller().released());
  EXPECT_FALSE(NoPictureMessageShown());
  EXPECT_EQ(host->askedOnMainThread(), 0);
}

// The photo host hangs for good after it was given up, its retry too: the show does not stand still for it.
// It goes on painting the photos it kept, round after round, while the retry hangs; the host is asked again
// only once the pause the log stated has passed, and once only while that retry runs.
TEST_P(SlowPhotoHostTest, WhileAHostGivenUpHangsTheKeptPhotosArePaintedWithoutWaitingForIt) {
  AddPhotos({"202", "203"});
  // 101 and 102 come; from 201 on the host sends nothing, within the short limit that gives it up.
  host->delay(kForeverMs, "20");
  manager->photoDownloadTimeoutSeconds = kLimitForSomeLate;
  Show();
  std::vector<std::string> painted;
  size_t lines_seen = 0;
  std::optional<platform::ClockTime> given_up_at;
  std::vector<double> asked_again_after;  // seconds after the give-up, by the virtual clock
  // `done`, watching the paintings and the log's lines on the way; a show that ends ends the wait too.
  const auto watch = [&](const std::function<bool()>& done) {
    return [&, done] {
      notePainting(painted);
      {
        std::lock_guard<std::mutex> lock(log_mutex);
        for (; lines_seen < log.size(); ++lines_seen) {
          if (log[lines_seen] == kGivenUpLine) given_up_at = clock->now();
          if (log[lines_seen].starts_with("Photo host asked again") && given_up_at)
            asked_again_after.push_back(std::chrono::duration<double>(clock->now() - *given_up_at).count());
        }
      }
      return done() || controller().released();
    };
  };
  ASSERT_TRUE(spinUntil(watch([&] { return given_up_at.has_value(); }), 0.0));
  ExpectOnlyTheKeptPhotos(painted);
  // From now on every request hangs far beyond the test.
  host->delay(kForeverMs);
  manager->photoDownloadTimeoutSeconds = kForeverMs / 1000.0;
  ASSERT_TRUE(spinWhilePaintingsGoOnUntil(watch([&] { return !asked_again_after.empty(); })))
      << "the host was never asked again";
  EXPECT_GE(asked_again_after[0], kFirstHostRetrySeconds) << "asked again before the pause the log stated";
  // The retry hangs: the kept photos go on being painted, a whole round and more.
  const size_t painted_before = painted.size();
  EXPECT_TRUE(spinWhilePaintingsGoOnUntil(watch([&] { return painted.size() >= painted_before + 3; })))
      << "the show stands still while the host is asked again";
  for (size_t i = painted_before; i < painted.size(); ++i) EXPECT_TRUE(painted[i] == "101" || painted[i] == "102");
  EXPECT_EQ(asked_again_after.size(), 1u) << "asked again while a retry ran";
  EXPECT_EQ(countLog("Photo host answers again: its photos are asked for again."), 0u) << "the retry was answered";
  EXPECT_FALSE(controller().released());
  EXPECT_FALSE(NoPictureMessageShown());
  EXPECT_EQ(host->askedOnMainThread(), 0);
}

// A show's start, as the launch with a stored login and the chooser's Start both make it, with half of the
// photos on a second host that takes the requests and never answers (nor times out within the test): nothing
// is kept yet to pass a photo for. The first photo, on that host, is awaited alone a moment; then the photos
// after it on the other host are asked for too and the first that comes is painted first, a few seconds
// (virtual) after the start. The show goes on painting the photos that come in their order, and a photo
// passed at the start is painted in a later round once its host answers.
TEST_P(SlowPhotoHostTest, AtTheStartAPhotoThatDoesNotComeHoldsUpNoneThatComes) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, bool>> photos;  // pid, on the hanging host
    bool goOn;  // the show is followed until the photo passed at the start is painted
  } starts[] = {
      {"every other photo on the hanging host", {{"301", true}, {"101", false}, {"302", true}, {"102", false}}, true},
      {"three on the hanging host first",
       {{"301", true}, {"302", true}, {"303", true}, {"101", false}, {"102", false}},
       false},
  };
  // The virtual seconds the start may take: the wait alone for the first photo, then a second for the others.
  const double few_seconds = kPhotoAwaitedAloneSeconds + 1.0;
  for (const auto& start : starts) {
    SCOPED_TRACE(start.what);
    {
      std::lock_guard<std::mutex> lock(log_mutex);
      log.clear();
    }
    SlideShow& settings = *Cache::cache().slideShowSettings;
    settings.pictures.clear();
    for (const auto& [pid, hangs] : start.photos) {
      auto picture = std::make_shared<Picture>();
      picture->pid = pid;
      picture->caption = std::string("Photo ") + pid;
      picture->URL = hangs ? host->hangingPhotoUrl(pid) : host->photoUrl(pid);
      settings.pictures.push_back(picture);
    }
    manager->photoDownloadTimeoutSeconds = kForeverMs / 1000.0;
    Show();
    const platform::ClockTime started = clock->now();
    // The virtual clock moves a frame per pass for a few seconds, then stands still: what comes after that
    // came without waiting for any time limit. A real-time bound keeps a start that never shows from hanging.
    const auto shown = [&] {
      return !screen->splashScreenVisible && controller().currentPicture != nullptr &&
             controller().currentPicture->imageData() != nullptr;
    };
    const auto real_end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!shown() && std::chrono::steady_clock::now() < real_end) {
      if (std::chrono::duration<double>(clock->now() - started).count() < few_seconds)
        clock->advance(platform::ui::kAnimationFrameInterval);
      main->loop().runOnce();
    }
    ASSERT_TRUE(shown()) << "no picture shown " << few_seconds << " s after the start";
    EXPECT_LE(std::chrono::duration<double>(clock->now() - started).count(), few_seconds + 0.1);
    EXPECT_EQ(*controller().currentPicture->pid, "101");
    EXPECT_EQ(countLog("Picture passed for now (its photo is still on its way): Photo 301"), 1u);

    if (start.goOn) {
      // The photos that came, in their order; then the hanging host answers, and the photo passed at the
      // start comes in the background and is painted in the next round.
      std::vector<std::string> painted;
      const auto watch = [&](const std::function<bool()>& done) {
        return [&, done] {
          notePainting(painted);
          return done() || controller().released();
        };
      };
      ASSERT_TRUE(spinWhilePaintingsGoOnUntil(watch([&] { return !painted.empty(); })));
      // The host answers before the show moves on (the virtual clock stands still until the photo has come).
      const uint64_t came = manager->photosCome();
      host->releaseHangingHost();
      const auto real_end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (manager->photosCome() == came && std::chrono::steady_clock::now() < real_end) main->loop().runOnce();
      ASSERT_GT(manager->photosCome(), came) << "the photo passed at the start did not come once its host answered";
      ASSERT_TRUE(spinWhilePaintingsGoOnUntil(
          watch([&] { return std::find(painted.begin(), painted.end(), "301") != painted.end(); })))
          << "the photo passed at the start was never painted";
      EXPECT_EQ(painted, (std::vector<std::string>{"101", "302", "102", "301"}));
    }
    EXPECT_FALSE(controller().released());
    EXPECT_FALSE(NoPictureMessageShown());
    EXPECT_EQ(host->askedOnMainThread(), 0);
    TearDown();
    SetUp();
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, SlowPhotoHostTest, ::testing::Values(HostKind::kFakeServer, HostKind::kInProcess),
                         [](const ::testing::TestParamInfo<HostKind>& info) {
                           return info.param == HostKind::kFakeServer ? "FakeFacebookServer" : "InProcess";
                         });

}  // namespace
}  // namespace lumavista
