// Property lists: every kind of value comes back whole from a file, a damaged store reads as missing
// with one log line, and a store that could not be read is never written over.
#include "platform/services/property_list.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/files.h"
#include "platform/services/tests/service_fixtures.h"
#include "platform/tests/scoped_fixtures.h"

namespace {

namespace fs = std::filesystem;
using platform::plist::Array;
using platform::plist::Data;
using platform::plist::Dictionary;
using platform::plist::Value;

Value SampleStore() {
  std::string every_byte;
  for (int c = 1; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
  Dictionary user;
  user.Set("uid", Value(int64_t{100000123456789}));  // above 2^32
  user.Set("first_name", Value("Zoë & <Co>"));
  Dictionary root;
  root.Set("launchcount", Value("7"));
  root.Set("negative", Value(int64_t{-5}));
  root.Set("smallest", Value(std::numeric_limits<int64_t>::min()));
  root.Set("largest", Value(std::numeric_limits<int64_t>::max()));
  root.Set("VERSION", Value(1.0));
  root.Set("tenth", Value(0.1));
  root.Set("deny", Value(true));
  root.Set("given", Value(false));
  root.Set("bytes", Value(Data{{0, 1, 2, 255}}));
  root.Set("empty", Value(Data{}));
  root.Set("every byte", Value(every_byte));
  root.Set(every_byte, Value("as a key too"));
  root.Set("user", Value(user));
  root.Set("albums", Value(Array{Value("11"), Value(Array{}), Value(Dictionary{}), Value(int32_t{3})}));
  return Value(root);
}

TEST(PropertyList, EveryKindOfValueComesBackWholeFromAFile) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "store.plist";
  const Value store = SampleStore();
  platform::plist::WriteFile(path, store);
  const std::optional<Value> back = platform::plist::ReadFile(path);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, store);
  // Spot checks of what equality covers, for the reader of a failure.
  const Dictionary& dict = *back->As<Dictionary>();
  EXPECT_EQ(*dict.Find("negative")->As<int64_t>(), -5);
  EXPECT_EQ(*dict.Find("smallest")->As<int64_t>(), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(*dict.Find("user")->As<Dictionary>()->Find("uid")->As<int64_t>(), 100000123456789);
  EXPECT_EQ(*dict.Find("tenth")->As<double>(), 0.1);
  // Keys keep their order.
  std::vector<std::string> keys;
  for (const auto& [key, value] : dict) keys.push_back(key);
  EXPECT_EQ(keys.front(), "launchcount");
  EXPECT_EQ(keys.back(), "albums");
}

TEST(PropertyList, TheXmlIsAnOrdinaryPropertyList) {
  Dictionary dict;
  dict.Set("Version", Value("1.11"));
  dict.Set("UserId", Value(int64_t{-2}));
  const std::string xml = platform::plist::ToXml(Value(dict));
  EXPECT_NE(xml.find("<key>Version</key>"), std::string::npos);
  EXPECT_NE(xml.find("<string>1.11</string>"), std::string::npos);
  EXPECT_NE(xml.find("<integer>-2</integer>"), std::string::npos);
  EXPECT_EQ(platform::plist::FromXml(xml), Value(dict));
}

// The text written is the one stores have always had on disk, byte for byte: the header, a tab per level,
// &, < and > escaped, a CR as a reference (so that another reader does not take it for a line end) and
// every other byte as it is, reals to 17 digits (-0.0 with its sign), data in base-64 lines whose width
// and indentation stop growing below the eighth level.
TEST(PropertyList, TheWriterWritesStoresAsTheyHaveAlwaysBeenWritten) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<uint8_t>(i * 7 + 3));
  const auto first = [&](size_t n) {
    return Data{std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n))};
  };
  Dictionary dict;
  dict.Set("Version", Value("1.11"));
  dict.Set("a <&> key", Value("Zo\xc3\xab & <Co> \"'\t\r\n\x01 ]]>"));
  dict.Set("empty", Value(""));
  dict.Set("count", Value(int64_t{-2}));
  dict.Set("uid", Value(int64_t{100000123456789}));
  Array reals;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  for (const double d : {0.0, -0.0, 1.0, 0.1, -2.5, 1e300, 1e-300, 123456789012345678.0, kInfinity, -kInfinity,
                         std::numeric_limits<double>::quiet_NaN(), 100.0, 1e21, 5e-324})
    reals.push_back(Value(d));
  dict.Set("reals", Value(reals));
  dict.Set("deny", Value(true));
  dict.Set("given", Value(false));
  dict.Set("none", Value(first(0)));
  dict.Set("one", Value(first(1)));
  dict.Set("bytes", Value(first(100)));
  dict.Set("list", Value(Array{}));
  dict.Set("map", Value(Dictionary{}));
  Value deep = Value(Array{Value("deep")});
  for (int level = 0; level < 9; ++level) deep = Value(Array{Value(first(40)), deep});
  dict.Set("deep", deep);
  const std::string want =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n"
      "\t<key>Version</key>\n"
      "\t<string>1.11</string>\n"
      "\t<key>a &lt;&amp;&gt; key</key>\n"
      "\t<string>Zo\xc3\xab &amp; &lt;Co&gt; \"'\t&#13;\n"
      "\x01 ]]&gt;</string>\n"
      "\t<key>empty</key>\n"
      "\t<string></string>\n"
      "\t<key>count</key>\n"
      "\t<integer>-2</integer>\n"
      "\t<key>uid</key>\n"
      "\t<integer>100000123456789</integer>\n"
      "\t<key>reals</key>\n"
      "\t<array>\n"
      "\t\t<real>0.0</real>\n"
      "\t\t<real>-0.0</real>\n"
      "\t\t<real>1</real>\n"
      "\t\t<real>0.10000000000000001</real>\n"
      "\t\t<real>-2.5</real>\n"
      "\t\t<real>1.0000000000000001e+300</real>\n"
      "\t\t<real>1e-300</real>\n"
      "\t\t<real>1.2345678901234568e+17</real>\n"
      "\t\t<real>+infinity</real>\n"
      "\t\t<real>-infinity</real>\n"
      "\t\t<real>nan</real>\n"
      "\t\t<real>100</real>\n"
      "\t\t<real>1e+21</real>\n"
      "\t\t<real>4.9406564584124654e-324</real>\n"
      "\t</array>\n"
      "\t<key>deny</key>\n"
      "\t<true/>\n"
      "\t<key>given</key>\n"
      "\t<false/>\n"
      "\t<key>none</key>\n"
      "\t<data>\n"
      "\t</data>\n"
      "\t<key>one</key>\n"
      "\t<data>\n"
      "\tAw==\n"
      "\t</data>\n"
      "\t<key>bytes</key>\n"
      "\t<data>\n"
      "\tAwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5wMfO1dzj6vH4/wYNFBsiKTA3PkVMU1ph\n"
      "\taG92fYSLkpmgp661vMPK0djf5u30+wIJEBceJSwzOkFIT1ZdZGtyeYCHjpWco6qxuA==\n"
      "\t</data>\n"
      "\t<key>list</key>\n"
      "\t<array/>\n"
      "\t<key>map</key>\n"
      "\t<dict/>\n"
      "\t<key>deep</key>\n"
      "\t<array>\n"
      "\t\t<data>\n"
      "\t\tAwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5wMfO1dzj6vH4/wYNFA==\n"
      "\t\t</data>\n"
      "\t\t<array>\n"
      "\t\t\t<data>\n"
      "\t\t\tAwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5wMfO1dzj6vH4/wYN\n"
      "\t\t\tFA==\n"
      "\t\t\t</data>\n"
      "\t\t\t<array>\n"
      "\t\t\t\t<data>\n"
      "\t\t\t\tAwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5wMfO1dzj\n"
      "\t\t\t\t6vH4/wYNFA==\n"
      "\t\t\t\t</data>\n"
      "\t\t\t\t<array>\n"
      "\t\t\t\t\t<data>\n"
      "\t\t\t\t\tAwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5\n"
      "\t\t\t\t\twMfO1dzj6vH4/wYNFA==\n"
      "\t\t\t\t\t</data>\n"
      "\t\t\t\t\t<array>\n"
      "\t\t\t\t\t\t<data>\n"
      "\t\t\t\t\t\tAwoRGB8mLTQ7QklQV15lbHN6gYiP\n"
      "\t\t\t\t\t\tlp2kq7K5wMfO1dzj6vH4/wYNFA==\n"
      "\t\t\t\t\t\t</data>\n"
      "\t\t\t\t\t\t<array>\n"
      "\t\t\t\t\t\t\t<data>\n"
      "\t\t\t\t\t\t\tAwoRGB8mLTQ7QklQV15l\n"
      "\t\t\t\t\t\t\tbHN6gYiPlp2kq7K5wMfO\n"
      "\t\t\t\t\t\t\t1dzj6vH4/wYNFA==\n"
      "\t\t\t\t\t\t\t</data>\n"
      "\t\t\t\t\t\t\t<array>\n"
      "\t\t\t\t\t\t\t\t<data>\n"
      "\t\t\t\t\t\t\t\tAwoRGB8mLTQ7\n"
      "\t\t\t\t\t\t\t\tQklQV15lbHN6\n"
      "\t\t\t\t\t\t\t\tgYiPlp2kq7K5\n"
      "\t\t\t\t\t\t\t\twMfO1dzj6vH4\n"
      "\t\t\t\t\t\t\t\t/wYNFA==\n"
      "\t\t\t\t\t\t\t\t</data>\n"
      "\t\t\t\t\t\t\t\t<array>\n"
      "\t\t\t\t\t\t\t\t\t<data>\n"
      "\t\t\t\t\t\t\t\tAwoRGB8mLTQ7\n"
      "\t\t\t\t\t\t\t\tQklQV15lbHN6\n"
      "\t\t\t\t\t\t\t\tgYiPlp2kq7K5\n"
      "\t\t\t\t\t\t\t\twMfO1dzj6vH4\n"
      "\t\t\t\t\t\t\t\t/wYNFA==\n"
      "\t\t\t\t\t\t\t\t\t</data>\n"
      "\t\t\t\t\t\t\t\t\t<array>\n"
      "\t\t\t\t\t\t\t\t\t\t<data>\n"
      "\t\t\t\t\t\t\t\tAwoRGB8mLTQ7\n"
      "\t\t\t\t\t\t\t\tQklQV15lbHN6\n"
      "\t\t\t\t\t\t\t\tgYiPlp2kq7K5\n"
      "\t\t\t\t\t\t\t\twMfO1dzj6vH4\n"
      "\t\t\t\t\t\t\t\t/wYNFA==\n"
      "\t\t\t\t\t\t\t\t\t\t</data>\n"
      "\t\t\t\t\t\t\t\t\t\t<array>\n"
      "\t\t\t\t\t\t\t\t\t\t\t<string>deep</string>\n"
      "\t\t\t\t\t\t\t\t\t\t</array>\n"
      "\t\t\t\t\t\t\t\t\t</array>\n"
      "\t\t\t\t\t\t\t\t</array>\n"
      "\t\t\t\t\t\t\t</array>\n"
      "\t\t\t\t\t\t</array>\n"
      "\t\t\t\t\t</array>\n"
      "\t\t\t\t</array>\n"
      "\t\t\t</array>\n"
      "\t\t</array>\n"
      "\t</array>\n"
      "</dict>\n"
      "</plist>\n";
  const std::string xml = platform::plist::ToXml(Value(dict));
  EXPECT_EQ(xml, want);
  // And it reads back to the same value (NaN aside, which equals nothing), -0.0 and the CR included.
  Value back = platform::plist::FromXml(xml);
  EXPECT_EQ(platform::plist::ToXml(back), want);
  EXPECT_TRUE(std::signbit(*back.As<Dictionary>()->Find("reals")->As<Array>()->at(1).As<double>()));
  EXPECT_EQ(*back.As<Dictionary>()->Find("a <&> key")->As<std::string>(), *dict.Find("a <&> key")->As<std::string>());
  const std::string root = platform::plist::ToXml(Value("root"));
  EXPECT_EQ(root.substr(root.find("<plist")), "<plist version=\"1.0\">\n<string>root</string>\n</plist>\n");
}

