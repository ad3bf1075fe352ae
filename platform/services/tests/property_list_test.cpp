// Property lists: every kind of value comes back whole from a file, and a damaged store reads as missing
// with one log line.
#include "platform/services/property_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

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

TEST(PropertyList, ADamagedStoreReadsAsMissingWithOneLogLine) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "Settings.plist";
  const std::string whole = platform::plist::ToXml(SampleStore());
  // Cut anywhere before its end, the text is damaged; as a file, it reads as missing and says so once.
  const size_t end = whole.rfind("</plist>");
  for (size_t cut = 0; cut < end; ++cut)
    EXPECT_THROW(platform::plist::FromXml(std::string_view(whole).substr(0, cut)), platform::plist::PlistError) << cut;
  for (const size_t cut : {size_t{0}, size_t{1}, whole.size() / 2, end - 1, end + 3}) {
    platform::WriteFileAtomically(path, std::string_view(whole).substr(0, cut));
    const fixture::LogCapture log;
    EXPECT_FALSE(platform::plist::ReadFile(path).has_value()) << "cut at " << cut;
    EXPECT_EQ(log.lines().size(), 1u) << "cut at " << cut;
  }
  const char* damaged[] = {
      "not xml at all",
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key></plist>",
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><date>2011-01-01T00:00:00Z</date></plist>",
      "<?xml version=\"1.0\"?><html><body>not a plist</body></html>",
  };
  for (const char* text : damaged) {
    platform::WriteFileAtomically(path, std::string_view(text));
    const fixture::LogCapture log;
    EXPECT_FALSE(platform::plist::ReadFile(path).has_value()) << text;
    ASSERT_EQ(log.lines().size(), 1u) << text;
    EXPECT_NE(log.lines()[0].find("Settings.plist"), std::string::npos);
    // Kept beside it before anything can write the store anew, replacing an older copy.
    EXPECT_NE(log.lines()[0].find("a copy is kept as Settings.plist.damaged"), std::string::npos) << log.lines()[0];
    EXPECT_EQ(platform::ReadWholeFile(fs::path(dir.path()) / "Settings.plist.damaged").value_or(""), text);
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

}  // namespace
