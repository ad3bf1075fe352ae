// The serializers of preference files, and persistent data sources reading and writing through them.
#include "engine/foundation/databinding/data_source_serializer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/databinding/data_source.h"
#include "engine/foundation/databinding/data_source_registry.h"
#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/tests/resources/fixture.h"

namespace {

using namespace Ombrix::Tinvolo::DataBinding;
using Promise = Ombrix::Tinvolo::Utility::NativePicturePromise;
using PromiseList = std::vector<Promise>;

std::wstring Wide(const std::string& s) { return utf8_to_w(s); }

// Reaches the serializers' class-wide state.
struct SerializerState : DataSourceSerializer {
  // The map that holds one serializer for each file name. It comes back by reference, so a test
  // can replace the entry of a name, and the next lookup of that name gives the replacement.
  static std::map<std::wstring, DataSourceSerializer*>& instances() { return Instances(); }
  // The flag behind Validate. It also comes back by reference: setting it to true makes Validate
  // return true until it is set back.
  static bool& valid() { return m_valid; }
};

// Lets a test stand a serializer of a real file in for the default one, with writing allowed or not,
// and puts the default back afterwards.
class DefaultSerializerSwap {
 public:
  DefaultSerializerSwap(DataSourceSerializer* standIn, bool valid)
      : previous(DataSourceSerializer::Instance(L"")), previousValid(SerializerState::valid()) {
    SerializerState::instances()[L""] = standIn;
    SerializerState::valid() = valid;
  }
  ~DefaultSerializerSwap() {
    SerializerState::instances()[L""] = previous;
    SerializerState::valid() = previousValid;
  }
  // A copy would put the old values back a second time, possibly in the middle of a later swap.
  DefaultSerializerSwap(const DefaultSerializerSwap&) = delete;
  DefaultSerializerSwap& operator=(const DefaultSerializerSwap&) = delete;

