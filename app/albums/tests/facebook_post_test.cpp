// Posting a painting: the first post creates the application's album and then uploads into it, later
// posts upload only; the share panel's progress, alert, retry and give-up paths; and the pictures of
// the start panel, the login area and the share panel. Requests go to the fake Facebook server on
// 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/albums/facebook_helper.h"
#include "app/albums/login_view.h"
#include "app/albums/nav_login_view.h"
#include "app/albums/post_to_facebook.h"
#include "app/shell/message_box_helper.h"
#include "app/shell/slide_show_manager.h"
#include "app/shell/tests/app_fixture.h"
#include "platform/facebook/tests/fake_facebook_server.h"
#include "platform/graphics/image_codec.h"
#include "platform/runloop/run_loop.h"
#include "platform/services/curl_http_client.h"
#include "platform/services/tests/service_fixtures.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace lumavista {
namespace {

using fixture::FakeFacebookServer;
using namespace platform::ui;

struct ShareRecorder : FBShareViewDelegate {
  std::vector<std::string> heard;
  void FBImageHasPost() override { heard.push_back("posted"); }
  void FBErrorImagePost() override { heard.push_back("given up"); }
};

Point Centre(Rect rect) { return Point{rect.midX(), rect.midY()}; }

// A small painting: a sky over a field.
platform::Image Painting(int32_t width = 320, int32_t height = 240) {
  platform::PixelBuffer pixels(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      pixels.Row(y)[x] = y < height * 3 / 5 ? 0x5B8FD0u + static_cast<uint32_t>(y / 4) : 0x4F8A2Bu + static_cast<uint32_t>((x / 8) % 3) * 0x0A0A00u;
  return platform::Image(std::move(pixels));
}

// What the album queries answered: the request of each reply (negative for a failure), and the pictures of
// the last list of an album's photos.
struct QueryReplies : FacebookHelperDelegate {
  std::vector<int> received;
  std::shared_ptr<SlideShowInfo> pictures;
  void FacebookHelperDidReceivedData(const FacebookData& data, int request) override {
    received.push_back(request);
    if (const auto* info = std::get_if<std::shared_ptr<SlideShowInfo>>(&data)) pictures = *info;
  }
  void FacebookHelperDidFailWithError(const platform::FacebookError&, int request) override {
    received.push_back(-request);
  }
};

class FacebookPostTest : public testing::AppDataTest {
 protected:
  void SetUp() override {
    AppDataTest::SetUp();
    session->setLogin(FakeFacebookServer::kLoginUid, "session-31d7", 0);
    server.RequireSecret("secret-9c41");
    server.RequireSessionKey("session-31d7");
    services->client = &client;
    services->sessions = &sessions;
    services->product_page = "https://lumavista.example/show";
    services->window = [this] { return &screen.window; };
    services->noticeShown = [this](const std::string& title, const std::string& details) {
      notices.push_back(title);
      notice_details.push_back(details);
    };
    FacebookServices::install(services);
    FacebookHelper::installSharedServices(&client, &FacebookServices::settings());
    panel = std::make_shared<FBShareViewController>(services);
    panel->delegate = recorder;
    panel->setPainting(Painting());
    const Point origin = FBShareViewController::centredOrigin(screen.window.size());
    panel->setFrame(Rect(origin, FBShareViewController::kSize));
    screen.root->addSubview(panel);
  }
  void TearDown() override {
    panel.reset();
    FacebookServices::install(nullptr);
    FacebookHelper::installSharedServices(nullptr, nullptr);
    AppDataTest::TearDown();
  }

  std::vector<fixture::FakeFacebookCall> Posts() {
    std::vector<fixture::FakeFacebookCall> posts;
    for (auto& call : server.Calls())
      if (call.method() == "Photos.createAlbum" || call.method() == "facebook.photos.upload") posts.push_back(call);
    return posts;
  }

  FakeFacebookServer server;
  fixture::MainQueue main;
  platform::CurlHttpClient http{main.Poster()};
  std::shared_ptr<platform::FacebookSession> session = std::make_shared<platform::FacebookSession>("key-5be0", "secret-9c41");
  platform::FacebookClient client{http, server.ApiUrl(), session, main.Poster()};
  platform::FacebookSessions sessions{session, platform::FacebookSessionStore("/nonexistent/none"), true, {}};
  std::shared_ptr<FacebookServices> services = std::make_shared<FacebookServices>();
  widget_test::Screen screen{Size{1024, 768}};
  std::shared_ptr<FBShareViewController> panel;
  std::shared_ptr<ShareRecorder> recorder = std::make_shared<ShareRecorder>();
  std::vector<std::string> notices;         // the titles of the notices and late alerts shown
  std::vector<std::string> notice_details;  // and their texts

  // The server has no album of the application's name (nor the photos it held).
  void RemoveOwnAlbum() {
    server.Edit([](fixture::FakeFacebookData& data) {
      fixture::Json kept = fixture::Json::array();
      std::vector<fixture::Json> removed;
      for (const fixture::Json& album : data.albums)
        if (album["name"] != FakeFacebookServer::kOwnAlbumName) {
          kept.push_back(album);
        } else {
          removed.push_back(album);
        }
      data.albums = std::move(kept);
      kept = fixture::Json::array();
      for (const fixture::Json& photo : data.photos)
        if (std::none_of(removed.begin(), removed.end(), [&](const fixture::Json& album) { return album["aid"] == photo["aid"]; }))
          kept.push_back(photo);
      data.photos = std::move(kept);
    });
  }
  // Runs the replies and the thread's run loop (the timers of the pauses between looks for the album) until
  // `done` or `seconds`.
  bool Run(const std::function<bool()>& done, double seconds = 10.0) {
    platform::RunLoop& loop = *platform::RunLoop::current();
    return main.RunUntil([&] {
      loop.runOnce();
      return done();
    }, seconds);
  }
  // Taps the button `index` of `alert`, as a user would.
  void TapAlert(AlertView& alert, int index) {
    screen.window.display();  // lays the alert's buttons out
    screen.tap(Centre(alert.convertRect(alert.buttonRect(index), nullptr)));
  }
  int Heard(const std::string& what) const {
    return static_cast<int>(std::count(recorder->heard.begin(), recorder->heard.end(), what));
  }
  // A new share panel in the window, as the slideshow screen makes one.
  void NewPanel(platform::Image painting) {
    if (panel) panel->removeFromSuperview();
    panel = std::make_shared<FBShareViewController>(services);
    panel->delegate = recorder;
    panel->setPainting(std::move(painting));
    panel->setFrame(Rect(FBShareViewController::centredOrigin(screen.window.size()), FBShareViewController::kSize));
    screen.root->addSubview(panel);
  }
  // Start's query, the photos of album 11 as the chooser's Start asks for them: whether it was answered.
  bool StartsQueryAnswered(const std::shared_ptr<QueryReplies>& replies) {
    auto album = std::make_shared<Album>();
    album->aid = "11";
    replies->received.clear();
    FacebookHelper::helper()->getPictureListofAlbums({album}, replies);
    return main.RunUntil([&] { return !replies->received.empty(); });
  }
  // A log-out and a new login, then its albums: whether they were answered.
  bool NewLoginsAlbumsAnswered(const std::shared_ptr<QueryReplies>& replies) {
    session->clearLogin();
    session->setLogin(FakeFacebookServer::kLoginUid, "session-31d7", 0);
    replies->received.clear();
    FacebookHelper::helper()->fetchAlbums(replies);
    return main.RunUntil([&] { return !replies->received.empty(); });
  }
  // Posts the panel's painting with `caption` and gives the post up with Cancel once its whole upload has
  // gone out and the server holds it (an upload held at kBeforeAnswer).
  void PostAndCancelOnceSent(const std::string& caption) {
    const int held = server.Held();
    panel->userText().setText(caption);
    panel->FacebookShare();
    ASSERT_TRUE(Run([&] {
      const std::shared_ptr<PostToFacebook> poster = panel->postUnderWay();
      return server.Held() == held + 1 && poster != nullptr && poster->uploadSent();
    })) << "the upload did not go out";
    panel->cancel().sendActions(kControlEventTouchUpInside);
  }
  // Leaves `count` uploads of different paintings under way, each held by the server unanswered and given up
  // with Cancel after it went out (so that it runs on to its answer); the first is captioned `first`.
  void LeaveHeldUploads(int count, const std::string& first) {
    server.Hold("facebook.photos.upload", FakeFacebookServer::HoldStage::kBeforeAnswer);
    for (int i = 0; i < count; ++i) {
      NewPanel(Painting(320 + i, 240));
      PostAndCancelOnceSent(i == 0 ? first : "left " + std::to_string(i));
    }
  }
  // The captions of the photos album `aid` holds, each as the user wrote it (the line before the product's).
  std::vector<std::string> CaptionsIn(const std::string& aid) {
    std::vector<std::string> captions;
    for (const fixture::Json& photo : server.Data().photos)
      if (photo.value("aid", "") == aid) {
        const std::string caption = photo.value("caption", "");
        captions.push_back(caption.substr(0, caption.find('\n')));
      }
    return captions;
  }
  // The alert over the screen that the panel did not show (an alert about another post), if one is up.
  std::shared_ptr<AlertView> OtherAlert() {
    for (const auto& view : screen.root->subviews())
      if (auto shown = std::dynamic_pointer_cast<AlertView>(view); shown && shown != panel->alert() && shown->isVisible())
        return shown;
    return nullptr;
  }
  // Every notice up lies clear of `alert`'s panel; answers how many notices are up.
  int ExpectNoNoticeOver(AlertView& alert) {
    alert.layoutIfNeeded();
    const Rect panel_rect = alert.convertRect(alert.panelRect(), nullptr);
    int shown = 0;
    for (const auto& view : screen.root->subviews())
      if (auto* box = dynamic_cast<ErrorMessage*>(view.get()); box != nullptr && box->alpha() > 0.0f) {
        ++shown;
        EXPECT_FALSE(box->convertRect(box->bounds(), nullptr).intersects(panel_rect))
            << "the notice \"" << box->msgTitle().text() << "\" lies over the alert \"" << alert.title() << "\"";
      }
    return shown;
  }
  size_t LogLinesWith(const fixture::LogCapture& log, const std::string& text) {
    return static_cast<size_t>(std::count_if(log.lines().begin(), log.lines().end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    }));
  }
};

// The same painting with one pixel of its last row changed.
platform::Image PaintingWithItsLastRowChanged() {
  const platform::Image painting = Painting();
  platform::PixelBuffer pixels(painting.width(), painting.height());
  for (int32_t y = 0; y < painting.height(); ++y)
    std::copy(painting.Row(y), painting.Row(y) + painting.width(), pixels.Row(y));
  pixels.Row(painting.height() - 1)[painting.width() / 2] ^= 0x000001u;
  return platform::Image(std::move(pixels));
}

// A painting whose picture file is far larger than what the sockets between the program and the server
// hold: while the server reads none of it, most of it is still to go out.
const platform::Image& LargePainting() {
  static const platform::Image painting = [] {
    platform::PixelBuffer pixels(2400, 1800);
    uint32_t state = 0x9E3779B9u;
    for (int32_t y = 0; y < pixels.height(); ++y)
      for (int32_t x = 0; x < pixels.width(); ++x) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        pixels.Row(y)[x] = state & 0xFFFFFF;
      }
    return platform::Image(std::move(pixels));
  }();
  return painting;
}