TEST(PropertyList, DictionarySetReplacesInPlace) {
  Dictionary dict;
  dict.Set("a", Value(int32_t{1}));
  dict.Set("b", Value(int32_t{2}));
  dict.Set("a", Value(int32_t{3}));
  ASSERT_EQ(dict.size(), 2u);
  EXPECT_EQ(dict.begin()->first, "a");
  EXPECT_EQ(*dict.Find("a")->As<int64_t>(), 3);
  EXPECT_TRUE(dict.Erase("a"));
  EXPECT_FALSE(dict.Contains("a"));
}

// The index of the keys follows every change: order of first setting, replacement in place, removal.
TEST(PropertyList, ADictionaryFindsEveryKeyAfterReplacementsAndRemovals) {
  Dictionary dict;
  for (int i = 0; i < 50; ++i) dict.Set("k" + std::to_string(i), Value(int64_t{i}));
  dict.Set("k7", Value("seven"));
  EXPECT_TRUE(dict.Erase("k3"));
  EXPECT_FALSE(dict.Erase("k3"));
  EXPECT_TRUE(dict.Erase("k0"));
  dict.Set("k3", Value("back"));  // set again: now the last
  ASSERT_EQ(dict.size(), 49u);
  std::vector<std::string> order;
  for (const auto& [key, value] : dict) order.push_back(key);
  EXPECT_EQ(order.front(), "k1");
  EXPECT_EQ(order[5], "k7");
  EXPECT_EQ(order.back(), "k3");
  for (int i = 1; i < 50; ++i) {
    const std::string key = "k" + std::to_string(i);
    const Value* value = dict.Find(key);
    ASSERT_NE(value, nullptr) << key;
    const Value want = i == 7 ? Value("seven") : i == 3 ? Value("back") : Value(int64_t{i});
    EXPECT_EQ(*value, want) << key;
  }
  EXPECT_EQ(dict.Find("k0"), nullptr);
  Dictionary copy = dict;
  copy.Set("k1", Value("changed"));
  EXPECT_EQ(*dict.Find("k1"), Value(int64_t{1}));
  EXPECT_EQ(*copy.Find("k1"), Value("changed"));
}

TEST(PropertyList, ValuesThatCannotBeStoredWholeAreRefusedAndTheOldFileStays) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "store.plist";
  Dictionary good;
  good.Set("caption", Value("kept"));
  platform::plist::WriteFile(path, Value(good));

  Dictionary zero_in_text;
  zero_in_text.Set("caption", Value(std::string("cut\0off", 7)));
  EXPECT_THROW(platform::plist::WriteFile(path, Value(zero_in_text)), platform::plist::PlistError);
  Dictionary zero_in_key;
  zero_in_key.Set(std::string("k\0", 2), Value("v"));
  EXPECT_THROW(platform::plist::WriteFile(path, Value(zero_in_key)), platform::plist::PlistError);
  Value deep = Value(Array{});
  for (int i = 0; i < platform::plist::kMaxPlistDepth; ++i) deep = Value(Array{deep});
  EXPECT_THROW(platform::plist::WriteFile(path, deep), platform::plist::PlistError);

  EXPECT_EQ(platform::plist::ReadFile(path), Value(good));
}

// What would be written larger than any read takes is not written: the previous file stays, and the error
// names the file and says why. Whatever grows on writing (escaped texts, indentation) counts.
TEST(PropertyList, AStoreThatWouldBeWrittenPastTheReadLimitIsNotWritten) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "Settings.plist";
  Dictionary kept;
  kept.Set("PaintStyle", Value(int64_t{3}));
  platform::plist::WriteFile(path, Value(kept));
  const size_t limit = platform::plist::kMaxPlistFileBytes;
  Array nested;
  for (int i = 0; i < 700000; ++i) nested.push_back(Value(Array{Value(Array{Value(true)})}));
  const Value too_large[] = {Value(std::string(limit / 4, '>')),  // 4 MiB of text escaped to 16 MiB and more
                             Value(nested),                       // indentation
                             Value(Data{std::vector<uint8_t>(limit, 1)})};
  for (const Value& value : too_large) {
    try {
      platform::plist::WriteFile(path, value);
      ADD_FAILURE() << "written";
    } catch (const platform::plist::PlistError& e) {
      EXPECT_NE(std::string(e.what()).find("Settings.plist: would be larger than 16777216 bytes"), std::string::npos)
          << e.what();
      EXPECT_NE(std::string(e.what()).find("the previous file is kept"), std::string::npos) << e.what();
    }
    EXPECT_EQ(platform::plist::ReadFile(path), Value(kept));
  }
  // Up to the limit a store is written, and reads back.
  const std::string empty_text = platform::plist::ToXml(Value(""));
  const Value largest(std::string(limit - empty_text.size(), 'x'));
  platform::plist::WriteFile(path, largest);
  EXPECT_EQ(fs::file_size(path), limit);
  EXPECT_EQ(platform::plist::ReadFile(path), largest);
}

