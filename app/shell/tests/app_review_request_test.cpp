// The review request on a virtual clock, offscreen: which runs count, when the alert shows, what each
// answer leaves in "appReview.plist" and in the next runs. Buttons are tapped through the window.
#include "app/shell/app_review_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/runloop/run_loop.h"
#include "platform/services/fakes.h"
#include "platform/services/property_list.h"
#include "platform/tests/scoped_fixtures.h"
#include "platform/widgets/tests/widget_test_support.h"

namespace lumavista {
namespace {

namespace plist = platform::plist;
using platform::ui::Point;
using platform::ui::Rect;

constexpr char kReviewPage[] = "https://reviews.example.org/lumavista-show";

// Every request a test makes shares this fixture's folder, clock, window and opener, so successive
// requests act like successive launches: what one leaves in the store, the next one reads.
class AppReviewRequestTest : public ::testing::Test {
 protected:
  AppReviewRequestTest() { platform::CreateAppFolders(folders); }

  // The context holds a pointer to the opener and a callback returning the fixture's window, so a
  // request must be let go before the fixture is.
  std::unique_ptr<AppReviewRequest> MakeRequest(std::string review_page = kReviewPage) {
    AppReviewContext context;
    context.folders = folders;
    context.review_page = std::move(review_page);
    context.opener = &opener;
    context.window = [this] { return &screen.window; };
    return std::make_unique<AppReviewRequest>(std::move(context));
  }

  // Lets `seconds` of the run pass, a minute's tick at a time.
  void Pass(double seconds) {
    // The last step is cut short at the end: Pass(299) stops at 60, 120, 180, 240 and 299 s. The
    // loop runs once after each stop so that a timer due by then can fire before time moves on;
    // the tests that count ticks depend on this.
    const auto end = clock->now() + std::chrono::nanoseconds(static_cast<int64_t>(seconds * 1e9));
    while (clock->now() < end) {
      clock->advanceTo(std::min(end, clock->now() + std::chrono::seconds(60)));
      main.loop().runOnce();
    }
  }

  // One run of `seconds` from start to the end of the run (the request is let go).
  void Run(double seconds) {
    // The request dies on return while the clock keeps its time, so only the store carries over to
    // the next run.
    auto request = MakeRequest();
    request->start();
    Pass(seconds);
  }

  struct Stored {
    int64_t count = -1;
    bool deny = false;
    bool given = false;
  };
  // Reads the file anew on each call, so it shows what was saved and not what a request holds in
  // memory. Gives nullopt when no dictionary can be read. All three keys must be present with
  // exactly these types, so call it only on a store the request itself has written.
  std::optional<Stored> Store() const {
    std::optional<plist::Dictionary> store = plist::ReadDictionaryFile(folders.Documents() / "appReview.plist");
    if (!store) return std::nullopt;
    Stored s;
    s.count = *store->Find("count")->As<int64_t>();
    s.deny = *store->Find("deny")->As<bool>();
    s.given = *store->Find("given")->As<bool>();
    return s;
  }

