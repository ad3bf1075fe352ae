// The data queries against the fake Facebook server on 127.0.0.1, through the real client and curl,
// replies delivered on the test's main queue: the exact request texts, the album, cover and comment
// rules, empty and failed replies, and ids that may not be pasted into a query. curl is not built for
// ThreadSanitizer, so these tests stay out of that tree.
#include "app/albums/facebook_helper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/facebook/tests/fake_facebook_server.h"
#include "platform/services/curl_http_client.h"
#include "platform/services/tests/service_fixtures.h"

namespace lumavista {
namespace {

using fixture::FakeFacebookServer;
using nlohmann::json;

// Drives the album data helper end to end: a test calls it, the fake server answers over HTTP, and
// the reply comes back through the test's main queue to a recording delegate, where it is checked
// with its request tag. The fixture owns the server, queue, client, settings and helper, and the
// tests seed the settings to see which outcomes overwrite, clear or keep them. Calls that go to
// the network need a wait before anything is read; the stored-user answer comes inside the call.
// The last two tests use no fixture, and the final one changes state shared by the whole process.
constexpr uint64_t kLoginUid = FakeFacebookServer::kLoginUid;

struct HelperRecorder : FacebookHelperDelegate {
  std::vector<std::pair<FacebookData, int>> received;
  std::vector<std::pair<platform::FacebookError, int>> failed;

  void FacebookHelperDidReceivedData(const FacebookData& data, int request) override {
    received.emplace_back(data, request);
  }
  void FacebookHelperDidFailWithError(const platform::FacebookError& error, int request) override {
    failed.emplace_back(error, request);
  }
  // Counts both outcomes, so a wait ends on a failure as well as on data, and a test that expected
  // the other kind fails at its own check instead of timing out.
  size_t heard() const { return received.size() + failed.size(); }
  // The monostate alternative is how "no data" is delivered: a callback does arrive, with its tag,
  // but carries no user, list or info.
  bool receivedNothing(size_t i = 0) const { return std::holds_alternative<std::monostate>(received.at(i).first); }
};

std::shared_ptr<Album> AlbumWithId(std::optional<std::string> aid) {
  auto album = std::make_shared<Album>();
  album->aid = std::move(aid);
  return album;
}

// Member order matters, since members are built in declaration order and the initializers use
// earlier ones: the queue's poster goes into the HTTP client, the server's URL and the session
// into the Facebook client, and client and settings into the helper. Destruction runs the other
// way, helper before client before server.
struct FacebookHelperTest : ::testing::Test {
  FakeFacebookServer server;
  fixture::MainQueue main;
  platform::CurlHttpClient http{main.Poster()};
  std::shared_ptr<platform::FacebookSession> session =
      std::make_shared<platform::FacebookSession>("key-5be0", "secret-9c41");
  platform::FacebookClient client{http, server.ApiUrl(), session, main.Poster()};
  AppConfig settings;
  std::shared_ptr<FacebookHelper> helper = std::make_shared<FacebookHelper>(client, settings);
  std::shared_ptr<HelperRecorder> recorder = std::make_shared<HelperRecorder>();

  // Logs the session in before a test can send anything. The server is told to demand the same
  // secret and session key that the session holds, so the two sides must be changed together.
  FacebookHelperTest() {
    session->setLogin(kLoginUid, "session-31d7", 0);
    server.RequireSecret("secret-9c41");
    server.RequireSessionKey("session-31d7");
  }

  // Runs the main queue until the recorder heard once more.
  void Wait() {
    // The count is taken on entry, so a callback heard inside the helper call itself does not end
    // the wait. ASSERT_TRUE leaves only this function on a timeout; the test goes on, which is why
    // the tests check sizes or use at() afterwards.
    const size_t before = recorder->heard();
    ASSERT_TRUE(main.RunUntil([&] { return recorder->heard() > before; }));
  }

  // The reference points into the recorder's vector, so it must not be kept across another
  // callback, which may reallocate it. std::get throws if the reply held no list.
  const AlbumList& ReceivedAlbums(size_t i = 0) { return std::get<AlbumList>(recorder->received.at(i).first); }
  std::shared_ptr<SlideShowInfo> ReceivedInfo(size_t i = 0) {
    return std::get<std::shared_ptr<SlideShowInfo>>(recorder->received.at(i).first);
  }

