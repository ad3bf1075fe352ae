#include "app/shell/app_delegate.h"

#include <array>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/albums/album_view_controller.h"
#include "app/albums/facebook_services.h"
#include "app/shell/app_version.h"
#include "app/shell/cache.h"
#include "app/shell/config_manager.h"
#include "app/slideshow/slideshow_screen.h"
#include "platform/core/files.h"
#include "platform/core/log.h"
#include "platform/runloop/run_loop.h"
#include "platform/services/property_list.h"

namespace lumavista {

namespace {

constexpr uint32_t kAllFlexible = platform::ui::kFlexibleLeftMargin | platform::ui::kFlexibleWidth |
                                  platform::ui::kFlexibleRightMargin | platform::ui::kFlexibleTopMargin |
                                  platform::ui::kFlexibleHeight | platform::ui::kFlexibleBottomMargin;

void Log(std::string_view what, const std::exception& error) {
  std::string line(what);
  line += ": ";
  line += error.what();
  platform::LogLine(line);
}

}  // namespace

char* strApplicationPath = nullptr;

namespace {

// The names of a wipe's removed entries for its log line; a long list ends with how many more.
std::string RemovedNames(const std::vector<std::string>& removed) {
  constexpr size_t kShown = 20;
  if (removed.empty()) return "nothing";
  std::string text;
  for (size_t i = 0; i < removed.size() && i < kShown; ++i) text += (i == 0 ? "\"" : ", \"") + removed[i] + "\"";
  if (removed.size() > kShown) text += " and " + std::to_string(removed.size() - kShown) + " more";
  return text;
}

}  // namespace

bool CheckDataVersion(const std::filesystem::path& documents) {
  const std::filesystem::path file = documents / kVersionInfoFileName;
  platform::plist::StoreStatus status = platform::plist::StoreStatus::kMissing;
  std::optional<platform::plist::Dictionary> info = platform::plist::ReadDictionaryFile(file, &status);
  // A file that cannot be read is no evidence of another data version: nothing is removed for it.
  if (status == platform::plist::StoreStatus::kDamaged) {
    platform::LogLine(file.string() + " cannot be read; the data version counts as current and nothing is removed");
    // A file that could not be read at all was moved aside, and of a damaged one a copy was kept: the
    // current version is written in its place, so that the next launch neither takes its absence for a
    // first launch nor finds it damaged and copies it again. (A file of which no copy could be kept is
    // held: the write leaves it as it is.)
    std::error_code error;
    const std::filesystem::file_type type = std::filesystem::symlink_status(file, error).type();
    if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular) {
      platform::plist::Dictionary current;
      current.Set(std::string(kVersionKey), platform::plist::Value(currentVersion));
      try {
        platform::plist::WriteFile(file, platform::plist::Value(std::move(current)));
      } catch (const std::exception& e) {
        Log("The data version could not be written", e);
      }
    }
    return false;
  }
  std::string reason;
  if (info) {
    const platform::plist::Value* version = info->Find(kVersionKey);
    if (version == nullptr) return false;
    const std::string* text = version->As<std::string>();
    if (text != nullptr && *text == currentVersion) return false;
    reason = text != nullptr ? "its data version \"" + *text + "\" is not \"" + currentVersion + "\""
                             : std::string("its data version is not a text");
  } else {
    reason = "it has no " + std::string(kVersionInfoFileName) + " (a first launch)";
  }

  const std::array<std::string, 1> keep{std::string(kUsageStoreFileName)};
  std::vector<std::string> removed;
  try {
    platform::EmptyFolder(documents, keep, &removed);
  } catch (const std::exception& error) {
    Log("Documents could not be emptied for the new data version", error);
  }
  platform::LogLine("Documents emptied because " + reason + ": removed " + RemovedNames(removed));
  platform::plist::Dictionary written = info ? std::move(*info) : platform::plist::Dictionary();
  written.Set(std::string(kVersionKey), platform::plist::Value(currentVersion));
  try {
    platform::CreateFolders(documents);
    platform::plist::WriteFile(file, platform::plist::Value(std::move(written)));
  } catch (const std::exception& error) {
    Log("The data version could not be written", error);
  }
  return true;
}

LumavistaShowAppDelegate::LumavistaShowAppDelegate(AppDelegateServices services) : services_(std::move(services)) {}

LumavistaShowAppDelegate::~LumavistaShowAppDelegate() {
  // The screens hold the manager: they go first.
  appReviewRequest.reset();
  startUpController.reset();
  sessionConf.reset();
  navigationController.reset();
  activityViewController.reset();
}

