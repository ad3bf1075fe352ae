// Every failure of the Facebook flows ends on a screen the user can act on: each kind of failed reply
// (an error reply, HTTP 500 with a page or with well-formed JSON, a closed connection, a timeout, an
// invalid session, an empty reply) at each step (the album and the photo query at start-up, the photo
// permission after a login on the start panel, the chooser's Start, a post) ends with a message box, an
// alert or a usable screen; the stored login survives unless the server refused it, and the remembered
// albums survive always. The browser login's own failures (cancelled, refused state, timed out, no
// browser) end in the chooser with a notice. Against the fake Facebook server on 127.0.0.1, on the real
// main run loop and an offscreen window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/albums/album_view_controller.h"
#include "app/albums/facebook_helper.h"
#include "app/albums/facebook_session_helper.h"
#include "app/albums/login_view.h"
#include "app/albums/nav_bar.h"
#include "app/albums/post_to_facebook.h"
#include "app/shell/app_delegate.h"
#include "app/shell/tests/app_fixture.h"
#include "platform/facebook/tests/fake_facebook_server.h"
#include "platform/core/log.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"
#include "platform/services/curl_http_client.h"
#include "platform/services/fakes.h"
#include "platform/services/property_list.h"
#include "platform/services/tests/service_fixtures.h"
#include "platform/ui/window.h"
#include "platform/widgets/navigation_controller.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace lumavista {
namespace {

using fixture::FakeFacebookFailure;
using fixture::FakeFacebookServer;
using namespace platform::ui;

struct FailureScreens : ScreenFactory {
  int choosers = 0;
  int slideshows = 0;
  void PushAlbumChooser(std::vector<std::shared_ptr<Picture>>) override { ++choosers; }
  void PushSlideShowScreen(bool, bool) override { ++slideshows; }
};

struct FailureApplication : ApplicationState {
  bool splashScreenVisible() const override { return false; }
  void BeginStartUpScreenCleanup() override {}
  void ReleaseStartUpScreen() override {}
};

// A browser that follows the login page's redirects at once, or cannot be opened at all.
struct FailureBrowser : platform::Opener {
  explicit FailureBrowser(platform::HttpClient& http) : http(http) {}
  bool OpenLink(const std::string& url) override {
    if (broken) return false;
    if (follow) http.Get(url, platform::HttpOptions{5.0, 1 << 20});
    return true;
  }
  bool ComposeMail(const platform::MailDraft&) override { return false; }
  platform::HttpClient& http;
  bool follow = true;
  bool broken = false;
};

// What the start panel, the share panel and the slideshow screen behind them hear.
struct FailureRecorder : LoginViewDelegate, FBShareViewDelegate {
  std::vector<std::string> heard;
  void stopPainting() override { heard.push_back("stopPainting"); }
  void SplashScreenDismiss() override {}
  void LoginViewShowingAlbumView(LoginView&) override { heard.push_back("chooser"); }
  void resumePainting() override { heard.push_back("resumePainting"); }
  void FBImageHasPost() override { heard.push_back("posted"); }
  void FBErrorImagePost() override { heard.push_back("given up"); }
  void FBLoginExpired() override { heard.push_back("login expired"); }
  bool Heard(const std::string& what) const { return std::find(heard.begin(), heard.end(), what) != heard.end(); }
};

// One kind of failed reply.
struct FailureKind {
  const char* name;
  FakeFacebookFailure failure;
  bool expired;  // the server refused the session
  bool empty;    // a reply without rows, which is no failure
};

std::string NameOf(const ::testing::TestParamInfo<FailureKind>& info) {
  std::string name;
  for (const char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

const FailureKind kFailureKinds[] = {
    {"error reply", FakeFacebookFailure::ErrorJson(190, "Error validating access token"), false, false},
    {"HTTP 500", FakeFacebookFailure::Http500(), false, false},
    {"HTTP 500 with JSON", FakeFacebookFailure::Http500Json(), false, false},
    {"closed connection", FakeFacebookFailure::ClosedSocket(), false, false},
    {"timeout", FakeFacebookFailure::Hang(), false, false},
    {"invalid session", FakeFacebookFailure::ErrorJson(102, "Session key invalid or no longer valid"), true, false},
    {"empty reply", FakeFacebookFailure::EmptyReply(), false, true},
};

class FacebookFailureTest : public testing::AppDataTest {
 protected:
  void SetUp() override {
    AppDataTest::SetUp();
    NavBarHelper::Reset();
    // The calls' and the browser login's time limits follow the machine's pace: the timeout cases wait for
    // a reply that never comes, every other call must never meet its limit.
    time_limit = server.ScaledTimeLimit(http);
    client.setTimeoutSeconds(time_limit);
    made_sessions = std::make_unique<platform::FacebookSessions>(
        session, platform::FacebookSessionStore(sessionFile()), true,
        platform::FacebookLoginSettings{server.LoginUrl(), 2 * time_limit, &browser, {}, platform::MainLoopPoster()});
    Cache::setConnectionProbe(probe);
    probe->available = true;
    Cache::setFacebookAlbumsHintVisibility(false);
    Cache::setFacebookErrorHintVisibility(false);
    FacebookHelper::installSharedServices(&client, &FacebookServices::settings());
    services->client = &client;
    services->sessions = made_sessions.get();
    services->screens = &screens;
    services->application = &application;
    services->window = [this] { return window.get(); };
    services->noticeShown = [this](const std::string& title, const std::string& details) {
      notices.push_back(title);
      notice_details.push_back(details);
    };
    FacebookServices::install(services);
    Cache::setLoginSession(std::make_shared<FacebookLoginSession>(*made_sessions));
    FacebookSessionHelper::setSelectedAlbumcount(0);
    window->setRootView(std::make_shared<View>(Rect(0, 0, 1024, 768)));
  }
  void TearDown() override {
    if (chooser) chooser->view().removeFromSuperview();
    chooser.reset();
    window->setRootView(nullptr);
    // No listener or loader thread may still post into the loop once the fixture goes; the HTTP client's
    // POST worker, started by the first call, lives as long as the client.
    const int worker = server.Calls().empty() ? 0 : 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::runningDetachedThreads() > worker && std::chrono::steady_clock::now() < deadline)
      Spin([] { return false; }, 0.01);
    NavBarHelper::Reset();
    FacebookServices::install(nullptr);
    FacebookHelper::installSharedServices(nullptr, nullptr);
    AppDataTest::TearDown();
  }

  std::filesystem::path sessionFile() const { return platform::DefaultAppFolders().data / platform::kFacebookSessionFileName; }
  std::filesystem::path rememberFile() const { return documents() / AppConfig::kRememberFileName; }
  void StoreLogin() { made_sessions->store().Save({FakeFacebookServer::kLoginUid, "session-31d7", 0}); }
  void RememberAlbums() {
    platform::plist::Dictionary remembered;
    remembered.Set(std::string(AppConfig::kRememberAlbumsKey), platform::plist::Array{platform::plist::Value("11")});
    platform::plist::WriteFile(rememberFile(), remembered);
  }
  // Runs the main loop until `done` or `seconds` of wall time (a bound for a case gone wrong, far beyond
  // the few time limits a case can run into). The bound is never under two minutes: the time limit follows
  // the machine's pace when the case began, and a sanitizer tree on a machine that grew busy since may take
  // tens of seconds for a step of a case that goes right.
  bool Spin(const std::function<bool()>& done, double seconds = 0.0) {
    if (seconds <= 0.0) seconds = std::max(120.0, 5.0 + 20 * time_limit);
    // A timer ends every pass, so the limit is looked at even while nothing arrives.
    auto tick = main.loop().scheduleRepeating(std::chrono::milliseconds(10), [](platform::Timer&) {});
    main.loop().runWhile([&] { return !done(); }, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                     std::chrono::duration<double>(seconds)));
    tick->invalidate();
    return done();
  }
  bool NoticeShown(std::string_view title) const {
    return std::find(notices.begin(), notices.end(), std::string(title)) != notices.end();
  }
  // The notice box showing in the window, if any.
  ErrorMessage* NoticeBox() const {
    std::function<ErrorMessage*(View&)> find = [&](View& in) -> ErrorMessage* {
      for (const auto& sub : in.subviews()) {
        if (auto* box = dynamic_cast<ErrorMessage*>(sub.get()); box != nullptr && sub->alpha() > 0) return box;
        if (ErrorMessage* box = find(*sub)) return box;
      }
      return nullptr;
    };
    return window->rootView() != nullptr ? find(*window->rootView()) : nullptr;
  }
  // Taps the alert's button `index` in the window, as a user would.
  void TapAlertButton(AlertView& alert, int index) {
    window->display();
    const Rect button = alert.buttonRect(index);
    const Point at{button.midX(), button.midY()};
    window->touchDown(at);
    window->touchUp(at);
  }
  // The chooser, pushed onto a navigation controller in the window, asking the shared data queries.
  void OpenChooser() {
    auto nav = std::make_shared<NavigationController>(std::make_shared<ViewController>());
    window->setRootViewController(nav);
    AlbumViewServices chosen;
    chosen.screens = &screens;
    chosen.application = &application;
    chooser = std::make_shared<AlbumViewController>(chosen);
    nav->pushViewController(chooser, false);
    window->display();
  }
  // A stored login resumed with `user` as its user, and one selected album ("Summer"), before the chooser opens.
  void ResumeLoginWithOneAlbum(std::optional<User> user) {
    StoreLogin();
    RememberAlbums();
    made_sessions->resume(nullptr);
    FacebookServices::settings().loginUser = std::move(user);
    auto album = std::make_shared<Album>();
    album->aid = "11";
    album->name = "Summer";
    album->isSelected = true;
    FacebookServices::settings().albums = {album};
    FacebookServices::settings().startSildshow = false;
  }
  // Start-up at launch with a stored login and remembered albums, and no device pictures.
  std::shared_ptr<FacebookSessionHelper> Launch() {
    StoreLogin();
    RememberAlbums();
    Cache::cache().isloginpage = false;
    FacebookServices::slideShow().slideShowSources = picture_sources::kFacebook;
    auto helper = std::make_shared<FacebookSessionHelper>(services);
    EXPECT_TRUE(helper->initconf()) << "the album fetch is under way";
    return helper;
  }
  // The start-up's end: the chooser, opened once; first through the alert when one shows.
  void ExpectStartUpEndsInTheChooser(FacebookSessionHelper& helper, const FailureKind& kind) {
    ASSERT_TRUE(Spin([&] { return screens.choosers > 0 || helper.alert() != nullptr; })) << "a dead end";
    if (auto alert = helper.alert()) {
      EXPECT_FALSE(kind.expired || kind.empty);
      EXPECT_TRUE(alert->isVisible());
      // A closed connection and a timeout came after the request was delivered: the network is there,
      // Facebook did not answer.
      EXPECT_EQ(alert->title(), FacebookSessionHelper::kUnavailableTitle);
      const bool unanswered = std::string(kind.name) == std::string("closed connection") ||
                              std::string(kind.name) == std::string("timeout");
      if (unanswered) {
        EXPECT_NE(alert->message().find("(Facebook did not answer)"), std::string::npos) << alert->message();
      }
      EXPECT_NE(alert->message().find("Pictures folder"), std::string::npos) << alert->message();
      EXPECT_EQ(screens.choosers, 0) << "the chooser waits for the alert's button";
      TapAlertButton(*alert, 0);
      EXPECT_FALSE(alert->isVisible());
    }
    EXPECT_EQ(screens.choosers, 1);
    EXPECT_FALSE(FacebookServices::settings().startSildshow) << "nothing to play: the chooser shows its controls";
    EXPECT_EQ(NoticeShown(facebook_notice::kLoginExpiredTitle), kind.expired);
    ExpectStoredState(kind);
  }
  // Nothing stored is lost: the remembered albums stay, and the stored login unless it was refused.
  void ExpectStoredState(const FailureKind& kind) {
    EXPECT_TRUE(std::filesystem::exists(rememberFile()));
    EXPECT_EQ(std::filesystem::exists(sessionFile()), !kind.expired);
    EXPECT_EQ(session->isConnected(), !kind.expired);
  }

  FakeFacebookServer server;
  double time_limit = 1.0;  // the client's, in seconds
  platform::MainThreadScope main;
  platform::CurlHttpClient http{platform::MainLoopPoster()};
  std::shared_ptr<platform::FakeConnectionProbe> probe = std::make_shared<platform::FakeConnectionProbe>();
  std::shared_ptr<platform::FacebookSession> session = std::make_shared<platform::FacebookSession>("key-5be0", "secret-9c41");
  platform::FacebookClient client{http, server.ApiUrl(), session, platform::MainLoopPoster()};
  FailureBrowser browser{http};
  std::unique_ptr<platform::FacebookSessions> made_sessions;
  std::unique_ptr<platform::FacebookSessions> no_server;  // the login of a run without a Facebook server
  FailureScreens screens;
  FailureApplication application;
  std::shared_ptr<FacebookServices> services = std::make_shared<FacebookServices>();
  std::unique_ptr<Window> window = std::make_unique<Window>(Size{1024, 768});
  std::shared_ptr<AlbumViewController> chooser;
  std::vector<std::string> notices;
  std::vector<std::string> notice_details;
};

class EachFailure : public FacebookFailureTest, public ::testing::WithParamInterface<FailureKind> {};

// The way out of the start-up's wait, as the user takes it in the launched application: while the album
// query, or the photo query after it, is awaited, a tap on the busy screen shows the navigation bar with
// "Albums", and its button opens the chooser at once, once, with its controls. The query awaited is aborted
// (its time limit here is far beyond the case), so the chooser's own query goes out at once: the chooser
// turns its busy sign while its albums are awaited and shows them, or Start plays. Nothing of the abandoned
// query is acted on, also when the server would answer it well a little later: no alert, no second chooser,
// no further query; the stored login stays.
TEST_F(FacebookFailureTest, TheStartUpWaitIsLeftThroughTheTapAndTheBarsButtonAndTheChoosersQueriesGoOut) {
  const struct {
    const char* name;
    const char* query;
    FakeFacebookFailure failure;
    size_t calls;  // the calls made once that query is awaited
  } cases[] = {{"album query", "from album where owner", FakeFacebookFailure::Hang(), 1},
               {"photo query", "from photo where aid", FakeFacebookFailure::Hang(), 2},
               {"album query answered well later", "from album where owner",
                FakeFacebookFailure::Delay(static_cast<int>(500 * time_limit)), 1}};
  client.setTimeoutSeconds(3600);
  auto queries = [&] {
    const auto calls = server.Calls();
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [](const fixture::FakeFacebookCall& call) {
      return call.method() == "facebook.fql.multiquery";
    }));
  };
  // Each case launches anew, and the launch makes the settings anew; a reply to an earlier launch's query may
  // still come and store into that launch's settings, which stay alive for it (a program launches once).
  std::vector<std::shared_ptr<AppConfig>> earlier_settings;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    earlier_settings.push_back(Cache::cache().appSettings);
    server.Inject("facebook.fql.multiquery", c.failure.When(c.query));
    fixture::LogCapture log;
    StoreLogin();
    RememberAlbums();
    // Documents of this data version: the launch keeps the remembered albums.
    platform::plist::WriteFile(documents() / kVersionInfoFileName, platform::plist::Value(platform::plist::Dictionary{}));
    AppDelegateServices launch;
    launch.window = window.get();
    launch.http = &http;
    launch.facebook = services;
    // The launch makes the settings anew: the data queries store into the new ones.
    launch.settingsLoaded = [this] { FacebookHelper::installSharedServices(&client, &FacebookServices::settings()); };
    launch.makeAlbumChooser = [this](LumavistaShowAppDelegate&, std::vector<std::shared_ptr<Picture>>) {
      AlbumViewServices chosen;
      chosen.screens = &screens;
      chosen.application = &application;
      chooser = std::make_shared<AlbumViewController>(chosen);
      chooser->isCanvasFlag = false;
      return std::static_pointer_cast<ViewController>(chooser);
    };
    auto app = std::make_unique<LumavistaShowAppDelegate>(launch);
    services->screens = app.get();
    services->application = app.get();
    app->didFinishLaunching();
    FacebookServices::slideShow().slideShowSources = picture_sources::kFacebook;
    ASSERT_TRUE(Spin([&] { return queries() == c.calls; }));
    ASSERT_TRUE(app->sessionConf->startUpQueryPending());
    // The start-up query hangs; the chooser's own queries, which go out beside it at once, are answered.
    server.Heal("facebook.fql.multiquery");
    NavigationController& nav = *app->navigationController;
    ASSERT_EQ(nav.topViewController(), app->activityViewController.get());
    EXPECT_TRUE(nav.navigationBarHidden());

    // A tap on the busy screen brings the bar with its way out.
    window->display();
    window->touchDown(Point{512, 600});
    window->touchUp(Point{512, 600});
    EXPECT_FALSE(nav.navigationBarHidden()) << "the tap showed no bar";
    Button& back = nav.navigationBar().backButton();
    EXPECT_FALSE(back.hidden());
    EXPECT_NE(back.currentTitle().find(LumavistaShowAppDelegate::kStartUpWayOutTitle), std::string::npos);
    window->display();
    const Rect button = back.convertRect(back.bounds(), nullptr);
    window->touchDown(Point{button.midX(), button.midY()});
    window->touchUp(Point{button.midX(), button.midY()});
    ASSERT_TRUE(chooser) << "the bar's button opened no chooser";
    EXPECT_EQ(nav.topViewController(), chooser.get());
    EXPECT_FALSE(app->sessionConf->startUpQueryPending());
    EXPECT_FALSE(FacebookServices::settings().startSildshow);

    if (std::string(c.query) == "from album where owner") {
      // The chooser asks for the album list itself, with its busy sign, and gets it.
      ASSERT_TRUE(chooser->albumsRequested());
      EXPECT_TRUE(chooser->busyIndicator().isAnimating()) << "no busy sign while the albums are awaited";
      EXPECT_FALSE(chooser->busyIndicator().hidden());
      ASSERT_TRUE(Spin([&] { return !FacebookServices::settings().albums.empty(); })) << "the chooser's query waited";
      EXPECT_FALSE(chooser->busyIndicator().isAnimating());
      EXPECT_GT(chooser->tView().numberOfRows(0), 0) << "the grid shows the albums";
    } else {
      ASSERT_TRUE(chooser->startSlideShow().enabled());
      chooser->startSlideShow().sendActions(kControlEventTouchUpInside);
      ASSERT_TRUE(Spin([&] { return screens.slideshows > 0; })) << "Start's query waited";
    }
    ASSERT_TRUE(Spin([&] { return log.Contains("Facebook call facebook.fql.multiquery cancelled"); }));
    EXPECT_EQ(nav.topViewController(), chooser.get()) << "a second chooser";
    EXPECT_EQ(app->sessionConf->alert(), nullptr);
    EXPECT_EQ(queries(), c.calls + 1) << "the abandoned flow asked further";
    ExpectStoredState(kFailureKinds[0]);

    chooser->view().removeFromSuperview();
    chooser.reset();
    window->setRootView(std::make_shared<View>(Rect(0, 0, 1024, 768)));
    app.reset();
    services->screens = &screens;
    services->application = &application;
    server.ClearCalls();
    screens = FailureScreens();
    FacebookServices::settings().albums.clear();
  }
}

