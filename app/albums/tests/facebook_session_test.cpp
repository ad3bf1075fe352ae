// The Facebook start-up decision, the browser login through the loopback redirect, the permission flow
// on the start panel, the stored login's file, and the navigation bar's login area: greetings, frames and
// the login button's notices. The probe, the screens and the application state are fakes; the login and
// the requests go to the fake Facebook server on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/albums/facebook_helper.h"
#include "app/albums/facebook_session_helper.h"
#include "app/albums/login_view.h"
#include "app/albums/nav_login_view.h"
#include "app/shell/tests/app_fixture.h"
#include "platform/facebook/tests/fake_facebook_server.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"
#include "platform/services/curl_http_client.h"
#include "platform/services/fakes.h"
#include "platform/services/property_list.h"
#include "platform/services/tests/service_fixtures.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace lumavista {
namespace {

using fixture::FakeFacebookServer;
using namespace platform::ui;

// Records what the session code asks to show instead of showing it. The number of entries in
// choosers tells a test how often the album chooser opened, and each entry keeps its pictures in
// the order they were handed over.
struct SessionScreens : ScreenFactory {
  std::vector<std::vector<std::shared_ptr<Picture>>> choosers;
  int slideshows = 0;
  void PushAlbumChooser(std::vector<std::shared_ptr<Picture>> pictures) override { choosers.push_back(std::move(pictures)); }
  void PushSlideShowScreen(bool, bool) override { ++slideshows; }
};

struct SessionApplication : ApplicationState {
  int cleanups = 0;
  int releases = 0;
  bool splashScreenVisible() const override { return false; }
  void BeginStartUpScreenCleanup() override { ++cleanups; }
  void ReleaseStartUpScreen() override { ++releases; }
};

// A browser that follows the login page's redirects at once.
struct SessionBrowser : platform::Opener {
  // Only a reference to the HTTP client is kept, so the client must outlive the browser; the
  // fixture declares http before browser for that reason.
  explicit SessionBrowser(platform::HttpClient& http) : http(http) {}
  bool OpenLink(const std::string& url) override {
    // The link is recorded whether or not it is followed, so a test can inspect the address of a
    // login page that was never fetched.
    links.push_back(url);
    // The request runs inside this call. With follow off nothing answers the login, and it stays
    // pending until it is cancelled or its time limit passes.
    if (follow) last = http.Get(url, platform::HttpOptions{5.0, 1 << 20});
    return true;
  }
  bool ComposeMail(const platform::MailDraft&) override { return false; }
  platform::HttpClient& http;
  bool follow = true;
  std::vector<std::string> links;
  platform::HttpResponse last;
};

// One object serves as delegate for three interfaces and writes to one list, so a comparison with
// heard checks the order of messages across the helper, the panel and the login area as well as
// their names.
struct PanelRecorder : FacebookSessionHelperDelegate, LoginViewDelegate, NavLoginViewDelegate {
  std::vector<std::string> heard;
  void showbutton() override { heard.push_back("showbutton"); }
  void removePainitingConfig() override { heard.push_back("removePainitingConfig"); }
  void stopPainting() override { heard.push_back("stopPainting"); }
  void SplashScreenDismiss() override { heard.push_back("SplashScreenDismiss"); }
  void LoginViewShowingAlbumView(LoginView&) override { heard.push_back("LoginViewShowingAlbumView"); }
  void NavLoginViewLogin() override { heard.push_back("login"); }
  void NavLoginViewLogout() override { heard.push_back("logout"); }
};

class FacebookSessionTest : public testing::AppDataTest {
 protected:
  void SetUp() override {
    AppDataTest::SetUp();
    // Built here and not as a member initialiser, because sessionFile() depends on the application
    // folders that the base SetUp has just prepared. The same session object also goes to the
    // client, so a login made through these sessions is the one the requests use. The 5.0 is the
    // login's time limit in seconds.
    made_sessions = std::make_unique<platform::FacebookSessions>(
        session, platform::FacebookSessionStore(sessionFile()), true,
        platform::FacebookLoginSettings{server.LoginUrl(), 5.0, &browser, {}, main.Poster()});
    Cache::setConnectionProbe(probe);
    FacebookHelper::installSharedServices(&client, &FacebookServices::settings());
    services->client = &client;
    services->sessions = made_sessions.get();
    services->screens = &screens;
    services->application = &application;
    services->product_page = "https://lumavista.example/show";
    FacebookServices::install(services);
    Cache::setLoginSession(std::make_shared<FacebookLoginSession>(*made_sessions));
    // This count belongs to the class and not to a helper, so it would carry over from one test to
    // the next without the reset.
    FacebookSessionHelper::setSelectedAlbumcount(0);
  }
  void TearDown() override {
    // No listener thread may still post into the queue once the fixture goes; the HTTP client's POST
    // worker, started by the first call, lives as long as the client.
    const int worker = server.Calls().empty() ? 0 : 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition given to RunUntil is never true, so each pass turns the queue for its full 2
    // ms slice before the threads are counted again. After ten seconds teardown goes on even if a
    // thread is still running.
    while (platform::runningDetachedThreads() > worker && std::chrono::steady_clock::now() < deadline)
      main.RunUntil([] { return false; }, 0.002);
    // The installed services hold plain pointers to members of this fixture, so they are taken out
    // before those members are destroyed.
    FacebookServices::install(nullptr);
    FacebookHelper::installSharedServices(nullptr, nullptr);
    AppDataTest::TearDown();
  }