TEST_F(FacebookPostTest, TheFirstPostCreatesTheAlbumThenUploadsAndTheSecondUploadsOnly) {
  panel->userText().setText("Our garden");
  panel->FacebookShare();
  EXPECT_FALSE(panel->post().enabled());
  EXPECT_FALSE(panel->userText().enabled());
  EXPECT_FALSE(panel->progressLabel().hidden());
  EXPECT_TRUE(panel->progressIndicator().isAnimating());
  ASSERT_TRUE(main.RunUntil([&] { return !recorder->heard.empty(); }));
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"posted"});

  auto posts = Posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].method(), "Photos.createAlbum");
  EXPECT_EQ(posts[0].field("name"), "Ombrix Lumavista Show Photos");
  EXPECT_EQ(posts[1].method(), "facebook.photos.upload");
  EXPECT_EQ(posts[1].field("aid"), "99") << "into the album just made";
  EXPECT_EQ(posts[1].field("caption"), "Our garden\nOmbrix Lumavista Show app available at https://lumavista.example/show");
  ASSERT_EQ(posts[1].files.size(), 1u);
  EXPECT_EQ(posts[1].files[0].name, "image");
  EXPECT_EQ(posts[1].files[0].content_type, "image/jpeg");
  const platform::Image sent = platform::DecodeImage(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(posts[1].files[0].data.data()), posts[1].files[0].data.size()));
  EXPECT_EQ(sent.width(), 320);
  EXPECT_EQ(FacebookServices::settings().lumavistashowAlbumId, "99");
  EXPECT_TRUE(panel->hidden());
  EXPECT_EQ(panel->userText().text(), " ");
  EXPECT_TRUE(panel->post().enabled());
  EXPECT_TRUE(panel->progressLabel().hidden());

  server.ClearCalls();
  panel->setHidden(false);
  panel->userText().setText("");
  panel->FacebookShare();
  ASSERT_TRUE(main.RunUntil([&] { return recorder->heard.size() == 2; }));
  posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method(), "facebook.photos.upload");
  EXPECT_EQ(posts[0].field("aid"), "99");
  // An emptied caption is a single blank, a line break and the fixed line.
  EXPECT_EQ(posts[0].field("caption"), " \nOmbrix Lumavista Show app available at https://lumavista.example/show");
}

TEST_F(FacebookPostTest, AnAlbumFoundByTheAlbumQueryIsUsedAndAnEmptyCaptionIsABlank) {
  auto poster = std::make_shared<PostToFacebook>(services);
  struct Heard : PostToFacebookDelegate {
    int posted = 0;
    void ImageHasPostSuccessfully() override { ++posted; }
  };
  auto heard = std::make_shared<Heard>();
  poster->delegate = heard;
  FacebookServices::settings().lumavistashowAlbumId = "13";
  poster->Post(Painting(64, 48));
  poster.reset();  // the requests keep it alive
  ASSERT_TRUE(main.RunUntil([&] { return heard->posted == 1; }));
  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].field("aid"), "13");
  EXPECT_EQ(posts[0].field("caption"), " \nOmbrix Lumavista Show app available at https://lumavista.example/show");
}

TEST_F(FacebookPostTest, AFailedUploadShowsTheAlertAndOKLetsTheUserRetry) {
  FacebookServices::settings().lumavistashowAlbumId = "13";
  server.Inject("facebook.photos.upload", fixture::FakeFacebookFailure::Http500());
  fixture::LogCapture log;
  panel->FacebookShare();
  ASSERT_TRUE(main.RunUntil([&] { return panel->alert() != nullptr; }));
  EXPECT_TRUE(log.Contains("error inpostingImage"));
  EXPECT_FALSE(log.Contains("session-31d7"));
  auto alert = panel->alert();
  EXPECT_EQ(alert->title(), "Error posting photo");
  EXPECT_EQ(alert->message(), "The photo could not be posted (server error 500).\nTap OK to try again..\n");
  EXPECT_EQ(alert->buttonTitle(0), "No Thanks");
  EXPECT_EQ(alert->buttonTitle(1), "OK");
  EXPECT_TRUE(panel->hidden());
  EXPECT_TRUE(recorder->heard.empty());
  widget_test::Screen::saveWindow(screen.window, "share_panel_alert.png");

  screen.tap(Centre(alert->convertRect(alert->buttonRect(1), nullptr)));
  EXPECT_FALSE(alert->isVisible());
  EXPECT_FALSE(panel->hidden());
  EXPECT_TRUE(panel->post().enabled());
  EXPECT_TRUE(panel->progressLabel().hidden());

  server.Heal("facebook.photos.upload");
  panel->FacebookShare();
  ASSERT_TRUE(main.RunUntil([&] { return !recorder->heard.empty(); }));
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"posted"});
}

// The alert says what happened: the connection to check only when none could be made; otherwise what the
// server or the connection said; and when the upload went out and no answer came (a gateway's 502 here;
// the time limit in the next test), that the photo may be there already.
TEST_F(FacebookPostTest, TheAlertOfAFailedUploadSaysWhatHappened) {
  FacebookServices::settings().lumavistashowAlbumId = "13";
  platform::FacebookClient unreachable{http, "http://127.0.0.1:1/api", session, main.Poster()};
  std::string secure_url = server.ApiUrl();
  secure_url.replace(0, 4, "https");
  platform::FacebookClient insecure{http, secure_url, session, main.Poster()};
  const std::string kRetry = "\nTap OK to try again..\n";
  const struct Case {
    const char* what;
    std::optional<fixture::FakeFacebookFailure> failure;
    platform::FacebookClient* client;
    std::string_view title;
    std::string message;
  } cases[] = {
      {"no connection", std::nullopt, &unreachable, FBShareViewController::kAlertTitle,
       std::string(FBShareViewController::kAlertMessage)},
      {"refused as too large", fixture::FakeFacebookFailure::HttpError(413), &client, FBShareViewController::kAlertTitle,
       "The photo could not be posted (the photo is too large for the server, server error 413)." + kRetry},
      {"a page instead of the answer", fixture::FakeFacebookFailure::NotJson(), &client,
       FBShareViewController::kAlertTitle, "The photo could not be posted (the reply could not be read)." + kRetry},
      {"no secure connection", std::nullopt, &insecure, FBShareViewController::kAlertTitle,
       "The photo could not be posted (the secure connection could not be made)." + kRetry},
      {"a gateway's failure", fixture::FakeFacebookFailure::HttpError(502), &client,
       FBShareViewController::kMayHavePostedTitle, std::string(FBShareViewController::kMayHavePostedMessage)},
      {"a gateway's time-out", fixture::FakeFacebookFailure::HttpError(504), &client,
       FBShareViewController::kMayHavePostedTitle, std::string(FBShareViewController::kMayHavePostedMessage)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    services->client = c.client;
    if (c.failure) server.Inject("facebook.photos.upload", *c.failure);
    panel->setHidden(false);
    panel->FacebookShare();
    ASSERT_TRUE(main.RunUntil([&] { return panel->alert() != nullptr; }));
    const auto alert = panel->alert();
    EXPECT_EQ(alert->title(), c.title);
    EXPECT_EQ(alert->message(), c.message);
    screen.window.display();
    screen.tap(Centre(alert->convertRect(alert->buttonRect(0), nullptr)));  // No Thanks
    EXPECT_FALSE(alert->isVisible());
    server.Heal("facebook.photos.upload");
  }
  EXPECT_EQ(recorder->heard.size(), std::size(cases)) << "each given up, none posted";
}

// An upload the server stored but answered only after the time limit: the app cannot know whether the
// photo arrived, so the alert says it may have been posted, and nothing is sent again until the user taps
// "Post Again". An upload may take longer than a query.
TEST_F(FacebookPostTest, AnUploadAnsweredAfterTheLimitIsSentAgainOnlyOnTheUsersWord) {
  const double limit = server.ScaledTimeLimit(http);
  client.setTimeoutSeconds(limit);
  EXPECT_GT(client.timeoutSeconds(platform::FacebookRequest{}) * 2, limit) << "a query's limit";
  FacebookServices::settings().lumavistashowAlbumId = "13";
  server.Inject("facebook.photos.upload", fixture::FakeFacebookFailure::Hang());
  panel->userText().setText("Our garden");
  panel->FacebookShare();
  ASSERT_TRUE(main.RunUntil([&] { return panel->alert() != nullptr; }, 10 + 20 * limit));
  auto alert = panel->alert();
  EXPECT_EQ(alert->title(), "Photo may have been posted");
  EXPECT_EQ(alert->message(),
            "Facebook did not answer, so this photo may already be in your album \"Ombrix Lumavista Show Photos\". "
            "Posting it again may add a second copy.\nTap Post Again to send it anyway.\n");
  EXPECT_EQ(alert->buttonTitle(0), "No Thanks");
  EXPECT_EQ(alert->buttonTitle(1), "Post Again");
  EXPECT_TRUE(panel->hidden());
  EXPECT_TRUE(recorder->heard.empty());
  ASSERT_EQ(Posts().size(), 1u);
  widget_test::Screen::saveWindow(screen.window, "share_panel_may_have_posted.png");
  main.RunUntil([] { return false; }, 0.2);
  EXPECT_EQ(Posts().size(), 1u) << "sent again without the user's word";

  server.Heal("facebook.photos.upload");
  screen.window.display();
  screen.tap(Centre(alert->convertRect(alert->buttonRect(1), nullptr)));
  EXPECT_FALSE(panel->hidden());
  EXPECT_FALSE(panel->post().enabled()) << "posting again at once";
  ASSERT_TRUE(main.RunUntil([&] { return !recorder->heard.empty(); }));
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"posted"});
  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].field("caption"), posts[0].field("caption"));
}