// The name of the `number`th copy kept of the damaged store at `path`.
fs::path DamagedCopy(const fs::path& path, int number) {
  fs::path copy = path;
  copy += number == 1 ? ".damaged" : ".damaged-" + std::to_string(number);
  return copy;
}

// When the run is ending, a long read stops between slices of its text: the store reads as damaged (never
// as missing), nothing is copied, and it is held, never written over, until a read of it succeeds.
TEST(PropertyList, AReadStoppedByTheRunsEndLeavesTheStoreAsItIs) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "ProgressBarSettings.plist";
  Dictionary many;
  for (int i = 0; i < 50000; ++i) many.Set("k" + std::to_string(i), Value(true));
  platform::plist::WriteFile(path, Value(many));
  const std::optional<std::string> before = platform::ReadWholeFile(path);
  static int asked = 0;
  asked = 0;
  platform::plist::SetReadStop([] { return ++asked > 2; });  // the signal comes during the read
  const fixture::LogCapture log;
  platform::plist::StoreStatus status = platform::plist::StoreStatus::kRead;
  EXPECT_FALSE(platform::plist::ReadDictionaryFile(path, &status).has_value());
  EXPECT_EQ(status, platform::plist::StoreStatus::kDamaged);
  EXPECT_FALSE(platform::plist::WriteFile(path, Value(Dictionary{})));
  EXPECT_FALSE(platform::plist::ReadFile(path).has_value());
  // A small store is read whole still: it takes no time.
  const fs::path small = fs::path(dir.path()) / "Settings.plist";
  platform::plist::WriteFile(small, SampleStore());
  EXPECT_EQ(platform::plist::ReadFile(small), SampleStore());
  platform::plist::SetReadStop(nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("ProgressBarSettings.plist: the run is ending, so it is left as it is and not written"),
            std::string::npos)
      << log.lines()[0];
  EXPECT_EQ(platform::ReadWholeFile(path), before);
  EXPECT_FALSE(fs::exists(DamagedCopy(path, 1)));
  EXPECT_EQ(platform::plist::ReadDictionaryFile(path), many);
  EXPECT_TRUE(platform::plist::WriteFile(path, Value(Dictionary{})));
}

TEST(PropertyList, ADamagedStoreReadsAsMissingWithOneLogLine) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "Settings.plist";
  const std::string whole = platform::plist::ToXml(SampleStore());
  // Cut anywhere before its end, the text is damaged; as a file, it reads as missing and says so once.
  const size_t end = whole.rfind("</plist>");
  for (size_t cut = 0; cut < end; ++cut)
    EXPECT_THROW(platform::plist::FromXml(std::string_view(whole).substr(0, cut)), platform::plist::PlistError) << cut;
  for (const size_t cut : {size_t{0}, size_t{1}, whole.size() / 2, end - 1, end + 3}) {
    for (int number = 1; number <= 3; ++number) fs::remove(DamagedCopy(path, number));
    platform::WriteFileAtomically(path, std::string_view(whole).substr(0, cut));
    const fixture::LogCapture log;
    EXPECT_FALSE(platform::plist::ReadFile(path).has_value()) << "cut at " << cut;
    EXPECT_EQ(log.lines().size(), 1u) << "cut at " << cut;
  }
  using namespace std::string_view_literals;
  const std::string_view damaged[] = {
      "not xml at all"sv,
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key></plist>"sv,
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><date>2011-01-01T00:00:00Z</date></plist>"sv,
      "<?xml version=\"1.0\"?><html><body>not a plist</body></html>"sv,
      // A zero byte in a text, in a key, elsewhere: no XML text holds one.
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>Y\0S</string></dict></plist>"sv,
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a\0b</key><string>YES</string></dict></plist>"sv,
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string><![CDATA[\0]]></string></array></plist>"sv,
      "<?xml version=\"1.0\"?>\0<plist version=\"1.0\"><array/></plist>"sv,
  };
  for (const std::string_view text : damaged) {
    for (int number = 1; number <= 3; ++number) fs::remove(DamagedCopy(path, number));
    platform::WriteFileAtomically(path, text);
    const fixture::LogCapture log;
    EXPECT_FALSE(platform::plist::ReadFile(path).has_value()) << text;
    ASSERT_EQ(log.lines().size(), 1u) << text;
    EXPECT_NE(log.lines()[0].find("Settings.plist"), std::string::npos);
    // Kept beside it before anything can write the store anew.
    EXPECT_NE(log.lines()[0].find("a copy is kept as Settings.plist.damaged"), std::string::npos) << log.lines()[0];
    EXPECT_EQ(platform::ReadWholeFile(DamagedCopy(path, 1)).value_or(""), text);
  }
  // Nested deeper than the reader goes.
  std::string deep = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  for (int i = 0; i < 1000; ++i) deep += "<array>";
  for (int i = 0; i < 1000; ++i) deep += "</array>";
  deep += "</plist>";
  platform::WriteFileAtomically(path, deep);
  const fixture::LogCapture log;
  EXPECT_FALSE(platform::plist::ReadFile(path).has_value());
  EXPECT_EQ(log.lines().size(), 1u);
}

std::string Repeat(std::string_view text, size_t times) {
  std::string repeated;
  repeated.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// A binary property list of `levels` arrays, each holding the next (the innermost empty).
std::string DeepBinaryPropertyList(uint32_t levels) {
  std::string bytes = "bplist00";
  std::vector<uint64_t> offsets;
  const auto big_endian = [&](uint64_t value, int size) {
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(value >> shift));
  };
  for (uint32_t object = 0; object < levels; ++object) {
    offsets.push_back(bytes.size());
    if (object + 1 == levels) {
      bytes.push_back(static_cast<char>(0xA0));
    } else {
      bytes.push_back(static_cast<char>(0xA1));
      big_endian(object + 1, 4);
    }
  }
  const uint64_t table = bytes.size();
  for (const uint64_t offset : offsets) big_endian(offset, 4);
  bytes.append(6, '\0');
  bytes.push_back(4);  // offset size
  bytes.push_back(4);  // reference size
  big_endian(levels, 8);
  big_endian(0, 8);  // the root
  big_endian(table, 8);
  return bytes;
}

