// The launch and the lifecycle: the data-version check of Documents, the whole application launched on an
// offscreen window without Facebook (the demo pictures behind the start panel, painted by the fake engine),
// what minimising, restoring and closing store, and the offscreen run's frame strip.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/albums/album_view_controller.h"
#include "app/albums/facebook_services.h"
#include "app/albums/nav_bar.h"
#include "app/shell/app_delegate.h"
#include "app/shell/app_version.h"
#include "app/shell/application.h"
#include "app/shell/cache.h"
#include "app/shell/config_manager.h"
#include "app/shell/menu_items.h"
#include "app/shell/frame_strip.h"
#include "app/shell/tests/app_fixture.h"
#include "app/slideshow/canvas.h"
#include "app/slideshow/music_controllers.h"
#include "app/slideshow/option_view.h"
#include "app/slideshow/slideshow_screen.h"
#include "app/testing/fake_engine.h"
#include "platform/backends/offscreen_backend.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/facebook/facebook_client.h"
#include "platform/facebook/session_store.h"
#include "platform/facebook/tests/fake_facebook_server.h"
#include "platform/graphics/image_codec.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"
#include "platform/services/fakes.h"
#include "platform/services/property_list.h"
#include "platform/tests/asan_detect.h"
#include "platform/tests/scoped_fixtures.h"
#include "platform/ui/animation.h"
#include "platform/ui/window.h"

namespace lumavista {
namespace {

namespace fs = std::filesystem;
namespace plist = platform::plist;

std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

void Touch(const fs::path& path, const std::string& text = "x") { std::ofstream(path) << text; }

std::string ReadText(const fs::path& path) { return platform::ReadWholeFile(path).value_or("<missing>"); }

void WriteVersionInfo(const fs::path& documents, plist::Dictionary info) {
  plist::WriteFile(documents / kVersionInfoFileName, plist::Value(std::move(info)));
}

std::optional<std::string> StoredVersion(const fs::path& documents) {
  const auto info = plist::ReadDictionaryFile(documents / kVersionInfoFileName);
  if (!info) return std::nullopt;
  const plist::Value* version = info->Find(kVersionKey);
  const std::string* text = version != nullptr ? version->As<std::string>() : nullptr;
  return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
}

// --- The data-version check ---

class DataVersionTest : public testing::AppDataTest {
 protected:
  // Documents as an earlier run leaves it: settings, an imported picture, the usage store, and a link to
  // a file of the user's outside the data folder.
  void FillDocuments() {
    Touch(documents() / "Settings.plist");
    Touch(documents() / "HintDialogSettings.plist");
    fs::create_directories(documents() / "iPadImages");
    Touch(documents() / "iPadImages" / "1.jpg");
    Touch(documents() / std::string(kUsageStoreFileName), "usage");
    Touch(fs::path(outside_.path()) / "holiday.jpg", "the user's");
    fs::create_symlink(fs::path(outside_.path()) / "holiday.jpg", documents() / "link.jpg");
    fs::create_directory_symlink(outside_.path(), documents() / "linked-folder");
  }

  fixture::TempDir outside_;
};

TEST_F(DataVersionTest, AFirstLaunchEmptiesDocumentsButTheUsageStoreAndWritesTheVersion) {
  FillDocuments();
  const fs::path configuration = platform::DefaultAppFolders().ConfigurationFile();
  Touch(configuration, "product.web_page = https://lumavista.example/\n");

  EXPECT_TRUE(CheckDataVersion(documents()));

  EXPECT_EQ(Entries(documents()), (std::set<std::string>{"saveData.plist", "VersionInfo.plist"}));
  EXPECT_EQ(ReadText(documents() / "saveData.plist"), "usage");
  EXPECT_EQ(StoredVersion(documents()), std::optional<std::string>("1.11"));
  // Beside Documents, and behind the links: untouched.
  EXPECT_EQ(ReadText(configuration), "product.web_page = https://lumavista.example/\n");
  EXPECT_EQ(ReadText(fs::path(outside_.path()) / "holiday.jpg"), "the user's");
  // The next launch finds the version current.
  Touch(documents() / "Settings.plist");
  EXPECT_FALSE(CheckDataVersion(documents()));
  EXPECT_TRUE(fs::exists(documents() / "Settings.plist"));
}

TEST_F(DataVersionTest, AVersionFileWithoutTheKeyCountsAsCurrent) {
  FillDocuments();
  plist::Dictionary info;
  info.Set("Installed", plist::Value("2011-05-02"));
  WriteVersionInfo(documents(), info);
  const std::string before = ReadText(documents() / kVersionInfoFileName);

  EXPECT_FALSE(CheckDataVersion(documents()));

  EXPECT_EQ(ReadText(documents() / kVersionInfoFileName), before);
  EXPECT_TRUE(fs::exists(documents() / "Settings.plist"));
  EXPECT_TRUE(fs::exists(documents() / "iPadImages" / "1.jpg"));
}

TEST_F(DataVersionTest, AnotherVersionEmptiesDocumentsAndIsRewrittenWithItsOtherKeys) {
  for (const char* old_version : {"1.10", "", "1.11 "}) {
    SCOPED_TRACE(std::string("old version \"") + old_version + "\"");
    fs::remove_all(documents());
    fs::create_directories(documents());
    fs::remove_all(outside_.path());
    fs::create_directories(outside_.path());
    FillDocuments();
    plist::Dictionary info;
    info.Set(std::string(kVersionKey), plist::Value(old_version));
    info.Set("Installed", plist::Value("2011-05-02"));
    WriteVersionInfo(documents(), info);

    EXPECT_TRUE(CheckDataVersion(documents()));

    EXPECT_EQ(Entries(documents()), (std::set<std::string>{"saveData.plist", "VersionInfo.plist"}));
    const auto written = plist::ReadDictionaryFile(documents() / kVersionInfoFileName);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(StoredVersion(documents()), std::optional<std::string>(currentVersion));
    const plist::Value* kept = written->Find("Installed");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept->As<std::string>(), "2011-05-02");
  }
}

TEST_F(DataVersionTest, ADamagedVersionFileCountsAsCurrentAndAMistypedVersionAsAnother) {
  std::vector<std::string> log;
  const platform::LogSink previous = platform::SetLogSink([&](std::string_view line) { log.emplace_back(line); });
  int copies = 0;
  // Not a property list, not a dictionary, a folder: nothing removed. A damaged file is copied once and
  // the current version written in its place; the next launch finds it current and says nothing.
  for (const std::string damaged : {"<plist><dict><key>Version", "<plist><array/></plist>", "folder"}) {
    SCOPED_TRACE(damaged);
    fs::remove_all(documents() / kVersionInfoFileName);
    if (damaged == "folder") fs::create_directory(documents() / kVersionInfoFileName);
    else Touch(documents() / kVersionInfoFileName, damaged);
    Touch(documents() / "Settings.plist");
    fs::create_directories(documents() / "iPadImages");
    Touch(documents() / "iPadImages" / "1.jpg", "imported");
    log.clear();
    EXPECT_FALSE(CheckDataVersion(documents()));
    EXPECT_EQ(ReadText(documents() / "iPadImages" / "1.jpg"), "imported");
    EXPECT_TRUE(fs::exists(documents() / "Settings.plist"));
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("counts as current and nothing is removed"), std::string::npos) << log.back();
    if (damaged != "folder") {
      const fs::path copy = documents() / (std::string(kVersionInfoFileName) + (copies == 0 ? ".damaged" : ".damaged-2"));
      EXPECT_EQ(ReadText(copy), damaged);
      ++copies;
      EXPECT_EQ(StoredVersion(documents()), std::optional<std::string>(currentVersion));
      log.clear();
      EXPECT_FALSE(CheckDataVersion(documents()));
      EXPECT_TRUE(log.empty()) << log.front();
      EXPECT_FALSE(fs::exists(documents() / (std::string(kVersionInfoFileName) + ".damaged-3")));
    }
  }
  fs::remove_all(documents() / kVersionInfoFileName);

