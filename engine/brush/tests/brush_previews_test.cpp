// Brush preview lists and brush change notification.
#include "engine/brush/notification/brush_controller.h"
#include "engine/brush/previews/brush_previews.h"
#include "engine/foundation/databinding/data_source_registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace DB = Ombrix::Tinvolo::DataBinding;
using Ombrix::Tinvolo::Utility::NativePicturePromise;
using Ombrix::Tinvolo::Utility::String::Table;

namespace {

// A list source that records how often, and with how many promises, it was notified.
struct RecordingSource {
  std::vector<NativePicturePromise> list;
  std::vector<size_t> notified_with;
  // Lets the publishing code reach the list through the source with an arrow, as it does with a
  // real data source.
  std::vector<NativePicturePromise>* operator->() { return &list; }
  // Stores the list's size at the moment of the call, so a test can tell one notification after
  // the list is complete from one sent for each key.
  void notify() { notified_with.push_back(list.size()); }
};

// A string table loaded from a file written for the test.
Table table_from(const std::string& xml) {
  // mkstemp replaces the six X characters in place, so the name has to be a writable string and
  // holds the real path only after the call.
  std::string name = (std::filesystem::temp_directory_path() / "brush_previews_XXXXXX").string();
  char* path = name.data();
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  // Only the unique file name is needed from the descriptor; the text is written by opening the
  // path again.
  close(fd);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the table loads it.
  std::ofstream(path) << xml;
  Table table;
  TKdStringUTF8 p;
  p.FromUTF8(path);
  EXPECT_TRUE(table.load(p, false, false));
  std::remove(path);
  return table;
}

// Checks one preview singleton against the data source registered under its name. A failed ASSERT
// leaves only this helper, so the caller goes on to the next keeper.
template <class Previews>
void expect_published_empty(Previews* previews, const char* name, const wchar_t* category) {
  EXPECT_EQ(Previews::getInstance(), previews);
  // The cast gives null both when the name is not registered and when the source holds another
  // type, so the check after it covers both cases.
  auto* source = dynamic_cast<DB::TypedDataSource<BrushPreviewKeeper::PromiseList>*>(
      DB::DataSourceRegistry::instance()->find(name));
  ASSERT_NE(source, nullptr) << name;
  // The same address is required: the registry must hand out the singleton's own member, not
  // another source with equal content.
  EXPECT_EQ(source, &previews->previews) << name;
  EXPECT_TRUE(source->getValue().empty()) << name;
  EXPECT_FALSE(previews->previews.isPersistent()) << name;
  EXPECT_EQ(previews->category(), category);
  EXPECT_EQ(previews->createPicture(L"Smeary Round"), nullptr);
  EXPECT_EQ(previews->retrievePicture(L"Smeary Round"), nullptr);
  // A key without an entry comes back between tildes, which keeps a missing string visible instead
  // of blank.
  EXPECT_EQ(previews->getReadableString(L"No such key"), L"~No such key~");
}

}  // namespace

TEST(BrushPreviews, AbsentCategoriesGiveEmptyListsNotifiedOnce) {
  Table empty;
  RecordingSource source;
  publish_category_keys(source, nullptr, empty, L"BrushKeyStrings");
  EXPECT_TRUE(source.list.empty());
  // The braces make a vector with one element, 0: a single notification with an empty list, not
  // the absence of notifications.
  EXPECT_EQ(source.notified_with, std::vector<size_t>{0});

  // The engine's string tables hold none of the three categories.
  expect_published_empty(BrushListPreviews::getInstance(), "brush-image-source", L"BrushKeyStrings");
  expect_published_empty(BrushSizePreviews::getInstance(), "brush-size-image-source", L"BrushSizeKeyStrings");
  expect_published_empty(BrushOpacityPreviews::getInstance(), "brush-opacity-image-source",
                         L"BrushOpacityKeyStrings");
}