  std::filesystem::path sessionFile() const { return platform::DefaultAppFolders().data / platform::kFacebookSessionFileName; }
  // Writes the stored login only. Tests that need the shared session connected before they start
  // call sessions().resume(nullptr) afterwards.
  void StoreLogin() { sessions().store().Save({FakeFacebookServer::kLoginUid, "session-31d7", 0}); }
  void GiveDevicePictures() {
    auto picture = std::make_shared<Picture>();
    picture->pid = "device-1";
    // Replaces the whole list, so there is exactly one device picture, which later checks
    // recognise by its pid.
    FacebookServices::settings().iPadPictures = {picture};
  }
  // Writes the remembered albums file with the single album id 11. The fake server's photo 101 is
  // expected from that album when the chooser opens.
  void RememberAlbums() {
    platform::plist::Dictionary remembered;
    remembered.Set(std::string(AppConfig::kRememberAlbumsKey), platform::plist::Array{platform::plist::Value("11")});
    platform::plist::WriteFile(documents() / AppConfig::kRememberFileName, remembered);
  }
  platform::FacebookSessions& sessions() { return *made_sessions; }
  // Returns whether done became true within the limit. The main queue is turned while waiting,
  // because replies are posted to it and a plain sleep would never deliver them.
  bool Spin(const std::function<bool()>& done, double seconds = 5.0) { return main.RunUntil(done, seconds); }