  // A "Version" that is not a text is another version: the wipe says why and what it removed.
  plist::Dictionary info;
  info.Set(std::string(kVersionKey), plist::Value(int32_t{111}));
  WriteVersionInfo(documents(), info);
  log.clear();
  EXPECT_TRUE(CheckDataVersion(documents()));
  EXPECT_FALSE(fs::exists(documents() / "Settings.plist"));
  EXPECT_EQ(StoredVersion(documents()), std::optional<std::string>("1.11"));
  ASSERT_EQ(log.size(), 1u);
  // (the copies of the two damaged files of the cases above go with the rest)
  EXPECT_EQ(log[0], "Documents emptied because its data version is not a text: removed \"Settings.plist\", "
                    "\"VersionInfo.plist\", \"VersionInfo.plist.damaged\", \"VersionInfo.plist.damaged-2\", "
                    "\"iPadImages\"");
  platform::SetLogSink(previous);
}

// A version file larger than the reader reads (sparse here, 1 GB) is moved aside once, never copied; the
// current version is written in its place, so the next launch neither wipes Documents nor sets anything
// aside again.
TEST_F(DataVersionTest, AnOversizedVersionFileIsMovedAsideOnceAndTheNextLaunchKeepsDocuments) {
  const fs::path file = documents() / kVersionInfoFileName;
  const fs::path aside = documents() / (std::string(kVersionInfoFileName) + ".damaged");
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
  ::close(fd);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  fs::create_directories(documents() / "iPadImages");
  Touch(documents() / "iPadImages" / "1.jpg", "imported");

  std::vector<std::string> log;
  const platform::LogSink previous = platform::SetLogSink([&](std::string_view line) { log.emplace_back(line); });
  for (int launch = 0; launch < 3; ++launch) {
    SCOPED_TRACE(launch);
    EXPECT_FALSE(CheckDataVersion(documents()));
    EXPECT_EQ(ReadText(documents() / "iPadImages" / "1.jpg"), "imported");
    EXPECT_EQ(StoredVersion(documents()), std::optional<std::string>(currentVersion));
    struct stat kept {};
    ASSERT_EQ(::stat(aside.c_str(), &kept), 0);
    EXPECT_EQ(kept.st_ino, before.st_ino);  // the file itself, renamed
    EXPECT_EQ(kept.st_size, before.st_size);
  }
  platform::SetLogSink(previous);
  ASSERT_EQ(log.size(), 2u);  // the first launch alone: the store, then the version check
  EXPECT_NE(log[0].find("moved aside as VersionInfo.plist.damaged"), std::string::npos) << log[0];
  EXPECT_NE(log[1].find("counts as current and nothing is removed"), std::string::npos) << log[1];
}

TEST_F(DataVersionTest, EveryWipeIsLoggedWithItsReason) {
  std::vector<std::string> log;
  const platform::LogSink previous = platform::SetLogSink([&](std::string_view line) { log.emplace_back(line); });
  EXPECT_TRUE(CheckDataVersion(documents()));  // a first launch of an empty folder
  plist::Dictionary info;
  info.Set(std::string(kVersionKey), plist::Value("1.10"));
  WriteVersionInfo(documents(), info);
  for (int i = 0; i < 25; ++i) Touch(documents() / ("Temp" + std::to_string(100 + i) + ".png"));
  EXPECT_TRUE(CheckDataVersion(documents()));
  platform::SetLogSink(previous);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "Documents emptied because it has no VersionInfo.plist (a first launch): removed nothing");
  EXPECT_TRUE(log[1].starts_with("Documents emptied because its data version \"1.10\" is not \"1.11\": removed "
                                 "\"Temp100.png\", \"Temp101.png\""))
      << log[1];
  EXPECT_TRUE(log[1].ends_with("\"Temp119.png\" and 6 more")) << log[1];
}