TEST_F(FacebookPostTest, NoThanksAfterAFailureGivesTheShareUpAsCancelDoes) {
  FacebookServices::settings().lumavistashowAlbumId = "13";
  server.Inject("facebook.photos.upload", fixture::FakeFacebookFailure::ErrorJson(1, "Unknown error"));
  panel->FacebookShare();
  ASSERT_TRUE(main.RunUntil([&] { return panel->alert() != nullptr; }));
  auto alert = panel->alert();
  screen.window.display();  // lays the alert's buttons out
  screen.tap(Centre(alert->convertRect(alert->buttonRect(0), nullptr)));
  EXPECT_TRUE(panel->hidden());
  EXPECT_TRUE(panel->post().enabled());
  EXPECT_TRUE(panel->userText().enabled());
  EXPECT_TRUE(panel->progressLabel().hidden());
  EXPECT_TRUE(panel->progressIndicator().hidden());
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"given up"});
}

// What the user is told of a post left under way agrees with what the server ends with, and nothing is
// sent twice: for Cancel, "‹ Albums" (the panel goes with the slideshow screen), a log-out and the program's
// end (the window closed, SIGTERM: the termination path's EndFacebookCalls, then the screens go), each at
// three stages of an upload and of the album's creation.
//
// An upload whose body is still going out is aborted and the server never gets it whole: nothing is stored,
// and only the program's end says so ("Photo not posted"). Once the request is out it cannot be taken back:
// left by the user it runs to its answer ("Photo already sent" at Cancel or "‹ Albums") and "Photo posted"
// shows over whatever screen is up; at the
// program's end nobody is left to hear the answer, and the log says "Photo may have been posted". The
// creation always goes out whole at once: left by the user it runs to its answer and the album it made is
// kept, so the next post uploads into it and never makes a second album (no photo was posted, and nothing
// is told); at the program's end the log says the photo was not posted and the album may have been made.
//
// A post left by the user and then cut short by the program's end before its answer came: an upload that
// had gone out may have been posted, and the last words say so; one aborted before it went out needs no
// words (the user gave it up and nothing was stored); a creation's end leaves the album possibly made.
enum class LeftCall { kUpload, kCreation };
enum class Leave { kCancel, kAlbums, kLogOut, kEnd, kCancelThenEnd, kAlbumsThenEnd, kLogOutThenEnd };
// The way a row leaves first: the user's, or the program's end.
Leave FirstWay(Leave how) {
  switch (how) {
    case Leave::kCancelThenEnd: return Leave::kCancel;
    case Leave::kAlbumsThenEnd: return Leave::kAlbums;
    case Leave::kLogOutThenEnd: return Leave::kLogOut;
    default: return how;
  }
}
using LeftRow = std::tuple<LeftCall, Leave, FakeFacebookServer::HoldStage>;

class LeftPost : public FacebookPostTest, public ::testing::WithParamInterface<LeftRow> {
 protected:
  void leave(Leave how) {
    switch (how) {
      case Leave::kCancel: panel->cancel().sendActions(kControlEventTouchUpInside); break;
      case Leave::kAlbums:
        panel->leave();
        panel->removeFromSuperview();
        panel.reset();
        break;
      case Leave::kLogOut: services->logOut(); break;
      case Leave::kEnd:
        EndFacebookCalls();
        if (panel) panel->removeFromSuperview();
        panel.reset();
        break;
      default: ADD_FAILURE() << "one way at a time"; break;
    }
  }
};

std::string LeftRowName(const ::testing::TestParamInfo<LeftRow>& info) {
  static const char* const kCalls[] = {"Upload", "Creation"};
  static const char* const kLeaves[] = {"Cancel",          "Albums",          "LogOut",          "ProgramEnd",
                                        "CancelThenEnd",   "AlbumsThenEnd",   "LogOutThenEnd"};
  static const char* const kStages[] = {"BodyGoingOut", "SentNoAnswer", "AnswerArriving"};
  const auto [call, how, stage] = info.param;
  return std::string(kCalls[static_cast<int>(call)]) + "_" + kLeaves[static_cast<int>(how)] + "_" +
         kStages[static_cast<int>(stage)];
}

TEST_P(LeftPost, WhatTheUserIsToldAgreesWithWhatTheServerEndsWith) {
  using Stage = FakeFacebookServer::HoldStage;
  const auto [call, how, stage] = GetParam();
  const bool upload = call == LeftCall::kUpload;
  const std::string method = upload ? "facebook.photos.upload" : "Photos.createAlbum";
  const std::string other = upload ? "Photos.createAlbum" : "facebook.photos.upload";
  client.setTimeoutSeconds(3600);  // only the server's release or the abort ends a call here
  fixture::LogCapture log;
  if (upload) {
    FacebookServices::settings().lumavistashowAlbumId = "13";
  } else {
    FacebookServices::settings().lumavistashowAlbumId.reset();
    RemoveOwnAlbum();
  }
  // An upload's body still going out needs a picture file larger than the sockets hold; a creation's is
  // small and always out at once.
  NewPanel(upload && stage == Stage::kBeforeBody ? LargePainting() : Painting());
  server.Hold(method, stage);
  panel->FacebookShare();
  ASSERT_TRUE(main.RunUntil([&] { return server.Held() == 1; }, 60)) << "the call did not reach the stage";
  const Leave first = FirstWay(how);
  const bool ends = how != first || how == Leave::kEnd;
  const bool left_first = how != first;  // by the user, then the program ended
  // An upload whose whole request went out: the client knows it a moment after the server has read it.
  const bool sent = upload && stage != Stage::kBeforeBody;
  if (sent) {
    ASSERT_TRUE(main.RunUntil([&] {
      const std::shared_ptr<PostToFacebook> poster = panel->postUnderWay();
      return poster != nullptr && poster->uploadSent();
    })) << "the client did not see the upload go out";
  }
  leave(first);

  // Going out when left: aborted at once, long before any limit, while the server still waits.
  const bool aborted = upload && stage == Stage::kBeforeBody;
  if (aborted && first != Leave::kEnd) {
    ASSERT_TRUE(main.RunUntil([&] {
      return log.Contains("Facebook call " + method + " cancelled") ||
             log.Contains("Facebook call " + method + " ended with its login");
    })) << "the upload was not aborted";
  }
  if (left_first) leave(Leave::kEnd);
  server.Release();
  ASSERT_TRUE(main.RunUntil([&] { return server.Ended(method) == 1; })) << "the server is not done with the call";

  const std::string may_have_posted = std::string(FBShareViewController::kMayHavePostedTitle) + ": " +
                                      std::string(FBShareViewController::kEndedMayHavePostedMessage);
  const std::string not_sent = std::string(FBShareViewController::kNotPostedTitle) + ": " +
                               std::string(FBShareViewController::kEndedNotSentMessage);
  const std::string album_may_exist = std::string(FBShareViewController::kNotPostedTitle) + ": " +
                                      std::string(FBShareViewController::kEndedAlbumMayExistMessage);
  if (ends) {
    // The last words say it; nothing more is shown (but what Cancel or "‹ Albums" said of a photo already
    // sent), and nothing more is sent.
    main.RunUntil([] { return false; }, 0.1);
    std::vector<std::string> told;
    if (left_first && sent && first != Leave::kLogOut) told.emplace_back(FBShareViewController::kAlreadySentTitle);
    EXPECT_EQ(notices, told);
    EXPECT_EQ(server.CallsOf(other), 0) << "a call went out after the program's end";
    if (upload) {
      EXPECT_EQ(server.CallsOf(method), aborted ? 0 : 1) << "what the server ends with";
      if (aborted && left_first) {
        EXPECT_FALSE(log.Contains(may_have_posted) || log.Contains(not_sent)) << "words for a post given up unsent";
      } else {
        EXPECT_TRUE(log.Contains(aborted ? not_sent : may_have_posted)) << "the last words do not say it";
        EXPECT_FALSE(log.Contains(aborted ? may_have_posted : not_sent));
      }
    } else {
      // The reset connection may still leave the server the creation it had in its socket.
      EXPECT_LE(server.CallsOf(method), 1);
      if (stage != Stage::kBeforeBody) {
        EXPECT_EQ(server.CallsOf(method), 1);
      }
      // Words about the post only for one the user had not given up; the album may exist either way.
      EXPECT_EQ(log.Contains(album_may_exist), !left_first) << "the last words";
      EXPECT_FALSE(log.Contains(may_have_posted));
      EXPECT_TRUE(services->ownAlbumMayExist) << "the album may have been made";
    }
    return;
  }
  EXPECT_FALSE(log.Contains(may_have_posted) || log.Contains(not_sent) || log.Contains(album_may_exist));
  if (panel) {
    // A log-out gives the panel up from the main loop, which the server's end of the call may come before.
    ASSERT_TRUE(main.RunUntil([&] { return panel->hidden() && !recorder->heard.empty(); }))
        << "the panel was not given up";
    EXPECT_EQ(panel->alert(), nullptr);
    EXPECT_EQ(recorder->heard, std::vector<std::string>{"given up"});
  }
  if (upload) {
    if (aborted) {
      main.RunUntil([] { return false; }, 0.1);
      EXPECT_TRUE(notices.empty()) << "told of an upload that never arrived";
    } else {
      // Cancel and "‹ Albums" say at once that the photo had already been sent; a log-out says nothing then.
      std::vector<std::string> said;
      if (how != Leave::kLogOut) said.emplace_back(FBShareViewController::kAlreadySentTitle);
      said.emplace_back(FBShareViewController::kPostedTitle);
      ASSERT_TRUE(main.RunUntil([&] { return notices.size() >= said.size(); })) << "the outcome was not told";
      EXPECT_EQ(notices, said);
    }
    EXPECT_EQ(server.CallsOf(method), aborted ? 0 : 1) << "what the server ends with";
    EXPECT_EQ(FacebookServices::settings().lumavistashowAlbumId, "13");
    return;
  }
  ASSERT_TRUE(main.RunUntil([&] { return FacebookServices::settings().lumavistashowAlbumId == "99"; }))
      << "the album made was not kept";
  EXPECT_EQ(server.CallsOf(method), 1);
  EXPECT_EQ(server.CallsOf(other), 0) << "the upload went on after the post was left";
  EXPECT_TRUE(notices.empty());

  // The next post uploads into the album made.
  session->setLogin(FakeFacebookServer::kLoginUid, "session-31d7", 0);
  NewPanel(Painting());
  recorder->heard.clear();
  panel->FacebookShare();
  ASSERT_TRUE(main.RunUntil([&] { return !recorder->heard.empty(); }));
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"posted"});
  EXPECT_EQ(server.CallsOf(method), 1) << "a second album was made";
  ASSERT_EQ(server.CallsOf(other), 1);
  EXPECT_EQ(Posts().back().field("aid"), "99");
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeftPost,
    ::testing::Combine(::testing::Values(LeftCall::kUpload, LeftCall::kCreation),
                       ::testing::Values(Leave::kCancel, Leave::kAlbums, Leave::kLogOut, Leave::kEnd,
                                         Leave::kCancelThenEnd, Leave::kAlbumsThenEnd, Leave::kLogOutThenEnd),
                       ::testing::Values(FakeFacebookServer::HoldStage::kBeforeBody,
                                         FakeFacebookServer::HoldStage::kBeforeAnswer,
                                         FakeFacebookServer::HoldStage::kMidAnswer)),
    LeftRowName);

