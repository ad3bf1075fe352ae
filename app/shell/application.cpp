/*
 * Builds the services, hands the delegate callbacks that make screens on demand, and takes
 * everything down in an order that leaves no user of a service behind. The constructor goes from
 * folders and configuration to the HTTP client, the Facebook objects and the music player, then to
 * the delegate. Each slideshow screen gets its own Peers, which makes its views and passes their
 * events back to it. Cache, FacebookServices and FacebookHelper are told of these objects
 * process-wide, so the destructor first removes the screens and then withdraws what was
 * registered.
 */
#include "app/shell/application.h"

#include <algorithm>
#include <exception>
#include <string>

#include "app/albums/album_view_controller.h"
#include "app/albums/facebook_helper.h"
#include "app/albums/login_view.h"
#include "app/albums/nav_bar.h"
#include "app/albums/post_to_facebook.h"
#include "app/shell/app_version.h"
#include "app/shell/cache.h"
#include "app/shell/email_helper.h"
#include "app/shell/reporting.h"
#include "app/slideshow/about_view.h"
#include "app/slideshow/autotinvolo_style_controller.h"
#include "app/slideshow/comment_views.h"
#include "app/slideshow/engine_bridge.h"
#include "app/slideshow/slideshow_screen.h"
#include "platform/core/bundle.h"
#include "platform/core/log.h"
#include "platform/facebook/facebook_client.h"
#include "platform/facebook/facebook_sessions.h"
#include "platform/services/connection_probe.h"
#include "platform/services/curl_http_client.h"
#include "platform/services/fake_music_player.h"
#include "platform/services/music_library.h"
#include "platform/services/opener.h"
#include "platform/services/photo_album.h"
#include "platform/services/picture_folder.h"
#include "platform/services/process_launcher.h"
#include "platform/services/sdl_music_player.h"