// --- The application launched ---

class FixedLogin : public LoginSession {
 public:
  explicit FixedLogin(uint64_t uid) : uid_(uid) {}
  uint64_t currentUid() const override { return uid_; }

 private:
  uint64_t uid_;
};

class ApplicationLaunchTest : public testing::AppDataTest {
 protected:
  void SetUp() override {
    AppDataTest::SetUp();
    // The real bundle's demo pictures; the fixture's empty bundle has none.
    platform::SetMainBundlePath(fs::path(TINVOLO_SOURCE_ROOT) / "resources");
    main.emplace(clock);
    window.emplace(platform::ui::Size{1024, 768});
    engine.bands = 4;
    AlbumViewController::selectionAlbum().reset();
  }
  void TearDown() override {
    app.reset();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (platform::runningDetachedThreads() != 0 && std::chrono::steady_clock::now() < end) main->loop().runOnce();
    window.reset();
    NavBarHelper::Reset();
    AlbumViewController::selectionAlbum().reset();
    main.reset();
    AppDataTest::TearDown();
  }

  void Launch() {
    ApplicationOptions options;
    options.engine = &testing::FakeEngine::functions();
    options.clock = clock;
    options.music = false;
    app.emplace(*window, options);
    app->launch();
  }
  LumavistaShowAppDelegate& delegate() { return app->delegate(); }

  // Runs the main loop, the virtual clock a frame ahead each pass; false when `done` never came.
  bool SpinUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      clock->advance(platform::ui::kAnimationFrameInterval);
      main->loop().runOnce();
    }
    return true;
  }

  // Settings stored by an earlier run of this data version.
  void StoreSettings(int32_t sources) {
    WriteVersionInfo(documents(), plist::Dictionary{});
    ConfigManager::ReadConfig();
    Cache::cache().slideShowSettings->slideShowSources = sources;
    ConfigManager::SaveConfigs();
    Cache::reset();
  }

  std::shared_ptr<platform::VirtualClock> clock =
      std::make_shared<platform::VirtualClock>(platform::VirtualClock::Mode::kManual, 7.3e8);
  std::optional<platform::MainThreadScope> main;
  std::optional<platform::ui::Window> window;
  testing::FakeEngine engine;
  std::optional<Application> app;
};

TEST_F(ApplicationLaunchTest, WithoutFacebookTheDemoPicturesPlayBehindTheStartPanel) {
  StoreSettings(picture_sources::kFacebook);
  Launch();

  const SlideShow& show = *Cache::cache().slideShowSettings;
  EXPECT_EQ(show.slideShowSources, picture_sources::kDevice);
  ASSERT_EQ(show.pictures.size(), 4u);
  for (const auto& picture : show.pictures) {
    ASSERT_TRUE(picture->URL.has_value());
    EXPECT_EQ(fs::path(*picture->URL).parent_path().filename(), "images");
  }
  EXPECT_TRUE(delegate().isCanvasController);
  ASSERT_NE(delegate().startUpController, nullptr);
  EXPECT_TRUE(delegate().startUpController->isLoginPage);
  EXPECT_EQ(delegate().navigationController->topViewController(), delegate().startUpController.get());
  EXPECT_EQ(delegate().navigationController->viewControllers().front(), delegate().activityViewController);
  EXPECT_EQ(window->rootViewController(), delegate().navigationController.get());
  EXPECT_TRUE(delegate().splashScreenVisible());

  // The first picture on screen ends the splash; the preferred demo picture comes first and is painted.
  SlideShowScreen& screen = *delegate().startUpController;
  ASSERT_TRUE(SpinUntil([&] { return !delegate().splashScreenVisible(); }));
  ASSERT_NE(screen.controller->currentPicture, nullptr);
  EXPECT_EQ(fs::path(*screen.controller->currentPicture->URL).stem(), Cache::kPreferredDemoPicture);
  EXPECT_FALSE(delegate().activityViewController->activityIndicator().isAnimating());
  ASSERT_TRUE(SpinUntil([&] { return screen.controller->currentPicture->isAutoPaintComplete; }));
  EXPECT_TRUE(engine.protocolErrors().empty());
}

// An empty setting leaves its feature off: without a feedback address the settings popover's "More" has no
// feedback row (a draft with no recipient would go nowhere); with one it has.
TEST_F(ApplicationLaunchTest, TheFeedbackRowNeedsAFeedbackAddress) {
  fixture::ScopedEnv no_override("LUMAVISTA_MAIL_FEEDBACK_ADDRESS", nullptr);
  for (const bool addressed : {false, true}) {
    SCOPED_TRACE(addressed ? "with an address" : "without one");
    Touch(platform::DefaultAppFolders().ConfigurationFile(),
          addressed ? "mail.feedback_address = feedback@lumavista.example\n" : "mail.feedback_address =\n");
    Launch();
    const SlideShowSettingView& popover = *delegate().startUpController->settingView;
    EXPECT_EQ(popover.feedbackOffered, addressed);
    app.reset();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (platform::runningDetachedThreads() != 0 && std::chrono::steady_clock::now() < end) main->loop().runOnce();
  }
}