// A post made while the album's creation is under way waits for its outcome instead of making a second
// album: after Cancel (the same panel) and after "‹ Albums" and back (a new panel), a creation answered
// gives the album the post goes into, and one that got no answer has the post look for the album by name
// first, finding the one it made.
TEST_F(FacebookPostTest, APostDuringTheAlbumsCreationWaitsForItAndNeverMakesASecondAlbum) {
  const std::string create = "Photos.createAlbum";
  const double limit = server.ScaledTimeLimit(http);
  const struct Case {
    const char* name;
    bool new_panel;
    bool answered;
  } cases[] = {{"Cancel, answered", false, true},
               {"Albums and back, answered", true, true},
               {"Cancel, no answer", false, false},
               {"Albums and back, no answer", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::LogCapture log;
    FacebookServices::settings().lumavistashowAlbumId.reset();
    services->ownAlbumMayExist = false;
    RemoveOwnAlbum();
    server.ClearCalls();
    // Answered on release; or made at once and answered never, so that only the limit ends it.
    client.setTimeoutSeconds(c.answered ? 3600 : limit);
    server.Hold(create, c.answered ? FakeFacebookServer::HoldStage::kBeforeAnswer
                                   : FakeFacebookServer::HoldStage::kMidAnswer);
    NewPanel(Painting());
    recorder->heard.clear();
    panel->FacebookShare();
    ASSERT_TRUE(main.RunUntil([&] { return server.Held() == 1; })) << "the creation did not go out";
    if (c.new_panel) {
      panel->leave();
      NewPanel(Painting());
    } else {
      panel->cancel().sendActions(kControlEventTouchUpInside);
    }
    panel->FacebookShare();
    EXPECT_TRUE(log.Contains("The post waits for the album's creation under way"));
    if (c.answered) server.Release();
    ASSERT_TRUE(main.RunUntil([&] { return std::count(recorder->heard.begin(), recorder->heard.end(), "posted") == 1; },
                              10 + 20 * limit))
        << "the second post did not go out";
    EXPECT_EQ(server.CallsOf(create), 1) << "a second album was made";
    ASSERT_EQ(server.CallsOf("facebook.photos.upload"), 1);
    EXPECT_EQ(Posts().back().field("aid"), "99");
    EXPECT_EQ(c.answered, !log.Contains("The album whose creation got no answer was made: posting into it"));
    EXPECT_EQ(recorder->heard.back(), "posted");
    EXPECT_EQ(services->ownAlbumCreation, nullptr);
    if (!c.answered) server.Release();
  }
}

// A log-out ends the login and its calls, the posts waiting for its album's creation too: a post that waits
// is given up with the login when the creation ends, and sends nothing; the next login starts clean, its
// post waiting for no creation of the login before.
TEST_F(FacebookPostTest, APostWaitingForTheAlbumsCreationEndsWithItsLogin) {
  const std::string create = "Photos.createAlbum";
  client.setTimeoutSeconds(3600);
  fixture::LogCapture log;
  FacebookServices::settings().lumavistashowAlbumId.reset();
  RemoveOwnAlbum();
  server.Hold(create, FakeFacebookServer::HoldStage::kBeforeAnswer);
  panel->FacebookShare();
  ASSERT_TRUE(main.RunUntil([&] { return server.Held() == 1; })) << "the creation did not go out";
  panel->cancel().sendActions(kControlEventTouchUpInside);
  panel->FacebookShare();
  ASSERT_TRUE(log.Contains("The post waits for the album's creation under way"));
  recorder->heard.clear();
  services->logOut();
  server.Release();
  ASSERT_TRUE(main.RunUntil([&] { return !recorder->heard.empty(); })) << "the waiting post was not ended";
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"given up"});
  EXPECT_EQ(server.CallsOf("facebook.photos.upload"), 0) << "a post of the login that ended went out";
  EXPECT_EQ(services->ownAlbumCreation, nullptr);

  // The next login: a creation of the login before still under way is none of its business.
  FacebookServices::settings().lumavistashowAlbumId.reset();
  RemoveOwnAlbum();
  server.ClearCalls();
  session->setLogin(FakeFacebookServer::kLoginUid, "session-31d7", 0);
  server.Hold(create, FakeFacebookServer::HoldStage::kBeforeAnswer);
  NewPanel(Painting());
  panel->FacebookShare();
  ASSERT_TRUE(main.RunUntil([&] { return server.Held() == 1; }));
  services->logOut();
  session->setLogin(FakeFacebookServer::kLoginUid, "session-31d7", 0);
  NewPanel(Painting());
  recorder->heard.clear();
  const auto waits = [&] {
    return std::count_if(log.lines().begin(), log.lines().end(), [](const std::string& line) {
      return line.find("The post waits for the album's creation under way") != std::string::npos;
    });
  };
  const auto waits_before = waits();
  panel->FacebookShare();
  ASSERT_TRUE(main.RunUntil([&] { return server.Held() == 2; })) << "the new login's post did not go out";
  EXPECT_EQ(waits(), waits_before) << "the new login waited for the creation of the login before";
  server.Release();
  ASSERT_TRUE(main.RunUntil([&] { return !recorder->heard.empty(); }));
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"posted"});
}

// An upload given up after it went out that the server never answers: the give-up says it was already
// sent; when its limit ends it, the user is told the photo may have been posted, over whatever screen is up,
// and it is sent again only on "Post Again".
TEST_F(FacebookPostTest, AnUploadGivenUpThatNeverAnswersMayHaveBeenPostedAndIsSentAgainOnlyOnTheUsersWord) {
  const double limit = server.ScaledTimeLimit(http);
  client.setTimeoutSeconds(limit);
  FacebookServices::settings().lumavistashowAlbumId = "13";
  server.Inject("facebook.photos.upload", fixture::FakeFacebookFailure::Hang());
  panel->FacebookShare();
  ASSERT_TRUE(main.RunUntil([&] {
    const std::shared_ptr<PostToFacebook> poster = panel->postUnderWay();
    return server.CallsOf("facebook.photos.upload") == 1 && poster != nullptr && poster->uploadSent();
  }));
  panel->removeFromSuperview();
  panel.reset();  // "‹ Albums"
  EXPECT_EQ(notices, std::vector<std::string>{std::string(FBShareViewController::kAlreadySentTitle)});
  ASSERT_TRUE(main.RunUntil([&] { return notices.size() == 2; }, 10 + 20 * limit));
  EXPECT_EQ(notices.back(), FBShareViewController::kMayHavePostedTitle);
  std::shared_ptr<AlertView> alert;
  for (const auto& view : screen.root->subviews())
    if (auto shown = std::dynamic_pointer_cast<AlertView>(view)) alert = shown;
  ASSERT_NE(alert, nullptr) << "no alert over the screen";
  // It is about a post given up: "an earlier photo" (one without a caption), not "this photo".
  EXPECT_EQ(alert->message(), FacebookNoticeText(FBShareViewController::kEarlierMayHavePostedMessage, "an earlier photo"));
  EXPECT_EQ(alert->buttonTitle(1), "Post Again");
  widget_test::Screen::saveWindow(screen.window, "late_upload_may_have_posted.png");
  EXPECT_EQ(server.CallsOf("facebook.photos.upload"), 1) << "sent again without the user's word";

  server.Heal("facebook.photos.upload");
  screen.window.display();
  screen.tap(Centre(alert->convertRect(alert->buttonRect(1), nullptr)));
  ASSERT_TRUE(main.RunUntil([&] { return notices.size() == 3; }));
  EXPECT_EQ(notices.back(), FBShareViewController::kPostedTitle);
  EXPECT_EQ(notice_details.back(), "An earlier photo, sent again, is in your album \"Ombrix Lumavista Show Photos\".");
  EXPECT_EQ(server.CallsOf("facebook.photos.upload"), 2);
}

// A creation answered only after its limit may have made the album: the alert says Facebook did not
// answer (not that there is no connection), and the next post finds the album by name instead of making
// a second one.
TEST_F(FacebookPostTest, ACreationAnsweredAfterItsLimitIsLookedForBeforeItIsMadeAgain) {
  const double limit = server.ScaledTimeLimit(http);
  client.setTimeoutSeconds(limit);
  FacebookServices::settings().lumavistashowAlbumId.reset();
  RemoveOwnAlbum();
  // Made at once, answered never.
  server.Hold("Photos.createAlbum", FakeFacebookServer::HoldStage::kMidAnswer);
  panel->FacebookShare();
  ASSERT_TRUE(main.RunUntil([&] { return panel->alert() != nullptr; }, 10 + 20 * limit));
  auto alert = panel->alert();
  EXPECT_EQ(alert->title(), FBShareViewController::kAlertTitle);
  EXPECT_EQ(alert->message(), "The photo could not be posted (Facebook did not answer).\nTap OK to try again..\n");
  widget_test::Screen::saveWindow(screen.window, "creation_not_answered.png");
  server.Release();
  screen.window.display();
  screen.tap(Centre(alert->convertRect(alert->buttonRect(1), nullptr)));  // OK
  panel->FacebookShare();
  ASSERT_TRUE(main.RunUntil([&] { return !recorder->heard.empty(); }));
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"posted"});
  EXPECT_EQ(server.CallsOf("Photos.createAlbum"), 1) << "a second album was made";
  EXPECT_EQ(Posts().back().field("aid"), "99");
}