// A store nested deeper than the reader goes is damaged like any other, however deep (the library would
// build the whole tree and then free it one stack frame per level), and wherever the tags that seem to
// close its levels hide: what the library reads as a comment, a processing instruction, a quoted value, a
// DOCTYPE or CDATA closes nothing.
TEST(PropertyList, AStoreNestedTooDeepIsDamagedHoweverDeepAndWhateverSeemsToCloseIt) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "HintDialogSettings.plist";
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  const std::string deeper = "nested deeper than " + std::to_string(platform::plist::kMaxPlistDepth) + " levels";
  constexpr size_t kDeep = 200000;
  struct Case {
    const char* name;
    std::string text;
    std::string why;
  };
  const Case cases[] = {
      {"200,000 arrays", head + Repeat("<array>", kDeep) + Repeat("</array>", kDeep) + "</plist>", deeper},
      {"1,000,000 arrays", head + Repeat("<array>", 1000000) + Repeat("</array>", 1000000) + "</plist>", deeper},
      {"1,048,576 arrays never closed", head + Repeat("<array>", size_t{1} << 20) + "</plist>", deeper},
      {"200,000 dictionaries", head + Repeat("<dict><key>k</key>", kDeep) + Repeat("</dict>", kDeep) + "</plist>", deeper},
      {"dictionaries and arrays in turn",
       head + Repeat("<dict><key>k</key><array>", kDeep / 2) + Repeat("</array></dict>", kDeep / 2) + "</plist>", deeper},
      {"an empty root, then arrays", head + "<array/>" + Repeat("<array>", kDeep) + "</plist>", deeper},
      {"closing tags in CDATA", head + Repeat("<array><string><![CDATA[</array>]]></string>", kDeep) + "</plist>", deeper},
      {"closing tags in comments", head + Repeat("<array><!--</array>-->", kDeep) + "</plist>", deeper},
      {"closing tags in instructions", head + Repeat("<array><?x </array> ?>", kDeep) + "</plist>", deeper},
      {"closing tags in quoted values", head + Repeat("<array a=\"&lt;/array>\">", kDeep) + "</plist>", deeper},
      // Not XML: refused at its first fault.
      {"a quoted value holding a tag", head + Repeat("<array a=\"></array>\">", kDeep) + "</plist>",
       "not a valid XML property list"},
      {"DOCTYPE subsets inside", head + Repeat("<array><!DOCTYPE x [ \"]>\" </array> ]>", kDeep) + "</plist>",
       "not a valid XML property list"},
      {"one level too deep", head + Repeat("<array>", 65) + Repeat("</array>", 65) + "</plist>", deeper},
      {"a binary property list 200,000 levels deep", DeepBinaryPropertyList(kDeep), "a binary property list"},
  };
  Dictionary defaults;
  defaults.Set("hint", Value("YES"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.text.size(), platform::plist::kMaxPlistFileBytes);
    platform::WriteFileAtomically(path, c.text);
    const fixture::LogCapture log;
    platform::plist::StoreStatus status = platform::plist::StoreStatus::kRead;
    EXPECT_FALSE(platform::plist::ReadDictionaryFile(path, &status).has_value());
    EXPECT_EQ(status, platform::plist::StoreStatus::kDamaged);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("HintDialogSettings.plist: " + c.why), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("a copy is kept as HintDialogSettings.plist.damaged"), std::string::npos) << log.lines()[0];
    EXPECT_TRUE(platform::ReadWholeFile(DamagedCopy(path, 1)) == c.text);
    // The store starts anew from the defaults.
    platform::plist::WriteFile(path, Value(defaults));
    EXPECT_EQ(platform::plist::ReadDictionaryFile(path), defaults);
    fs::remove(DamagedCopy(path, 1));
  }
  // At the limit a store reads, however its innermost level is written, and writes back as it was.
  Value deepest = Value(Array{});
  for (int depth = 1; depth < platform::plist::kMaxPlistDepth; ++depth) deepest = Value(Array{deepest});
  EXPECT_EQ(platform::plist::FromXml(head + Repeat("<array>", 63) + "<array/>" + Repeat("</array>", 63) + "</plist>"),
            deepest);
  EXPECT_EQ(platform::plist::FromXml(head + Repeat("<array>", 64) + Repeat("</array>", 64) + "</plist>"), deepest);
  Value deepest_dict = Value(Dictionary{});
  std::string dict_text = "<dict><key>x</key><true/></dict>";
  deepest_dict.As<Dictionary>()->Set("x", Value(true));
  for (int depth = 1; depth < platform::plist::kMaxPlistDepth; ++depth) {
    Dictionary outer;
    outer.Set("k", deepest_dict);
    deepest_dict = Value(outer);
    dict_text = "<dict><key>k</key>" + dict_text + "</dict>";
  }
  EXPECT_EQ(platform::plist::FromXml(head + dict_text + "</plist>"), deepest_dict);
  EXPECT_EQ(platform::plist::FromXml(platform::plist::ToXml(deepest_dict)), deepest_dict);
}

// Odd texts: what the reader reads it reads as a property list means it, and the rest is refused as
// damaged (never read otherwise): keys and values strictly in turn, one value at the root, no entity
// declared, numbers as written. A <plist> element inside an array lends its values to the array; a CDATA
// section holds any text up to its "]]>"; entities and references are decoded, other bytes kept as they
// are (carriage returns and control characters too).
TEST(PropertyList, OddTextsReadAsMeantOrAreRefused) {
  const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  const auto plist = [&](const std::string& body) { return head + body + "</plist>"; };
  const auto dict = [](std::initializer_list<std::pair<std::string, Value>> entries) {
    Dictionary d;
    for (const auto& [key, value] : entries) d.Set(key, value);
    return Value(d);
  };
  Array long_array;
  std::string long_text;
  for (int i = 0; i < 129; ++i) {
    long_array.push_back(Value("x"));
    long_array.push_back(dict({{"k", Value(false)}}));
    long_text += "<string>x</string><dict><key>k</key><false/></dict><!-- -->";
  }
  struct Case {
    std::string text;
    std::optional<Value> want;  // empty: refused
  };
  const Case cases[] = {
      {platform::plist::ToXml(SampleStore()), SampleStore()},
      {plist("<dict><key>a</key><integer>1</integer><key>b</key><integer>2</integer>"
             "<key>a</key><integer>3</integer></dict>"),
       dict({{"a", Value(int64_t{3})}, {"b", Value(int64_t{2})}})},
      {plist("<dict><key /><true/></dict>"), dict({{"", Value(true)}})},
      {plist("<dict><key>a</key><!-- c --><?p x?><string>x</string></dict>"), dict({{"a", Value("x")}})},
      {plist("<dict a=\"&lt;dict>\"><key><![CDATA[<k>]]>&amp;</key ><dict></dict ><key>z</key><array/></dict>"),
       dict({{"<k>&", Value(Dictionary{})}, {"z", Value(Array{})}})},
      {plist("<array>" + long_text + "</array>"), Value(long_array)},
      {"<array/>", Value(Array{})},
      {plist("<array><plist><dict/></plist></array>"), Value(Array{Value(Dictionary{})})},
      {plist("<array><plist><true/><false/></plist><string>x</string></array>"),
       Value(Array{Value(true), Value(false), Value("x")})},
      {plist("<string><![CDATA[a>b<c]]></string>"), Value("a>b<c")},
      {plist("<string><![CDATA[]>]]]]><![CDATA[>]]></string>"), Value("]>]]>")},
      // A CDATA section that starts with "&" holds no reference: its bytes come back as they are, in a
      // file read in the stores' own encoding (a control byte, a Latin-1 byte) as in UTF-8.
      {plist("<string>\x01<![CDATA[&\xc3\xa9t\xc3\xa9]]></string>"), Value("\x01&\xc3\xa9t\xc3\xa9")},
      {plist("<string>\xe9<![CDATA[&\xe9t\xe9]]></string>"), Value("\xe9&\xe9t\xe9")},
      {plist("<string><![CDATA[&\xc3\xa9t\xc3\xa9]]></string>"), Value("&\xc3\xa9t\xc3\xa9")},
      {plist("<string>&#233;&#x263a;&#13;&lt;&quot;&apos;</string>"), Value("\xc3\xa9\xe2\x98\xba\r<\"'")},
      {plist("<string>a\r\nb\x01\x7f\xff</string>"), Value("a\r\nb\x01\x7f\xff")},
      {plist("<integer> 5 </integer>"), Value(int64_t{5})},
      {plist("<integer>+5</integer>"), Value(int64_t{5})},
      {plist("<integer>-9223372036854775808</integer>"), Value(std::numeric_limits<int64_t>::min())},
      {plist("<real>-infinity</real>"), Value(-std::numeric_limits<double>::infinity())},
      {plist("<real>1e-5</real>"), Value(1e-5)},
      {plist("<data>AA\n==</data>"), Value(Data{{0}})},
      {plist("<data></data>"), Value(Data{})},
      // Refused.
      {plist("<dict><key>a</key><key>b</key><key>c</key><integer>1</integer></dict>"), std::nullopt},
      {plist("<dict><key>a</key><true/><key>dangling</key></dict>"), std::nullopt},
      {plist("<array><key>k</key></array>"), std::nullopt},
      {plist("<dict/><key>a</key><true/>"), std::nullopt},
      {plist("<dict><string>a</string><true/></dict>"), std::nullopt},
      {plist("<dict><key>a</key><true/></dict><dict><key>ignored</key><true/></dict>"), std::nullopt},
      {plist("<dict><key>a</key><true/></array>"), std::nullopt},
      {plist("<array/>") + "<array/>", std::nullopt},
      {"<!DOCTYPE plist [ <!ENTITY e \"]>\"> ]><plist><dict><key>d</key><dict/></dict></plist>", std::nullopt},
      {"<!DOCTYPE plist SYSTEM \"x.dtd\"><plist><string>&e;</string></plist>", std::nullopt},
      {plist("<array><plist/></array>"), std::nullopt},
      {plist("<dict><plist><key>a</key><true/></plist></dict>"), std::nullopt},
      {plist("<string>a<b/></string>"), std::nullopt},
      {plist("<array>text</array>"), std::nullopt},
      {plist("<integer>010</integer>"), std::nullopt},
      {plist("<integer>0x10</integer>"), std::nullopt},
      {plist("<integer>18446744073709551615</integer>"), std::nullopt},
      {plist("<integer>5x</integer>"), std::nullopt},
      {plist("<integer></integer>"), std::nullopt},
      {plist("<real>1.5x</real>"), std::nullopt},
      {plist("<data>AA=</data>"), std::nullopt},
      {plist("<data>!!!!</data>"), std::nullopt},
      {plist("<true>x</true>"), std::nullopt},
      {plist("<date>2011-01-01T00:00:00Z</date>"), std::nullopt},
      {plist(""), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.want) {
      const Value value = platform::plist::FromXml(c.text);
      EXPECT_EQ(value, *c.want) << "read as:\n" << platform::plist::ToXml(value);
    } else {
      EXPECT_THROW(platform::plist::FromXml(c.text), platform::plist::PlistError);
    }
  }
}