TEST_F(ApplicationLaunchTest, AFirstLaunchKeepsTheConfigurationAndTheUsageStore) {
  Touch(documents() / "Settings.plist", "from an older version");
  plist::Dictionary usage;
  usage.Set("launchcount", plist::Value("4"));
  usage.Set("date", plist::Value("03/07/2024"));
  plist::WriteFile(documents() / std::string(kUsageStoreFileName), plist::Value(usage));
  Touch(platform::DefaultAppFolders().ConfigurationFile(), "product.web_page = https://lumavista.example/show\n");

  Launch();

  EXPECT_EQ(StoredVersion(documents()), std::optional<std::string>("1.11"));
  // The usage store survived: without a report host the launch is counted on it, its date kept.
  const auto stored_usage = plist::ReadDictionaryFile(documents() / "saveData.plist");
  ASSERT_TRUE(stored_usage.has_value());
  EXPECT_EQ(*stored_usage->Find("launchcount")->As<std::string>(), "5");
  EXPECT_EQ(*stored_usage->Find("date")->As<std::string>(), "03/07/2024");
  EXPECT_NE(ReadText(documents() / "Settings.plist"), "from an older version");
  // The review request runs.
  ASSERT_NE(delegate().appReviewRequest, nullptr);
  EXPECT_TRUE(delegate().appReviewRequest->isChecking());
  EXPECT_EQ(app->configuration().product_page, "https://lumavista.example/show");
  EXPECT_EQ(ReadText(platform::DefaultAppFolders().ConfigurationFile()),
            "product.web_page = https://lumavista.example/show\n");
  // A new version shows the first-run hints again.
  EXPECT_TRUE(Cache::cache().firstAppRun);
}

TEST_F(ApplicationLaunchTest, TheBackgroundStoresTheSettingsAndOnlyALoggedInUsersAlbums) {
  StoreSettings(picture_sources::kDevice);
  Launch();
  const fs::path settings = documents() / ConfigManager::kSettingsFileName;
  const fs::path remembered = documents() / AppConfig::kRememberFileName;

  // Nobody logged in: only the settings.
  fs::remove(settings);
  Cache::cache().slideShowSettings->shuffleImages = !Cache::cache().slideShowSettings->shuffleImages;
  const bool shuffle = Cache::cache().slideShowSettings->shuffleImages;
  delegate().applicationDidEnterBackground();
  EXPECT_TRUE(fs::exists(settings));
  EXPECT_FALSE(fs::exists(remembered));
  ConfigManager::ReadConfig();
  EXPECT_EQ(Cache::cache().slideShowSettings->shuffleImages, shuffle);

  // Logged in without a selection list: "UserId" alone; with one: the albums too.
  Cache::setLoginSession(std::make_shared<FixedLogin>(100001234567890ULL));
  delegate().applicationDidEnterBackground();
  auto stored = plist::ReadDictionaryFile(remembered);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored->Find(AppConfig::kRememberUserIdKey)->As<std::string>(), "100001234567890");
  EXPECT_EQ(stored->Find(AppConfig::kRememberAlbumsKey), nullptr);

  AlbumViewController::selectionAlbum() = std::vector<std::string>{"11", "12"};
  fs::remove(settings);
  delegate().applicationWillTerminate();
  EXPECT_TRUE(fs::exists(settings));
  stored = plist::ReadDictionaryFile(remembered);
  ASSERT_TRUE(stored.has_value());
  const plist::Value* albums = stored->Find(AppConfig::kRememberAlbumsKey);
  ASSERT_NE(albums, nullptr);
  ASSERT_NE(albums->As<plist::Array>(), nullptr);
  EXPECT_EQ(albums->As<plist::Array>()->size(), 2u);
}

TEST_F(ApplicationLaunchTest, TheForegroundFlagIsTheDelegatesAndTheCanvasClearsIt) {
  Launch();
  EXPECT_FALSE(delegate().applicationEnteredForeground());
  delegate().applicationWillEnterForeground();
  EXPECT_TRUE(delegate().applicationEnteredForeground());
  AppCanvasEnvironment environment(nullptr, &delegate());
  EXPECT_TRUE(environment.applicationEnteredForeground());
  environment.setApplicationEnteredForeground(false);
  EXPECT_FALSE(delegate().applicationEnteredForeground());
}

// --- Music across a relaunch ---

// The user's own show, as a launch on a data folder with one imported photo reaches it through the chooser.
SlideShowScreen* UserShow(LumavistaShowAppDelegate& delegate) {
  auto* screen = dynamic_cast<SlideShowScreen*>(delegate.navigationController->topViewController());
  return screen != nullptr && !screen->isLoginPage && screen->controller != nullptr ? screen : nullptr;
}

// The Music sub menu opened from the option menu: its settings table.
SoundOptionMenuController& OpenMusicMenu(SlideShowScreen& screen) {
  for (const auto& button : screen.optionView->menuButtons)
    if (button->item().menuID == menu_id::kMusic) screen.ShowHideSubMenu(true, *button);
  if (screen.subOptionView->soundController == nullptr) throw std::runtime_error("no music settings table");
  return *screen.subOptionView->soundController;
}

bool MusicSwitchOn(SoundOptionMenuController& table) {
  return dynamic_cast<SwitchTableViewCell&>(*table.tableView().cellForRow(platform::ui::IndexPath{0, 0})).checkBox().isOn();
}