  void PrefillAlbums() { settings.albums = {AlbumWithId("old1"), AlbumWithId("old2")}; }
};

TEST_F(FacebookHelperTest, TheRequestsCarryTheExactQueryTexts) {
  // Waiting after each call keeps one request in flight at a time, so the indexes into the
  // server's call list match the order here.
  helper->fetchUserDetails(2001, recorder);
  Wait();
  helper->fetchAlbums(recorder);
  Wait();
  helper->getPictureListofAlbums({AlbumWithId("11"), AlbumWithId("12")}, recorder);
  Wait();

  const auto calls = server.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].method(), "facebook.fql.query");
  EXPECT_EQ(calls[0].field("query"), "select uid,first_name from user where uid == 2001");
  EXPECT_EQ(calls[1].method(), "facebook.fql.multiquery");
  // The second query takes its ids from the first by name, so albums and covers come back from one
  // request. The owner is not an argument of fetchAlbums.
  EXPECT_EQ(calls[1].field("queries"),
            R"q({"query1":"select aid, name, description, modified, owner, size, cover_pid, can_upload, object_id )q"
            R"q(from album where owner = 1001","query2":"select pid, src_small from photo where pid in )q"
            R"q((select cover_pid from #query1)"})q");
  EXPECT_EQ(calls[2].method(), "facebook.fql.multiquery");
  // The three queries form a chain: photos of the chosen albums, comments on those photos, then
  // the names of those who commented. The ORDER BY on the comments gives the oldest-first order
  // that a later test relies on.
  EXPECT_EQ(calls[2].field("queries"),
            R"q({"query1":"select pid, aid, owner, src_big, caption, created, object_id from photo where aid in )q"
            R"q(('11','12')","query2":"select object_id, text, fromid, username, time from comment where object_id )q"
            R"q(in (select object_id from #query1) ORDER BY time","query3":"select uid, first_name from user where )q"
            R"q(uid in (select fromid from #query2)"})q");
  for (const auto& [data, tag] : recorder->received) EXPECT_FALSE(std::holds_alternative<std::monostate>(data)) << tag;
  EXPECT_TRUE(recorder->failed.empty());
}

TEST_F(FacebookHelperTest, AlbumIdListsAreQuotedAndJoinedWithoutBlanks) {
  EXPECT_EQ(FacebookHelper::albumIdList({AlbumWithId("11"), AlbumWithId("12")}), "'11','12'");
  EXPECT_EQ(FacebookHelper::albumIdList({AlbumWithId("11")}), "'11'");
  // One unfit id empties the whole list instead of being dropped, so a query cannot quietly cover
  // fewer albums than were asked for.
  EXPECT_EQ(FacebookHelper::albumIdList({AlbumWithId("11"), AlbumWithId("1'2")}), "");
}

TEST_F(FacebookHelperTest, TheStoredLoginUserIsReportedAtOnceWithoutARequest) {
  settings.loginUser = User{kLoginUid, "Ada"};
  helper->fetchUserDetails(kLoginUid, recorder);
  // Wait() would time out here, because the answer has already been recorded when it takes its
  // count.
  ASSERT_EQ(recorder->received.size(), 1u) << "heard inside the call";
  EXPECT_EQ(recorder->received[0].second, kFacebookUserDetails);
  const User& user = std::get<User>(recorder->received[0].first);
  EXPECT_EQ(user.uid, kLoginUid);
  EXPECT_EQ(user.name, "Ada");
  // The condition never holds, so the queue runs for the full limit. A late request or a second
  // callback would show up in the two checks below.
  main.RunUntil([] { return false; }, 0.2);
  EXPECT_TRUE(server.Calls().empty());
  EXPECT_EQ(recorder->heard(), 1u);
}

TEST_F(FacebookHelperTest, TheUserReplyStoresTheSessionsUidWhateverWasAsked) {
  // The stored uid 77 differs from the 2001 asked for, so the stored user cannot answer and a
  // request goes out.
  settings.loginUser = User{77, "Old"};
  helper->fetchUserDetails(2001, recorder);
  EXPECT_EQ(recorder->heard(), 0u);
  Wait();
  ASSERT_TRUE(settings.loginUser);
  // The uid comes from the session and only the name from the reply: asking for 2001 stores the
  // login uid together with "Ben".
  EXPECT_EQ(settings.loginUser->uid, kLoginUid);
  EXPECT_EQ(settings.loginUser->name, "Ben");
  const User& reported = std::get<User>(recorder->received.at(0).first);
  EXPECT_EQ(reported.uid, kLoginUid);
  EXPECT_EQ(reported.name, "Ben");
}