// A text comes back as it was written whatever is beside it in the file. A long CDATA section, which expat
// hands over in pieces, reads exactly beside a control byte or a Latin-1 byte (which make the file read in
// the stores' own encoding), beside UTF-8, and in a store declared ISO-8859-1 (whose letters read as
// UTF-8); so does the file the program then writes.
TEST(PropertyList, ALongCdataReadsExactlyWhateverIsBesideItAndIsWrittenBackSo) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "PaintAndShareSettings.plist";
  std::string mixed;  // "&", "<" and "]" as letters, and line ends of every kind
  for (int i = 0; i < 1200; ++i) mixed += i % 100 == 0 ? "&x<y]\r\n\n\r" : "abc";
  struct Case {
    const char* name;
    std::string declaration;
    std::string beside_in_file;
    std::string beside;  // as read
  };
  const Case cases[] = {
      {"a control byte", "", "a\x01" "b", "a\x01" "b"},
      {"a Latin-1 byte", "", "caf\xe9", "caf\xe9"},
      {"UTF-8", "", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"a Latin-1 byte, declared so", " encoding=\"ISO-8859-1\"", "caf\xe9\x01", "caf\xc3\xa9\x01"},
  };
  const std::string texts[] = {std::string(3000, 'a'), mixed, std::string(300'000, 'a') + mixed};
  for (const Case& c : cases) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(std::string(c.name) + ", a CDATA of " + std::to_string(text.size()) + " bytes");
      platform::WriteFileAtomically(
          path, "<?xml version=\"1.0\"" + c.declaration + "?>\n<plist version=\"1.0\"><dict><key>k</key><string>" +
                    "<![CDATA[" + text + "]]></string><key>l</key><string>" + c.beside_in_file +
                    "</string></dict></plist>\n");
      Dictionary want;
      want.Set("k", Value(text));
      want.Set("l", Value(c.beside));
      for (const char* read : {"as found", "as the program wrote it"}) {
        SCOPED_TRACE(read);
        const std::optional<Dictionary> back = platform::plist::ReadDictionaryFile(path);
        ASSERT_TRUE(back.has_value());
        const std::string* k = back->Find("k")->As<std::string>();
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->size(), text.size());
        EXPECT_TRUE(*k == text);
        EXPECT_EQ(*back->Find("l"), Value(c.beside));
        ASSERT_TRUE(platform::plist::WriteFile(path, Value(*back)));
      }
    }
  }
}

// The stores' elements limit lands on its side: a text of exactly max_elements elements (its plist
// element and keys counted) reads, one more is damaged; the stores' own limit as a store file too.
TEST(PropertyList, AStoreAtTheElementLimitReadsAndOnePastIsDamaged) {
  const auto text = [](size_t elements) {
    std::string t = "<plist><dict><key>a</key><array>";
    for (size_t i = 4; i < elements; ++i) t += "<true/>";
    return t + "</array></dict></plist>";
  };
  for (const size_t limit : {size_t{5}, size_t{1000}}) {
    SCOPED_TRACE(limit);
    const platform::plist::ReadLimits limits{.max_elements = limit};
    const Value at_limit = platform::plist::FromXml(text(limit), limits);
    EXPECT_EQ(at_limit.As<Dictionary>()->Find("a")->As<Array>()->size(), limit - 4);
    try {
      platform::plist::FromXml(text(limit + 1), limits);
      ADD_FAILURE() << "read";
    } catch (const platform::plist::PlistError& e) {
      EXPECT_EQ(std::string(e.what()), "holds more than " + std::to_string(limit) + " elements");
    }
  }
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "ProgressBarSettings.plist";
  for (const size_t elements : {platform::plist::kMaxPlistElements, platform::plist::kMaxPlistElements + 1}) {
    platform::WriteFileAtomically(path, text(elements));
    fs::remove(DamagedCopy(path, 1));
    platform::plist::StoreStatus status = platform::plist::StoreStatus::kMissing;
    const fixture::LogCapture log;
    const std::optional<Dictionary> read = platform::plist::ReadDictionaryFile(path, &status);
    const bool at_limit = elements == platform::plist::kMaxPlistElements;
    EXPECT_EQ(read.has_value(), at_limit) << elements;
    EXPECT_EQ(status, at_limit ? platform::plist::StoreStatus::kRead : platform::plist::StoreStatus::kDamaged);
    EXPECT_EQ(log.Contains("holds more than 2000000 elements"), !at_limit);
  }
}

// Each container is made at the size it ends with, whatever the others hold: 10,000 small arrays inside a
// root of 10,000 items take room for their own few items each, not for the root's count.
TEST(PropertyList, EachContainerIsMadeAtItsOwnSize) {
  constexpr int kItems = 10'000;
  std::string text = "<plist><array>";
  for (int i = 0; i < kItems; ++i) {
    std::string items;
    for (int n = 0; n < i % 4; ++n) items += "<integer>1</integer>";
    text += i % 2 == 0 ? "<array>" + items + "</array>" : "<dict><key>k</key><array>" + items + "</array></dict>";
  }
  text += "</array></plist>";
  const Value value = platform::plist::FromXml(text);
  const Array& root = *value.As<Array>();
  ASSERT_EQ(root.size(), size_t{kItems});
  EXPECT_EQ(root.capacity(), root.size());
  size_t room = 0;
  for (int i = 0; i < kItems; ++i) {
    const Value& item = root[static_cast<size_t>(i)];
    const Array& array = item.Is<Array>() ? *item.As<Array>() : *item.As<Dictionary>()->Find("k")->As<Array>();
    EXPECT_EQ(array.size(), static_cast<size_t>(i % 4)) << i;
    room += array.capacity();
  }
  EXPECT_EQ(room, size_t{kItems / 4 * (0 + 1 + 2 + 3)});
}