// Songs picked through the track row while the Music switch is off start the music, and the switch reads On;
// quit and launched again on the same data folder, the show plays the music and the switch still reads On
// (the stored setting agrees with what the switch showed).
TEST_F(ApplicationLaunchTest, MusicStartedByAPickPlaysAndReadsOnAfterARelaunch) {
  const fixture::TempDir music;
  Touch(fs::path(music.path()) / "alpha.wav", "RIFF");
  Touch(fs::path(music.path()) / "beta.wav", "RIFF");
  const fixture::ScopedEnv music_folder("LUMAVISTA_MUSIC_FOLDER", music.path().c_str());
  StoreSettings(picture_sources::kDevice);
  fs::copy_file(fs::path(TINVOLO_SOURCE_ROOT) / "resources/demo/chelsea.png", Cache::photoLibraryPath() / "1.png");
  Cache::cache().appSettings = std::make_shared<AppConfig>();
  auto photo = std::make_shared<Picture>();
  photo->isiPadPicture = true;
  photo->pid = "1";
  photo->URL = (Cache::photoLibraryPath() / "1.png").string();
  Cache::cache().appSettings->iPadPictures = {photo};
  Cache::SaveIPadPicturesIntoPList();
  Cache::reset();

  Launch();
  ASSERT_TRUE(SpinUntil([&] { return UserShow(delegate()) != nullptr; }));
  SlideShowScreen& first = *UserShow(delegate());
  platform::MusicPlayer& player = *first.services().music.player;
  SoundOptionMenuController& table = OpenMusicMenu(first);
  ASSERT_FALSE(MusicSwitchOn(table));
  dynamic_cast<TrackTableViewCell&>(*table.tableView().cellForRow(platform::ui::IndexPath{1, 0})).touchesEnded({}, nullptr);
  ASSERT_NE(first.subOptionView->musicPickerController, nullptr);
  platform::ui::MediaPicker& picker = first.subOptionView->musicPickerController->picker();
  ASSERT_EQ(picker.songs().size(), 2u);
  first.subOptionView->musicPickerController->didPickMediaItems(picker, picker.songs());
  ASSERT_EQ(player.playbackState(), platform::PlaybackState::kPlaying);
  EXPECT_TRUE(MusicSwitchOn(OpenMusicMenu(first)));
  delegate().applicationWillTerminate();
  app.reset();
  Cache::reset();

  Launch();
  ASSERT_TRUE(SpinUntil([&] { return UserShow(delegate()) != nullptr; }));
  SlideShowScreen& second = *UserShow(delegate());
  EXPECT_EQ(second.services().music.player->playbackState(), platform::PlaybackState::kPlaying);
  EXPECT_TRUE(MusicSwitchOn(OpenMusicMenu(second)));
}

// --- The offscreen run's strip ---

TEST(FrameStrip, ShowsTheFirstAndLastFramesEvenlySpaced) {
  struct Case {
    size_t count;
    std::vector<size_t> shown;
  };
  const Case cases[] = {
      {0, {}}, {1, {0}}, {3, {0, 1, 2}}, {6, {0, 1, 2, 3, 4, 5}}, {11, {0, 2, 4, 6, 8, 10}}, {60, {0, 11, 23, 35, 47, 59}},
  };
  for (const Case& c : cases) EXPECT_EQ(StripFrameIndices(c.count), c.shown) << c.count << " frames";
}

TEST(FrameStrip, NamesItsFramesFromTheirNumbersAlone) {
  // A run keeps only how many frames it wrote: the strip's files follow from the count.
  EXPECT_EQ(FrameFileName(1), "frame-0001.png");
  EXPECT_EQ(FrameFileName(1800), "frame-1800.png");
  EXPECT_EQ(FrameFileName(12345), "frame-12345.png");
  const fs::path dir = "/runs/soak";
  EXPECT_EQ(StripFramePaths(dir, 1800),
            (std::vector<fs::path>{dir / "frame-0001.png", dir / "frame-0360.png", dir / "frame-0720.png",
                                   dir / "frame-1080.png", dir / "frame-1440.png", dir / "frame-1800.png"}));
  EXPECT_EQ(StripFramePaths(dir, 2), (std::vector<fs::path>{dir / "frame-0001.png", dir / "frame-0002.png"}));
  EXPECT_TRUE(StripFramePaths(dir, 0).empty());
}

// A run killed while it wrote a frame leaves the writer's temporary file; the next run into that folder
// removes such files of processes that are gone, and nothing else.
TEST(FrameStrip, ARunRemovesTheTemporaryFramesOfDeadRunsAndNothingElse) {
  // The id of a process that has ended (and been waited for).
  const pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string gone = std::to_string(dead);
  const std::string alive = std::to_string(::getppid());

  EXPECT_EQ(FrameTemporaryFileOwner(".frame-0001.png.tmp-" + gone + "-0"), std::optional<pid_t>(dead));
  EXPECT_EQ(FrameTemporaryFileOwner(".frame-12345.png.tmp-77-3"), std::optional<pid_t>(77));
  EXPECT_EQ(FrameTemporaryFileOwner(".strip.png.tmp-77-12"), std::optional<pid_t>(77));
  for (const char* other : {"frame-0001.png", ".frame-0001.png", ".frame-001.png.tmp-77-0", ".frame-00a1.png.tmp-77-0",
                            ".frame-0001.png.tmp-77", ".frame-0001.png.tmp-77-", ".frame-0001.png.tmp--77-0",
                            ".frame-0001.png.tmp-x-0", ".frame-0001.png.tmp-0-0", ".Settings.plist.tmp-77-0",
                            ".frame-0001.jpg.tmp-77-0", ".strip.png.tmp-77-0x", ".frame-0001.png.tmp-77-0.keep"})
    EXPECT_EQ(FrameTemporaryFileOwner(other), std::nullopt) << other;

  const fixture::TempDir folder;
  const fs::path dir = folder.path();
  const std::vector<std::string> stale = {".frame-0007.png.tmp-" + gone + "-0", ".strip.png.tmp-" + gone + "-1"};
  const std::vector<std::string> kept = {
      "frame-0007.png",                             // a finished frame
      ".frame-0008.png.tmp-" + alive + "-0",        // of a run still going
      ".Settings.plist.tmp-" + gone + "-0",         // not a frame's
      "notes.frame-0001.png.tmp-" + gone + "-0",   // not the pattern
  };
  for (const std::string& name : stale) Touch(dir / name);
  for (const std::string& name : kept) Touch(dir / name);
  // A link and a folder of the pattern are not the writer's: left alone, the link's target untouched.
  Touch(dir / "target.png", "the user's");
  fs::create_symlink("target.png", dir / (".frame-0009.png.tmp-" + gone + "-0"));
  fs::create_directory(dir / (".frame-0010.png.tmp-" + gone + "-0"));

  std::vector<std::string> removed = RemoveStaleFrameFiles(dir);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, stale);
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_TRUE(fs::is_symlink(dir / (".frame-0009.png.tmp-" + gone + "-0")));
  EXPECT_EQ(ReadText(dir / "target.png"), "the user's");
  EXPECT_TRUE(fs::is_directory(dir / (".frame-0010.png.tmp-" + gone + "-0")));
  EXPECT_TRUE(RemoveStaleFrameFiles(dir).empty());
  EXPECT_TRUE(RemoveStaleFrameFiles(dir / "missing").empty());
}