TEST_P(EachFailure, OfTheAlbumQueryAtStartUpEndsInTheChooser) {
  const FailureKind& kind = GetParam();
  server.Inject("facebook.fql.multiquery", kind.failure.When("from album where owner"));
  auto helper = Launch();
  ExpectStartUpEndsInTheChooser(*helper, kind);
}

TEST_P(EachFailure, OfThePhotoQueryAfterAGoodAlbumQueryAtStartUpEndsInTheChooser) {
  const FailureKind& kind = GetParam();
  server.Inject("facebook.fql.multiquery", kind.failure.When("from photo where aid"));
  auto helper = Launch();
  ExpectStartUpEndsInTheChooser(*helper, kind);
  const auto calls = server.Calls();
  ASSERT_EQ(calls.size(), 2u) << "the album query, then the photo query";
}

TEST_P(EachFailure, OfThePermissionQueryAfterALoginOnTheStartPanelEndsOnAUsableScreen) {
  const FailureKind& kind = GetParam();
  server.Inject("facebook.fql.query", kind.failure.When("from permissions"));
  auto launch = std::make_shared<FacebookSessionHelper>(services);  // owns the shared session, as at launch
  launch->initSession();
  FacebookServices::settings().hasPermissions = false;
  auto recorder = std::make_shared<FailureRecorder>();
  auto panel = std::make_shared<LoginView>(Rect(Point{}, LoginView::kSize), services);
  panel->delegate = recorder;
  panel->selectimageORSlideshow().sendActions(kControlEventTouchUpInside);
  EXPECT_FALSE(panel->selectimageORSlideshow().enabled());
  // The browser login succeeds; the launch helper hears it and asks for the photo permission.
  ASSERT_TRUE(Spin([&] { return !server.Calls().empty(); }));
  if (kind.empty) {
    // No row: the access was not granted, so the permission dialog asks for it (cancelling it ends in the
    // chooser on the device pictures); a second refusal logs out and opens the chooser.
    auto asking = [&] { return launch->permissionDialog() != nullptr && launch->permissionDialog()->isShown(); };
    ASSERT_TRUE(Spin([&] { return screens.choosers > 0 || asking(); }));
    if (asking()) launch->permissionDialog()->cancel();
    ASSERT_TRUE(Spin([&] { return screens.choosers > 0; }));
    EXPECT_EQ(screens.choosers, 1);
    return;
  }
  if (kind.expired) {
    ASSERT_TRUE(Spin([&] { return screens.choosers > 0; }));
    EXPECT_TRUE(NoticeShown(facebook_notice::kLoginExpiredTitle));
    EXPECT_FALSE(session->isConnected());
    EXPECT_FALSE(std::filesystem::exists(sessionFile()));
    return;
  }
  // The login stands; the panel's button comes back with a notice and the demo plays on.
  ASSERT_TRUE(Spin([&] { return panel->selectimageORSlideshow().enabled(); })) << "a dead end";
  EXPECT_TRUE(NoticeShown(facebook_notice::kPermissionFailedTitle));
  EXPECT_TRUE(recorder->Heard("resumePainting"));
  EXPECT_EQ(screens.choosers, 0);
  EXPECT_TRUE(session->isConnected());
  EXPECT_TRUE(std::filesystem::exists(sessionFile()));
}