// A store whose values cannot be held in memory is damaged, not the end of the program: a copy is kept,
// the line says what happened, and the store starts anew. (The failing allocation is played by the
// question the read asks between slices of its text.)
TEST(PropertyList, AStoreWhoseValuesDoNotFitInMemoryIsDamaged) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "HintDialogSettings.plist";
  Dictionary many;
  for (int i = 0; i < 50000; ++i) many.Set("k" + std::to_string(i), Value(true));
  platform::plist::WriteFile(path, Value(many));
  const std::optional<std::string> before = platform::ReadWholeFile(path);
  platform::plist::SetReadStop([]() -> bool { throw std::bad_alloc(); });
  const fixture::LogCapture log;
  platform::plist::StoreStatus status = platform::plist::StoreStatus::kRead;
  EXPECT_FALSE(platform::plist::ReadDictionaryFile(path, &status).has_value());
  platform::plist::SetReadStop(nullptr);
  EXPECT_EQ(status, platform::plist::StoreStatus::kDamaged);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("its values could not be held in memory; a copy is kept as "
                                 "HintDialogSettings.plist.damaged"),
            std::string::npos)
      << log.lines()[0];
  EXPECT_EQ(platform::ReadWholeFile(DamagedCopy(path, 1)), before);
  EXPECT_TRUE(platform::plist::WriteFile(path, Value(Dictionary{})));
}