TEST(FrameStrip, LaysTheFramesOutInARow) {
  fixture::TempDir folder;
  std::vector<fs::path> frames;
  for (int i = 0; i < 8; ++i) {
    platform::PixelBuffer pixels(64, 48);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) pixels.Row(y)[x] = platform::MakePixel(static_cast<uint8_t>(i * 30), 0, 0);
    frames.push_back(fs::path(folder.path()) / ("frame-" + std::to_string(i) + ".png"));
    platform::WritePngFile(platform::Image(std::move(pixels)), frames.back());
  }
  const fs::path strip = fs::path(folder.path()) / "strip.png";
  WriteFrameStrip(frames, strip);
  const platform::Image image = platform::DecodeImageFile(strip);
  // Six frames of 16 x 12 with 4-point gaps.
  EXPECT_EQ(image.width(), 4 + 6 * (16 + 4));
  EXPECT_EQ(image.height(), 12 + 8);
  EXPECT_EQ(image.Pixel(4 + 8, 4 + 6), platform::MakePixel(0, 0, 0));  // the first frame
  EXPECT_EQ(image.Pixel(4 + 5 * 20 + 8, 4 + 6), platform::MakePixel(210, 0, 0));  // the last
}

// --- The data folder under hostile and damaged files ---

// Every entry under `folder` by its path there, with a file's text or a link's target; links are not
// followed.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_symlink()) entries[name] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file()) entries[name] = ReadText(entry.path());
    else entries[name] = "<folder>";
  }
  return entries;
}

// A photo imported by an earlier run of this data version, its settings (paint style "Impressionist")
// and a folder of the user's outside the data folder; then each case's damage; then a run of the
// application to its end. Nothing outside is written or removed, and no store the run could not read is
// lost.
struct HostileCase {
  std::string name;
  std::function<void(const fs::path& data, const fs::path& outside)> damage;
  bool version_changed = false;      // the run empties Documents: the photo and settings go, rightly
  std::string damaged_copy;          // a store of Documents kept as "<name>.damaged"
  std::string moved_aside;           // an entry of the data folder moved aside as a link
  std::string fifo;                  // a FIFO inside Documents that the picture decoder must refuse at once
};

// The back-ends are not in the ThreadSanitizer tree's library; this case runs no thread of its own.
#ifndef TINVOLO_TEST_TSAN
// The window closed, SIGTERM or SIGHUP: the back-end's run ends by telling the application, which ends the
// Facebook calls under way at once, so that a post under way is told as it stands (the call that makes
// something hears that the program ended, and whether its request had gone out) rather than dropped
// unheard with the program.
TEST_F(ApplicationLaunchTest, TheRunsEndEndsTheFacebookCallsUnderWay) {
  Launch();
  struct Heard : platform::FacebookRequestDelegate {
    std::vector<platform::FacebookError> failures;
    void requestDidLoad(platform::FacebookRequest&, const nlohmann::json&) override {}
    void requestDidFailWithError(platform::FacebookRequest&, const platform::FacebookError& error) override {
      failures.push_back(error);
    }
  };
  // A server that never answers.
  const platform::MainThreadPoster never = [](std::function<void()>) {};
  platform::FakeHttpClient http(never);
  platform::FacebookClient client(http, "http://127.0.0.1:9/api",
                                  std::make_shared<platform::FacebookSession>("key-1", "secret-1"), never);
  const std::shared_ptr<FacebookServices> installed = FacebookServices::shared();
  auto services = std::make_shared<FacebookServices>();
  services->client = &client;
  FacebookServices::install(services);
  auto heard = std::make_shared<Heard>();
  auto request = std::make_shared<platform::FacebookRequest>();
  request->method = "Photos.createAlbum";
  request->creates = true;
  request->delegate = heard;
  client.send(request);

  platform::backends::OffscreenBackend backend(*window);
  backend.requestTermination();
  backend.run(main->loop(), delegate());
  FacebookServices::install(installed);
  ASSERT_EQ(heard->failures.size(), 1u) << "the call was dropped unheard";
  EXPECT_TRUE(heard->failures[0].endedWithProgram());
  EXPECT_FALSE(heard->failures[0].request_sent);
}
#endif