TEST_P(EachFailure, OfThePhotoQueryOfTheChoosersStartGivesANoticeAndTheButtonBack) {
  const FailureKind& kind = GetParam();
  ResumeLoginWithOneAlbum(User{FakeFacebookServer::kLoginUid, "Ada"});
  OpenChooser();
  ASSERT_FALSE(Cache::cache().isAppUsingiPadLibrary) << "logged in: the Facebook albums";
  ASSERT_TRUE(chooser->startSlideShow().enabled());

  server.Inject("facebook.fql.multiquery", kind.failure.When("from photo where aid"));
  chooser->startSlideShow().sendActions(kControlEventTouchUpInside);
  EXPECT_FALSE(chooser->startSlideShow().enabled()) << "greyed out while the pictures are fetched";
  ASSERT_TRUE(Spin([&] { return !notices.empty(); })) << "a dead end";
  EXPECT_EQ(screens.slideshows, 0);
  if (kind.expired) {
    EXPECT_EQ(notices, std::vector<std::string>{std::string(facebook_notice::kLoginExpiredTitle)});
    EXPECT_TRUE(Cache::cache().isAppUsingiPadLibrary) << "the device pictures";
  } else {
    EXPECT_EQ(notices.back(), kind.empty ? facebook_notice::kNoPicturesTitle : facebook_notice::kPicturesFailedTitle);
    EXPECT_TRUE(chooser->startSlideShow().enabled()) << "the button comes back";
  }
  ExpectStoredState(kind);
}