  // Members are built in this order and destroyed in reverse. The HTTP client needs the queue's
  // poster, and the Facebook client needs the HTTP client, the server's address and the session,
  // so none of these may move above what it uses.
  FakeFacebookServer server;
  fixture::MainQueue main;
  platform::CurlHttpClient http{main.Poster()};
  std::shared_ptr<platform::FakeConnectionProbe> probe = std::make_shared<platform::FakeConnectionProbe>();
  std::shared_ptr<platform::FacebookSession> session = std::make_shared<platform::FacebookSession>("key-5be0", "secret-9c41");
  platform::FacebookClient client{http, server.ApiUrl(), session, main.Poster()};
  SessionBrowser browser{http};
  std::unique_ptr<platform::FacebookSessions> made_sessions;  // in the test's data folder, made by SetUp
  SessionScreens screens;
  SessionApplication application;
  std::shared_ptr<FacebookServices> services = std::make_shared<FacebookServices>();
};

// One row of the start-up decision: the connection test, a stored login, device pictures, the sources,
// the start panel, remembered albums; then the code, initconf's answer, the choosers opened at once and
// whether the browser was sent to the login page.
struct DecisionRow {
  // The first six fields are the table's columns C, R, D, S, L and A in that order. Rows are
  // filled by position, so moving a field here silently changes the meaning of every row.
  bool connected, stored_login, device;
  int32_t sources;
  bool on_panel, remembered;
  // In the rows below, codes 8, 3 and 2 go with a true answer from initconf, and codes 7 and 1
  // with a false one.
  int code;
  bool answer;
  size_t choosers;
  bool login_page;
};

// Each row runs twice from the same starting state: once asking a helper for the code directly,
// and once calling initconf on a new helper to see its answer and its visible effects.
TEST_F(FacebookSessionTest, TheStartUpDecisionFollowsItsElevenRows) {
  // The code alone does not tell whether a chooser has opened. The first row gives 8 with no
  // chooser yet, because the albums are still being fetched, while the row with no connection, a
  // login, device pictures and sources 3 gives 8 with one chooser already open.
  const DecisionRow rows[] = {
      // C      R      D      S  L      A      code answer choosers login
      {true, true, false, 1, false, true, 8, true, 0, false},     // C R, A: the albums are being fetched
      {true, true, false, 1, false, false, 7, false, 0, false},   // C R, neither D nor A
      {true, false, false, 1, true, false, 3, true, 0, true},     // C, no R, no D: the login dialog
      {true, false, true, 1, false, false, 2, true, 1, false},    // C, no R, D, S 1
      {true, false, true, 2, true, false, 1, false, 1, false},    // C, no R, D, S 2 on the panel
      {false, true, false, 2, false, false, 7, false, 0, false},  // no C, R, no D
      {false, true, true, 3, false, false, 8, true, 1, false},    // no C, R, D, S 3: the login callback opened it
      {false, true, true, 2, false, false, 7, false, 0, false},   // no C, R, D, S 2 at launch
      {false, false, false, 1, true, false, 1, false, 1, false},  // no C, no R, no D on the panel
      {false, false, true, 1, false, false, 2, true, 1, false},   // no C, no R, D, S 1
      {false, false, true, 2, false, false, 7, false, 0, false},  // no C, no R, D, S 2 at launch
  };
  // The state a launch or a press of the panel's button starts from (the Cache keeps its settings
  // objects: the data queries' helper holds them).
  auto fresh = [&](const DecisionRow& row) {
    // This must come before the resets below: a late reply handled after them could put albums or
    // a chooser back into the state just cleared.
    main.RunUntil([] { return false; }, 0.3);  // the previous run's replies
    AppConfig& settings = FacebookServices::settings();
    settings.iPadPictures.clear();
    settings.albums.clear();
    settings.hasPermissions = false;
    Cache::cache().isAppUsingiPadLibrary = false;
    Cache::cache().isAlbumView = false;
    screens.choosers.clear();
    // Clears the login in memory. The second run of a row does not store the login again, so it
    // relies on the file written for the first run still being there.
    session->clearLogin();
    FacebookSessionHelper::setSelectedAlbumcount(0);
    if (row.device) GiveDevicePictures();
    FacebookServices::slideShow().slideShowSources = row.sources;
    Cache::cache().isloginpage = row.on_panel;
  };
  int index = 0;
  for (const DecisionRow& row : rows) {
    SCOPED_TRACE("row " + std::to_string(++index));
    fresh(row);
    browser.links.clear();
    // Keeps the login page unanswered, so the row that opens the login dialog can be checked while
    // the dialog is still waiting.
    browser.follow = false;
    // The stored login and the remembered albums are files that outlast a row, so both are removed
    // before this row's own are written.
    sessions().store().Remove();
    std::filesystem::remove(documents() / AppConfig::kRememberFileName);
    probe->available = row.connected;
    if (row.stored_login) StoreLogin();
    if (row.remembered) RememberAlbums();

    auto decide = std::make_shared<FacebookSessionHelper>(services);
    decide->initSession();
    // The flag is the opposite of being on the panel: a launch sets it, a press of the panel's
    // button does not. fresh leaves it alone, so it is not reset before the initconf run.
    FacebookServices::settings().startSildshow = !row.on_panel;
    EXPECT_EQ(decide->CheckConnectionORLogin(), row.code);

    // initconf itself, from the same state.
    fresh(row);
    // A second helper, so that nothing the first one kept in its own members can influence
    // initconf.
    auto helper = std::make_shared<FacebookSessionHelper>(services);
    EXPECT_EQ(helper->initconf(), row.answer);
    // Checked without turning the queue, so only choosers opened during the initconf call itself
    // are counted; fresh emptied the list just before.
    EXPECT_EQ(screens.choosers.size(), row.choosers);
    EXPECT_EQ(!browser.links.empty(), row.login_page);
    // The browser did not follow the link, so without this the login would stay open into the next
    // row until its five seconds were over.
    if (row.login_page && helper->fbDialog) helper->fbDialog->cancel();
  }
  main.RunUntil([] { return false; }, 0.3);
}

TEST(FacebookLoginTimeoutTest, TheTimeoutIsFiveMinutesUnlessAPositiveNumberOfSecondsIsGiven) {
  // Fractions are accepted, so 2.5 stays 2.5. Zero, negative numbers and words give 300, and so
  // does 99999999, which shows that there is also an upper bound. The bound itself is not fixed by
  // these cases.
  const std::pair<const char*, double> cases[] = {{"", 300}, {"45", 45}, {"2.5", 2.5}, {"0", 300},
                                                  {"-3", 300}, {"ten", 300}, {"99999999", 300}};
  for (const auto& [text, seconds] : cases) {
    platform::Configuration configuration;
    configuration.facebook_login_timeout = text;
    EXPECT_EQ(FacebookLoginTimeoutSeconds(configuration), seconds) << text;
  }
}

TEST_F(FacebookSessionTest, ChooserOpensOnceWithDevicePicturesBeforeTheFacebookPhotos) {
  probe->available = true;
  StoreLogin();
  // This is the key that StoreLogin saves, so the two strings have to change together.
  server.RequireSessionKey("session-31d7");
  GiveDevicePictures();
  RememberAlbums();
  FacebookServices::slideShow().slideShowSources = picture_sources::kBoth;
  auto helper = std::make_shared<FacebookSessionHelper>(services);
  EXPECT_TRUE(helper->initconf());
  ASSERT_TRUE(Spin([&] { return !screens.choosers.empty(); }));
  // The wait above ends at the first chooser. This extra 0.2 s gives a wrongly opened second one
  // time to appear before the count is checked.
  main.RunUntil([] { return false; }, 0.2);
  ASSERT_EQ(screens.choosers.size(), 1u);
  const auto& pictures = screens.choosers[0];
  // Stops the test here when there are too few pictures, because the next lines read the first and
  // second entries without a further check.
  ASSERT_GE(pictures.size(), 2u);
  EXPECT_EQ(pictures.front()->pid, "device-1");
  EXPECT_EQ(pictures[1]->pid, "101") << "the remembered album's photos follow";
  EXPECT_EQ(application.cleanups, 1);
  EXPECT_EQ(application.releases, 1);
}

TEST_F(FacebookSessionTest, ALoginThroughTheLoopbackRedirectIsStoredPrivatelyAndGoneAfterLogOut) {
  auto recorder = std::make_shared<PanelRecorder>();
  auto launch = std::make_shared<FacebookSessionHelper>(services);  // the launch helper owns the shared session
  launch->initSession();
  probe->available = true;
  Cache::cache().isloginpage = true;
  FacebookServices::settings().hasPermissions = true;
  auto helper = std::make_shared<FacebookSessionHelper>(services);
  helper->delegate = recorder;
  EXPECT_TRUE(helper->initconf());
  // The browser follows links unless told otherwise, so the login completes without another step
  // from the test; the queue only has to be turned until the session reports it.
  ASSERT_TRUE(Spin([&] { return session->isConnected(); }));

  ASSERT_EQ(browser.links.size(), 1u);
  const auto pages = server.LoginPages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]["api_key"], "key-5be0");
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The address ends at the colon because the port is not fixed.
  EXPECT_EQ(pages[0]["next"].get<std::string>().rfind("http://127.0.0.1:", 0), 0u);
  EXPECT_EQ(pages[0]["state"].get<std::string>().size(), 32u);
  EXPECT_EQ(browser.links[0].find("secret-9c41"), std::string::npos) << "the secret is never sent";
  EXPECT_EQ(browser.last.status, 200);

  EXPECT_EQ(session->uid(), FakeFacebookServer::kLoginUid);
  EXPECT_EQ(session->sessionKey(), FakeFacebookServer::kLoginSessionKey);
  // The launch helper hears the login and continues the panel's flow: the chooser opens.
  EXPECT_EQ(screens.choosers.size(), 1u);
  struct stat info{};
  ASSERT_EQ(::stat(sessionFile().c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions. 0600 means the owner can read
  // and write, and group and others have no access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(sessionFile().parent_path(), documents());

  sessions().logout();
  EXPECT_FALSE(std::filesystem::exists(sessionFile()));
  EXPECT_FALSE(session->isConnected());
}

TEST_F(FacebookSessionTest, RedirectsWithAWrongStateAndLoginsThatTimeOutFail) {
  // In the first round the browser follows the page and comes back with the wrong state. In the
  // second it never opens the page, so no redirect arrives and the time limit ends the login.
  for (const bool wrong_state : {true, false}) {
    SCOPED_TRACE(wrong_state ? "wrong state" : "timeout");
    server.SetLoginAnswer(FakeFacebookServer::LoginAnswer::kWrongState);
    browser.follow = wrong_state;
    // Works on the fixture's session and the same stored file, so the checks below apply to it,
    // but with a limit of 0.3 s instead of 5 s to keep the timeout round short.
    platform::FacebookSessions quick{session, sessions().store(), true,
                                     platform::FacebookLoginSettings{server.LoginUrl(), 0.3, &browser, {}, main.Poster()}};
    struct Outcome : platform::FacebookDialogDelegate {
      std::string heard;
      void dialogWillDisappear(platform::FacebookDialog&) override { heard += "gone,"; }
      void dialogDidSucceed(platform::FacebookDialog&) override { heard += "succeeded"; }
      void dialogDidNotComplete(platform::FacebookDialog&) override { heard += "cancelled"; }
      void dialogDidFailWithError(platform::FacebookDialog&, const platform::FacebookError&) override { heard += "failed"; }
    };
    auto outcome = std::make_shared<Outcome>();
    auto dialog = std::make_shared<platform::FacebookDialog>(quick, platform::FacebookDialog::Kind::kLogin);
    dialog->delegate = outcome;
    dialog->show();
    // "succeeded", "cancelled" and "failed" end in d, while "gone," ends in a comma. The wait
    // therefore continues past the disappearance and stops at whichever result arrives, and the
    // next check shows whether it was the right one.
    ASSERT_TRUE(Spin([&] { return !outcome->heard.empty() && outcome->heard.back() == 'd'; }));
    EXPECT_EQ(outcome->heard, "gone,failed");
    EXPECT_FALSE(session->isConnected());
    EXPECT_FALSE(std::filesystem::exists(sessionFile()));
  }
}

TEST_F(FacebookSessionTest, OnTheStartPanelTwoNegativePermissionRepliesLogOut) {
  // The reply is a list with one object whose user_photos is the string "0", which stands for a
  // permission not granted.
  server.SetReply("facebook.fql.query", nlohmann::json::array({{{"user_photos", "0"}}}));
  StoreLogin();
  sessions().resume(nullptr);
  probe->available = true;
  Cache::cache().isloginpage = true;
  auto recorder = std::make_shared<PanelRecorder>();
  auto helper = std::make_shared<FacebookSessionHelper>(services);
  helper->delegate = recorder;
  // Leaves the permission dialog unanswered, so the first refusal can be checked before the second
  // one arrives.
  browser.follow = false;

  helper->checkForpermission();
  // The flag is raised when the first negative reply has been handled and dropped after the
  // second, so the test uses it to tell when each reply has arrived.
  ASSERT_TRUE(Spin([&] { return helper->permissionDialogFlag; }));
  ASSERT_TRUE(helper->permissionDialog());
  // %2C is an encoded comma, so both permissions are requested in a single parameter.
  EXPECT_NE(browser.links.back().find("req_perms=user_photos%2Cstatus_update"), std::string::npos);
  EXPECT_TRUE(session->isConnected()) << "the first refusal only asks";

  helper->checkForpermission();
  ASSERT_TRUE(Spin([&] { return !helper->permissionDialogFlag; }));
  EXPECT_FALSE(session->isConnected());
  EXPECT_FALSE(std::filesystem::exists(sessionFile()));
  // After the log-out the flow falls back to the device library, and the single chooser counted
  // next is the one opened for it.
  EXPECT_TRUE(Cache::cache().isAppUsingiPadLibrary);
  EXPECT_EQ(screens.choosers.size(), 1u);
  // The dialog from the first refusal is still open. Cancelling it ends its wait now instead of
  // leaving it for TearDown.
  helper->permissionDialog()->cancel();
}

TEST_F(FacebookSessionTest, ElsewhereTheFirstNegativePermissionReplyLogsOut) {
  server.SetReply("facebook.fql.query", nlohmann::json::array({{{"user_photos", "0"}}}));
  StoreLogin();
  sessions().resume(nullptr);
  auto helper = std::make_shared<FacebookSessionHelper>(services);
  // isloginpage is not set here, unlike in the start panel's test, and a single negative reply is
  // enough to end the session without a dialog.
  helper->checkForpermission();
  ASSERT_TRUE(Spin([&] { return !session->isConnected(); }));
  EXPECT_FALSE(helper->permissionDialog());
  EXPECT_EQ(screens.choosers.size(), 1u);
}

TEST_F(FacebookSessionTest, TheStartPanelsButtonWaitsForTheHelperAndTheSplashHidesAfterThirtySeconds) {
  probe->available = false;
  auto recorder = std::make_shared<PanelRecorder>();
  auto panel = std::make_shared<LoginView>(Rect(Point{}, LoginView::kSize), services);
  panel->delegate = recorder;
  // The action runs inside this call, so the button, the chooser and the messages can be checked
  // right after it without turning the queue.
  panel->selectimageORSlideshow().sendActions(platform::ui::kControlEventTouchUpInside);
  EXPECT_TRUE(Cache::cache().isloginpage);
  EXPECT_FALSE(panel->selectimageORSlideshow().enabled());
  EXPECT_EQ(screens.choosers.size(), 1u) << "no connection, no pictures: code 1";
  EXPECT_EQ(recorder->heard, (std::vector<std::string>{"stopPainting", "LoginViewShowingAlbumView"}));
  // The press leaves the button disabled, and this callback enables it again. The test calls it in
  // place of the helper.
  panel->showbutton();
  EXPECT_TRUE(panel->selectimageORSlideshow().enabled());

  panel->splashscreen();
  EXPECT_TRUE(panel->selectimageORSlideshow().hidden());
  // Called directly, so the test does not wait out the thirty seconds. The panel hides, while the
  // button hidden by splashscreen is shown again.
  panel->Dismissloginview();
  EXPECT_TRUE(panel->hidden());
  EXPECT_FALSE(panel->selectimageORSlideshow().hidden());
  EXPECT_EQ(recorder->heard.back(), "SplashScreenDismiss");
}

// --- the navigation bar's login area ---

TEST_F(FacebookSessionTest, TheLoginAreaGreetsTheStoredUserAtOnceAndAGuestOtherwise) {
  {
    // The guest's area lives in its own block, so the test lets go of it before a login is stored
    // and the second area is made.
    auto area = std::make_shared<NavLoginView>(Rect(5, 0, 300, 44), services);
    EXPECT_EQ(area->userNameLbl().text(), "Hi, Guest");
    EXPECT_EQ(area->loginBtn().currentTitle(), "Log in");
  }
  StoreLogin();
  sessions().resume(nullptr);
  // The name is set before the area is built because the greeting is checked straight after
  // construction, with no turn of the queue in between.
  FacebookServices::settings().loginUser = User{FakeFacebookServer::kLoginUid, "Ada"};
  auto area = std::make_shared<NavLoginView>(Rect(5, 0, 300, 44), services);
  EXPECT_EQ(area->userNameLbl().text(), "Hi, Ada");
  EXPECT_EQ(area->loginBtn().currentTitle(), "Log out");
  // Gives a request that should not happen time to reach the server; without it the empty list of
  // calls would prove little.
  main.RunUntil([] { return false; }, 0.1);
  EXPECT_TRUE(server.Calls().empty()) << "the stored user needs no request";

  auto recorder = std::make_shared<PanelRecorder>();
  area->delegate = recorder;
  area->loginBtn().sendActions(platform::ui::kControlEventTouchUpInside);  // connected: logs out
  EXPECT_EQ(area->userNameLbl().text(), "Hi, Guest");
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"logout"});
  EXPECT_FALSE(std::filesystem::exists(sessionFile()));
}