// The server makes the album only after the client's limit has run out (the creation is held: recorded,
// unanswered and not yet carried out). A post made meanwhile, after Cancel (it waits for the creation) or
// after the failure's OK, finds no album at first; that is no proof there will be none, so it looks again
// until the album made late is there. The server ends with one album holding one photo.
TEST_F(FacebookPostTest, AnAlbumMadeAfterTheCreationsLimitIsFoundAndNeverMadeTwice) {
  const std::string create = "Photos.createAlbum";
  const double limit = server.ScaledTimeLimit(http);
  client.setTimeoutSeconds(limit);
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "Cancel, then Post" : "OK after the failure, then Post");
    fixture::LogCapture log;
    FacebookServices::settings().lumavistashowAlbumId.reset();
    services->ownAlbumMayExist = false;
    RemoveOwnAlbum();
    server.ClearCalls();
    server.Hold(create, FakeFacebookServer::HoldStage::kBeforeAnswer);
    NewPanel(Painting());
    recorder->heard.clear();
    panel->FacebookShare();
    ASSERT_TRUE(Run([&] { return server.Held() == 1; })) << "the creation did not go out";
    if (cancel) {
      panel->cancel().sendActions(kControlEventTouchUpInside);
      panel->setHidden(false);
      panel->FacebookShare();
      EXPECT_TRUE(log.Contains("The post waits for the album's creation under way"));
    } else {
      ASSERT_TRUE(Run([&] { return panel->alert() != nullptr; }, 10 + 20 * limit));
      EXPECT_EQ(panel->alert()->message(),
                "The photo could not be posted (Facebook did not answer).\nTap OK to try again..\n");
      TapAlert(*panel->alert(), 1);  // OK
      panel->FacebookShare();
    }
    // The look-up after the limit finds nothing; then the server carries the creation out.
    ASSERT_TRUE(Run([&] { return log.Contains("The album is not there yet"); }, 10 + 20 * limit))
        << "the post did not look for the album";
    EXPECT_EQ(server.AlbumsNamed(FakeFacebookServer::kOwnAlbumName), 0);
    server.Release();
    ASSERT_TRUE(Run([&] { return Heard("posted") == 1; }, 10 + 20 * limit)) << "the post did not go out";
    EXPECT_EQ(server.AlbumsNamed(FakeFacebookServer::kOwnAlbumName), 1) << "a second album was made";
    EXPECT_EQ(server.CallsOf(create), 1);
    EXPECT_EQ(server.PhotosIn("99"), 1);
    EXPECT_EQ(FacebookServices::settings().lumavistashowAlbumId, "99");
  }
}

// A creation that got no answer and whose album has not appeared a whole limit later: the post does not make
// it again by itself but asks. "No Thanks" makes nothing, a later post asks again at once, and only "Post
// Again" (the user's word) makes the album, after one more look, and posts into it.
TEST_F(FacebookPostTest, AnAlbumThatDoesNotAppearIsMadeAgainOnlyOnTheUsersWord) {
  const std::string create = "Photos.createAlbum";
  const double limit = server.ScaledTimeLimit(http);
  client.setTimeoutSeconds(limit);
  FacebookServices::settings().lumavistashowAlbumId.reset();
  RemoveOwnAlbum();
  server.Inject(create, fixture::FakeFacebookFailure::Hang());  // recorded, never carried out
  const auto alert_titled = [&](std::string_view title) {
    const std::shared_ptr<AlertView> alert = panel->alert();
    return alert != nullptr && alert->isVisible() && alert->title() == title;
  };
  panel->FacebookShare();
  ASSERT_TRUE(Run([&] { return alert_titled(FBShareViewController::kAlertTitle); }, 10 + 20 * limit));
  TapAlert(*panel->alert(), 1);  // OK
  panel->FacebookShare();
  ASSERT_TRUE(Run([&] { return alert_titled(FBShareViewController::kAlbumNotFoundTitle); }, 10 + 40 * limit))
      << "the user was not asked";
  auto alert = panel->alert();
  EXPECT_EQ(alert->message(), FBShareViewController::kAlbumNotFoundMessage);
  EXPECT_EQ(alert->buttonTitle(0), "No Thanks");
  EXPECT_EQ(alert->buttonTitle(1), "Post Again");
  EXPECT_GT(server.CallsOf("facebook.fql.query"), 1) << "looked only once";
  // Looks at the post, then every sixth of the limit until a whole limit has passed since the creation got no
  // answer: at t, t + L/6, ..., t + 5L/6 (each later by its round trip), and the look at or past t + L asks.
  EXPECT_LE(server.CallsOf("facebook.fql.query"), 7) << "looked more often than every sixth of the limit";
  EXPECT_EQ(server.CallsOf(create), 1) << "made again without the user's word";
  widget_test::Screen::saveWindow(screen.window, "share_panel_album_not_found.png");
  TapAlert(*alert, 0);  // No Thanks
  EXPECT_EQ(recorder->heard, std::vector<std::string>{"given up"});

  // A later post looks once and asks at once: the limit is long past.
  const int looks = server.CallsOf("facebook.fql.query");
  panel->setHidden(false);
  panel->FacebookShare();
  ASSERT_TRUE(Run([&] { return alert_titled(FBShareViewController::kAlbumNotFoundTitle); }));
  EXPECT_EQ(server.CallsOf("facebook.fql.query"), looks + 1);
  server.Heal(create);
  TapAlert(*panel->alert(), 1);  // Post Again
  ASSERT_TRUE(Run([&] { return Heard("posted") == 1; }));
  EXPECT_EQ(server.CallsOf("facebook.fql.query"), looks + 2) << "not looked for once more before it was made";
  EXPECT_EQ(server.CallsOf(create), 2);
  EXPECT_EQ(server.AlbumsNamed(FakeFacebookServer::kOwnAlbumName), 1);
  EXPECT_EQ(server.PhotosIn("99"), 1);
}

// A post given up after its whole photo went out: the Cancel says the photo has already been sent, and a new
// post of the same painting (the same pixels in another image, as the slideshow gives them again) waits for
// the first one's outcome instead of sending a second copy. Stored and answered, the new post ends posted;
// stored and unanswered by the limit, it asks, and only "Post Again" sends a second copy; refused, it sends
// its own. Another painting does not wait, one that differs from it in a single pixel of its last row neither.
// At the program's end the log says the waiting post sent nothing.
TEST_F(FacebookPostTest, APostOfAPaintingCancelledAfterItWentOutWaitsForTheFirstOutcome) {
  using Stage = FakeFacebookServer::HoldStage;
  const std::string upload = "facebook.photos.upload";
  const double limit = server.ScaledTimeLimit(http);
  enum class First { kStored, kNoAnswerNoThanks, kNoAnswerPostAgain, kRefused, kOtherPainting, kLastRowChanged, kProgramEnd };
  const struct Case {
    const char* name;
    First first;
    int uploads;  // the server's calls at the end
    int photos;   // the photos it holds
  } cases[] = {{"stored, answered late", First::kStored, 1, 1},
               {"stored, no answer, No Thanks", First::kNoAnswerNoThanks, 1, 1},
               {"stored, no answer, Post Again", First::kNoAnswerPostAgain, 2, 2},
               {"refused", First::kRefused, 2, 1},
               {"another painting", First::kOtherPainting, 2, 2},
               {"a painting whose last row differs", First::kLastRowChanged, 2, 2},
               {"program's end", First::kProgramEnd, 1, 1}};  // last: the client ends
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::LogCapture log;
    FacebookServices::settings().lumavistashowAlbumId = "13";
    server.Edit([](fixture::FakeFacebookData& data) {
      fixture::Json kept = fixture::Json::array();
      for (const fixture::Json& photo : data.photos)
        if (photo["aid"] != "13") kept.push_back(photo);
      data.photos = std::move(kept);
    });
    server.ClearCalls();
    notices.clear();
    const bool unanswered = c.first == First::kNoAnswerNoThanks || c.first == First::kNoAnswerPostAgain;
    client.setTimeoutSeconds(unanswered ? limit : 3600);
    // Stored and half answered, the rest never; or recorded and left unanswered (and not yet stored).
    server.Hold(upload, unanswered ? Stage::kMidAnswer : Stage::kBeforeAnswer);
    if (c.first == First::kRefused) server.Inject(upload, fixture::FakeFacebookFailure::ErrorJson(1, "Unknown error"));
    NewPanel(Painting());
    recorder->heard.clear();
    panel->FacebookShare();
    ASSERT_TRUE(Run([&] {
      const std::shared_ptr<PostToFacebook> poster = panel->postUnderWay();
      return server.Held() == 1 && poster != nullptr && poster->uploadSent();
    })) << "the upload did not go out";
    panel->cancel().sendActions(kControlEventTouchUpInside);
    EXPECT_EQ(notices, std::vector<std::string>{std::string(FBShareViewController::kAlreadySentTitle)});
    server.Heal(upload);  // the call held keeps its failure

    panel->setHidden(false);
    const bool other = c.first == First::kOtherPainting || c.first == First::kLastRowChanged;
    panel->setPainting(c.first == First::kOtherPainting    ? Painting(200, 150)
                       : c.first == First::kLastRowChanged ? PaintingWithItsLastRowChanged()
                                                           : Painting());
    panel->FacebookShare();
    const bool waits = !other;
    EXPECT_EQ(waits, log.Contains("The post waits for the outcome of the same painting's upload"));
    switch (c.first) {
      case First::kStored:
      case First::kRefused:
        server.Release();
        break;
      case First::kNoAnswerNoThanks:
      case First::kNoAnswerPostAgain: {
        ASSERT_TRUE(Run([&] { return panel->alert() != nullptr; }, 10 + 40 * limit)) << "the user was not asked";
        EXPECT_EQ(panel->alert()->title(), FBShareViewController::kMayHavePostedTitle);
        EXPECT_EQ(server.CallsOf(upload), 1) << "a second copy went out before the user's word";
        server.Release();
        TapAlert(*panel->alert(), c.first == First::kNoAnswerPostAgain ? 1 : 0);
        break;
      }
      case First::kOtherPainting:
      case First::kLastRowChanged:
        ASSERT_TRUE(Run([&] { return server.Held() == 2; })) << "another painting waited";
        server.Release();
        break;
      case First::kProgramEnd:
        EndFacebookCalls();
        server.Release();
        break;
    }
    const int posted = c.first == First::kNoAnswerNoThanks || c.first == First::kProgramEnd ? 0 : 1;
    ASSERT_TRUE(Run([&] {
      return server.CallsOf(upload) == c.uploads && server.PhotosIn("13") == c.photos && Heard("posted") == posted;
    }, 10 + 40 * limit)) << "the server did not end with what was expected: " << server.CallsOf(upload) << " uploads, "
                          << server.PhotosIn("13") << " photos, " << Heard("posted") << " posted";
    Run([] { return false; }, 0.1);  // a stray call would come now
    EXPECT_EQ(server.CallsOf(upload), c.uploads);
    EXPECT_EQ(server.PhotosIn("13"), c.photos) << "what the server ends with";
    EXPECT_EQ(Heard("posted"), posted);
    if (c.first == First::kNoAnswerNoThanks) {
      EXPECT_EQ(Heard("given up"), 2) << "Cancel, then No Thanks";
    }
    // Only the Cancel says anything of the first photo when the second post tells its outcome; another
    // painting's post leaves the first one's "Photo posted" to be said.
    std::vector<std::string> said{std::string(FBShareViewController::kAlreadySentTitle)};
    if (other) said.emplace_back(FBShareViewController::kPostedTitle);
    ASSERT_TRUE(Run([&] { return notices.size() >= said.size(); }));
    EXPECT_EQ(notices, said);
    if (c.first == First::kProgramEnd) {
      EXPECT_TRUE(log.Contains(std::string(FBShareViewController::kMayHavePostedTitle) + ": " +
                               std::string(FBShareViewController::kEndedMayHavePostedMessage)));
      EXPECT_TRUE(log.Contains(std::string(FBShareViewController::kNotPostedTitle) + ": " +
                               std::string(FBShareViewController::kEndedNotSentMessage)))
          << "the waiting post's last words";
    }
  }
}