// What the reader refuses it names in a short line, however long the text; a byte-order mark before
// UTF-8 is passed over, and a store in UTF-16 is named so.
TEST(PropertyList, RefusedFormsAreNamedInShortLines) {
  using namespace std::string_literals;
  const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  const auto plist = [&](const std::string& body) { return head + body + "</plist>"; };
  const std::string long_name(100'000, 'n');
  struct Case {
    std::string text;
    std::string why;
  };
  // Cut at 40 bytes, or before a UTF-8 letter that the 40th byte would cut in two.
  const std::string e_acute = "\xc3\xa9", euro = "\xe2\x82\xac", smile = "\xf0\x9f\x98\x80";
  const std::string cut_name = std::string(39, 'n') + e_acute + "n";
  const std::string cut_integer = std::string(38, '7') + euro + "7";
  const std::string cut_real = std::string(37, '1') + smile;
  const std::string cut_boolean = std::string(39, ' ') + e_acute + e_acute;
  const std::string whole_letters = std::string(38, '7') + e_acute + "7";
  const std::string long_encoding = "X-" + std::string(38, 'e') + "-1";
  const auto declared = [&](const std::string& name) {
    return "<?xml version=\"1.0\" encoding=\"" + name + "\"?><plist><string>caf\xe9</string></plist>";
  };
  const Case cases[] = {
      {plist("<" + long_name + "/>"),
       "holds a <" + long_name.substr(0, 40) + "...> element, which no property list holds"},
      {plist("<" + cut_name + "/>"), "holds a <" + std::string(39, 'n') + "...> element, which no property list holds"},
      {plist("<integer>" + cut_integer + "</integer>"),
       "holds an integer that is not one: \"" + std::string(38, '7') + "...\""},
      {plist("<integer>" + whole_letters + "</integer>"),
       "holds an integer that is not one: \"" + std::string(38, '7') + e_acute + "...\""},
      {plist("<real>" + cut_real + "</real>"), "holds a real that is not one: \"" + std::string(37, '1') + "...\""},
      {plist("<false>" + cut_boolean + "</false>"),
       "holds text in a boolean (<false>" + std::string(39, ' ') +
           "...</false>), which these stores never hold: a boolean is <true/> or <false/>"},
      {declared("ISO-8859-15"), "declared in ISO-8859-15, which these stores never are (not read)"},
      {declared("windows-1250"), "declared in windows-1250, which these stores never are (not read)"},
      {declared(long_encoding), "declared in " + long_encoding.substr(0, 40) + "..., which these stores never are (not read)"},
      {plist("<integer>" + std::string(100'000, '7') + "</integer>"),
       "holds an integer that is not one: \"" + std::string(40, '7') + "...\""},
      {plist("<date>2011-01-01T00:00:00Z</date>"), "holds a date (<date>), which these stores never hold"},
      {plist("<true>yes</true>"),
       "holds text in a boolean (<true>yes</true>), which these stores never hold: a boolean is <true/> or <false/>"},
      {"\xFF\xFE<\0?\0x\0m\0l\0"s, "in UTF-16, which these stores never are (not read)"},
      {"<\0?\0x\0m\0l\0"s, "in UTF-16, which these stores never are (not read)"},
      {"\0<\0?\0x\0m\0l"s, "in UTF-16, which these stores never are (not read)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      platform::plist::FromXml(c.text);
      ADD_FAILURE() << "read";
    } catch (const platform::plist::PlistError& e) {
      EXPECT_EQ(std::string(e.what()), c.why);
    }
  }
}

// A byte-order mark before a store is passed over, whatever the store: UTF-8, a control byte or a Latin-1
// byte (read in the stores' own encoding), declared ISO-8859-1 or windows-1252, or no declaration at all.
TEST(PropertyList, AByteOrderMarkIsPassedOverBeforeEveryKindOfStore) {
  const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  struct Case {
    std::string text;  // after the mark
    Value want;
  };
  const Case cases[] = {
      {head + "<string>x</string></plist>", Value("x")},
      {head + "<string>caf\xc3\xa9</string></plist>", Value("caf\xc3\xa9")},
      {head + "<string>a\x01</string></plist>", Value("a\x01")},
      {head + "<string>caf\xe9</string></plist>", Value("caf\xe9")},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>caf\xe9</string></plist>", Value("caf\xc3\xa9")},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><plist><string>\x80</string></plist>", Value("\xe2\x82\xac")},
      {"<plist><true/></plist>", Value(true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      EXPECT_EQ(platform::plist::FromXml("\xEF\xBB\xBF" + c.text), c.want);
    } catch (const platform::plist::PlistError& e) {
      ADD_FAILURE() << "refused: " << e.what();
    }
  }
}

// A store declared in an encoding of one byte a letter that XML readers know, under its usual names and in
// any case, reads as it declares: its letters, references, CDATA and keys as UTF-8 (a control byte as the
// byte it is), and the program writes it back as UTF-8 that reads the same. windows-1252's five undefined
// bytes read as the control characters of their number, as web browsers read them. A store in ASCII reads
// whatever it declares.
TEST(PropertyList, AStoreDeclaredInASingleByteEncodingReadsAsItDeclaresAndIsWrittenInUtf8) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "Settings.plist";
  const std::string latin1_file = "caf\xe9 \xa9\xff\x80\x9f";
  const std::string latin1_read = "caf\xc3\xa9 \xc2\xa9\xc3\xbf\xc2\x80\xc2\x9f";
  const std::string windows_file = "caf\xe9 \x80\x8a\x93q\x94\x99\x9f\x83\x88";
  const std::string windows_read = "caf\xc3\xa9 \xe2\x82\xac\xc5\xa0\xe2\x80\x9cq\xe2\x80\x9d\xe2\x84\xa2\xc5\xb8\xc6\x92\xcb\x86";
  struct Case {
    std::string encoding;
    std::string in_file;
    std::string read;
  };
  const Case cases[] = {
      {"ISO-8859-1", latin1_file, latin1_read},
      {"iso-8859-1", latin1_file, latin1_read},
      {"ISO_8859-1", latin1_file, latin1_read},
      {"latin1", latin1_file, latin1_read},
      {"ISO8859-1", latin1_file, latin1_read},
      {"L1", latin1_file, latin1_read},
      {"ISO-8859-1", "\xc3\xa9", "\xc3\x83\xc2\xa9"},  // what would be UTF-8 is two letters here
      {"ISO-8859-1", "a\x01\xe9", "a\x01\xc3\xa9"},
      {"windows-1252", windows_file, windows_read},
      {"Windows-1252", windows_file, windows_read},
      {"cp1252", windows_file, windows_read},
      {"windows-1252", "\x81\x8d\x8f\x90\x9d", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
      {"windows-1252", "\x01\x93\xe9", "\x01\xe2\x80\x9c\xc3\xa9"},
      {"ISO-8859-15", "cafe", "cafe"},
      {"UTF-8", "caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding + ": " + c.in_file);
    // In a key, in a text beside a reference and a CDATA section, and in a text of its own.
    platform::WriteFileAtomically(path, "<?xml version=\"1.0\" encoding=\"" + c.encoding +
                                            "\"?>\n<plist version=\"1.0\"><dict><key>" + c.in_file +
                                            "</key><string>" + c.in_file + "&#233;<![CDATA[" + c.in_file +
                                            "&]]></string><key>k</key><string>" + c.in_file +
                                            "</string></dict></plist>\n");
    Dictionary want;
    want.Set(c.read, Value(c.read + "\xc3\xa9" + c.read + "&"));
    want.Set("k", Value(c.read));
    for (const char* read : {"as found", "as the program wrote it"}) {
      SCOPED_TRACE(read);
      const std::optional<Dictionary> back = platform::plist::ReadDictionaryFile(path);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(Value(*back), Value(want)) << "read as:\n" << platform::plist::ToXml(Value(*back));
      ASSERT_TRUE(platform::plist::WriteFile(path, Value(*back)));
      EXPECT_TRUE(platform::ReadWholeFile(path)->starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    }
  }
}

// Each damage of a store keeps its own copy and never replaces an earlier one (the first holds the
// settings last saved whole); the copies are few and hold no more than the reader reads, in all.
TEST(PropertyList, LaterDamagesKeepTheEarlierCopies) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "HintDialogSettings.plist";
  for (int damage = 1; damage <= 4; ++damage) {
    platform::WriteFileAtomically(path, "damage " + std::to_string(damage));
    const fixture::LogCapture log;
    EXPECT_FALSE(platform::plist::ReadFile(path).has_value());
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string want = damage <= 3 ? "a copy is kept as " + DamagedCopy(path, damage).filename().string()
                                         : "no copy kept: 3 copies are kept already";
    EXPECT_NE(log.lines()[0].find(want), std::string::npos) << log.lines()[0];
  }
  for (int number = 1; number <= 3; ++number)
    EXPECT_EQ(platform::ReadWholeFile(DamagedCopy(path, number)), "damage " + std::to_string(number));
  EXPECT_FALSE(fs::exists(DamagedCopy(path, 4)));

  // Two copies of 9 MiB would hold more than the reader reads: the second damage keeps none, a small one
  // after it does.
  const fs::path large = fs::path(dir.path()) / "Settings.plist";
  const std::string nine_mib(size_t{9} << 20, 'x');
  for (const auto& [text, want] : {std::pair{nine_mib, std::string("a copy is kept as Settings.plist.damaged")},
                                   std::pair{nine_mib, std::string("no copy kept: the copies kept already hold")},
                                   std::pair{std::string("small"), std::string("a copy is kept as Settings.plist.damaged-2")}}) {
    platform::WriteFileAtomically(large, text);
    const fixture::LogCapture log;
    EXPECT_FALSE(platform::plist::ReadFile(large).has_value());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(want), std::string::npos) << log.lines()[0];
  }
  EXPECT_EQ(fs::file_size(DamagedCopy(large, 1)), nine_mib.size());
  EXPECT_EQ(platform::ReadWholeFile(DamagedCopy(large, 2)), "small");
}

TEST(PropertyList, AMissingStoreIsSilentAndAFolderIsUnreadable) {
  const fixture::TempDir dir;
  const fixture::LogCapture log;
  EXPECT_FALSE(platform::plist::ReadFile(fs::path(dir.path()) / "absent.plist").has_value());
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(platform::plist::ReadFile(dir.path()).has_value());
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST(PropertyList, ReadDictionaryFileRefusesOtherRoots) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "list.plist";
  platform::plist::WriteFile(path, Value(Array{Value("a")}));
  const fixture::LogCapture log;
  EXPECT_FALSE(platform::plist::ReadDictionaryFile(path).has_value());
  EXPECT_EQ(log.lines().size(), 1u);
}

// --- Stores that cannot be read ---

// A sparse file of `size` bytes that starts with `head`: cheap however large it looks.
void WriteSparseFile(const fs::path& path, const std::string& head, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

struct stat StatOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

constexpr off_t kOneGigabyte = off_t{1} << 30;

TEST(PropertyList, AStoreLargerThanTheReadLimitIsMovedAsideOnceAndNeverCopied) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "VersionInfo.plist";
  const fs::path aside = fs::path(dir.path()) / "VersionInfo.plist.damaged";
  const std::string head = platform::plist::ToXml(SampleStore());
  WriteSparseFile(path, head, kOneGigabyte);
  const ino_t inode = StatOf(path).st_ino;

  const fixture::LogCapture log;
  platform::plist::StoreStatus status = platform::plist::StoreStatus::kRead;
  EXPECT_FALSE(platform::plist::ReadFile(path, &status).has_value());
  EXPECT_EQ(status, platform::plist::StoreStatus::kDamaged);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("moved aside as VersionInfo.plist.damaged"), std::string::npos) << log.lines()[0];
  // Renamed, not copied: the same file under the new name, and no second one.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_EQ(StatOf(aside).st_ino, inode);
  EXPECT_EQ(StatOf(aside).st_size, kOneGigabyte);

  // The store starts anew; the next reads find it and set nothing more aside.
  platform::plist::WriteFile(path, SampleStore());
  for (int launch = 0; launch < 2; ++launch) EXPECT_EQ(platform::plist::ReadFile(path), SampleStore());
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(StatOf(aside).st_ino, inode);

  // A damaged file that grew beyond the limit after it was read is renamed too, never copied.
  const fs::path grown = fs::path(dir.path()) / "saveData.plist";
  WriteSparseFile(grown, "<plist>", kOneGigabyte);
  const ino_t grown_inode = StatOf(grown).st_ino;
  EXPECT_NE(platform::plist::KeepDamagedCopy(grown).find("moved aside as saveData.plist.damaged"), std::string::npos);
  EXPECT_EQ(StatOf(fs::path(dir.path()) / "saveData.plist.damaged").st_ino, grown_inode);

  // Nothing in the folder holds more data than the reader reads.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_LE(static_cast<uint64_t>(StatOf(entry.path()).st_blocks) * 512, platform::plist::kMaxPlistFileBytes)
        << entry.path();
}

TEST(PropertyList, AStoreThatCanBeNeitherReadNorMovedAsideIsLeftAsItIsAndNotWritten) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "Settings.plist";
  const fs::path aside = fs::path(dir.path()) / "Settings.plist.damaged";
  WriteSparseFile(path, "the user's settings", kOneGigabyte);
  const struct stat before = StatOf(path);
  // Folders take every name of the copies: the file cannot be renamed aside.
  for (int number = 1; number <= 3; ++number) fs::create_directories(DamagedCopy(path, number) / "in the way");

  Dictionary defaults;
  defaults.Set("PaintStyle", Value(int64_t{6}));
  const fixture::LogCapture log;
  EXPECT_FALSE(platform::plist::ReadDictionaryFile(path).has_value());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("Settings.plist"), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("left as it is and not written"), std::string::npos) << log.lines()[0];
  // Written at exit, read at the next use, written again: the file stays as it was, with no more lines.
  for (int round = 0; round < 2; ++round) {
    EXPECT_NO_THROW(platform::plist::WriteFile(path, Value(defaults)));
    EXPECT_FALSE(platform::plist::ReadFile(path).has_value());
  }
  EXPECT_EQ(log.lines().size(), 1u);
  const struct stat after = StatOf(path);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  std::string head(19, '\0');
  std::ifstream(path, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
  EXPECT_EQ(head, "the user's settings");
  EXPECT_TRUE(fs::is_directory(aside / "in the way"));

  // Once the way is clear, the next read moves it aside and the store may be written again.
  for (int number = 1; number <= 3; ++number) fs::remove_all(DamagedCopy(path, number));
  EXPECT_FALSE(platform::plist::ReadFile(path).has_value());
  ASSERT_EQ(log.lines().size(), 2u);
  EXPECT_NE(log.lines()[1].find("moved aside as Settings.plist.damaged"), std::string::npos) << log.lines()[1];
  EXPECT_EQ(StatOf(aside).st_ino, before.st_ino);
  platform::plist::WriteFile(path, Value(defaults));
  EXPECT_EQ(platform::plist::ReadDictionaryFile(path), defaults);
}

// A store that cannot be read, set aside while an earlier copy is there, takes the next free name: the
// earlier copy stays as it was and the line names the file that holds the store now.
TEST(PropertyList, AStoreSetAsideTakesTheNextFreeNameAndLeavesTheEarlierCopy) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "Settings.plist";
  platform::WriteFileAtomically(DamagedCopy(path, 1), "the first damage");
  const ino_t first = StatOf(DamagedCopy(path, 1)).st_ino;
  WriteSparseFile(path, platform::plist::ToXml(SampleStore()), kOneGigabyte);
  const ino_t inode = StatOf(path).st_ino;

  const fixture::LogCapture log;
  EXPECT_FALSE(platform::plist::ReadFile(path).has_value());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("moved aside as Settings.plist.damaged-2"), std::string::npos) << log.lines()[0];
  EXPECT_EQ(StatOf(DamagedCopy(path, 1)).st_ino, first);
  EXPECT_EQ(StatOf(DamagedCopy(path, 2)).st_ino, inode);
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