TEST_F(FacebookSessionTest, ArrangeControlsSizesTheGreetingAndPutsTheButtonTenPointsAfterIt) {
  platform::MainThreadScope scope;  // animations run on the main loop
  auto area = std::make_shared<NavLoginView>(Rect(5, 0, 300, 44), services);
  const Rect guest = area->userNameLbl().frame();
  EXPECT_EQ(guest.origin.x, 5.0f);
  // With a height of 44 the label starts at 22 - 12 = 10, which centres its 24 points. The button
  // starts at 22 - 15 = 7.
  EXPECT_EQ(guest.origin.y, 44.0f / 2 - 12);
  EXPECT_EQ(guest.size.height, 24.0f);
  // The 196 is the widest greeting that still leaves room for the button: 300 less the 94 points
  // of the button and the gap of 10.
  const float guest_width = measureText("Hi, Guest", Font::system(12.0f), Size{196, 25}, LineBreak::kTailTruncation).width;
  EXPECT_EQ(guest.size.width, guest_width);
  EXPECT_EQ(area->loginBtn().frame(), Rect(5 + guest_width + 10, 44.0f / 2 - 15, 94, 31));

  FacebookServices::settings().loginUser = User{7, std::string(80, 'W')};
  session->setLogin(7, "k", 0);
  // Delivers the user details notice by hand, without a request. The value is empty because the
  // name is already in the settings.
  area->FacebookHelperDidReceivedData(std::monostate{}, kFacebookUserDetails);
  const Rect named = area->userNameLbl().frame();
  EXPECT_LE(named.size.width, 300.0f - 104) << "a long name is cut at the tail";
  // Cutting the text at the tail may leave some space unused, so the width is checked as a range,
  // above 176 and up to 196, and not as one number.
  EXPECT_GT(named.size.width, 300.0f - 104 - 20);
  // frame() already gives the final position while the animation runs, so the gap of 10 can be
  // checked at once.
  EXPECT_EQ(area->loginBtn().frame().origin.x, 5 + named.size.width + 10);
  EXPECT_TRUE(area->userNameLbl().isAnimating() || area->loginBtn().isAnimating()) << "0.3 s animation";
}