TEST_P(EachFailure, OfAPostEndsInAnAlertToRetryOrDropsAnExpiredLogin) {
  const FailureKind& kind = GetParam();
  StoreLogin();
  made_sessions->resume(nullptr);
  FacebookServices::settings().lumavistashowAlbumId = "13";
  auto recorder = std::make_shared<FailureRecorder>();
  auto panel = std::make_shared<FBShareViewController>(services);
  panel->delegate = recorder;
  window->rootView()->addSubview(panel);
  platform::PixelBuffer pixels(32, 24);
  panel->setPainting(platform::Image(std::move(pixels)));

  server.Inject("facebook.photos.upload", kind.failure);
  panel->post().sendActions(kControlEventTouchUpInside);
  EXPECT_FALSE(panel->progressLabel().hidden());
  ASSERT_TRUE(Spin([&] { return !recorder->heard.empty() || panel->alert() != nullptr; })) << "a dead end";
  if (kind.expired) {
    EXPECT_EQ(recorder->heard, std::vector<std::string>{"login expired"});
    EXPECT_FALSE(panel->alert());
    EXPECT_FALSE(session->isConnected());
  } else {
    // An empty reply stored no photo: it is no success either.
    EXPECT_TRUE(recorder->heard.empty()) << recorder->heard.front();
    auto alert = panel->alert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->isVisible());
    auto uploads = [&] {
      const auto calls = server.Calls();
      return std::count_if(calls.begin(), calls.end(),
                           [](const fixture::FakeFacebookCall& call) { return call.method() == "facebook.photos.upload"; });
    };
    EXPECT_EQ(uploads(), 1);
    // No answer after the upload went out: the photo may be stored, and only the user sends it again.
    const bool unanswered = kind.failure.kind == FakeFacebookFailure::Kind::kHang ||
                            kind.failure.kind == FakeFacebookFailure::Kind::kClosedSocket;
    EXPECT_EQ(alert->title(), unanswered ? FBShareViewController::kMayHavePostedTitle : FBShareViewController::kAlertTitle);
    TapAlertButton(*alert, 1);  // OK: try again; Post Again: sent once more
    EXPECT_FALSE(panel->hidden());
    if (unanswered) {
      EXPECT_FALSE(panel->post().enabled()) << "posting again";
      ASSERT_TRUE(Spin([&] { return panel->alert() != nullptr && panel->alert() != alert; })) << "a dead end";
      EXPECT_EQ(uploads(), 2);
      TapAlertButton(*panel->alert(), 0);  // No Thanks
      EXPECT_TRUE(panel->hidden());
      EXPECT_EQ(recorder->heard, std::vector<std::string>{"given up"});
    } else {
      EXPECT_TRUE(panel->post().enabled());
    }
    EXPECT_TRUE(session->isConnected());
  }
  EXPECT_TRUE(panel->progressLabel().hidden()) << "no progress left spinning";
  EXPECT_EQ(std::filesystem::exists(sessionFile()), !kind.expired);
}