// The user's settings and a long text with one zero byte: a damaged store.
std::string DamagedSettings(size_t text_bytes) {
  Dictionary settings;
  settings.Set("PaintStyle", Value(int64_t{3}));
  settings.Set("Note", Value(std::string(text_bytes, 'n')));
  std::string xml = platform::plist::ToXml(Value(settings));
  xml[xml.find("nnnn")] = '\0';
  return xml;
}

// The damaged store at `path` of which no copy can be kept (`why`): read as missing with one line that
// says so and that the store is held; the defaults written at exit and the reads after leave it byte for
// byte, with no more lines.
void ExpectHeld(const fs::path& path, const std::string& why) {
  const std::optional<std::string> before = platform::ReadWholeFile(path);
  ASSERT_TRUE(before.has_value());
  const fixture::LogCapture log;
  EXPECT_FALSE(platform::plist::ReadDictionaryFile(path).has_value());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find(path.filename().string() + ": holds a zero byte"), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("no copy kept: "), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find(why), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("so it is left as it is and not written"), std::string::npos) << log.lines()[0];
  Dictionary defaults;
  defaults.Set("PaintStyle", Value(int64_t{6}));
  for (int launch = 0; launch < 2; ++launch) {
    EXPECT_NO_THROW(platform::plist::WriteFile(path, Value(defaults)));
    EXPECT_FALSE(platform::plist::ReadDictionaryFile(path).has_value());
  }
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(platform::ReadWholeFile(path) == before);
}

TEST(PropertyList, ADamagedStoreOfWhichNoCopyCanBeKeptIsHeld) {
  const fixture::TempDir dir;
  {
    SCOPED_TRACE("every name of the copies is taken");
    const fs::path path = fs::path(dir.path()) / "HintDialogSettings.plist";
    for (int number = 1; number <= 3; ++number)
      platform::WriteFileAtomically(DamagedCopy(path, number), "damage " + std::to_string(number));
    platform::WriteFileAtomically(path, DamagedSettings(100));
    ExpectHeld(path, "3 copies are kept already");
    for (int number = 1; number <= 3; ++number)
      EXPECT_EQ(platform::ReadWholeFile(DamagedCopy(path, number)), "damage " + std::to_string(number));
  }
  {
    SCOPED_TRACE("the copies would hold more than the reader reads");
    const fs::path path = fs::path(dir.path()) / "Settings.plist";
    platform::WriteFileAtomically(DamagedCopy(path, 1), std::string(size_t{9} << 20, 'x'));
    platform::WriteFileAtomically(path, DamagedSettings(size_t{8} << 20));
    ExpectHeld(path, "the copies kept already hold");
    EXPECT_FALSE(fs::exists(DamagedCopy(path, 2)));
  }
}

// A memory file system of `size` mounted on `folder` (as root, where mounting is allowed); unmounted at
// the end.
class SmallDisk {
 public:
  SmallDisk(const fs::path& folder, const char* size) : folder_(folder) {
    fs::create_directories(folder);
    if (::geteuid() != 0) {
      why_not_ = "mounting a small file system needs root";
    } else if (::mount("tinvolo-test", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) {
      why_not_ = std::string("a small file system cannot be mounted here: ") + std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (why_not_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  // Empty when the file system is mounted, else why not.
  const std::string& why_not() const { return why_not_; }

 private:
  fs::path folder_;
  std::string why_not_;
};

// On a nearly full disk the copy of a damaged store cannot be written: the store is held byte for byte;
// once space is free, the next read keeps the copy and the store may be written anew.
TEST(PropertyList, ADamagedStoreOnAFullDiskIsHeldByteForByte) {
  const fixture::TempDir dir;
  const fs::path folder = fs::path(dir.path()) / "disk";
  const SmallDisk disk(folder, "1m");
  if (!disk.why_not().empty()) GTEST_SKIP() << disk.why_not();
  const fs::path path = folder / "Settings.plist";
  platform::WriteFileAtomically(path, DamagedSettings(100 * 1024));
  // Fill the disk, then free 40 KB.
  const fs::path filler = folder / "filler";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'f');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
  }
  fs::resize_file(filler, fs::file_size(filler) - 40 * 1024);

  ExpectHeld(path, "Settings.plist.damaged: cannot write: No space left on device");
  EXPECT_FALSE(fs::exists(DamagedCopy(path, 1)));

  fs::remove(filler);
  const fixture::LogCapture log;
  EXPECT_FALSE(platform::plist::ReadDictionaryFile(path).has_value());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("a copy is kept as Settings.plist.damaged"), std::string::npos) << log.lines()[0];
  Dictionary defaults;
  defaults.Set("PaintStyle", Value(int64_t{6}));
  platform::plist::WriteFile(path, Value(defaults));
  EXPECT_EQ(platform::plist::ReadDictionaryFile(path), defaults);
}

// The user's own store that the user may not read (mode 000), in the user's own data folder: moved aside
// with its mode, never replaced by the defaults; in a folder the user may not write either, left as it
// is. Mode 000 stops no reader with root's rights, so under root the reading and writing run in a child
// that takes the rights of "nobody"; without such a user the test is skipped.
TEST(PropertyList, AStoreItsOwnerMayNotReadIsMovedAsideOrLeftButNeverOverwritten) {
  const bool root = ::geteuid() == 0;
  const uid_t uid = root ? 65534 : ::geteuid();
  const gid_t gid = root ? 65534 : ::getegid();
  // Under root the child that takes the rights of "nobody" must reach the folder.
  const fs::path base = root ? fixture::FolderOthersCanReach() : fs::temp_directory_path();
  if (base.empty()) GTEST_SKIP() << "no temporary folder that uid " << uid << " can reach";
  const fixture::TempDir dir(base);
  ASSERT_FALSE(dir.path().empty()) << base;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
  const std::string stored = platform::plist::ToXml(SampleStore());

  struct Case {
    const char* name;
    mode_t folder_mode;
    bool moved_aside;
  };
  for (const Case& c : {Case{"the folder is the user's", 0700, true}, Case{"the folder is read-only", 0500, false}}) {
    SCOPED_TRACE(c.name);
    const fs::path folder = fs::path(dir.path()) / (c.moved_aside ? "own" : "read-only");
    fs::create_directories(folder);
    const fs::path path = folder / "Settings.plist";
    platform::WriteFileAtomically(path, stored);
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    if (root) {
      ASSERT_EQ(::chown(folder.c_str(), uid, gid), 0);
      ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);

    // The launch reads the store, the exit writes the defaults. Exit status 0: the read found no value.
    const auto run = [&] {
      Dictionary defaults;
      defaults.Set("PaintStyle", Value(int64_t{6}));
      const bool read = platform::plist::ReadFile(path).has_value();
      try {
        platform::plist::WriteFile(path, Value(defaults));
      } catch (const std::exception&) {
        return 3;
      }
      return read ? 1 : 0;
    };
    if (root) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(77);
        ::_exit(run());
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot take the rights of uid " << uid;
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      EXPECT_EQ(run(), 0);
    }

    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    const fs::path aside = folder / "Settings.plist.damaged";
    const fs::path kept = c.moved_aside ? aside : path;
    EXPECT_EQ(StatOf(kept).st_mode & 07777, 0u);
    if (root) {
      EXPECT_EQ(platform::ReadWholeFile(kept).value_or(""), stored);  // only root reads it back
    }
    if (c.moved_aside) {
      // The defaults were written in its place, as a new file.
      EXPECT_NE(StatOf(path).st_mode & 07777, 0u);
      if (root) {
        EXPECT_EQ(platform::plist::ReadDictionaryFile(path)->size(), 1u);
      }
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(aside)));
    }
  }
}

}  // namespace