// curl, which the Facebook server is reached through, is not built for ThreadSanitizer.
#ifndef TINVOLO_TEST_TSAN
// Both ways a show of Facebook photos starts, the launch with a stored login and the chooser's Start, with
// every other photo on a second host that takes the requests and never answers (nor times out within the
// test), the first one of the show among them: the first picture is a photo of the host that answers, on
// screen a few (virtual) seconds after the show's screen came up.
TEST_F(ApplicationLaunchTest, BothStartsShowAPhotoThatComesWhileTheFirstOnesHostHangs) {
  fixture::FakeFacebookServer server;
  fixture::FakeFacebookServer hanging;
  hanging.DelayImages(600000);
  const std::string own = server.Url("/"), second = hanging.Url("/");
  server.Edit([&](fixture::FakeFacebookData& data) {
    for (size_t n = 0; n < data.photos.size(); n += 2) {
      const std::string url = data.photos[n].value("src_big", "");
      if (url.starts_with(own)) data.photos[n]["src_big"] = second + url.substr(own.size());
    }
  });
  const fixture::ScopedEnv api("LUMAVISTA_FACEBOOK_API_URL", server.ApiUrl().c_str());
  const fixture::ScopedEnv login("LUMAVISTA_FACEBOOK_LOGIN_URL", server.LoginUrl().c_str());
  const fixture::ScopedEnv probe("LUMAVISTA_NETWORK_PROBE_URL", server.Url("/ping").c_str());
  const fixture::ScopedEnv photo_limit("LUMAVISTA_FACEBOOK_PHOTO_TIMEOUT", "600");
  // An earlier run's settings (the show in its order, the hints seen), its login and its two albums.
  WriteVersionInfo(documents(), plist::Dictionary{});
  ConfigManager::ReadConfig();
  Cache::cache().slideShowSettings->slideShowSources = picture_sources::kFacebook;
  Cache::cache().slideShowSettings->shuffleImages = false;
  ConfigManager::SaveConfigs();
  Cache::reset();
  plist::Dictionary hints;
  hints.Set(std::string(Cache::kHintKey), plist::Value(std::string("YES")));
  plist::WriteFile(documents() / Cache::kHintFileName, hints);
  const fs::path session = platform::DefaultAppFolders().data / platform::kFacebookSessionFileName;
  platform::WriteFileAtomically(session, std::string_view(R"({"uid":"1001","session_key":"session-4e1d","expires":0})"),
                                0600);
  plist::Dictionary remembered;
  remembered.Set("UserId", plist::Value(std::string("1001")));
  remembered.Set(std::string(AppConfig::kRememberAlbumsKey),
                 plist::Array{plist::Value(std::string("11")), plist::Value(std::string("12"))});
  plist::WriteFile(documents() / AppConfig::kRememberFileName, remembered);

  // The show's screen on top, then its first picture: the virtual clock moves a frame per pass for a few
  // seconds from the screen's coming, then stands still (what comes after came without any time limit).
  const double few_seconds = kPhotoAwaitedAloneSeconds + 1.0;
  const auto top = [&] { return delegate().navigationController->topViewController(); };
  const auto first_picture_of = [&](const SlideShowScreen* before) -> std::shared_ptr<Picture> {
    const auto showing = [&] {
      auto* screen = dynamic_cast<SlideShowScreen*>(top());
      return screen != nullptr && screen != before && !screen->isLoginPage ? screen : nullptr;
    };
    if (!SpinUntil([&] { return showing() != nullptr; })) return nullptr;
    SlideShowScreen& screen = *showing();
    const platform::ClockTime came = clock->now();
    const auto shown = [&] {
      return screen.controller != nullptr && screen.controller->currentPicture != nullptr &&
             screen.controller->currentPicture->imageData() != nullptr;
    };
    const auto real_end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!shown() && std::chrono::steady_clock::now() < real_end) {
      if (std::chrono::duration<double>(clock->now() - came).count() < few_seconds)
        clock->advance(platform::ui::kAnimationFrameInterval);
      main->loop().runOnce();
    }
    return shown() ? screen.controller->currentPicture : nullptr;
  };

  Launch();
  const std::shared_ptr<Picture> launched = first_picture_of(nullptr);
  EXPECT_NE(launched, nullptr) << "the launch showed no picture " << few_seconds << " s after the show came up";
  if (launched != nullptr) {
    EXPECT_TRUE(launched->URL->starts_with(own)) << *launched->URL;
  }

  // Back to the albums, and Start.
  auto* show = dynamic_cast<SlideShowScreen*>(top());
  ASSERT_NE(show, nullptr);
  delegate().navigationController->navigationBar().backButton().sendActions(platform::ui::kControlEventTouchUpInside);
  ASSERT_TRUE(SpinUntil([&] { return dynamic_cast<AlbumViewController*>(top()) != nullptr; }));
  auto* chooser = dynamic_cast<AlbumViewController*>(top());
  ASSERT_TRUE(SpinUntil([&] { return chooser->startSlideShow().enabled(); }));
  chooser->startSlideShow().sendActions(platform::ui::kControlEventTouchUpInside);
  const std::shared_ptr<Picture> started = first_picture_of(show);
  ASSERT_NE(started, nullptr) << "Start showed no picture " << few_seconds << " s after the show came up";
  EXPECT_TRUE(started->URL->starts_with(own)) << *started->URL;
  hanging.DelayImages(0);
}
#endif

