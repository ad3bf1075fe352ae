// The picture model: reply rows into objects, query texts, comment times, the comments model and the
// background image load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "app/shell/album.h"
#include "app/shell/comment.h"
#include "app/shell/picture.h"
#include "app/shell/slide_show_info.h"
#include "app/shell/user.h"
#include "platform/graphics/image_codec.h"

namespace lumavista {
namespace {

using nlohmann::json;

// Local time is UTC in these tests, so dates are the same everywhere.
class UtcEnvironment : public ::testing::Environment {
 public:
  // GoogleTest runs an environment's SetUp before the first test, so the zone is in place when a
  // test formats a date.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // tzset makes the C library reread TZ; localtime_r is not required to do so by itself.
    tzset();
  }
};
// The variable exists only to make the registration run during static initialisation, ahead of
// RUN_ALL_TESTS. GoogleTest takes ownership of the environment and deletes it.
const auto* const utc_zone = ::testing::AddGlobalTestEnvironment(new UtcEnvironment);

struct CommentTimeCase {
  double age;  // seconds before now
  const char* shown;
};

// Each case sits at a boundary: 59 * 60 s is the last whole minute count, 3600 s is already "1
// hours" (no singular form), 15 h 59 min is cut down to 15, and exactly 16 h switches to the date.
// Ages below one minute, negative ones included, give 0 minutes.
TEST(CommentTime, ShowsMinutesUnderAnHourHoursUnderSixteenHoursAndTheDateAfter) {
  const double now = 1700000000.0 + 16 * 3600.0;  // the comment at 1700000000 is 2023-11-14 22:13:20 UTC
  const CommentTimeCase cases[] = {
      {59 * 60.0, "59 minutes ago"},
      {60 * 60.0, "1 hours ago"},
      {15 * 3600.0 + 59 * 60.0, "15 hours ago"},
      {16 * 3600.0, "11/14/2023"},
      {-30.0, "0 minutes ago"},  // a little in the future
      {59.9, "0 minutes ago"},
  };
  for (const CommentTimeCase& c : cases) {
    Comment comment;
    comment.commentTime = std::to_string(now - c.age);  // the raw time as a text, "1700057540.000000"
    // The call replaces the raw seconds in commentTime with the shown text, so the same field is
    // input and output.
    comment.updateOnCommentTimeChange(now);
    EXPECT_EQ(comment.commentTime, c.shown) << c.age;
  }
  // A comment without a time stays without one instead of getting a made-up text.
  Comment none;
  none.updateOnCommentTimeChange(now);
  EXPECT_FALSE(none.commentTime.has_value());
}

// The texts are compared character for character, with the %@ and %lld placeholders still
// unfilled. A change of spacing or of = against == therefore fails here.
TEST(ModelQueries, TheQueryTextsAreExactlyTheFqlTheRepliesAnswer) {
  EXPECT_EQ(Comment::getQuery(),
            R"q({"query1":"select text, fromid, username, time from comment where object_id = %@","query2":"select first_name from user where uid in (select fromid from #query1)"})q");
  EXPECT_EQ(Comment::getTopOneQuery(),
            R"q({"query1":"select text, fromid, username, time from comment where object_id == %@ ORDER BY time DESC LIMIT 0,1","query2":"select first_name from user where uid in (select fromid from #query1)"})q");
  EXPECT_EQ(Picture::getQuery(), "select pid, aid, owner, src_big, caption, created, object_id from photo where pid = '%@'");
  EXPECT_EQ(User::getQuery(), "select uid,first_name from user where uid == %lld");
  // This id is larger than 32 bits can hold (the limit is 4294967295), so the case fails if the id
  // is narrowed on its way into the text.
  EXPECT_EQ(User::queryForUser(100002345678901ull), "select uid,first_name from user where uid == 100002345678901");
}

// A nullopt fromid stands for a row whose author id came as null. The comment gets no time.
std::shared_ptr<Comment> MakeComment(const char* text, std::optional<std::string> fromid, const char* username) {
  auto comment = std::make_shared<Comment>();
  comment->text = text;
  comment->fromid = std::move(fromid);
  comment->user = username;
  return comment;
}

// None of these comments has a time, so "latest" rests on list position alone: whoever fills the
// list must put the newest comment first.
TEST(SlideShowInfo, GivesTheFirstCommentWithItsAuthorsFirstName) {
  SlideShowInfo info;
  info.users = {{"501", "Ada"}};
  info.comments["obj1"] = {MakeComment("first", "501", "ada.l"), MakeComment("second", std::nullopt, "guest")};
  info.comments["obj2"] = {MakeComment("unknown author", std::nullopt, "someone")};
  info.comments["obj3"] = {MakeComment("not among users", "999", "bob")};

  Picture picture;
  picture.object_Id = "obj1";
  const std::shared_ptr<Comment> latest = info.getLatestCommentForPicture(picture);
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(latest->text, "first");
  EXPECT_EQ(latest->user, "Ada");

  picture.object_Id = "obj2";  // the reply's null marker keeps the row's own name
  EXPECT_EQ(info.getLatestCommentForPicture(picture)->user, "someone");
  picture.object_Id = "obj3";
  // An author id that is present but not among the users clears the name, unlike a missing id,
  // which keeps the row's own.
  EXPECT_FALSE(info.getLatestCommentForPicture(picture)->user.has_value());

  picture.object_Id = "no comments";
  EXPECT_EQ(info.getLatestCommentForPicture(picture), nullptr);
  EXPECT_EQ(info.getCommentsForPicture(picture), nullptr);
  // A picture with no object id is handled like one whose id has no comments: the result is null.
  picture.object_Id.reset();
  EXPECT_EQ(info.getLatestCommentForPicture(picture), nullptr);

  picture.object_Id = "obj1";
  const auto* all = info.getCommentsForPicture(picture);
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->size(), 2u);
  // Asking for the latest comment left the second entry's name as it was.
  EXPECT_EQ((*all)[1]->user, "guest");
}

TEST(ModelRows, FillAlbumAndFillPictureTakeTheirColumnsAndLeaveMissingOnesAbsent) {
  Album album;
  album.fillAlbum(json::parse(R"({"aid":"a1","name":"Summer","description":"","modified":1300000000,
                                  "owner":"501","cover_pid":"0"})"));
  EXPECT_EQ(album.aid, "a1");
  EXPECT_EQ(album.name, "Summer");
  EXPECT_EQ(album.ellipsisName, "Summer");
  // The time stays the raw JSON value of the reply; it is not turned into a date here.
  EXPECT_EQ(album.modifiedDate, json(1300000000));
  EXPECT_EQ(album.pictureCount, 0);  // no "size"
  EXPECT_EQ(album.cover_pid, "0");
  EXPECT_FALSE(album.coverImageURL.has_value());

  // The size may be text or a number. Text is read from its leading digits after blanks, so " 3
  // photos" gives 3 and "many" gives 0. Null gives 0, and 99999999999 is held at the largest int,
  // 2147483647.
  const std::pair<json, int> sizes[] = {{json("12"), 12}, {json(7), 7}, {json(" 3 photos"), 3},
                                        {json("many"), 0}, {json(nullptr), 0}, {json(99999999999.0), 2147483647}};
  for (const auto& [size, count] : sizes) {
    album.fillAlbum(json{{"size", size}});
    EXPECT_EQ(album.pictureCount, count) << size.dump();
    // The row held only "size", so the name from the earlier fill is gone: filling replaces the
    // whole album and does not merge.
    EXPECT_FALSE(album.name.has_value());
  }

  Picture picture;
  // A new picture starts out selected, while one read from an archive does not (see
  // PictureArchive).
  EXPECT_TRUE(picture.isSelected);
  picture.fillPicture(json::parse(R"({"pid":"p9","aid":"a1","owner":501,"src_big":"https://example.org/p9.jpg",
                                      "caption":"Beach","created":1300000000,"object_id":12345})"));
  EXPECT_EQ(picture.pid, "p9");
  // The row carries owner and object_id as numbers, and both end up as text.
  EXPECT_EQ(picture.owner, "501");
  EXPECT_EQ(picture.URL, "https://example.org/p9.jpg");
  EXPECT_EQ(picture.caption, "Beach");
  EXPECT_EQ(picture.ellipsiscaption, "Beach");
  EXPECT_EQ(picture.creationDate, json(1300000000));
  EXPECT_EQ(picture.object_Id, "12345");
  // An empty row clears a filled picture; the creation date goes back to JSON null, since it is
  // not an optional.
  picture.fillPicture(json::object());
  EXPECT_FALSE(picture.pid.has_value());
  EXPECT_TRUE(picture.creationDate.is_null());
}

// A keyed coder of the test's own: one dictionary of values, read back as the stores read.
class MapCoder {
 public:
  using Value = std::variant<double, std::string, bool>;
  void EncodeDouble(std::string_view key, double value) { values.insert_or_assign(std::string(key), value); }
  void EncodeString(std::string_view key, std::string_view value) {
    values.insert_or_assign(std::string(key), std::string(value));
  }
  void EncodeBool(std::string_view key, bool value) { values.insert_or_assign(std::string(key), value); }
  // A missing key gives nullopt. A key stored with another type makes std::get throw, so a
  // mismatch between writing and reading fails the test.
  std::optional<std::string> DecodeString(std::string_view key) const {
    const auto found = values.find(std::string(key));
    if (found == values.end()) return std::nullopt;
    return std::get<std::string>(found->second);
  }
  // A missing flag reads as false.
  bool DecodeBool(std::string_view key) const {
    const auto found = values.find(std::string(key));
    return found != values.end() && std::get<bool>(found->second);
  }
  std::map<std::string, Value> values;
};

TEST(PictureArchive, APictureReadBackHasItsShownCaptionAndIsNotSelected) {
  Picture imported;
  imported.pid = "7";
  imported.URL = "/home/user/Pictures/iPadImages/7.png";
  imported.caption = "Harbour at dawn, long exposure";
  imported.ellipsiscaption = "Harbour at da...";
  imported.isiPadPicture = true;
  imported.setImageData(std::make_shared<const std::vector<uint8_t>>(3, uint8_t{1}));
  MapCoder coder;
  imported.EncodeWithCoder(coder);
  // Five values are the version, the device-picture flag, pid, URL and caption. The image bytes
  // are not among them, which is why imageData is null after reading back.
  EXPECT_EQ(coder.values.size(), 5u);
  EXPECT_EQ(std::get<double>(coder.values.at("VERSION")), 1.0);
  // The shortened caption is what gets stored, so the full one is lost and both caption fields
  // hold the short text afterwards.
  EXPECT_EQ(std::get<std::string>(coder.values.at("cap")), "Harbour at da...");

  const std::shared_ptr<Picture> back = Picture::DecodeWithCoder(coder);
  EXPECT_EQ(back->pid, "7");
  EXPECT_EQ(back->URL, imported.URL);
  EXPECT_EQ(back->caption, "Harbour at da...");
  EXPECT_EQ(back->ellipsiscaption, "Harbour at da...");
  EXPECT_TRUE(back->isiPadPicture);
  EXPECT_FALSE(back->isSelected);
  EXPECT_EQ(back->imageData(), nullptr);
  EXPECT_TRUE(back->delegate.expired());

  // Absent values stay out of the archive and read back absent.
  MapCoder bare;
  Picture().EncodeWithCoder(bare);
  EXPECT_EQ(bare.values.size(), 2u);  // the version and the device-picture flag
  const std::shared_ptr<Picture> empty = Picture::DecodeWithCoder(bare);
  EXPECT_FALSE(empty->pid.has_value());
  EXPECT_FALSE(empty->caption.has_value());
  EXPECT_FALSE(empty->isiPadPicture);
}

// A main thread of the test's own: tasks posted from loader threads wait here until the test runs them.
class TestMainThread {
 public:
  // The returned functions hold a pointer to this object and the threads are detached, so the
  // object must outlive its loads. The test ensures that by calling runNext once for each
  // RetrieveImage.
  LoaderThreads threads() {
    LoaderThreads t;
    t.startThread = [](LoaderThreads::Task body) { std::thread(std::move(body)).detach(); };
    t.postToMain = [this](LoaderThreads::Task task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      // Notifying under the lock keeps the waiter from returning, and perhaps destroying this
      // object, while the condition variable is still in use.
      ready_.notify_all();
    };
    return t;
  }
  // Runs the next posted task on this thread; false when none came within the time.
  bool runNext() {
    std::unique_lock lock(mutex_);
    // The predicate covers both spurious wake-ups and a task that was posted before the wait
    // began.
    if (!ready_.wait_for(lock, std::chrono::seconds(30), [this] { return !tasks_.empty(); })) return false;
    LoaderThreads::Task task = std::move(tasks_.front());
    tasks_.pop_front();
    // The lock is released before the task runs, because a task that posts another one would
    // otherwise deadlock on the mutex.
    lock.unlock();
    task();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<LoaderThreads::Task> tasks_;
};

class RecordingTile : public PictureDelegate {
 public:
  void pictureSelectionChanged(Picture&) override { ++selections; }
  // Copying the data at the moment of the call shows that the picture stores its image before it
  // tells the delegate.
  void PictureGotImage(Picture& picture) override {
    ++images;
    thread = std::this_thread::get_id();
    data = picture.imageData();
  }
  int selections = 0;
  int images = 0;
  std::thread::id thread;
  std::shared_ptr<const std::vector<uint8_t>> data;
};

TEST(PictureRetrieveImage, LoadsAThumbnailInTheBackgroundAndHandsItToTheMainThread) {
  // The process id keeps test processes that run side by side from sharing the file.
  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / ("retrieve_image_photo_" + std::to_string(::getpid()) + ".png");
  platform::PixelBuffer pixels(400, 300);
  // With one colour throughout, scaling leaves every pixel unchanged, so the thumbnail can be
  // compared exactly.
  for (int y = 0; y < 300; ++y) std::fill_n(pixels.Row(y), 400, platform::MakePixel(200, 120, 40));
  platform::WritePngFile(platform::Image(std::move(pixels)), file);

  TestMainThread main;
  auto tile = std::make_shared<RecordingTile>();
  auto picture = std::make_shared<Picture>();
  picture->URL = file.string();
  // The picture does not own its delegate, so the test must keep the tile alive itself.
  picture->delegate = tile;
  picture->RetrieveImage(main.threads());
  // This holds however fast the loader is, since the posted task waits until runNext.
  EXPECT_EQ(picture->imageData(), nullptr);  // nothing stored until the main thread takes it
  ASSERT_TRUE(main.runNext());
  EXPECT_EQ(tile->images, 1);
  EXPECT_EQ(tile->thread, std::this_thread::get_id());
  ASSERT_NE(tile->data, nullptr);
  const platform::Image thumbnail = platform::DecodeImage(*tile->data);
  EXPECT_EQ(thumbnail.width(), 110);
  // Scaling 400 x 300 to a width of 110 gives a height of 300 * 110 / 400 = 82.5, which is kept as
  // 82.
  EXPECT_EQ(thumbnail.height(), 82);
  EXPECT_EQ(thumbnail.Pixel(50, 40), platform::MakePixel(200, 120, 40));

  // A file that cannot be read: no data, and the tile still hears of it.
  picture->URL = (std::filesystem::path(::testing::TempDir()) / "no such photo.jpg").string();
  picture->RetrieveImage(main.threads());
  ASSERT_TRUE(main.runNext());
  EXPECT_EQ(tile->images, 2);
  // The failed load also removes the thumbnail left by the first one.
  EXPECT_EQ(picture->imageData(), nullptr);

  // A picture whose tile has gone meanwhile loads without telling anyone.
  picture->URL = file.string();
  picture->RetrieveImage(main.threads());
  // The tile goes before the posted task can run, whatever the loader has done by then.
  tile.reset();
  ASSERT_TRUE(main.runNext());
  // The failed load above left null here, so this data can only come from the last load.
  EXPECT_NE(picture->imageData(), nullptr);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace lumavista