namespace lumavista {

namespace {

using platform::ui::Rect;
using platform::ui::View;

// The speed a name gives: 0 low, 1 medium, 2 high; -1 for another name.
int32_t SpeedOfName(const std::string& name) {
  // Two spellings of each name match and no others: "LOW" gives -1, and so does an empty string,
  // which is how an unset option leaves the stored speed alone.
  if (name == "Low" || name == "low") return 0;
  if (name == "Medium" || name == "medium") return 1;
  if (name == "High" || name == "high") return 2;
  return -1;
}

}  // namespace

// What the application is made of besides its delegate; made in this order, taken apart in reverse.
struct Application::Parts {
  // Declared first, so destroyed last: the Facebook client and the connection probe are built on
  // it, and the album chooser gets a pointer to it that owns nothing.
  std::unique_ptr<platform::CurlHttpClient> http;
  std::shared_ptr<platform::DesktopOpener> opener;
  std::unique_ptr<platform::FacebookSessions> sessions;
  std::unique_ptr<platform::FacebookClient> client;
  // Holds plain pointers to the sessions and the client above, so it stays declared below them and
  // is destroyed before them. It is null until the end of the Application constructor.
  std::shared_ptr<FacebookServices> facebook;
  // Not null once the constructor is done: a silent player takes the place of one that is switched
  // off or fails to start.
  std::shared_ptr<platform::MusicPlayer> music;
  std::shared_ptr<platform::MusicLibrary> library;
  std::shared_ptr<platform::PhotoAlbum> album;
  std::shared_ptr<platform::ProcessLauncher> launcher;
};

// The real views of the slideshow screen, one set per screen. Their buttons go back to the screen while
// it lives.
class Application::Peers final : public SlideShowScreenPeers,
                                 public SingleCommentViewDelegate,
                                 public CommentViewDelegate,
                                 public LoginViewDelegate,
                                 public FBShareViewDelegate,
                                 public std::enable_shared_from_this<Application::Peers> {
 public:
  // The application must outlive this object. The navigation controller may be null; it is used
  // only to leave the start panel, and checked there.
  Peers(Application& application, platform::ui::NavigationController* navigation)
      : application_(application), navigation_(navigation) {}

  // --- Comment overlays ---
  platform::ui::Size singleCommentViewSize() const override { return SingleCommentView::getSize(); }
  std::shared_ptr<View> makeSingleCommentView(Rect frame, SlideShowScreen& screen) override {
    remember(screen);
    single_ = std::make_shared<SingleCommentView>(frame);
    // A plain pointer, unlike the shared_from_this() given to the login and share views: the
    // comment views must not call it once this object is gone.
    single_->delegate = this;
    return single_;
  }
  std::shared_ptr<View> makeCommentView(Rect frame, SlideShowScreen& screen) override {
    remember(screen);
    list_ = std::make_shared<CommentView>(frame);
    list_->delegate = this;
    return list_;
  }
  // Serves whichever overlays have been made so far; a null one is skipped, so the screen may call
  // this before it has placed both.
  void ShowCommentOverlays(std::shared_ptr<Comment> latest, std::vector<std::shared_ptr<Comment>> list,
                           bool showMore) override {
    if (single_ != nullptr) {
      single_->setCurrentComment(std::move(latest));
      single_->setShowMoreButton(showMore);
      // Comes last, so that the update finds both the new comment and the state of the "more"
      // button in place.
      single_->updateOnCurrentCommentChange();
    }
    if (list_ != nullptr) list_->setListArray(std::move(list));
  }
  void reloadCommentList() override {
    // Hands the view its own list again, which reloads it when no new comments have come in.
    if (list_ != nullptr) list_->setListArray(list_->listArray());
  }
  void adjustCommentListForOrientation() override {
    if (list_ != nullptr) list_->adjustForOrientation();
  }
  void SingleCommentViewClosed(SingleCommentView&) override {
    // The local shared_ptr keeps the screen alive until its handler returns, even if that handler
    // takes the screen off the navigation stack. The handlers below rely on the same.
    if (auto screen = this->screen()) screen->SingleCommentViewClosed();
  }
  void SingleCommentViewMoreClicked(SingleCommentView&) override {
    if (auto screen = this->screen()) screen->SingleCommentViewMoreClicked();
  }
  void CommentViewClosed(CommentView&) override {
    if (auto screen = this->screen()) screen->CommentViewClosed();
  }
  void CommentViewMinimized(CommentView&) override {
    if (auto screen = this->screen()) screen->CommentViewMinimized();
  }

  // --- The start panel ---
  std::shared_ptr<View> makeLoginView(SlideShowScreen& screen) override {
    remember(screen);
    // The Facebook services are set at the very end of the Application constructor, so no start
    // panel may be made before that is over.
    login_ = std::make_shared<LoginView>(Rect(platform::ui::Point{}, LoginView::kSize), application_.parts_->facebook);
    // Needs this object to be owned by a shared_ptr, as makeSlideShowScreen arranges; otherwise
    // shared_from_this() throws.
    login_->delegate = shared_from_this();
    return login_;
  }
  void showLoginSplash() override {
    if (login_ != nullptr) login_->splashscreen();
  }
  void stopPainting() override {
    if (auto screen = this->screen()) screen->stopPainting();
  }
  void SplashScreenDismiss() override {
    if (auto screen = this->screen()) screen->SplashScreenDismiss();
  }
  void resumePainting() override {
    if (auto screen = this->screen()) screen->resumePainting();
  }
  // The start panel moves on to the album chooser: the screen lets its show go and leaves.
  void LoginViewShowingAlbumView(LoginView&) override {
    // Held for the whole method, because the pop below may drop the navigation stack's hold on the
    // screen.
    std::shared_ptr<SlideShowScreen> screen = this->screen();
    if (screen == nullptr) return;
    // Comes before the pop, while the screen is still in place; released() keeps the resources
    // from being let go twice.
    if (screen->controller != nullptr && !screen->controller->released()) screen->controller->releaseResources();
    // Pops only when this screen is on top, so that another screen lying over it is not removed in
    // its stead.
    if (navigation_ != nullptr && navigation_->topViewController() == screen.get()) navigation_->popViewController(false);
  }

  // --- The share panel ---
  std::shared_ptr<View> makeSharePanel(SlideShowScreen& screen) override {
    remember(screen);
    share_ = std::make_shared<FBShareViewController>(application_.parts_->facebook);
    share_->delegate = shared_from_this();
    return share_;
  }
  // The painting is fitted into the panel's picture area, above the caption field and the buttons.
  platform::ui::Size sharePanelInnerSize() const override {
    // Until the share panel is made, the size comes from the base class.
    return share_ != nullptr ? FBShareViewController::kPictureArea.size : SlideShowScreenPeers::sharePanelInnerSize();
  }
  void OpenSharePanel(Rect imageFrame, const platform::Image& image) override {
    if (share_ != nullptr) share_->showPainting(imageFrame, image);
  }
  void slideShowLeft() override {
    if (share_ != nullptr) share_->leave();
  }
  void FBImageHasPost() override {
    if (auto screen = this->screen()) screen->FBImageHasPost();
  }
  void FBErrorImagePost() override {
    if (auto screen = this->screen()) screen->FBErrorImagePost();
  }
  void FBLoginExpired() override {
    if (auto screen = this->screen()) screen->FBLoginExpired();
  }

  // --- About screens and the style editor ---
  std::shared_ptr<View> makeAboutView() override {
    // Only the view is returned, so the controller is kept in about_; otherwise nothing here would
    // hold on to it.
    about_ = std::make_shared<Aboutview>(application_.parts_->opener, application_.configuration_);
    // Captures a plain `this`, so the about view must not be dismissed after this object is gone.
    about_->onDismissed = [this] {
      if (auto screen = this->screen()) screen->AboutviewClosed();
    };
    return about_->sharedView();
  }
  std::shared_ptr<View> makeAboutLegalView() override {
    legal_ = std::make_shared<AboutLegalView>();
    // The link is made only to an about view that already exists, so makeAboutView has to come
    // first. An about view made later is not linked to this legal view.
    if (about_ != nullptr) about_->setAboutLegalView(legal_);
    return legal_->sharedView();
  }
  std::shared_ptr<View> makeStyleEditor(Rect frame) override {
    style_editor_ = std::make_shared<AutotinvoloStyleController>(Cache::cache());
    style_editor_->view().setFrame(frame);
    return style_editor_->sharedView();
  }

  // --- Mail ---
  void ComposeMail(MailKind kind, const platform::Image* image) override {
    std::shared_ptr<SlideShowScreen> screen = this->screen();
    // Every mail gets a new helper, which replaces the last one. It is kept after this call so
    // that mailChangeOrientation can reach it.
    mail_ = std::make_shared<EmailHelper>(application_.parts_->launcher, application_.folders_.Outbox(),
                                          application_.configuration_);
    if (screen != nullptr) mail_->parentView = screen->sharedView();
    switch (kind) {
      case MailKind::kPicture:
        // A picture mail without an image sends nothing, though the helper has been replaced by
        // then.
        if (image != nullptr) mail_->SendPictureFromEmail(*image);
        break;
      case MailKind::kFeedback:
        mail_->SendFeedbackEmail();
        break;
      case MailKind::kTellAFriend:
        mail_->TellAFriendAboutApp();
        break;
    }
  }
  // Without a feedback address the feedback mail would go nowhere: the popover leaves its row out.
  bool mailOffered(MailKind kind) const override {
    return kind != MailKind::kFeedback || !application_.configuration_.feedback_address.empty();
  }
  void mailChangeOrientation(View&) override {
    if (mail_ != nullptr) mail_->ChangeOrientation();
  }

 private:
  void remember(SlideShowScreen& screen) {
    // The screen must already be owned by a shared_ptr, so the makers that call this cannot run
    // from the screen's constructor.
    screen_ = std::static_pointer_cast<SlideShowScreen>(screen.shared_from_this());
  }
  std::shared_ptr<SlideShowScreen> screen() const { return screen_.lock(); }

  Application& application_;
  platform::ui::NavigationController* navigation_;
  // Weak because the screen receives this object in its services: a shared_ptr back to it would
  // form a cycle that keeps both alive.
  std::weak_ptr<SlideShowScreen> screen_;
  std::shared_ptr<SingleCommentView> single_;
  std::shared_ptr<CommentView> list_;
  std::shared_ptr<LoginView> login_;
  std::shared_ptr<FBShareViewController> share_;
  std::shared_ptr<Aboutview> about_;
  std::shared_ptr<AboutLegalView> legal_;
  std::shared_ptr<AutotinvoloStyleController> style_editor_;
  std::shared_ptr<EmailHelper> mail_;
};

// The steps follow their dependencies: folders before configuration, configuration before the
// services it sets up, those before the delegate, and the delegate before the Facebook services
// that point to it.
Application::Application(platform::ui::Window& window, ApplicationOptions options)
    : window_(window), options_(std::move(options)), folders_(platform::DefaultAppFolders()), parts_(std::make_unique<Parts>()) {
  platform::CreateAppFolders(folders_);
  configuration_ = platform::LoadConfiguration(folders_);
  Parts& parts = *parts_;

  parts.http = std::make_unique<platform::CurlHttpClient>();
  parts.opener = std::make_shared<platform::DesktopOpener>();
  parts.launcher = std::make_shared<platform::SpawnProcessLauncher>();
  // The probe is built on the HTTP client owned here while the Cache lives on, so the destructor
  // has to withdraw it.
  Cache::setConnectionProbe(
      std::make_shared<platform::HttpConnectionProbe>(*parts.http, configuration_.probe_url, configuration_.facebook_api_url));

  // Facebook: the client and the login exist either way; without "facebook.api_url" they are unavailable
  // and every request fails at once.
  parts.sessions = MakeFacebookSessions(configuration_, folders_, parts.opener.get(), [this] { return &window_; });
  parts.client = std::make_unique<platform::FacebookClient>(*parts.http, configuration_.facebook_api_url,
                                                            parts.sessions->sharedSession());
  Cache::setLoginSession(std::make_shared<FacebookLoginSession>(*parts.sessions));

  if (options_.music) {
    // A player that cannot start throws. The error is logged and parts.music stays null, so the
    // silent player below covers this case as well as music switched off by the options.
    try {
      parts.music = std::make_shared<platform::SdlMusicPlayer>();
    } catch (const std::exception& error) {
      platform::LogLine(std::string("No music: ") + error.what());
    }
  }
  if (parts.music == nullptr) {
    // Silent: the music settings still work, and the music sub-menu says that no sound can be played.
    auto silent = std::make_shared<platform::FakeMusicPlayer>();
    silent->sound_available = false;
    parts.music = std::move(silent);
  }
  parts.library = std::make_shared<platform::MusicLibrary>(platform::DefaultMusicFolder(configuration_.music_folder));
  parts.album = std::make_shared<platform::FolderPhotoAlbum>(SlideShowScreen::SavedPaintingsFolder(configuration_.save_folder));

  // The callbacks set below capture `this`, so the Application must stay at its address, which the
  // deleted copying ensures, and must outlive the delegate.
  AppDelegateServices services;
  services.window = &window_;
  services.http = parts.http.get();
  services.photoDownloadTimeoutSeconds = PhotoDownloadTimeoutSeconds(configuration_);
  services.makeSlideShowScreen = [this](LumavistaShowAppDelegate& delegate, bool loginPage) {
    return makeSlideShowScreen(delegate, loginPage);
  };
  services.makeAlbumChooser = [this](LumavistaShowAppDelegate& delegate, std::vector<std::shared_ptr<Picture>> pictures) {
    AlbumViewServices chooser;
    chooser.screens = &delegate;
    chooser.application = &delegate;
    chooser.manager = delegate.manager.get();
    // The chooser takes a shared_ptr, but the client belongs to Parts. The empty deleter means
    // that dropping the last copy frees nothing, so the chooser screens have to go before Parts
    // does.
    chooser.http = std::shared_ptr<platform::HttpClient>(parts_->http.get(), [](platform::HttpClient*) {});
    chooser.picturesFolder = platform::DefaultPicturesFolder(configuration_.pictures_folder);
    auto screen = std::make_shared<AlbumViewController>(chooser);
    screen->isCanvasFlag = false;
    screen->combinedPictureArray = std::move(pictures);
    return std::static_pointer_cast<platform::ui::ViewController>(screen);
  };
  services.settingsLoaded = [this] {
    FacebookHelper::installSharedServices(parts_->client.get(), &FacebookServices::settings());
    // The forced speed is applied over the loaded settings: "High" gives 2 and replaces the stored
    // value, while an empty or unknown name gives -1 and leaves it as it is.
    const int32_t speed = SpeedOfName(options_.speed);
    if (speed >= 0 && Cache::cache().slideShowSettings != nullptr) {
      Cache::cache().slideShowSettings->speed = speed;
      Cache::cache().slideShowSettings->updateOnSpeedChange();
    }
  };
  services.startReporting = [this] {
    ReportingContext reporting;
    reporting.folders = folders_;
    reporting.configuration = configuration_;
    Reporting::StartReporting(std::move(reporting));
  };
  services.makeReviewRequest = [this] {
    // run_loop stays null, so the check runs on the main run loop. The opener is lent from parts_,
    // which is destroyed after the delegate.
    AppReviewContext review;
    review.folders = folders_;
    review.review_page = configuration_.review_page;
    review.opener = parts_->opener.get();
    review.window = [this] { return &window_; };
    return std::make_shared<AppReviewRequest>(std::move(review));
  };
  delegate_ = std::make_unique<LumavistaShowAppDelegate>(std::move(services));

  // Made only now because it points to the delegate, as both `screens` and `application`, and
  // installed once its fields are filled.
  parts.facebook = std::make_shared<FacebookServices>();
  parts.facebook->client = parts.client.get();
  parts.facebook->sessions = parts.sessions.get();
  parts.facebook->screens = delegate_.get();
  parts.facebook->application = delegate_.get();
  parts.facebook->window = [this] { return &window_; };
  parts.facebook->product_page = configuration_.product_page;
  FacebookServices::install(parts.facebook);
}

// The registrations withdrawn here are process-wide and would otherwise still lead to objects in
// parts_, which is destroyed only after this body has run.
Application::~Application() {
  // The screens go before the services they hold.
  if (window_.rootViewController() != nullptr) window_.setRootViewController(nullptr);
  // Reset by hand: left to the member destructors, the delegate would still be alive while the
  // registrations below are withdrawn.
  delegate_.reset();
  NavBarHelper::ReleaseWidgets();
  Reporting::EndReporting();
  FacebookServices::install(nullptr);
  FacebookHelper::installSharedServices(nullptr, nullptr);
  // From here on Cache::loginSession() answers with its built-in session for nobody.
  Cache::setLoginSession(nullptr);
  Cache::setConnectionProbe(nullptr);
}

// An empty string is not a speed name here, although ApplicationOptions::speed accepts it as "use
// the stored one"; a caller has to tell the two apart first.
bool IsSpeedName(const std::string& name) { return SpeedOfName(name) >= 0; }

void Application::launch() { delegate_->didFinishLaunching(); }

std::shared_ptr<SlideShowScreen> Application::makeSlideShowScreen(LumavistaShowAppDelegate& delegate, bool loginPage) {
  SlideShowScreenServices services;
  services.manager = delegate.manager.get();
  services.navigation = delegate.navigationController.get();
  // appSettings is taken from the Cache at this moment, so it has to be in place before a screen
  // is made.
  services.music = MusicContext{parts_->music, parts_->library, Cache::cache().appSettings};
  // A fresh set for every screen, whereas the music player, the library and the album are shared
  // between screens.
  services.peers = std::make_shared<Peers>(*this, delegate.navigationController.get());
  services.album = parts_->album;
  const EngineFunctions* engine = options_.engine != nullptr ? options_.engine : &realEngineFunctions();
  std::shared_ptr<platform::Clock> clock = options_.clock;
  CAutoTinvoloInterface::LogSink log = options_.engineLog;
  // Captures the engine pointer, the clock and the log sink instead of `this`. The engine
  // functions are not owned, so they must outlive the bridges made from them.
  services.makeEngineBridge = [engine, clock, log] { return std::make_shared<CAutoTinvoloInterface>(*engine, clock, log); };
  // A path set in strApplicationPath takes precedence over the main bundle's.
  services.applicationPath = strApplicationPath != nullptr ? strApplicationPath : platform::MainBundlePath();
  services.application = &delegate;
  auto screen = std::make_shared<SlideShowScreen>(std::move(services));
  // Set after construction, so the screen's constructor cannot depend on it.
  screen->isLoginPage = loginPage;
  return screen;
}

}  // namespace lumavista