 private:
  DataSourceSerializer* previous;
  bool previousValid;
};

TEST(DataSourceSerializer, OneSerializerPerFileName) {
  fixture::TempDir dir;
  const std::wstring first = Wide(dir.path() + "/one.xml");
  const std::wstring second = Wide(dir.path() + "/two.xml");
  DataSourceSerializer* one = DataSourceSerializer::Instance(first);
  EXPECT_EQ(one, DataSourceSerializer::Instance(first));
  DataSourceSerializer* two = DataSourceSerializer::Instance(second);
  EXPECT_NE(one, two);
  // Each has its own document.
  one->Write<SInt32>(L"n", 1);
  // Starts at neither 0 nor 1, so the final check passes only if the read from the first
  // serializer really stored its value.
  SInt32 value = 7;
  EXPECT_FALSE(two->Read(L"n", value));
  // Nothing has been flushed, so this read is answered by the document in memory.
  EXPECT_TRUE(one->Read(L"n", value));
  EXPECT_EQ(value, 1);
  // The default name stays empty and gives the same serializer each time.
  EXPECT_EQ(DataSourceSerializer::Instance(L""), DataSourceSerializer::Instance(std::wstring()));
  EXPECT_NE(DataSourceSerializer::Instance(L""), one);
}

TEST(DataSourceSerializer, KeysAndRefusedNames) {
  EXPECT_EQ(DataSourceSerializer::BuildKey(L"ab"), L"/preferences/datasource[@name='ab']");
  // A slash or a bracket needs no special care, since it stands inside the quoted value of the
  // predicate.
  EXPECT_EQ(DataSourceSerializer::BuildKey(L"a/b]c"), L"/preferences/datasource[@name='a/b]c']");
  // A name with a quote of either kind gives the empty key, and so does a null name. Callers have
  // to take the empty key as a refusal.
  EXPECT_EQ(DataSourceSerializer::BuildKey(L"it's"), L"");
  EXPECT_EQ(DataSourceSerializer::BuildKey(L"say \"x\""), L"");
  EXPECT_EQ(DataSourceSerializer::BuildKey(nullptr), L"");

  fixture::TempDir dir;
  DataSourceSerializer* serializer = DataSourceSerializer::Instance(Wide(dir.path() + "/quotes.xml"));
  // Static, so that the lambda below can use it without a capture. It outlives the test for the
  // same reason, hence the clear before use.
  static std::vector<std::string> lines;
  lines.clear();
  set_diagnostic_sink([](char const* line) { lines.push_back(line); });
  // Pasted into the key unchecked, this name would close the quote early and turn the key into a
  // union of two paths, one for x and one for y. Its quotes get it refused.
  serializer->Write<SInt32>(L"x'] | /preferences/datasource[@name='y", 1);
  serializer->Write(L"it's", PromiseList{Promise()});
  SInt32 value = 5;
  EXPECT_FALSE(serializer->Read(L"it's", value));
  set_diagnostic_sink(nullptr);
  // One line for each refused call: two writes and one read.
  EXPECT_EQ(lines.size(), 3u);
  // Refused writes do not make the flush fail. They leave the document empty, which the next check
  // confirms by loading the file afresh.
  EXPECT_TRUE(serializer->Flush());
  EXPECT_EQ(Obx::XmlFile(Wide(dir.path() + "/quotes.xml").c_str()).Exists(L"/preferences"), false);
}

TEST(DataSourceSerializer, ValidateIsFalseOnEveryCall) {
  // Repeating the call shows that asking does not itself switch writing on.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(DataSourceSerializer::Validate());
}

TEST(DataSourceSerializer, AnEmptyDocumentHasNothingForAnyType) {
  // The default serializer is shared by all tests of the process, so this one relies on nobody
  // having written the name ab to it.
  DataSourceSerializer* serializer = DataSourceSerializer::Instance(L"");
  // Each variable starts with a value other than false, zero or empty, so a reset by the failed
  // read can be seen.
  bool b = true;
  short s = 3;
  SInt32 l = 3;
  UInt32 u = 3;
  float f = 3;
  TKdStringUTF8 utf8("x");
  std::wstring w = L"x";
  PromiseList list(2);
  EXPECT_FALSE(serializer->Read(L"ab", b));
  EXPECT_FALSE(serializer->Read(L"ab", s));
  EXPECT_FALSE(serializer->Read(L"ab", l));
  EXPECT_FALSE(serializer->Read(L"ab", u));
  EXPECT_FALSE(serializer->Read(L"ab", f));
  EXPECT_FALSE(serializer->Read(L"ab", utf8));
  EXPECT_FALSE(serializer->Read(L"ab", w));
  EXPECT_FALSE(serializer->Read(L"ab", list));
  // A scalar takes what the file gives for a missing key; a list is left as it was.
  EXPECT_FALSE(b);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(w, L"");
  EXPECT_EQ(list.size(), 2u);
}

TEST(DataSourceSerializer, WritesFlushAndReadsBack) {
  fixture::TempDir dir;
  const std::string path = dir.path() + "/UserPrefs.xml";
  DataSourceSerializer* writer = DataSourceSerializer::Instance(Wide(path));
  writer->Write<bool>(L"flag", true);
  writer->Write<short>(L"small", -7);
  writer->Write<SInt32>(L"count", 123456);
  // The largest UInt32, which has to survive the trip through text without being cut to the signed
  // range.
  writer->Write<UInt32>(L"colour", 0xFFFFFFFFu);
  writer->Write<float>(L"ratio", 1.5f);
  writer->Write(L"title", TKdStringUTF8(std::wstring(L"Caf\u00e9")));
  // The less-than sign and the ampersand are markup in XML, so this value comes back intact only
  // if saving escapes them and loading undoes it.
  writer->Write<std::wstring>(L"wide", L"a < b & c");
  writer->Write(L"pictures", PromiseList(3));
  // An empty list is still stored as an element. That is why the read below succeeds with no
  // items, where a missing name would report false.
  writer->Write(L"no pictures", PromiseList());
  EXPECT_TRUE(writer->Flush());

  // Read back through a serializer of the same file under another spelling of its name.
  DataSourceSerializer* reader = DataSourceSerializer::Instance(Wide(dir.path() + "/./UserPrefs.xml"));
  // Serializers are told apart by the text of the name, not by the file it leads to. The second
  // spelling therefore gives a new one that loads what Flush wrote; the same spelling would only
  // repeat the values in memory.
  ASSERT_NE(reader, writer);
  bool b = false;
  short s = 0;
  SInt32 l = 0;
  UInt32 u = 0;
  float f = 0;
  TKdStringUTF8 utf8;
  std::wstring w;
  PromiseList pictures;
  // Starts with one item, so the read must empty the list and not merely leave it alone.
  PromiseList none(1);
  EXPECT_TRUE(reader->Read(L"flag", b));
  EXPECT_TRUE(reader->Read(L"small", s));
  EXPECT_TRUE(reader->Read(L"count", l));
  EXPECT_TRUE(reader->Read(L"colour", u));
  EXPECT_TRUE(reader->Read(L"ratio", f));
  EXPECT_TRUE(reader->Read(L"title", utf8));
  EXPECT_TRUE(reader->Read(L"wide", w));
  EXPECT_TRUE(reader->Read(L"pictures", pictures));
  EXPECT_TRUE(reader->Read(L"no pictures", none));
  EXPECT_TRUE(b);
  EXPECT_EQ(s, -7);
  EXPECT_EQ(l, 123456);
  EXPECT_EQ(u, 0xFFFFFFFFu);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(static_cast<std::wstring>(utf8), L"Caf\u00e9");
  EXPECT_EQ(w, L"a < b & c");
  EXPECT_EQ(pictures.size(), 3u);
  EXPECT_TRUE(none.empty());

  // A value that does not convert is reported as not found.
  EXPECT_FALSE(reader->Read(L"wide", l));
  // The variable held 123456 from the read above. A failed conversion overwrites it, so a caller
  // that wants to keep its own default must not read straight into it.
  EXPECT_EQ(l, 0);
}

TEST(DataSourceSerializer, FlushReportsAFileThatCannotBeWritten) {
  fixture::TempDir dir;
  DataSourceSerializer* serializer = DataSourceSerializer::Instance(Wide(dir.path() + "/missing/UserPrefs.xml"));
  serializer->Write<SInt32>(L"n", 1);
  // Swallows the report that the failed flush writes.
  set_diagnostic_sink([](char const*) {});
  EXPECT_FALSE(serializer->Flush());
  set_diagnostic_sink(nullptr);
  // Saving does not create missing folders.
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/missing"));
}

// Persistent sources read their stored values when they are initialised and write them back when they
// end, but only while writing is allowed.
TEST(PersistentDataSources, ReadAndWriteThroughTheSerializerOfAFile) {
  fixture::TempDir dir;
  const std::string path = dir.Write("UserPrefs.xml",
                                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<preferences>\n"
                                     "    <datasource name=\"test-persist-count\">42</datasource>\n"
                                     "    <datasource name=\"test-persist-title\">h\xC3\xA9llo</datasource>\n"
                                     "    <datasource name=\"test-persist-flag\">maybe</datasource>\n"
                                     "    <datasource name=\"test-persist-list\"><listElement/><listElement/></datasource>\n"
                                     "</preferences>\n");
  DataSourceRegistry::instance()->initialize();  // later sources are initialised as they register
  DataSourceSerializer* serializer = DataSourceSerializer::Instance(Wide(path));

  {
    DefaultSerializerSwap swap(serializer, false);
    DataSource<SInt32> count("test-persist-count", 7, true);
    DataSource<TKdStringUTF8> title("test-persist-title", TKdStringUTF8("none"), true);
    DataSource<bool> flag("test-persist-flag", true, true);
    DataSource<PromiseList> list("test-persist-list", PromiseList(), true);
    // Carries the same name as the live count above, so the 9 it keeps is due to the last argument
    // alone and not to a missing entry.
    DataSource<SInt32> transient("test-persist-count", 9, false);
    EXPECT_EQ(count.getValue(), 42);
    EXPECT_EQ(static_cast<std::wstring>(title.getValue()), L"h\u00e9llo");
    EXPECT_TRUE(flag.getValue());  // "maybe" is no bool: the default stays
    // One picture for each of the two listElement children in the file.
    EXPECT_EQ(list.getValue().size(), 2u);
    EXPECT_EQ(transient.getValue(), 9);  // not persistent: nothing is read
    // Changes only the source. With writing not allowed, 43 is dropped when the source ends.
    count = 43;
  }
  // Writing was not allowed: the file keeps 42 even after a flush.
  EXPECT_TRUE(serializer->Flush());
  // Loads the file anew, so the check sees what is on disk and not the serializer's own document.
  EXPECT_EQ(Obx::XmlFile(Wide(path).c_str()).Get<SInt32>(L"/preferences/datasource[@name='test-persist-count']", nullptr), 42);

  {
    // Declared first and therefore destroyed last: the sources below end, and write, while the
    // flag is still true.
    DefaultSerializerSwap swap(serializer, true);
    EXPECT_TRUE(DataSourceSerializer::Validate());
    DataSource<SInt32> count("test-persist-count", 7, true);
    DataSource<PromiseList> list("test-persist-list", PromiseList(), true);
    DataSource<float> added("test-persist-added", 0.5f, true);
    DataSource<short> transient("test-persist-transient", 3, false);
    count = 44;
    list = PromiseList(3);
  }
  // The swap has put the flag back to false at the closing brace.
  EXPECT_FALSE(DataSourceSerializer::Validate());
  EXPECT_TRUE(serializer->Flush());

  Obx::XmlFile saved(Wide(path).c_str());
  EXPECT_EQ(saved.Get<SInt32>(L"/preferences/datasource[@name='test-persist-count']", nullptr), 44);
  // Had no entry in the file and was never assigned, so its default of 0.5 is what gets written
  // when it ends.
  EXPECT_EQ(saved.Get<float>(L"/preferences/datasource[@name='test-persist-added']", nullptr), 0.5f);
  EXPECT_EQ(saved.GetSequence<Promise>(L"/preferences/datasource[@name='test-persist-list']/listElement", nullptr).size(), 3u);
  // No source of this name lived in the second block. Its entry is kept, because a flush saves the
  // whole document and not just the values written last.
  EXPECT_EQ(saved.Get<std::wstring>(L"/preferences/datasource[@name='test-persist-title']", nullptr), L"h\u00e9llo");
  EXPECT_FALSE(saved.Exists(L"/preferences/datasource[@name='test-persist-transient']"));
}

TEST(PersistentDataSources, TheDefaultSerializerReadsNothingAndNeverWrites) {
  DataSourceRegistry::instance()->initialize();
  {
    DataSource<SInt32> count("test-persist-default", 7, true);
    EXPECT_EQ(count.getValue(), 7);
    // No swap is active, so writing is not allowed and the 8 is gone once the source ends. The
    // read below finds no entry for the name.
    count = 8;
  }
  SInt32 value = 0;
  EXPECT_FALSE(DataSourceSerializer::Instance(L"")->Read(L"test-persist-default", value));
}

}  // namespace