TEST_F(FacebookHelperTest, TheAlbumListHidesTheOwnAndTheEmptyAlbumsAndKeepsTheOwnId) {
  PrefillAlbums();
  helper->fetchAlbums(recorder);
  Wait();
  ASSERT_EQ(recorder->received.size(), 1u);
  EXPECT_EQ(recorder->received[0].second, kFacebookAlbums);
  const AlbumList& albums = ReceivedAlbums();
  ASSERT_EQ(albums.size(), 2u);
  EXPECT_EQ(albums[0]->aid, "11");
  EXPECT_EQ(albums[0]->name, "Summer");
  EXPECT_EQ(albums[0]->pictureCount, 2);
  EXPECT_EQ(albums[0]->coverImageURL, server.Url("/img/101_s.jpg"));
  EXPECT_EQ(albums[1]->aid, "12");
  EXPECT_EQ(albums[1]->coverImageURL, server.Url("/img/201_s.jpg")) << "the empty albums before it shift nothing";
  EXPECT_EQ(settings.lumavistashowAlbumId, "13");
  ASSERT_EQ(settings.albums.size(), 2u);
  // Compares the shared pointers, not the contents: the delegate and the settings hold the same
  // Album objects, so a change made through one is seen through the other.
  EXPECT_EQ(settings.albums[0], albums[0]) << "the delegate gets the stored list";
}

TEST_F(FacebookHelperTest, CoversLandOnTheirAlbumsInAnyRowOrder) {
  // Five rows give three albums: 22 is hidden for its name and 23 because its cover_pid is "0".
  // The cover rows come in reverse order, and one belongs to the hidden album. Matching by
  // position would give c303 to album 21; matching by pid gives it c301.
  const json albums = json::array({
      {{"aid", "21"}, {"name", "A"}, {"cover_pid", "301"}},
      {{"aid", "22"}, {"name", std::string(kOwnAlbumName)}, {"cover_pid", "302"}},
      {{"aid", "23"}, {"name", "B"}, {"cover_pid", "0"}},
      {{"aid", "24"}, {"name", "C"}, {"cover_pid", "303"}},
      {{"aid", "25"}, {"name", "D"}, {"cover_pid", "304"}},
  });
  const json covers = json::array({{{"pid", "303"}, {"src_small", "http://127.0.0.1/c303"}},
                                   {{"pid", "302"}, {"src_small", "http://127.0.0.1/c302"}},
                                   {{"pid", "301"}, {"src_small", "http://127.0.0.1/c301"}}});
  // The result sets are sent with query2 first, so they must be found by name and not by index.
  server.SetReply("facebook.fql.multiquery", json::array({{{"name", "query2"}, {"fql_result_set", covers}},
                                                          {{"name", "query1"}, {"fql_result_set", albums}}}));
  helper->fetchAlbums(recorder);
  Wait();
  const AlbumList& list = ReceivedAlbums();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->aid, "21");
  EXPECT_EQ(list[0]->coverImageURL, "http://127.0.0.1/c301");
  EXPECT_EQ(list[1]->aid, "24");
  EXPECT_EQ(list[1]->coverImageURL, "http://127.0.0.1/c303");
  EXPECT_EQ(list[2]->aid, "25");
  EXPECT_FALSE(list[2]->coverImageURL) << "no cover row for 304";
  EXPECT_EQ(settings.lumavistashowAlbumId, "22");
}

TEST_F(FacebookHelperTest, AUserWhoseAlbumsAreAllEmptyGetsNoAlbumList) {
  server.Edit([](fixture::FakeFacebookData& data) {
    for (json& album : data.albums) album["cover_pid"] = "0";
  });
  PrefillAlbums();
  helper->fetchAlbums(recorder);
  Wait();
  ASSERT_EQ(recorder->received.size(), 1u);
  EXPECT_TRUE(recorder->receivedNothing());
  EXPECT_EQ(recorder->received[0].second, kFacebookAlbums);
  // The reply did hold albums, so the old list is replaced by nothing. A reply without any result
  // sets, as in the next test, leaves the stored list alone.
  EXPECT_TRUE(settings.albums.empty());
}