TEST_F(FacebookSessionTest, ALoginWithoutPermissionsAsksOnceThenGreetsOrLogsOut) {
  for (const bool grant : {true, false}) {
    SCOPED_TRACE(grant ? "granted" : "refused");
    main.RunUntil([] { return false; }, 0.3);  // the previous round's replies
    session->clearLogin();
    FacebookServices::settings().hasPermissions = false;
    FacebookServices::settings().loginUser.reset();  // the user's name comes by request
    browser.follow = false;
    auto area = std::make_shared<NavLoginView>(Rect(5, 0, 300, 44), services);
    auto recorder = std::make_shared<PanelRecorder>();
    area->delegate = recorder;

    area->loginBtn().sendActions(platform::ui::kControlEventTouchUpInside);
    EXPECT_FALSE(area->loginBtn().enabled()) << "disabled while the dialog is up";
    auto login = area->facebookLoginButton().dialog();
    ASSERT_TRUE(login);
    // The page is never followed, so the test reports the login itself. The login dialog stays
    // open meanwhile, and with hasPermissions false the area goes on to open its permission
    // dialog.
    sessions().didLogin(FakeFacebookServer::kLoginUid, "session-31d7", 0);
    ASSERT_TRUE(area->permissionDialog());
    EXPECT_TRUE(area->isPerDialog);
    sessions().didLogin(FakeFacebookServer::kLoginUid, "session-31d7", 0);  // a second login asks nothing more
    EXPECT_EQ(recorder->heard, std::vector<std::string>{"login"});
    // Only closing the login dialog enables the button again; the login reported above did not
    // close it.
    login->cancel();
    EXPECT_TRUE(area->loginBtn().enabled());

    recorder->heard.clear();
    if (grant) {
      // Stands in for the user granting the permission, so the permission dialog itself is never
      // closed by this step.
      area->permissionDialogSucceeded();
      EXPECT_TRUE(FacebookServices::settings().hasPermissions);
      // loginUser was reset, so the name has to come from the fake server, and the greeting
      // changes only once that reply has been handled.
      ASSERT_TRUE(Spin([&] { return area->userNameLbl().text() == "Hi, Ada"; }));
      EXPECT_EQ(recorder->heard.back(), "login");
    } else {
      // Cancelling the permission dialog counts as a refusal: the login is dropped and the
      // delegate hears a log-out and nothing else.
      area->permissionDialog()->cancel();
      EXPECT_FALSE(session->isConnected());
      EXPECT_EQ(area->userNameLbl().text(), "Hi, Guest");
      EXPECT_EQ(recorder->heard, std::vector<std::string>{"logout"});
    }
    EXPECT_FALSE(area->isPerDialog);
    // In the granted round the dialog is still open. It is cancelled only after the checks,
    // because in the other round the same call is what logs the user out.
    if (auto open = area->permissionDialog()) open->cancel();
    main.RunUntil([] { return false; }, 0.05);
  }
}

}  // namespace
}  // namespace lumavista