// The order of the published list has to follow the stored index. The keys are chosen so that
// alphabetical order would differ, which makes a list sorted by key fail at its first element.
TEST(BrushPreviews, KeysArePublishedByStoredIndexThenNotifiedOnce) {
  // Stored indices follow the file: Zeta 0, Alpha 1, Mid 2 (key order would be Alpha, Mid, Zeta).
  Table table = table_from(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<strings>\n"
      "  <category key=\"BrushSizeKeyStrings\">\n"
      "    <string key=\"Zeta\" value=\"Largest\"/>\n"
      "    <string key=\"Alpha\" value=\"Smallest\"/>\n"
      "    <string key=\"Mid\" value=\"Medium\"/>\n"
      "  </category>\n</strings>\n");
  RecordingSource source;
  BrushSizePreviews* keeper = BrushSizePreviews::getInstance();
  publish_category_keys(source, keeper, table, L"BrushSizeKeyStrings");
  ASSERT_EQ(source.list.size(), 3u);
  const wchar_t* expected[] = {L"Zeta", L"Alpha", L"Mid"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(source.list[i].getKey(), expected[i]);
    EXPECT_EQ(source.list[i].getKeeper(), keeper);
    // Publishing only records key and keeper; no picture is made until one is asked for.
    EXPECT_FALSE(source.list[i].holdsPicture());
  }
  // One notification, after the whole list was built.
  EXPECT_EQ(source.notified_with, std::vector<size_t>{3});
  // A promise of these keepers yields no picture.
  EXPECT_EQ(source.list[0].getPicture(), nullptr);
}

namespace {

// Keeps the message number and the raw data pointer, so a test can check that the very same
// address arrives.
struct RecordingListener : BLListener {
  std::vector<std::pair<int, void*>> heard;
  void listenToMessage(int message, void* data) override { heard.emplace_back(message, data); }
};

}  // namespace

TEST(BrushChangeNotification, WithNoListenerNothingHappens) {
  BLBrushController* controller = BLBrushController::instance();
  EXPECT_EQ(BLBrushController::instance(), controller);
  // The controller is one shared instance, so this holds only if the tests that ran before took
  // their listeners off again.
  ASSERT_TRUE(controller->listeners().empty());
  controller->currentBrushChanged();
  EXPECT_TRUE(controller->listeners().empty());
}

TEST(BrushChangeNotification, ListenersHearMessageThreeInOrder) {
  BLBrushController* controller = BLBrushController::instance();
  std::vector<int> order;
  struct Ordered : BLListener {
    // A class local to a function cannot use that function's automatic variables, so both
    // listeners reach the shared list through a pointer.
    std::vector<int>* order;
    int id;
    void listenToMessage(int message, void*) override {
      EXPECT_EQ(message, 3);
      order->push_back(id);
    }
  } first, second;
  first.order = second.order = &order;
  first.id = 1;
  second.id = 2;
  controller->addListener(&first);
  controller->addListener(&second);
  // A second registration must neither add an entry nor move the first one; otherwise the order
  // below would be 1, 2, 1 or 2, 1.
  controller->addListener(&first);  // once only
  controller->currentBrushChanged();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  controller->removeListener(&first);
  controller->removeListener(&second);
  // Removal works on both sides: the listener forgets the controller just as the controller
  // forgets the listener.
  EXPECT_TRUE(first.broadcasters().empty());
  EXPECT_TRUE(controller->listeners().empty());
}

// Broadcaster and listener hold references to each other, so whichever dies first has to take
// itself out of the other's list. Each inner block ends the life of one side while the other lives
// on.
TEST(BrushChangeNotification, DestroyingEitherSideDetachesItFromTheOther) {
  RecordingListener listener;
  {
    BLBroadcaster broadcaster;
    broadcaster.addListener(&listener);
    ASSERT_EQ(listener.broadcasters().size(), 1u);
    int payload = 7;
    broadcaster.broadcastMessage(5, &payload);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].first, 5);
    EXPECT_EQ(listener.heard[0].second, &payload);
  }
  // The block has destroyed the broadcaster without an explicit removeListener, so this empty list
  // is the work of its destructor.
  EXPECT_TRUE(listener.broadcasters().empty());

  BLBroadcaster broadcaster;
  {
    // Registered first and destroyed first: if its entry stayed in the list, the broadcast below
    // would call through a dangling pointer.
    RecordingListener short_lived;
    broadcaster.addListener(&short_lived);
    broadcaster.addListener(&listener);
  }
  ASSERT_EQ(broadcaster.listeners().size(), 1u);
  broadcaster.broadcastMessage(3, nullptr);  // reaches only the listener still alive
  // Two in total: message 5 from the first broadcaster and message 3 from this one.
  EXPECT_EQ(listener.heard.size(), 2u);
  // Forgetting a broadcaster that is not listed changes nothing.
  BLBroadcaster other;
  listener.removeBroadcaster(&other);
  EXPECT_EQ(listener.broadcasters().size(), 1u);
  broadcaster.removeListener(&listener);
}