TEST_F(FacebookHelperTest, AnEmptyReplyReportsNoDataForEveryTagAndStoresNothing) {
  server.SetReply("facebook.fql.query", json::array());
  server.SetReply("facebook.fql.multiquery", json::array());
  // Old values are put in every setting the replies could write, so that an overwrite or a clear
  // would be noticed.
  settings.loginUser = User{77, "Old"};
  PrefillAlbums();
  settings.lumavistashowAlbumId = "5";
  helper->fetchUserDetails(2001, recorder);
  Wait();
  helper->fetchAlbums(recorder);
  Wait();
  helper->getPictureListofAlbums({AlbumWithId("11")}, recorder);
  Wait();
  ASSERT_EQ(recorder->received.size(), 3u);
  const int tags[] = {kFacebookUserDetails, kFacebookAlbums, kFacebookAlbumPictures};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(recorder->receivedNothing(i)) << i;
    EXPECT_EQ(recorder->received[i].second, tags[i]);
  }
  EXPECT_EQ(settings.loginUser->uid, 77u);
  EXPECT_EQ(settings.loginUser->name, "Old");
  EXPECT_EQ(settings.albums.size(), 2u);
  EXPECT_EQ(settings.lumavistashowAlbumId, "5");
}

TEST_F(FacebookHelperTest, AFailedAlbumRequestClearsTheAlbumsAndPassesTheErrorOn) {
  server.Inject("facebook.fql.multiquery",
                fixture::FakeFacebookFailure::ErrorJson(102, "Session key invalid or no longer valid"));
  PrefillAlbums();
  // The picture request goes first while the list is still full; after the failed album request
  // the list is empty, and it could no longer be seen that pictures leave it alone.
  helper->getPictureListofAlbums({AlbumWithId("11")}, recorder);
  Wait();
  EXPECT_EQ(settings.albums.size(), 2u) << "only the album request clears the list";
  helper->fetchAlbums(recorder);
  Wait();
  ASSERT_EQ(recorder->failed.size(), 2u);
  EXPECT_EQ(recorder->failed[0].second, kFacebookAlbumPictures);
  EXPECT_EQ(recorder->failed[1].second, kFacebookAlbums);
  EXPECT_EQ(recorder->failed[1].first.description, "Session key invalid or no longer valid");
  EXPECT_EQ(recorder->failed[1].first.code, 102);
  EXPECT_TRUE(settings.albums.empty());

  server.Inject("facebook.fql.multiquery", fixture::FakeFacebookFailure::ClosedSocket());
  helper->fetchAlbums(recorder);
  Wait();
  ASSERT_EQ(recorder->failed.size(), 3u);
  EXPECT_EQ(recorder->failed[2].first.description, "Facebook did not answer") << "the query was delivered";
}

TEST_F(FacebookHelperTest, PhotosCommentsAndCommentersOfChosenAlbums) {
  helper->getPictureListofAlbums({AlbumWithId("11"), AlbumWithId("12")}, recorder);
  Wait();
  ASSERT_EQ(recorder->received.size(), 1u);
  EXPECT_EQ(recorder->received[0].second, kFacebookAlbumPictures);
  const std::shared_ptr<SlideShowInfo> info = ReceivedInfo();
  ASSERT_TRUE(info);
  ASSERT_EQ(info->pictures.size(), 3u);
  EXPECT_EQ(info->pictures[0]->pid, "101");
  EXPECT_EQ(info->pictures[0]->URL, server.Url("/img/101.jpg"));
  EXPECT_EQ(info->pictures[0]->caption, "Beach");
  EXPECT_EQ(info->pictures[0]->object_Id, "o101");
  EXPECT_EQ(info->pictures[2]->aid, "12");

  // Comments are grouped by the photo's object id. Three pictures give two entries, so a photo
  // without comments has no key, and a lookup must allow for that.
  ASSERT_EQ(info->comments.size(), 2u);
  const auto& on101 = info->comments.at("o101");
  ASSERT_EQ(on101.size(), 2u);
  EXPECT_EQ(on101[0]->text, "first") << "oldest first";
  EXPECT_EQ(on101[0]->fromid, "2001");
  // This name is the username in the comment row. The users map below holds the first name from
  // the third query, hence "Ben B" here and "Ben" there.
  EXPECT_EQ(on101[0]->user, "Ben B");
  EXPECT_EQ(on101[0]->object_id, "o101");
  // The second argument lies 400 days, or 34,560,000 seconds, after the comment. The helper used
  // the real time instead, so the texts agree only because one this old no longer changes with
  // age.
  EXPECT_EQ(on101[0]->commentTime, commentTimeDisplayText(1300001000, 1300001000 + 400 * 86400.0))
      << "the time in its display form (a date, years ago)";
  EXPECT_EQ(on101[1]->text, "second");
  ASSERT_EQ(info->comments.at("o201").size(), 1u);
  EXPECT_EQ(info->comments.at("o201")[0]->text, "cold");

  const std::map<std::string, std::string> users = {{"2001", "Ben"}, {"2002", "Cleo"}};
  EXPECT_EQ(info->users, users);
}