// A post of the same painting waits for the earlier upload given up after it went out; when the server stores
// that one, what the user is told agrees with what it holds. With the same caption (a blank and none are
// the same) the new post ends posted. With another caption nothing more is sent and the user hears that the
// photo was posted with its first caption (never "posted" for the new one): "No Thanks" leaves the server
// with that one photo, "Post Again" sends a copy with the new caption.
TEST_F(FacebookPostTest, ANewCaptionForAPaintingSentBeforeIsToldAndSentOnlyOnTheUsersWord) {
  const std::string upload = "facebook.photos.upload";
  enum class Then { kPosted, kNoThanks, kPostAgain };
  const struct Case {
    const char* name;
    const char* first;
    const char* second;
    Then then;
    std::vector<std::string> captions;  // of the photos the server ends with, as the user wrote them
  } cases[] = {{"the same caption", "first caption", "first caption", Then::kPosted, {"first caption"}},
               {"no caption, then a blank", "", " ", Then::kPosted, {" "}},
               {"a new caption, No Thanks", "first caption", "second caption", Then::kNoThanks, {"first caption"}},
               {"a new caption, Post Again", "first caption", "second caption", Then::kPostAgain,
                {"first caption", "second caption"}},
               {"a caption where there was none, Post Again", "", "second caption", Then::kPostAgain,
                {" ", "second caption"}}};
  client.setTimeoutSeconds(3600);  // only the server's release ends an upload here
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FacebookServices::settings().lumavistashowAlbumId = "13";
    server.Edit([](fixture::FakeFacebookData& data) { data.photos = fixture::Json::array(); });
    server.ClearCalls();
    notices.clear();
    server.Hold(upload, FakeFacebookServer::HoldStage::kBeforeAnswer);
    NewPanel(Painting());
    recorder->heard.clear();
    PostAndCancelOnceSent(c.first);
    EXPECT_EQ(notices, std::vector<std::string>{std::string(FBShareViewController::kAlreadySentTitle)});

    // Opened again on the same painting, a new caption typed, Post: it waits for the first upload's outcome.
    panel->setHidden(false);
    panel->setPainting(Painting());
    panel->userText().setText(c.second);
    panel->FacebookShare();
    EXPECT_EQ(panel->progressLabel().text(), FBShareViewController::kWaitingText);
    server.Release();
    if (c.then == Then::kPosted) {
      ASSERT_TRUE(Run([&] { return Heard("posted") == 1; })) << "the post did not end with the first";
      EXPECT_EQ(panel->alert(), nullptr);
    } else {
      ASSERT_TRUE(Run([&] { return panel->alert() != nullptr; })) << "the user was not told of the first caption";
      const std::shared_ptr<AlertView> alert = panel->alert();
      EXPECT_EQ(alert->title(), FBShareViewController::kPostedWithFirstCaptionTitle);
      const std::string as = std::string(c.first).empty() ? "without a caption"
                                                           : "with its first caption, \"" + std::string(c.first) + "\",";
      EXPECT_EQ(alert->message(), FacebookNoticeText(FBShareViewController::kPostedWithFirstCaptionMessage, as));
      EXPECT_EQ(alert->buttonTitle(0), "No Thanks");
      EXPECT_EQ(alert->buttonTitle(1), "Post Again");
      // The "Photo already sent" of the Cancel (and those of the rows before), still up, moved off the alert.
      EXPECT_GE(ExpectNoNoticeOver(*alert), 1);
      EXPECT_EQ(Heard("posted"), 0) << "told the new caption was posted";
      EXPECT_EQ(server.CallsOf(upload), 1) << "a copy went out before the user's word";
      if (c.captions.size() == 1) widget_test::Screen::saveWindow(screen.window, "share_panel_posted_with_first_caption.png");
      TapAlert(*alert, c.then == Then::kPostAgain ? 1 : 0);
      if (c.then == Then::kPostAgain) {
        ASSERT_TRUE(Run([&] { return Heard("posted") == 1; })) << "the copy with the new caption was not posted";
      } else {
        EXPECT_EQ(recorder->heard, (std::vector<std::string>{"given up", "given up"})) << "Cancel, then No Thanks";
      }
    }
    Run([] { return false; }, 0.1);  // a stray upload would come now
    EXPECT_EQ(server.CallsOf(upload), static_cast<int>(c.captions.size()));
    EXPECT_EQ(CaptionsIn("13"), c.captions) << "what the server ends with";
    // The first one's outcome was told by the post that waited for it.
    EXPECT_EQ(notices, std::vector<std::string>{std::string(FBShareViewController::kAlreadySentTitle)});
  }
}