// The user query of the bar's login area, sent when the chooser appears with a login whose user's name is
// not known: a refused session drops the login with the notice and the chooser shows the device pictures;
// any other failure leaves the login standing, greeted without "Guest", and Start still fetches.
TEST_P(EachFailure, OfTheUserQueryNeverGreetsAGuestBesideLogOutAndAnExpiredLoginIsDropped) {
  const FailureKind& kind = GetParam();
  ResumeLoginWithOneAlbum(std::nullopt);  // the name is asked for
  std::vector<std::string> log;
  platform::LogSink previous = platform::SetLogSink([&log](std::string_view line) { log.emplace_back(line); });
  auto answered = [&] {
    return std::any_of(log.begin(), log.end(),
                       [](const std::string& line) { return line.starts_with("The user's name was not fetched"); });
  };

  server.Inject("facebook.fql.query", kind.failure.When("from user where uid"));
  OpenChooser();
  const std::shared_ptr<NavLoginView> area = NavBarHelper::loginView();
  ASSERT_TRUE(area);
  EXPECT_EQ(area->userNameLbl().text(), NavLoginView::kNeutralGreeting) << "logged in, the name not yet known";
  const bool done = Spin(answered);
  platform::SetLogSink(std::move(previous));
  ASSERT_TRUE(done) << "the user query was never answered";
  if (kind.expired) {
    EXPECT_EQ(notices, std::vector<std::string>{std::string(facebook_notice::kLoginExpiredTitle)});
    EXPECT_EQ(area->userNameLbl().text(), NavLoginView::kGuestGreeting);
    EXPECT_EQ(area->loginBtn().currentTitle(), "Log in");
    EXPECT_TRUE(Cache::cache().isAppUsingiPadLibrary) << "the device pictures";
  } else {
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(area->loginBtn().currentTitle(), "Log out");
    EXPECT_EQ(area->userNameLbl().text(), NavLoginView::kNeutralGreeting);
    // The name is unknown but the login stands: Start fetches the selected album's pictures.
    chooser->startSlideShow().sendActions(kControlEventTouchUpInside);
    EXPECT_TRUE(Spin([&] { return screens.slideshows > 0; })) << "Start sent nothing";
  }
  ExpectStoredState(kind);
}