TEST_F(FacebookHelperTest, PhotosWithoutCommentsGiveNeitherCommentsNorUsers) {
  server.Edit([](fixture::FakeFacebookData& data) { data.comments = json::array(); });
  helper->getPictureListofAlbums({AlbumWithId("12")}, recorder);
  Wait();
  // The info object still arrives with its picture; missing comments do not turn the reply into
  // "no data".
  const std::shared_ptr<SlideShowInfo> info = ReceivedInfo();
  ASSERT_EQ(info->pictures.size(), 1u);
  EXPECT_TRUE(info->comments.empty());
  EXPECT_TRUE(info->users.empty());
  EXPECT_NE(server.Calls().at(0).field("queries").find("aid in ('12')"), std::string::npos);
}

TEST_F(FacebookHelperTest, AnIdThatIsNotPlainIsNeverSentAndTheFailurePathRuns) {
  PrefillAlbums();
  // Each value breaks the plain-id rule differently. Pasted in after 11, the first would read aid
  // in ('11','11') or ('1'='1'), a condition true for every photo. The last is an album with no id
  // at all.
  const std::optional<std::string> hostile[] = {"11') or ('1'='1", "1 2", "", "caf\xc3\xa9", "12\"", std::nullopt};
  size_t expected = 0;
  for (const auto& aid : hostile) {
    // Album 11 is fit to send, yet the request is refused as a whole because of its neighbour.
    helper->getPictureListofAlbums({AlbumWithId("11"), AlbumWithId(aid)}, recorder);
    // A refusal found before sending still arrives through the queue, like a network failure, so
    // the caller is not called back in the middle of its own call.
    EXPECT_EQ(recorder->heard(), expected) << "not inside the call";
    Wait();
    ++expected;
    ASSERT_EQ(recorder->failed.size(), expected);
    EXPECT_EQ(recorder->failed.back().first.description, "invalid id");
    EXPECT_EQ(recorder->failed.back().second, kFacebookAlbumPictures);
  }
  EXPECT_TRUE(server.Calls().empty());
  EXPECT_EQ(settings.albums.size(), 2u);
}

TEST(FacebookIds, ArePlainLettersDigitsAndUnderscores) {
  for (const char* id : {"11", "a_B9", "_", "100004563217"}) EXPECT_TRUE(isPlainFacebookId(id)) << id;
  for (const char* id : {"", "1 1", "1,2", "1'", "a-b", "x;y", "\xc3\xa9"}) EXPECT_FALSE(isPlainFacebookId(id)) << id;
}

TEST(FacebookHelperShared, IsMadeOnceFromTheInstalledServices) {
  // Holds only if no earlier test in the process left services installed, which is why this test
  // uninstalls its own at the end.
  EXPECT_FALSE(FacebookHelper::helper()) << "no services yet";
  fixture::MainQueue main;
  platform::CurlHttpClient http{main.Poster()};
  platform::FacebookClient client{http, "", std::make_shared<platform::FacebookSession>("k", ""), main.Poster()};
  AppConfig settings;
  FacebookHelper::installSharedServices(&client, &settings);
  const std::shared_ptr<FacebookHelper> first = FacebookHelper::helper();
  ASSERT_TRUE(first);
  EXPECT_EQ(FacebookHelper::helper(), first);
  FacebookHelper::installSharedServices(&client, &settings);
  // The same pointers are installed again, and still the instance is replaced. Holding the first
  // one keeps it alive, so the new one cannot reuse its address and make the comparison fail by
  // chance.
  EXPECT_NE(FacebookHelper::helper(), first) << "new services, a new instance";
  // The installed pointers refer to locals of this test, so they are withdrawn before those go out
  // of scope.
  FacebookHelper::installSharedServices(nullptr, nullptr);
  EXPECT_FALSE(FacebookHelper::helper());
}

}  // namespace
}  // namespace lumavista