bool LumavistaShowAppDelegate::didFinishLaunching() {
  platform::assertMainThread("LumavistaShowAppDelegate::didFinishLaunching");
  // 1. The data version of Documents.
  CheckDataVersion(Cache::documentsPath());

  // 2-4. The busy screen at the root of the navigation controller, which fills the window; the
  // application draws its own navigation bar.
  activityViewController = std::make_shared<ActivityViewController>();
  navigationController = std::make_shared<NavigationController>(activityViewController);
  platform::ui::View& root = navigationController->view();
  root.setAutoresizingMask(kAllFlexible);
  root.setBackgroundColor(platform::ui::Color::black());
  navigationController->setNavigationBarHidden(true, false);
  activityViewController->view().setAutoresizingMask(kAllFlexible);
  activityViewController->activityIndicator().startAnimating();
  activityViewController->onTap = [this] { startUpWaitTapped(); };
  // The bar's button leaves the start-up wait for the chooser (later screens' back buttons pop as ever).
  navigationController->navigationBar().backButton().addAction(platform::ui::kControlEventTouchUpInside,
                                                               [this](platform::ui::Control&) {
                                                                 if (startUpWaiting()) sessionConf->giveUpStartUp();
                                                               });
  if (services_.window != nullptr) {
    services_.window->setRootViewController(navigationController);
    navigationController->navigationBar().setNeedsDisplay();
  }
  splash_screen_visible_ = true;
  setApplicationEnteredForeground(false);

  // 5-7. The slideshow order and the settings (the Cache's first use: its first-run check sees the
  // Documents folder as the version check left it).
  if (services_.http == nullptr) throw std::invalid_argument("the application delegate needs an HTTP client");
  manager = std::make_unique<SlideShowManager>(*services_.http);
  manager->photoDownloadTimeoutSeconds = services_.photoDownloadTimeoutSeconds;
  ConfigManager::ReadConfig();
  Cache::cache().preferredStockImageIndex = -1;
  if (services_.settingsLoaded) services_.settingsLoaded();

  // 8. The Facebook start-up decides on the first screen.
  Cache::cache().isloginpage = false;
  sessionConf = std::make_shared<FacebookSessionHelper>(services_.facebook);
  const bool handled = sessionConf->initconf();

  // 9. Otherwise the demo pictures, behind the start panel.
  if (!handled) {
    if (Cache::cache().slideShowSettings != nullptr) Cache::cache().slideShowSettings->slideShowSources = picture_sources::kDevice;
    Cache::getDemoPictures();
    isCanvasController = true;
    AddController();
  }

  // 10-11. The usage report and the review request.
  if (services_.startReporting) services_.startReporting();
  if (services_.makeReviewRequest) appReviewRequest = services_.makeReviewRequest();
  if (appReviewRequest != nullptr) appReviewRequest->start();
  return true;
}

void LumavistaShowAppDelegate::AddController() {
  if (!isCanvasController || !services_.makeSlideShowScreen || navigationController == nullptr) return;
  startUpController = services_.makeSlideShowScreen(*this, true);
  if (startUpController == nullptr) return;
  navigationController->pushViewController(std::static_pointer_cast<platform::ui::ViewController>(startUpController),
                                           false);
}

bool LumavistaShowAppDelegate::startUpWaiting() const {
  return sessionConf != nullptr && sessionConf->startUpQueryPending() && navigationController != nullptr &&
         navigationController->topViewController() == activityViewController.get();
}

void LumavistaShowAppDelegate::startUpWaitTapped() {
  if (!startUpWaiting()) return;
  const bool show = navigationController->navigationBarHidden();
  navigationController->setNavigationBarHidden(!show, true);
  if (show) navigationController->navigationBar().show("", true, kStartUpWayOutTitle);
}

void LumavistaShowAppDelegate::removeSplashScreen() {
  if (activityViewController != nullptr) activityViewController->activityIndicator().stopAnimating();
}

void LumavistaShowAppDelegate::hideActivityIndicator() {
  if (activityViewController != nullptr) activityViewController->hideActivityIndicator();
}

void LumavistaShowAppDelegate::BeginStartUpScreenCleanup() {
  if (startUpController != nullptr && startUpController->controller != nullptr)
    startUpController->controller->viewCleanupInProgress.store(true);
}

void LumavistaShowAppDelegate::PushAlbumChooser(std::vector<std::shared_ptr<Picture>> pictures) {
  if (!services_.makeAlbumChooser || navigationController == nullptr) return;
  std::shared_ptr<platform::ui::ViewController> chooser = services_.makeAlbumChooser(*this, std::move(pictures));
  if (chooser != nullptr) navigationController->pushViewController(std::move(chooser), false);
}

void LumavistaShowAppDelegate::PushSlideShowScreen(bool login_page, bool animated) {
  if (!services_.makeSlideShowScreen || navigationController == nullptr) return;
  std::shared_ptr<SlideShowScreen> screen = services_.makeSlideShowScreen(*this, login_page);
  if (screen != nullptr)
    navigationController->pushViewController(std::static_pointer_cast<platform::ui::ViewController>(screen), animated);
}

void LumavistaShowAppDelegate::applicationDidEnterBackground() {
  // Writes "rememberData.plist" only while a Facebook user is logged in.
  AlbumViewController::RememberAlbumSelection();
  settings_not_saved_because_ = ConfigManager::SaveConfigs();
}

void LumavistaShowAppDelegate::applicationWillEnterForeground() { setApplicationEnteredForeground(true); }

void LumavistaShowAppDelegate::applicationWillTerminate() {
  // Nobody will hear the answers of the calls under way: they end now, and the log says what came of a post.
  EndFacebookCalls();
  // A Save, E-Mail or Post still waiting for a picture change is not carried out: the log says so.
  for (const auto& screen : slideShowScreens()) screen->dropHeldCommands();
  AlbumViewController::RememberAlbumSelection();
  settings_not_saved_because_ = ConfigManager::SaveConfigs();
}

void LumavistaShowAppDelegate::applicationWillExit() {
  for (const auto& screen : slideShowScreens())
    if (screen->controller != nullptr && !screen->controller->released()) screen->controller->releaseResources();
}

std::vector<std::shared_ptr<SlideShowScreen>> LumavistaShowAppDelegate::slideShowScreens() const {
  std::vector<std::shared_ptr<SlideShowScreen>> screens;
  if (startUpController != nullptr) screens.push_back(startUpController);
  if (navigationController != nullptr)
    for (const auto& controller : navigationController->viewControllers())
      if (auto screen = std::dynamic_pointer_cast<SlideShowScreen>(controller)) screens.push_back(std::move(screen));
  return screens;
}

}  // namespace lumavista