// The album list asked for as the chooser appears fails (or comes empty): choosing the Facebook tab asks
// again, one request at a time, and the albums come once the server answers.
TEST_P(EachFailure, OfTheChoosersAlbumQueryIsAskedAgainFromTheFacebookTab) {
  const FailureKind& kind = GetParam();
  StoreLogin();
  RememberAlbums();
  made_sessions->resume(nullptr);
  FacebookServices::settings().loginUser = User{FakeFacebookServer::kLoginUid, "Ada"};
  FacebookServices::settings().albums.clear();
  FacebookServices::settings().startSildshow = false;
  auto album_queries = [&] {
    const auto calls = server.Calls();
    return std::count_if(calls.begin(), calls.end(), [](const fixture::FakeFacebookCall& call) {
      return call.field("queries").find("from album where owner") != std::string::npos;
    });
  };

  server.Inject("facebook.fql.multiquery", kind.failure.When("from album where owner"));
  OpenChooser();
  ASSERT_TRUE(chooser->albumsRequested());
  ASSERT_TRUE(Spin([&] { return !chooser->albumsRequested(); })) << "the album list was never answered";
  EXPECT_EQ(album_queries(), 1);
  EXPECT_TRUE(FacebookServices::settings().albums.empty());
  if (kind.expired) {
    EXPECT_EQ(notices, std::vector<std::string>{std::string(facebook_notice::kLoginExpiredTitle)});
  } else if (!kind.empty) {
    EXPECT_EQ(notices, std::vector<std::string>{std::string(facebook_notice::kAlbumsFailedTitle)});
    // A query delivered and never answered is no missing connection.
    const bool unanswered =
        std::string(kind.name) == std::string("closed connection") || std::string(kind.name) == std::string("timeout");
    if (unanswered) {
      ASSERT_FALSE(notice_details.empty());
      EXPECT_EQ(notice_details[0],
                FacebookNoticeText(facebook_notice::kAlbumsFailedDetails, "Facebook did not answer"));
    }
  }

  server.Heal("facebook.fql.multiquery");
  auto tabs = chooser->tabView();
  ASSERT_TRUE(tabs);
  tabs->iPadTab()->sendActions(kControlEventTouchUpInside);
  if (ErrorMessage* box = NoticeBox()) {
    // The picker opened under the notice: the notice moves clear of its popover.
    ASSERT_TRUE(chooser->popover() && chooser->popover()->isVisible());
    EXPECT_FALSE(box->convertRect(box->bounds(), nullptr).intersects(chooser->popover()->panelRect()))
        << "the notice covers the picker";
    window->display();
    window->writePng(widget_test::Screen::outputPath(("notice-and-picker-" + std::string(NameOf(::testing::TestParamInfo<FailureKind>(kind, 0))) + ".png").c_str()));
  }
  tabs->FBTab()->sendActions(kControlEventTouchUpInside);
  if (kind.expired) {
    EXPECT_FALSE(chooser->albumsRequested()) << "logged out: nothing to ask";
    EXPECT_EQ(album_queries(), 1);
    ExpectStoredState(kind);
    return;
  }
  EXPECT_TRUE(chooser->albumsRequested()) << "the tab asks for the missing album list";
  tabs->iPadTab()->sendActions(kControlEventTouchUpInside);
  tabs->FBTab()->sendActions(kControlEventTouchUpInside);  // again while the request runs: no second one
  ASSERT_TRUE(Spin([&] { return !FacebookServices::settings().albums.empty(); })) << "the albums never came";
  EXPECT_EQ(album_queries(), 2);
  EXPECT_FALSE(Cache::cache().isAppUsingiPadLibrary);
  EXPECT_GT(chooser->tView().numberOfRows(0), 0) << "the grid shows the albums";
  ExpectStoredState(kind);
}