TEST_F(ApplicationLaunchTest, HostileAndDamagedFilesLoseNoDataAndWriteNothingOutsideTheDataFolder) {
  const fs::path data = platform::DefaultAppFolders().data;
  const auto link_documents_to = [](const fs::path& data, const fs::path& target) {
    fs::create_directories(target);
    Touch(target / "canary.txt", "the user's");
    Touch(target / "Settings.plist", "the user's own file of that name");
    fs::remove_all(data / "Documents");
    fs::create_directory_symlink(target, data / "Documents");
  };
  const std::vector<HostileCase> cases = {
      {"Documents is a link to a folder outside", [&](const fs::path& d, const fs::path& outside) { link_documents_to(d, outside); },
       false, "", "Documents.moved-aside", ""},
      {"Documents is a link to a folder inside the data folder",
       [&](const fs::path& d, const fs::path&) { link_documents_to(d, d / "Elsewhere"); }, false, "",
       "Documents.moved-aside", ""},
      {"VersionInfo.plist is damaged",
       [](const fs::path& d, const fs::path&) { Touch(d / "Documents" / kVersionInfoFileName, "<plist><dict><key>Ver"); },
       false, "VersionInfo.plist", "", ""},
      {"VersionInfo.plist is of an older version",
       [](const fs::path& d, const fs::path&) {
         plist::Dictionary info;
         info.Set(std::string(kVersionKey), plist::Value("1.10"));
         WriteVersionInfo(d / "Documents", info);
       },
       true, "", "", ""},
      {"Settings.plist has one value beyond 32 bits",
       [](const fs::path& d, const fs::path&) {
         const fs::path file = d / "Documents" / ConfigManager::kSettingsFileName;
         plist::Value archive = *plist::ReadFile(file);
         plist::Dictionary& top = *archive.As<plist::Dictionary>()->Find("$top")->As<plist::Dictionary>();
         plist::Dictionary& settings = *top.Find("Settings")->As<plist::Dictionary>();
         settings.Find("SlideShowSettings")->As<plist::Dictionary>()->Set("Speed", plist::Value(int64_t{1} << 40));
         plist::WriteFile(file, archive);
       },
       false, "Settings.plist", "", ""},
      {"a FIFO is named like a picture",
       [](const fs::path& d, const fs::path&) {
         ASSERT_EQ(::mkfifo((d / "Documents" / "iPadImages" / "2.jpg").c_str(), 0600), 0);
       },
       false, "", "", "iPadImages/2.jpg"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data);
    fs::create_directories(data / "Documents" / "iPadImages");
    const fixture::TempDir outside;
    Touch(fs::path(outside.path()) / "canary.txt", "the user's");
    WriteVersionInfo(data / "Documents", [] {
      plist::Dictionary info;
      info.Set(std::string(kVersionKey), plist::Value(currentVersion));
      return info;
    }());
    ConfigManager::ReadConfig();
    Cache::cache().slideShowSettings->selectedPaintStyle = menu_id::kImpressionist;
    ConfigManager::SaveConfigs();
    Cache::reset();
    Touch(data / "Documents" / "iPadImages" / "1.jpg", "an imported photo");
    c.damage(data, outside.path());
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const auto outside_before = Snapshot(outside.path());
    const auto elsewhere_before = fs::exists(data / "Elsewhere") ? Snapshot(data / "Elsewhere") : decltype(Snapshot(data)){};
    std::string damaged_before;
    if (!c.damaged_copy.empty()) damaged_before = ReadText(data / "Documents" / c.damaged_copy);

    Launch();
    SlideShowScreen& screen = *delegate().startUpController;
    ASSERT_TRUE(SpinUntil([&] { return screen.controller->currentPicture != nullptr &&
                                       screen.controller->currentPicture->isAutoPaintComplete; }));
    delegate().applicationWillTerminate();

    // Nothing outside the data folder written or removed; a link moved aside as a link, its target whole.
    EXPECT_EQ(Snapshot(outside.path()), outside_before);
    if (fs::exists(data / "Elsewhere")) {
      EXPECT_EQ(Snapshot(data / "Elsewhere"), elsewhere_before);
    }
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(data / "Documents")));
    if (!c.moved_aside.empty()) {
      EXPECT_TRUE(fs::is_symlink(data / c.moved_aside));
    }
    EXPECT_TRUE(fs::exists(data / "Documents" / "Temp.png"));  // the painting went into the real folder
    // The imported photo and the settings stay unless the data version changed (or there were none).
    if (c.moved_aside.empty()) {
      EXPECT_EQ(fs::exists(data / "Documents" / "iPadImages" / "1.jpg"), !c.version_changed);
      ConfigManager::ReadConfig();
      EXPECT_EQ(Cache::cache().slideShowSettings->selectedPaintStyle,
                c.version_changed ? SlideShow::kDefaultPaintStyle : menu_id::kImpressionist);
    }
    // A damaged store is kept beside the one the run wrote.
    if (!c.damaged_copy.empty()) {
      EXPECT_EQ(ReadText(data / "Documents" / (c.damaged_copy + ".damaged")), damaged_before);
    }
    // A FIFO named like a picture is refused at once (the wait is a watchdog, not the assertion).
    if (!c.fifo.empty()) {
      const fs::path fifo = data / "Documents" / c.fifo;
      std::future<std::string> decoded = std::async(std::launch::async, [fifo] {
        try {
          platform::DecodeImageFile(fifo);
          return std::string("decoded");
        } catch (const platform::ImageError& e) {
          return std::string(e.what());
        }
      });
      if (decoded.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        const int unblock = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (unblock >= 0) ::close(unblock);
        ADD_FAILURE() << "the decoder waited on a FIFO";
      }
      EXPECT_NE(decoded.get().find("not a regular file"), std::string::npos);
    }
    app.reset();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (platform::runningDetachedThreads() != 0 && std::chrono::steady_clock::now() < end) main->loop().runOnce();
    Cache::reset();
  }
}

}  // namespace
}  // namespace lumavista