// An upload given up after it went out and then answered, with no other post waiting for it: the user hears
// its outcome over whatever is up, and the words name it as an earlier photo (with its caption), never as the
// painting of a panel open by then. Stored: "Photo posted"; refused: "Photo not posted", which undoes the
// "Photo already sent" said at the give-up.
TEST_F(FacebookPostTest, TheLateOutcomeOfAnUploadGivenUpNamesTheEarlierPhoto) {
  const std::string upload = "facebook.photos.upload";
  client.setTimeoutSeconds(3600);
  FacebookServices::settings().lumavistashowAlbumId = "13";
  const struct Case {
    const char* name;
    bool refused;
    const char* told;
    std::string details;
    int photos;
  } cases[] = {{"stored", false, "Photo posted",
                "An earlier photo (\"Our garden\") had already reached Facebook when its post was given up: it is in "
                "your album \"Ombrix Lumavista Show Photos\".",
                1},
               {"refused", true, "Photo not posted",
                "Facebook did not keep an earlier photo (\"Our garden\"), sent before its post was given up (Unknown "
                "error).",
                0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Edit([](fixture::FakeFacebookData& data) { data.photos = fixture::Json::array(); });
    notices.clear();
    notice_details.clear();
    server.Hold(upload, FakeFacebookServer::HoldStage::kBeforeAnswer);
    if (c.refused) server.Inject(upload, fixture::FakeFacebookFailure::ErrorJson(1, "Unknown error"));
    NewPanel(Painting());
    PostAndCancelOnceSent("Our garden");
    server.Heal(upload);  // the call held keeps its failure
    // Another painting's panel is open when the outcome comes.
    NewPanel(Painting(200, 150));
    server.Release();
    ASSERT_TRUE(Run([&] { return notices.size() == 2; })) << "the outcome was not told";
    EXPECT_EQ(notices, (std::vector<std::string>{std::string(FBShareViewController::kAlreadySentTitle), c.told}));
    EXPECT_EQ(notice_details.back(), c.details);
    EXPECT_EQ(server.PhotosIn("13"), c.photos) << "what the server ends with";
  }
}

// A post whose album query, after a creation that got no answer, found no album pauses before it looks
// again. A log-out in that pause gives the post up with its login: nothing is asked of the server after it,
// and the panel is told. The program's end in that pause says in the log that the photo was not sent, and
// nothing is asked either.
TEST_F(FacebookPostTest, APostPausingBetweenLooksForTheAlbumEndsWithItsLoginAndWithTheProgram) {
  const std::string query = "facebook.fql.query";
  const double limit = server.ScaledTimeLimit(http);
  client.setTimeoutSeconds(limit);  // a pause of a sixth of it
  const std::string not_sent = std::string(FBShareViewController::kNotPostedTitle) + ": " +
                               std::string(FBShareViewController::kEndedNotSentMessage);
  for (const bool log_out : {true, false}) {  // last: the program's end, after which the client sends nothing
    SCOPED_TRACE(log_out ? "log-out" : "program's end");
    fixture::LogCapture log;
    session->setLogin(FakeFacebookServer::kLoginUid, "session-31d7", 0);
    FacebookServices::settings().lumavistashowAlbumId.reset();
    RemoveOwnAlbum();
    // What a creation that got no answer leaves: the album may exist, and may still appear for a while.
    services->ownAlbumMayExist = true;
    services->ownAlbumLookUntil = platform::RunLoop::current()->clock().now() + std::chrono::hours(1);
    NewPanel(Painting());
    recorder->heard.clear();
    panel->FacebookShare();
    ASSERT_TRUE(Run([&] { return log.Contains("The album is not there yet"); })) << "the post did not pause";
    const int looks = server.CallsOf(query);
    if (log_out) {
      services->logOut();
      ASSERT_TRUE(Run([&] { return !recorder->heard.empty(); }, 10 + 20 * limit)) << "the panel was not told";
      EXPECT_EQ(recorder->heard, std::vector<std::string>{"given up"});
      EXPECT_TRUE(log.Contains("The post was given up: its login ended"));
    } else {
      EndFacebookCalls();
      EXPECT_TRUE(log.Contains(not_sent)) << "the last words do not say what came of the post";
      Run([] { return false; }, limit / 3);  // two pauses' worth: a look would have gone out
      EXPECT_TRUE(recorder->heard.empty());
    }
    EXPECT_EQ(server.CallsOf(query), looks) << "the album was looked for after the post's end";
    EXPECT_EQ(server.CallsOf("Photos.createAlbum") + server.CallsOf("facebook.photos.upload"), 0);
  }
}

// Waiting for the same painting's upload is a matter of one login: after a log-out and another login, a post
// of the painting given up under the first goes out at once, and both photos are stored.
TEST_F(FacebookPostTest, APostOfAnotherLoginDoesNotWaitForTheFirstLoginsUpload) {
  const std::string upload = "facebook.photos.upload";
  client.setTimeoutSeconds(3600);
  fixture::LogCapture log;
  server.RequireSessionKey("");  // both logins' calls are taken
  FacebookServices::settings().lumavistashowAlbumId = "13";
  server.Hold(upload, FakeFacebookServer::HoldStage::kBeforeAnswer);
  PostAndCancelOnceSent("first login");
  services->logOut();
  session->setLogin(FakeFacebookServer::kLoginUid, "session-of-another-login", 0);
  FacebookServices::settings().lumavistashowAlbumId = "13";
  NewPanel(Painting());
  recorder->heard.clear();
  panel->userText().setText("second login");
  panel->FacebookShare();
  ASSERT_TRUE(Run([&] { return server.Held() == 2; })) << "the other login's post waited for the first login's upload";
  EXPECT_FALSE(log.Contains("The post waits for the outcome of the same painting's upload"));
  server.Release();
  ASSERT_TRUE(Run([&] { return Heard("posted") == 1; }));
  ASSERT_TRUE(Run([&] { return server.PhotosIn("13") == 2; })) << "what the server ends with";
  std::vector<std::string> captions = CaptionsIn("13");
  std::sort(captions.begin(), captions.end());
  EXPECT_EQ(captions, (std::vector<std::string>{"first login", "second login"}));
}

// Uploads have a number of lanes of their own; a post beyond them, while every lane holds an upload left under
// way, waits for one, and its panel says so, not "Posting to Facebook…": nothing of it has gone out. Once a lane
// is free it goes out and the panel says it is posting. An alert about one of the uploads left (the oldest,
// answered by a gateway's time-out: it may have been posted) comes over that panel naming "an earlier photo"
// with its caption, not "this photo".
TEST_F(FacebookPostTest, APostBeyondTheLanesOfUploadsLeftUnderWaySaysItWaitsAndAlertsNameTheEarlierPhoto) {
  const std::string upload = "facebook.photos.upload";
  const int lanes = static_cast<int>(platform::kHttpUnrepeatablePostLanes);
  client.setTimeoutSeconds(3600);
  FacebookServices::settings().lumavistashowAlbumId = "13";
  server.Inject(upload, fixture::FakeFacebookFailure::HttpError(504).When("the oldest"));
  LeaveHeldUploads(lanes, "the oldest");
  ASSERT_EQ(server.CallsOf(upload), lanes);

  NewPanel(Painting(300, 200));
  panel->userText().setText("the newest");
  panel->FacebookShare();
  EXPECT_EQ(panel->progressLabel().text(), FBShareViewController::kWaitingText);
  EXPECT_FALSE(panel->progressLabel().hidden());
  Run([] { return false; }, 0.3);  // the label is looked at again meanwhile
  EXPECT_EQ(panel->progressLabel().text(), FBShareViewController::kWaitingText);
  EXPECT_EQ(server.CallsOf(upload), lanes) << "the post beyond the lanes went out";
  widget_test::Screen::saveWindow(screen.window, "share_panel_waiting_for_a_lane.png");

  // Once the uploads left are answered, the newest goes out (and hangs, so that its panel stays up).
  server.Inject(upload, fixture::FakeFacebookFailure::Hang().When("the newest"));
  server.Release();
  ASSERT_TRUE(Run([&] {
    return server.CallsOf(upload) == lanes + 1 && panel->progressLabel().text() == FBShareViewController::kProgressText;
  })) << "the post did not go out, or its panel did not say so";
  ASSERT_TRUE(Run([&] { return OtherAlert() != nullptr; })) << "no alert about the oldest upload";
  const std::shared_ptr<AlertView> alert = OtherAlert();
  EXPECT_EQ(alert->title(), FBShareViewController::kMayHavePostedTitle);
  EXPECT_EQ(alert->message(), FacebookNoticeText(FBShareViewController::kEarlierMayHavePostedMessage,
                                                 "an earlier photo (\"the oldest\")"));
  EXPECT_EQ(panel->alert(), nullptr);
  EXPECT_FALSE(panel->hidden()) << "the newest post's panel was given up";
  // The notices of the Cancels and of the photos stored lie clear of it.
  EXPECT_GT(ExpectNoNoticeOver(*alert), 0);
  widget_test::Screen::saveWindow(screen.window, "earlier_photo_may_have_posted_over_the_panel.png");
  TapAlert(*alert, 0);  // No Thanks
  ASSERT_TRUE(Run([&] { return server.PhotosIn("13") == lanes - 1; }));
  EXPECT_EQ(server.CallsOf(upload), lanes + 1) << "an upload was sent again without the user's word";
}

// The program's end with more uploads than lanes: the ones in the lanes had gone out and may have been posted;
// the one waiting for a lane was never sent, and the last words say both, one line for each post.
TEST_F(FacebookPostTest, TheProgramsEndWithAPostWaitingForALaneSaysItWasNotSent) {
  const std::string upload = "facebook.photos.upload";
  const int lanes = static_cast<int>(platform::kHttpUnrepeatablePostLanes);
  client.setTimeoutSeconds(3600);
  FacebookServices::settings().lumavistashowAlbumId = "13";
  fixture::LogCapture log;
  LeaveHeldUploads(lanes, "the oldest");
  NewPanel(Painting(300, 200));
  panel->FacebookShare();
  ASSERT_TRUE(panel->postUnderWay() != nullptr && panel->postUnderWay()->waitsForEarlierPost());
  EndFacebookCalls();
  server.Release();
  ASSERT_TRUE(Run([&] { return server.Ended(upload) == lanes; })) << "the server is not done with the uploads";
  Run([] { return false; }, 0.1);  // the one waiting would come now
  EXPECT_EQ(server.CallsOf(upload), lanes) << "the post waiting for a lane was sent after the program's end";
  EXPECT_EQ(LogLinesWith(log, std::string(FBShareViewController::kMayHavePostedTitle) + ": " +
                                  std::string(FBShareViewController::kEndedMayHavePostedMessage)),
            static_cast<size_t>(lanes));
  EXPECT_EQ(LogLinesWith(log, std::string(FBShareViewController::kNotPostedTitle) + ": " +
                                  std::string(FBShareViewController::kEndedNotSentMessage)),
            1u)
      << "the post waiting for a lane was dropped without a word";
}

// Queries never wait behind a post: with an upload the server never answers, the pictures of chosen
// albums (the chooser's Start) and a new login's albums come all the same; a query given up is aborted
// at once.
TEST_F(FacebookPostTest, QueriesRunBesideAnUploadThatNeverAnswersAndAGivenUpOneIsAborted) {
  client.setTimeoutSeconds(3600);
  FacebookServices::settings().lumavistashowAlbumId = "13";
  server.Inject("facebook.photos.upload", fixture::FakeFacebookFailure::Hang());
  panel->FacebookShare();
  ASSERT_TRUE(main.RunUntil([&] { return server.CallsOf("facebook.photos.upload") == 1; }));

  auto heard = std::make_shared<QueryReplies>();
  ASSERT_TRUE(StartsQueryAnswered(heard)) << "Start's query waited behind the upload";
  EXPECT_EQ(heard->received, std::vector<int>{kFacebookAlbumPictures});

  // A new login: its albums come as fast.
  ASSERT_TRUE(NewLoginsAlbumsAnswered(heard)) << "the albums waited behind the upload";
  EXPECT_EQ(heard->received, std::vector<int>{kFacebookAlbums});

  // A query given up ends at once, not at its limit an hour away.
  fixture::LogCapture log;
  heard->received.clear();
  server.Hold("facebook.fql.multiquery", FakeFacebookServer::HoldStage::kBeforeAnswer);
  auto album = std::make_shared<Album>();
  album->aid = "11";
  const auto query = FacebookHelper::helper()->getPictureListofAlbums({album}, heard);
  ASSERT_TRUE(main.RunUntil([&] { return server.Held() == 1; }));
  query->cancel();
  ASSERT_TRUE(main.RunUntil([&] { return log.Contains("Facebook call facebook.fql.multiquery cancelled"); }));
  EXPECT_TRUE(heard->received.empty());
  server.Release();
  EXPECT_EQ(server.CallsOf("facebook.photos.upload"), 1);
  EXPECT_TRUE(recorder->heard.empty()) << "the upload is still awaited";
}

// However many posts are left under way, no screen waits on them: five uploads, each left with Cancel after
// its whole request went out (so it runs on to its answer), are held unanswered by the server; meanwhile
// Start's query is sent and answered and the show's first photo is downloaded, and after a log-out and a
// new login the albums come, all before the server has answered any of the five.
TEST_F(FacebookPostTest, FivePostsLeftUnderWayHoldUpNeitherStartsFirstPictureNorANewLoginsAlbums) {
  constexpr int kLeft = 5;
  const std::string upload = "facebook.photos.upload";
  client.setTimeoutSeconds(3600);  // only the server's release ends an upload here
  FacebookServices::settings().lumavistashowAlbumId = "13";
  server.Hold(upload, FakeFacebookServer::HoldStage::kBeforeAnswer);
  fixture::LogCapture log;
  for (int i = 1; i <= kLeft; ++i) {
    SCOPED_TRACE(i);
    // Five different paintings: a post of the same painting would wait for the earlier one's outcome.
    NewPanel(Painting(320 + i, 240));
    panel->FacebookShare();
    ASSERT_TRUE(main.RunUntil([&] { return server.Held() == i; })) << "the post did not go out whole";
    panel->cancel().sendActions(kControlEventTouchUpInside);
  }
  ASSERT_EQ(server.CallsOf(upload), kLeft);
  EXPECT_FALSE(log.Contains("Facebook call facebook.photos.upload cancelled")) << "a post out was aborted";

  // Start: the photos of the chosen album, then the first one downloaded as the show loads it.
  auto heard = std::make_shared<QueryReplies>();
  ASSERT_TRUE(StartsQueryAnswered(heard)) << "Start's query waited behind the posts";
  ASSERT_EQ(heard->received, std::vector<int>{kFacebookAlbumPictures});
  ASSERT_TRUE(heard->pictures && !heard->pictures->pictures.empty());
  EXPECT_EQ(server.Ended(upload), 0) << "the posts are no longer under way";

  {
    // The show's download threads, joined once the show has gone.
    struct Joined {
      std::vector<std::thread> threads;
      ~Joined() {
        for (std::thread& thread : threads) thread.join();
      }
    } loaders;
    LoaderThreads threads;
    threads.startThread = [&loaders](LoaderThreads::Task body) { loaders.threads.emplace_back(std::move(body)); };
    threads.postToMain = main.Poster();
    SlideShowManager show(http, threads);
    SlideShow& settings = FacebookServices::slideShow();
    settings.pictures = heard->pictures->pictures;
    settings.slideShowSources = picture_sources::kFacebook;
    for (int32_t i = 0; i < static_cast<int32_t>(settings.pictures.size()); ++i) show.pictureArrayIndex.push_back(i);
    show.slideShowIndex = 0;
    const std::shared_ptr<Picture> first = show.GetImageforPicture();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(main.RunUntil([&] { return first->imageData() != nullptr || first->cannotBeOpened; }))
        << "the first photo waited behind the posts";
    EXPECT_NE(first->imageData(), nullptr) << first->openFailure;
    EXPECT_EQ(server.Ended(upload), 0) << "the posts are no longer under way";
  }

  // A new login: its albums come as fast.
  ASSERT_TRUE(NewLoginsAlbumsAnswered(heard)) << "the albums waited behind the posts";
  EXPECT_EQ(heard->received, std::vector<int>{kFacebookAlbums});
  EXPECT_FALSE(FacebookServices::settings().albums.empty());
  EXPECT_EQ(server.Ended(upload), 0) << "the posts are no longer under way";
  EXPECT_EQ(server.Held(), kLeft);

  // The five were never aborted: let go, each is answered on the connection it went out on.
  server.Release();
  ASSERT_TRUE(main.RunUntil([&] { return server.Ended(upload) == kLeft; }));
  EXPECT_EQ(server.CallsOf(upload), kLeft);
}

TEST_F(FacebookPostTest, TheReducedShareViewPostsAndHidesOnSuccessAndOnCancel) {
  struct Heard : FacebookshareDelegate {
    int posts = 0;
    void ImageHasPost() override { ++posts; }
  };
  auto heard = std::make_shared<Heard>();
  auto view = std::make_shared<FacebookshareView>(Rect(0, 0, 400, 360), services);
  view->delegate = heard;
  view->setPainting(Painting(64, 48));
  FacebookServices::settings().lumavistashowAlbumId = "13";
  view->post().sendActions(kControlEventTouchUpInside);
  EXPECT_TRUE(view->post().enabled()) << "it touches no control";
  ASSERT_TRUE(main.RunUntil([&] { return heard->posts == 1; }));
  EXPECT_TRUE(view->hidden());
  view->setHidden(false);
  view->cancel().sendActions(kControlEventTouchUpInside);
  EXPECT_TRUE(view->hidden());
  EXPECT_EQ(heard->posts, 2);
  EXPECT_FALSE(view->opaque());
}

TEST_F(FacebookPostTest, ThePanelIsCentredInTheWindow) {
  EXPECT_EQ(FBShareViewController::centredOrigin(Size{1024, 768}), (Point{242, 149}));
  EXPECT_EQ(FBShareViewController::centredOrigin(Size{768, 1024}), (Point{114, 277}));
  EXPECT_EQ(FBShareViewController::centredOrigin(Size{1023, 767}, Size{540, 470}), (Point{242, 149}));
}

// The start panel reads as one piece over the demo slideshow: a picture's edge that crosses it (here white
// above, black below) does not show through, so the panel looks the same on either side.
TEST_F(FacebookPostTest, AnEdgeOfThePictureBehindTheStartPanelDoesNotShowThrough) {
  panel->removeFromSuperview();
  widget_test::Screen start{Size{1024, 768}};
  auto picture = std::make_shared<View>(Rect(0, 0, 1024, 300));
  picture->setBackgroundColor(Color::white());
  start.root->setBackgroundColor(Color::black());
  start.root->addSubview(picture);
  start.root->addSubview(std::make_shared<LoginView>(Rect(Point{302, 280}, LoginView::kSize), services));
  // Beside the text, above and below the edge.
  EXPECT_EQ(start.pixel(330, 290), start.pixel(330, 305));
  EXPECT_EQ(start.pixel(700, 290), start.pixel(700, 460));
}

// The pictures in docs/: the start panel over a demo photograph, the login area in the bar (guest and
// greeted), the share panel while it posts.
TEST_F(FacebookPostTest, PicturesOfThePanels) {
  panel->removeFromSuperview();
  {
    widget_test::Screen start{Size{1024, 768}};
    auto photo = std::make_shared<ImageView>(
        Rect(0, 0, 1024, 768), Bitmap::fromPngFile(std::string(TINVOLO_SOURCE_ROOT) + "/resources/demo/chelsea.png"));
    start.root->addSubview(photo);
    auto login = std::make_shared<LoginView>(Rect(Point{302, 289}, LoginView::kSize), services);
    start.root->addSubview(login);
    auto waiting = platform::MakeLoginWaitingPanel([] {});
    waiting->setFrame(Rect(Point{362, 520}, waiting->frame().size));
    start.root->addSubview(waiting);
    start.save("start_panel.png");
  }
  {
    widget_test::Screen bar{Size{620, 88}};
    bar.root->setBackgroundColor(Color::rgb255(34, 38, 46));
    session->clearLogin();
    auto guest = std::make_shared<NavLoginView>(Rect(5, 0, 300, 44), services);
    bar.root->addSubview(guest);
    session->setLogin(FakeFacebookServer::kLoginUid, "session-31d7", 0);
    FacebookServices::settings().loginUser = User{FakeFacebookServer::kLoginUid, "Ada"};
    auto named = std::make_shared<NavLoginView>(Rect(5, 44, 300, 44), services);
    bar.root->addSubview(named);
    auto longer = std::make_shared<NavLoginView>(Rect(310, 0, 300, 44), services);
    FacebookServices::settings().loginUser = User{FakeFacebookServer::kLoginUid, "Maximiliana-Theodora Wolkenstein"};
    longer->FacebookHelperDidReceivedData(std::monostate{}, kFacebookUserDetails);
    bar.root->addSubview(longer);
    main.RunUntil([] { return false; }, 0.5);
    bar.save("nav_login_area.png");
  }
  {
    widget_test::Screen share{Size{1024, 768}};
    share.root->setBackgroundColor(Color::gray(0.25f));
    auto shown = std::make_shared<FBShareViewController>(services);
    shown->setPainting(platform::DecodeImageFile(std::string(TINVOLO_SOURCE_ROOT) + "/resources/demo/coffee.png"));
    shown->setFrame(Rect(FBShareViewController::centredOrigin(share.window.size()), FBShareViewController::kSize));
    shown->userText().setText("Morning coffee, in oils");
    // As it looks while posting.
    shown->post().setEnabled(false);
    shown->userText().setEnabled(false);
    shown->progressLabel().setHidden(false);
    shown->progressIndicator().setHidden(false);
    share.root->addSubview(shown);
    share.save("share_panel.png");
    // The panel stands out from the grey behind it, which still shows at the window's corner.
    const platform::Image pixels = share.window.snapshot();
    const Rect frame = shown->frame();
    const uint32_t behind = pixels.Pixel(2, 2) & 0xFFFFFF;
    EXPECT_NE(pixels.Pixel(static_cast<int32_t>(frame.midX()), static_cast<int32_t>(frame.y() + 20)) & 0xFFFFFF,
              behind);
  }
}

// The painting the slideshow screen hands over, with the frame it computes for the picture area (500 x 300;
// SlideShowScreen::SharePanelImageFrame), shows inside the panel's picture area, above the caption field and
// the buttons, its aspect kept: a landscape painting (whose frame is taller than the area) and a portrait
// one larger than the area, a panorama and one smaller than the area.
TEST_F(FacebookPostTest, ThePaintingIsFittedIntoThePictureAreaWithItsAspectKept) {
  const Rect area = FBShareViewController::kPictureArea.offsetBy(panel->frame().x(), panel->frame().y());
  const struct Case {
    platform::ui::Size size;
    Rect frame;  // as the screen computes it
  } cases[] = {
      {{1024, 748}, Rect(0, -33, 500, 366)},
      {{748, 1024}, Rect(140, 0, 220, 300)},
      {{2000, 400}, Rect(0, 100, 500, 100)},
      {{200, 150}, Rect(150, 75, 200, 150)},
  };
  for (const Case& c : cases) {
    const platform::ui::Size size = c.size;
    SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
    platform::PixelBuffer red(static_cast<int32_t>(size.width), static_cast<int32_t>(size.height));
    for (int32_t y = 0; y < red.height(); ++y)
      for (int32_t x = 0; x < red.width(); ++x) red.Row(y)[x] = 0xE01010u;
    panel->showPainting(c.frame, platform::Image(std::move(red)));
    screen.window.display();
    const platform::Image shot = screen.window.snapshot();
    int32_t left = shot.width(), top = shot.height(), right = -1, bottom = -1;
    for (int32_t y = 0; y < shot.height(); ++y)
      for (int32_t x = 0; x < shot.width(); ++x) {
        const uint32_t p = shot.Pixel(x, y);
        if (((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60) {
          left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
        }
      }
    ASSERT_GE(right, left) << "the painting shows";
    const Rect drawn(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right - left + 1),
                     static_cast<float>(bottom - top + 1));
    EXPECT_TRUE(area.contains(drawn)) << "drawn at " << drawn.x() << ", " << drawn.y() << ", " << drawn.width()
                                      << " x " << drawn.height();
    EXPECT_NEAR(drawn.width() / drawn.height(), size.width / size.height, 0.02 * size.width / size.height);
    // Larger than the area: it fills the area's width or its height; smaller: shown at its own size.
    if (size.width > area.width() || size.height > area.height())
      EXPECT_TRUE(drawn.width() >= area.width() - 1 || drawn.height() >= area.height() - 1);
    else
      EXPECT_EQ(drawn.size, size);
    // Nothing of it over the caption field.
    const Rect field = panel->userText().convertRect(panel->userText().bounds(), nullptr);
    EXPECT_FALSE(drawn.intersects(field));
  }
}

}  // namespace
}  // namespace lumavista