INSTANTIATE_TEST_SUITE_P(Kinds, EachFailure, ::testing::ValuesIn(kFailureKinds), NameOf);

// --- Busy signs and the permission notice ---

// The pictures of the selected albums are awaited with a busy sign beside Start, clear of the controls' text.
TEST_F(FacebookFailureTest, TheChoosersStartShowsABusySignUntilThePicturesArrive) {
  ResumeLoginWithOneAlbum(User{FakeFacebookServer::kLoginUid, "Ada"});
  OpenChooser();
  ActivityIndicator& busy = chooser->busyIndicator();
  EXPECT_FALSE(busy.isAnimating());
  EXPECT_TRUE(busy.hidden());
  chooser->startSlideShow().sendActions(kControlEventTouchUpInside);
  EXPECT_TRUE(busy.isAnimating()) << "no busy sign while the pictures are awaited";
  EXPECT_FALSE(busy.hidden());
  EXPECT_FALSE(busy.frame().intersects(chooser->startSlideShow().frame()));
  EXPECT_FALSE(busy.frame().intersects(chooser->selectionInfoLabel().frame()));
  ASSERT_TRUE(Spin([&] { return screens.slideshows > 0; }));
  EXPECT_FALSE(busy.isAnimating());
  EXPECT_TRUE(busy.hidden());
}

// The photo permission asked for from the start panel turns a busy sign there until it is answered. A reply
// without a row that ends in a log-out (the second refusal on the panel, or the check after the bar's
// permission dialog) says why, as the other failed checks do.
TEST_F(FacebookFailureTest, ThePermissionCheckShowsABusySignAndAnEmptyReplyThatLogsOutSaysWhy) {
  server.Inject("facebook.fql.query", FakeFacebookFailure::EmptyReply().When("from permissions"));
  for (const bool on_panel : {true, false}) {
    SCOPED_TRACE(on_panel ? "on the start panel" : "on the chooser");
    notices.clear();
    StoreLogin();
    ASSERT_TRUE(made_sessions->resume(nullptr));
    Cache::cache().isloginpage = on_panel;
    Cache::cache().isAlbumView = !on_panel;
    auto panel = std::make_shared<LoginView>(Rect(Point{}, LoginView::kSize), services);
    EXPECT_TRUE(panel->busyIndicator().hidden());
    auto helper = std::make_shared<FacebookSessionHelper>(services);
    if (on_panel) helper->delegate = panel;
    helper->permissionDialogFlag = on_panel;  // on the panel the dialog was shown once already
    helper->checkForpermission();
    EXPECT_EQ(panel->busyIndicator().isAnimating(), on_panel);
    EXPECT_EQ(panel->busyIndicator().hidden(), !on_panel);
    ASSERT_TRUE(Spin([&] { return !session->isConnected(); })) << "the empty reply was never acted on";
    EXPECT_EQ(notices, std::vector<std::string>{std::string(facebook_notice::kPermissionFailedTitle)});
    EXPECT_FALSE(panel->busyIndicator().isAnimating());
    EXPECT_TRUE(panel->busyIndicator().hidden());
  }
}

