// The application delegate: the launch sequence and the application's lifecycle.
//
// Launch (application didFinishLaunchingWithOptions), in order: the data-version check of Documents
// (CheckDataVersion), the busy screen at the root of the navigation controller, the slideshow order, the
// settings, the Facebook start-up (FacebookSessionHelper::initconf), and when that leaves the first screen
// to the launch, the demo slideshow behind the start panel (device sources, the demo pictures); then the
// usage report and the review request. The delegate is also the ScreenFactory and the ApplicationState
// of the Facebook and album flows: it pushes their screens and keeps the splash and foreground flags.
//
// Lifecycle (told by the window's back-end): background writes "rememberData.plist" while a Facebook user
// is logged in, then the settings; foreground sets applicationEnteredForeground; terminate remembers the
// album selection and saves the settings. Every move to the background saves, so nothing depends on the
// termination handler running.
//
// Main thread only, except applicationEnteredForeground, which the painting worker may read and clear.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/albums/facebook_services.h"
#include "app/albums/facebook_session_helper.h"
#include "app/shell/app_review_request.h"
#include "app/shell/message_box_helper.h"
#include "app/shell/picture.h"
#include "app/shell/screen_factory.h"
#include "app/shell/slide_show_manager.h"
#include "platform/services/http.h"
#include "platform/ui/application_delegate.h"
#include "platform/ui/orientation.h"
#include "platform/ui/window.h"
#include "platform/widgets/navigation_controller.h"

namespace lumavista {

class SlideShowScreen;

// The application bundle's folder as a zero-terminated UTF-8 string: set by main before the main loop
// starts and freed after it, read by the painting worker (through the slideshow screen). Null outside.
extern char* strApplicationPath;

// The Documents file that records the data version, its key, and the store that survives a change.
inline constexpr std::string_view kVersionInfoFileName = "VersionInfo.plist";
inline constexpr std::string_view kVersionKey = "Version";
inline constexpr std::string_view kUsageStoreFileName = "saveData.plist";

// The data-version check. The version of `documents` is current when "VersionInfo.plist" is there and
// either has no "Version" or its "Version" is currentVersion; a file that cannot be read or is damaged
// counts as current too (it is no evidence of another version), with a log line. Otherwise (missing,
// another version) every entry of `documents` but "saveData.plist" is removed (links as links, nothing
// outside the folder), one log line gives the reason and the names removed, and the file is written with
// "Version" = currentVersion, keeping its other keys. Failures to remove or to write are logged and
// otherwise ignored. True when the folder was emptied.
bool CheckDataVersion(const std::filesystem::path& documents);

// The root of every screen: a navigation controller that allows all four orientations.
class NavigationController : public platform::ui::NavigationController {
 public:
  using platform::ui::NavigationController::NavigationController;
  static bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) { return true; }
};

class LumavistaShowAppDelegate;

// What the delegate works with. The screens are made by the application (they need its services); the
// delegate pushes them.
struct AppDelegateServices {
  platform::ui::Window* window = nullptr;  // must outlive the delegate
  platform::HttpClient* http = nullptr;    // the slideshow order's downloads; must outlive the delegate
  double photoDownloadTimeoutSeconds = kPhotoDownloadTimeoutSeconds;  // one photo of the slideshow
  // The slideshow screen; `loginPage`: the demo run behind the start panel.
  std::function<std::shared_ptr<SlideShowScreen>(LumavistaShowAppDelegate& delegate, bool loginPage)> makeSlideShowScreen;
  // The album chooser opened by the start-up flow, given the pictures gathered so far.
  std::function<std::shared_ptr<platform::ui::ViewController>(LumavistaShowAppDelegate& delegate,
                                                              std::vector<std::shared_ptr<Picture>> pictures)>
      makeAlbumChooser;
  // The Facebook flows' services; null: FacebookServices::shared().
  std::shared_ptr<FacebookServices> facebook;
  // Called once the settings are loaded, before the Facebook start-up (what works on the settings
  // objects is wired here: ReadConfig makes them anew).
  std::function<void()> settingsLoaded;
  // The usage report (StartReporting) and the review request (made here, started by the delegate), at the
  // end of the launch. Empty: none.
  std::function<void()> startReporting;
  std::function<std::shared_ptr<AppReviewRequest>()> makeReviewRequest;
};

class LumavistaShowAppDelegate final : public platform::ui::ApplicationDelegate,
                                       public ScreenFactory,
                                       public ApplicationState {
 public:
  explicit LumavistaShowAppDelegate(AppDelegateServices services);
  ~LumavistaShowAppDelegate() override;

  // --- Platform callbacks ---
  bool didFinishLaunching();
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;
  void applicationWillTerminate() override;
  // Why the last save of the settings (entering the background, terminating) did not write them; empty
  // when it did.
  const std::string& settingsNotSavedBecause() const { return settings_not_saved_because_; }
  // The process ends right after (the display went away): every slideshow screen whose show still runs
  // releases its resources, as its teardown would, so its painting stops and its worker ends.
  void applicationWillExit() override;

  // Pushes the slideshow screen in login-page mode, only while isCanvasController is set.
  void AddController();
  // Stops the busy screen's activity indicator.
  void removeSplashScreen() override;

  // --- ScreenFactory ---
  void PushAlbumChooser(std::vector<std::shared_ptr<Picture>> pictures) override;
  void PushSlideShowScreen(bool login_page, bool animated) override;

  // --- ApplicationState ---
  bool splashScreenVisible() const override { return splash_screen_visible_; }
  void setSplashScreenVisible(bool visible) override { splash_screen_visible_ = visible; }
  void hideActivityIndicator() override;
  void BeginStartUpScreenCleanup() override;
  void ReleaseStartUpScreen() override { startUpController.reset(); }
  bool applicationEnteredForeground() const override {
    return entered_foreground_.load(std::memory_order_acquire);
  }
  void setApplicationEnteredForeground(bool entered) override {
    entered_foreground_.store(entered, std::memory_order_release);
  }

  // --- Properties ---
  platform::ui::Window* window() const { return services_.window; }
  std::shared_ptr<NavigationController> navigationController;
  std::unique_ptr<SlideShowManager> manager;
  std::shared_ptr<ActivityViewController> activityViewController;
  // The title of the navigation bar's button that leaves the start-up's Facebook wait for the chooser.
  static constexpr const char* kStartUpWayOutTitle = "Albums";
  // A tap on the busy screen while the start-up waits on Facebook with no screen up: the navigation bar
  // comes (a second tap hides it), its button leads to the chooser at once.
  void startUpWaitTapped();
  bool startUpWaiting() const;
  std::shared_ptr<FacebookSessionHelper> sessionConf;
  std::shared_ptr<SlideShowScreen> startUpController;
  bool isCanvasController = false;
  std::shared_ptr<AppReviewRequest> appReviewRequest;

 private:
  // The slideshow screens: the start panel's and those on the navigation stack.
  std::vector<std::shared_ptr<SlideShowScreen>> slideShowScreens() const;
  std::string settings_not_saved_because_;
  AppDelegateServices services_;
  bool splash_screen_visible_ = false;
  std::atomic<bool> entered_foreground_{false};
};

}  // namespace lumavista