  // The local shared_ptr keeps the alert alive through its own dismissal, so its visibility can
  // still be checked afterwards. The button's rectangle is converted from the alert's coordinates
  // to the window's, and its centre is tapped. A failed ASSERT leaves only this helper, not the
  // calling test.
  void Tap(AppReviewRequest& request, int button) {
    std::shared_ptr<platform::ui::AlertView> alert = request.alert();
    ASSERT_NE(alert, nullptr);
    screen.window.display();  // lays the alert's buttons out
    const Rect r = alert->convertRect(alert->buttonRect(button), nullptr);
    screen.tap(Point{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    EXPECT_FALSE(alert->isVisible());
  }

  // Looks only at direct children of the root view, which is where the alert is expected.
  int AlertsOnScreen() const {
    int n = 0;
    for (const auto& view : screen.window.rootView()->subviews())
      if (dynamic_cast<platform::ui::AlertView*>(view.get()) != nullptr) ++n;
    return n;
  }

  // Declaration order matters: folders takes its path from data, and main takes the clock.
  // Destruction runs the other way, so the temporary folder goes last.
  fixture::TempDir data;
  platform::AppFolders folders{data.path()};
  std::shared_ptr<platform::VirtualClock> clock =
      std::make_shared<platform::VirtualClock>(platform::VirtualClock::Mode::kManual, 795182400.0);
  platform::MainThreadScope main{clock};
  widget_test::Screen screen{{1024, 768}};
  platform::FakeOpener opener;
};

TEST_F(AppReviewRequestTest, ARunCountsAtTheFirstTickPastThreeHundredSecondsAndTheCheckStops) {
  auto request = MakeRequest();
  request->start();
  EXPECT_TRUE(request->isChecking());
  Pass(299);
  EXPECT_EQ(request->count(), 0);
  Pass(1);  // the tick at 300 s: not more than 300 s
  EXPECT_EQ(request->count(), 0);
  EXPECT_FALSE(Store());
  // The tick at 360 s is the first one past 300, so it counts the run, saves 1 and ends the check.
  Pass(60);
  EXPECT_EQ(request->count(), 1);
  EXPECT_FALSE(request->isChecking());
  EXPECT_EQ(Store()->count, 1);
  Pass(600);
  EXPECT_EQ(request->count(), 1);
}

TEST_F(AppReviewRequestTest, RunsOf299SecondsAreNeverCounted) {
  // Together these runs last 1794 s, yet nothing is stored: time is measured per run and does not
  // add up across runs.
  for (int i = 0; i < 6; ++i) Run(299);
  EXPECT_FALSE(Store());
  // A check called by hand at 299 s counts nothing either.
  auto request = MakeRequest();
  request->start();
  // Moves the clock without running the loop, so the direct call below is what makes the check.
  clock->advance(std::chrono::seconds(299));
  request->onTimer();
  EXPECT_EQ(request->count(), 0);
}

TEST_F(AppReviewRequestTest, TheFifthLongRunShowsTheAlertOnceAtTheFirstTickPast300Seconds) {
  // Each 400 s run is counted once, at its 360 s tick, which gives four counts, one short of the
  // alert.
  for (int i = 0; i < 4; ++i) Run(400);
  EXPECT_EQ(Store()->count, 4);
  EXPECT_EQ(AlertsOnScreen(), 0);

  auto request = MakeRequest();
  request->start();
  Pass(300);
  EXPECT_EQ(request->alert(), nullptr);
  Pass(60);
  std::shared_ptr<platform::ui::AlertView> alert = request->alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "Write a review");
  EXPECT_EQ(alert->message(), "Would you like to write a review for Lumavista Show?");
  ASSERT_EQ(alert->numberOfButtons(), 3);
  EXPECT_EQ(alert->buttonTitle(0), "Later");
  EXPECT_EQ(alert->buttonTitle(1), "Write a review");
  EXPECT_EQ(alert->buttonTitle(2), "Don't ask again");
  EXPECT_EQ(request->count(), 5);
  widget_test::Screen::saveWindow(screen.window, "review_request_alert.png");

  // Unanswered, each further tick adds one; the alert stays the one alert.
  Pass(180);
  // The 180 s hold three ticks, at 420, 480 and 540 s, so the count goes from 5 to 8.
  EXPECT_EQ(request->count(), 8);
  EXPECT_EQ(request->alert(), alert);
  EXPECT_EQ(AlertsOnScreen(), 1);
  EXPECT_TRUE(request->isChecking());
}

TEST_F(AppReviewRequestTest, LaterAsksAgainInTheNextLongRunButNotInAShortOne) {
  for (int i = 0; i < 4; ++i) Run(400);
  {
    auto request = MakeRequest();
    request->start();
    Pass(360);
    Tap(*request, AppReviewRequest::kLater);
    EXPECT_FALSE(request->isChecking());
    // Ten more minutes in the same run bring no second alert, because answering ended the check.
    Pass(600);
    EXPECT_EQ(AlertsOnScreen(), 0);
  }
  // Later keeps the count and sets neither flag. The next long run therefore reaches 6 and asks
  // again: the alert needs at least five counts, not exactly five.
  EXPECT_EQ(Store()->count, 5);
  EXPECT_FALSE(Store()->deny);
  EXPECT_FALSE(Store()->given);

  Run(200);  // a short run asks nothing
  EXPECT_EQ(AlertsOnScreen(), 0);

  auto request = MakeRequest();
  request->start();
  EXPECT_TRUE(request->isChecking());
  Pass(360);
  ASSERT_NE(request->alert(), nullptr);
  EXPECT_EQ(request->count(), 6);
  Tap(*request, AppReviewRequest::kLater);
  EXPECT_EQ(Store()->count, 6);
  EXPECT_TRUE(opener.links.empty());
}

TEST_F(AppReviewRequestTest, EitherFinalAnswerIsRememberedAndLaterRunsStartNoCheck) {
  struct Case {
    int button;
    std::string review_page;
    bool deny;
    bool given;
    size_t links;
  };
  const Case cases[] = {
      {AppReviewRequest::kWriteReview, kReviewPage, false, true, 1},
      {AppReviewRequest::kWriteReview, "", false, true, 0},  // no page configured: only recorded
      {AppReviewRequest::kDontAskAgain, kReviewPage, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    opener.links.clear();
    // Only the count is stored, as 4, and the run below makes it five. Overwriting the whole file
    // also drops the flag left by the previous case, which would otherwise keep the check from
    // starting.
    platform::plist::Dictionary five;
    five.Set("count", plist::Value(int64_t{4}));
    plist::WriteFile(folders.Documents() / "appReview.plist", plist::Value(std::move(five)));
    {
      auto request = MakeRequest(c.review_page);
      request->start();
      Pass(360);
      Tap(*request, c.button);
      EXPECT_FALSE(request->isChecking());
    }
    ASSERT_TRUE(Store());
    EXPECT_EQ(Store()->count, 5);
    EXPECT_EQ(Store()->deny, c.deny);
    EXPECT_EQ(Store()->given, c.given);
    ASSERT_EQ(opener.links.size(), c.links);
    if (c.links == 1) {
      EXPECT_EQ(opener.links[0], kReviewPage);
    }

    // This request always has a review page, so it is the stored answer that keeps the check from
    // starting, even in the case without a page.
    auto later = MakeRequest();
    later->start();
    EXPECT_FALSE(later->isChecking());
    Pass(900);
    EXPECT_EQ(AlertsOnScreen(), 0);
    EXPECT_EQ(Store()->count, 5);
  }
}

TEST_F(AppReviewRequestTest, AMissingOrDamagedStoreStartsFromNothing) {
  auto request = MakeRequest();
  // Reads the store directly, without start(), so no timer or clock takes part in this test.
  request->readPreviousCount();
  EXPECT_EQ(request->count(), 0);
  const std::filesystem::path store = folders.Documents() / "appReview.plist";
  platform::WriteFileAtomically(store, "not a property list");
  request->readPreviousCount();
  EXPECT_EQ(request->count(), 0);
  EXPECT_FALSE(request->deniedOnce());
  EXPECT_FALSE(request->reviewGiven());
  // The damaged store was copied once and written anew: the next launches find it whole.
  EXPECT_EQ(platform::ReadWholeFile(store.string() + ".damaged"), "not a property list");
  ASSERT_TRUE(Store().has_value());
  EXPECT_EQ(Store()->count, 0);
  for (int launch = 0; launch < 2; ++launch) request->readPreviousCount();
  EXPECT_FALSE(std::filesystem::exists(store.string() + ".damaged-2"));
  // Texts and numbers of other types are read as they would be stored by hand.
  plist::Dictionary by_hand;
  // The text "7" reads as 7, "NO" as false and the number 1 as true.
  by_hand.Set("count", "7");
  by_hand.Set("deny", "NO");
  by_hand.Set("given", int64_t{1});
  plist::WriteFile(folders.Documents() / "appReview.plist", plist::Value(std::move(by_hand)));
  request->readPreviousCount();
  EXPECT_EQ(request->count(), 7);
  EXPECT_FALSE(request->deniedOnce());
  EXPECT_TRUE(request->reviewGiven());
}

TEST_F(AppReviewRequestTest, LettingTheRequestGoStopsTheCheckAndTakesTheAlertAway) {
  // With 5 already stored, a single long run is enough to bring up the alert.
  plist::Dictionary asking;
  asking.Set("count", plist::Value(int64_t{5}));
  plist::WriteFile(folders.Documents() / "appReview.plist", plist::Value(std::move(asking)));
  auto request = MakeRequest();
  request->start();
  Pass(360);
  ASSERT_EQ(AlertsOnScreen(), 1);
  // The alert is still unanswered here, so the request has to remove it from a window that
  // outlives it.
  request.reset();
  EXPECT_EQ(AlertsOnScreen(), 0);
  Pass(600);  // no tick reaches the request that is gone
}

}  // namespace
}  // namespace lumavista