// A click storm on Log in / Log out while a login's checks wait: its follow-ups are dropped once it is gone.
// Asked for after the log-out, the permission check and the user query are not sent (no query for uid 0
// without a session key); answered after the log-out and a new login (a "no row" permission reply, which
// would log out with "Facebook sent no answer"), they are not acted on: no notice, the new login stays,
// the start panel's busy sign ends.
TEST_F(FacebookFailureTest, TheFollowUpsOfALoginThatIsGoneAreDropped) {
  server.Inject("facebook.fql.query", FakeFacebookFailure::EmptyReply());
  Cache::cache().isloginpage = true;
  StoreLogin();
  ASSERT_TRUE(made_sessions->resume(nullptr));
  auto panel = std::make_shared<LoginView>(Rect(Point{}, LoginView::kSize), services);
  auto helper = std::make_shared<FacebookSessionHelper>(services);
  helper->delegate = panel;
  helper->permissionDialogFlag = true;  // a second refusal would log out
  auto user_query = [] { FacebookHelper::helper()->fetchUserDetails(FakeFacebookServer::kLoginUid, nullptr); };
  // Ended with the log-out (aborted), or answered after it: either way dropped.
  auto dropped = [](const fixture::LogCapture& log) {
    return std::count_if(log.lines().begin(), log.lines().end(), [](const std::string& line) {
      return line.find("answered after the login it follows was gone") != std::string::npos ||
             line.find("ended with its login") != std::string::npos;
    });
  };
  FacebookServices::settings().loginUser.reset();

  made_sessions->logout();
  helper->checkForpermission();
  user_query();
  EXPECT_FALSE(panel->busyIndicator().isAnimating());
  EXPECT_TRUE(server.Calls().empty()) << "a query for nobody went out";

  StoreLogin();
  ASSERT_TRUE(made_sessions->resume(nullptr));
  fixture::LogCapture log;
  helper->checkForpermission();
  user_query();
  EXPECT_TRUE(panel->busyIndicator().isAnimating());
  made_sessions->logout();
  session->setLogin(FakeFacebookServer::kLoginUid, "session-of-the-next-login", 0);
  ASSERT_TRUE(Spin([&] { return dropped(log) == 2; }));
  const auto calls = server.Calls();
  ASSERT_LE(calls.size(), 2u);  // the log-out may abort them before they arrive
  for (const auto& call : calls) EXPECT_EQ(call.field("session_key"), "session-31d7");
  EXPECT_TRUE(notices.empty()) << notices.front();
  EXPECT_TRUE(session->isConnected()) << "the next login was logged out";
  EXPECT_EQ(session->sessionKey(), "session-of-the-next-login");
  EXPECT_FALSE(panel->busyIndicator().isAnimating());
  EXPECT_FALSE(FacebookServices::settings().loginUser) << "the gone login's user was stored";
}

// --- The browser login on the start panel ---

TEST_F(FacebookFailureTest, AFailedCancelledOrTimedOutLoginOnTheStartPanelEndsInTheChooserWithANotice) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string_view notice;
  };
  const Case cases[] = {
      {"cancelled in the browser", [&] { server.SetLoginAnswer(FakeFacebookServer::LoginAnswer::kRefuse); },
       facebook_notice::kLoginCancelledTitle},
      {"a redirect with another state", [&] { server.SetLoginAnswer(FakeFacebookServer::LoginAnswer::kWrongState); },
       facebook_notice::kLoginFailedTitle},
      {"timed out", [&] { browser.follow = false; }, facebook_notice::kLoginFailedTitle},
      {"no browser", [&] { browser.broken = true; }, facebook_notice::kLoginFailedTitle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spin([] { return false; }, 0.05);
    screens.choosers = 0;
    notices.clear();
    browser.follow = true;
    browser.broken = false;
    server.SetLoginAnswer(FakeFacebookServer::LoginAnswer::kLogin);
    c.arrange();
    auto recorder = std::make_shared<FailureRecorder>();
    auto panel = std::make_shared<LoginView>(Rect(Point{}, LoginView::kSize), services);
    panel->delegate = recorder;
    panel->selectimageORSlideshow().sendActions(kControlEventTouchUpInside);
    ASSERT_TRUE(Spin([&] { return screens.choosers > 0; })) << "a dead end";
    EXPECT_EQ(screens.choosers, 1);
    EXPECT_TRUE(NoticeShown(c.notice));
    EXPECT_TRUE(panel->selectimageORSlideshow().enabled());
    EXPECT_TRUE(Cache::cache().isAppUsingiPadLibrary) << "the chooser opens on the device pictures";
    EXPECT_FALSE(session->isConnected());
  }
}

// --- Without a Facebook server ---

TEST_F(FacebookFailureTest, WithoutAServerTheStartPanelOpensTheChooserAndOffersNoFacebook) {
  no_server = std::make_unique<platform::FacebookSessions>(
      std::make_shared<platform::FacebookSession>("", ""), platform::FacebookSessionStore(""), false,
      platform::FacebookLoginSettings{"", 0.5, &browser, {}, platform::MainLoopPoster()});
  services->sessions = no_server.get();
  probe->available = true;  // a connection-check address of its own answers
  Cache::cache().isloginpage = true;
  auto panel = std::make_shared<LoginView>(Rect(Point{}, LoginView::kSize), services);
  EXPECT_EQ(panel->message(), LoginView::kDeviceOnlyMessage);
  panel->selectimageORSlideshow().sendActions(kControlEventTouchUpInside);
  EXPECT_EQ(screens.choosers, 1) << "no login to try: the chooser opens at once";
  EXPECT_TRUE(Cache::cache().isAppUsingiPadLibrary);

  OpenChooser();
  ASSERT_TRUE(NavBarHelper::loginView());
  EXPECT_TRUE(NavBarHelper::loginView()->hidden()) << "no \"Hi, Guest [Log in]\"";
  ASSERT_TRUE(chooser->tabView());
  EXPECT_TRUE(chooser->tabView()->FBTab()->hidden()) << "no Facebook Albums tab";
  EXPECT_FALSE(chooser->tabView()->iPadTab()->hidden());
  chooser->FacebookLibrarySelected();
  EXPECT_TRUE(Cache::cache().isAppUsingiPadLibrary);
}

}  // namespace
}  // namespace lumavista
