// The "YES"/"NO" switch files and the text-to-boolean rule.
#include "platform/services/small_stores.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/files.h"
#include "platform/services/tests/service_fixtures.h"
#include "platform/tests/scoped_fixtures.h"

namespace {

namespace fs = std::filesystem;
using platform::plist::Dictionary;
using platform::plist::Value;

// A word counts only when it is the whole text, in upper, lower or mixed case, with white space
// around it ignored: " YES\n" is true, "yes please" and "Y" are false. Otherwise the whole text
// must be a number, and it is true unless zero, so "0.5" and "-3" are true, "-0" is false, and
// "1a" or "1.2.3" is no number at all.
TEST(SmallStores, TextToBool) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"YES", true},  {"yes", true},   {"True", true},  {"true", true}, {" YES\n", true}, {"1", true},
      {"42", true},   {"-3", true},    {"0.5", true},   {"+7", true},   {"NO", false},    {"no", false},
      {"false", false}, {"0", false},  {"-0", false},   {"0.0", false}, {"", false},      {"   ", false},
      {"Y", false},   {"yes please", false}, {"1a", false}, {".", false}, {"-", false},   {"1.2.3", false},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::TextToBool(c.text), c.expected) << '"' << c.text << '"';
}

// Numbers are true when not zero, and 0.25 checks that a fraction is not cut down to an integer
// first. Strings follow the text rule, and a dictionary, which has no reading as a switch, is
// false.
TEST(SmallStores, StoredValuesAsBooleans) {
  EXPECT_TRUE(platform::ValueToBool(Value(true)));
  EXPECT_FALSE(platform::ValueToBool(Value(false)));
  EXPECT_TRUE(platform::ValueToBool(Value(int32_t{1})));
  EXPECT_FALSE(platform::ValueToBool(Value(int32_t{0})));
  EXPECT_TRUE(platform::ValueToBool(Value(0.25)));
  EXPECT_TRUE(platform::ValueToBool(Value("YES")));
  EXPECT_FALSE(platform::ValueToBool(Value("NO")));
  EXPECT_FALSE(platform::ValueToBool(Value(Dictionary{})));
}

// Reading has a side effect: the default is returned and also stored, as the string "YES" or "NO"
// rather than a plist boolean. The two files use opposite defaults, so neither a fixed answer nor
// a fixed stored value could pass.
TEST(SmallStores, AMissingSwitchIsWrittenWithItsDefault) {
  const fixture::TempDir dir;
  const fs::path progress = fs::path(dir.path()) / "ProgressBarSettings.plist";
  const fs::path share = fs::path(dir.path()) / "PaintAndShareSettings.plist";
  EXPECT_TRUE(platform::ReadSwitchFile(progress, "ShowProgressBar", true));
  EXPECT_FALSE(platform::ReadSwitchFile(share, "Paint and Share", false));
  EXPECT_EQ(*platform::plist::ReadDictionaryFile(progress)->Find("ShowProgressBar"), Value("YES"));
  EXPECT_EQ(*platform::plist::ReadDictionaryFile(share)->Find("Paint and Share"), Value("NO"));
}

TEST(SmallStores, WritingASwitchKeepsTheFilesOtherKeys) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "ProgressBarSettings.plist";
  Dictionary other;
  other.Set("Other", Value("kept"));
  platform::plist::WriteFile(path, Value(other));
  EXPECT_TRUE(platform::WriteSwitchFile(path, "ShowProgressBar", false));
  // The default passed here is the opposite of what was written, so false can only come from the
  // stored value.
  EXPECT_FALSE(platform::ReadSwitchFile(path, "ShowProgressBar", true));
  const Dictionary dict = *platform::plist::ReadDictionaryFile(path);
  EXPECT_EQ(*dict.Find("Other"), Value("kept"));
  EXPECT_EQ(*dict.Find("ShowProgressBar"), Value("NO"));
}

TEST(SmallStores, ADamagedSwitchFileGivesTheDefaultAndIsRewritten) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "ProgressBarSettings.plist";
  // The text breaks off inside the plist tag, so the file exists but cannot be parsed.
  platform::WriteFileAtomically(path, std::string_view("<?xml version=\"1.0\"?><plist"));
  {
    // The capture ends with this block, so the count covers the one read that meets the damage and
    // not the checks after it.
    const fixture::LogCapture log;
    EXPECT_TRUE(platform::ReadSwitchFile(path, "ShowProgressBar", true));
    EXPECT_EQ(log.lines().size(), 1u);
  }
  EXPECT_EQ(*platform::plist::ReadDictionaryFile(path)->Find("ShowProgressBar"), Value("YES"));
  // The unreadable bytes are kept beside the new file under an added ".damaged" suffix, so the
  // rewrite loses nothing.
  EXPECT_EQ(platform::ReadWholeFile(fs::path(dir.path()) / "ProgressBarSettings.plist.damaged").value_or(""),
            "<?xml version=\"1.0\"?><plist");
}

TEST(SmallStores, AFailedSwitchWriteIsReportedAndLogged) {
  const fixture::TempDir dir;
  const fixture::LogCapture log;
  // The parent folder does not exist, so the write fails; the caller gets false, not an exception,
  // and one log line.
  EXPECT_FALSE(platform::WriteSwitchFile(fs::path(dir.path()) / "missing-folder" / "x.plist", "k", true));
  EXPECT_EQ(log.lines().size(), 1u);
}

// A switch store is read once while its file stays as it was: a change that keeps the file's identity,
// size and time of change is not seen (nothing reads it again); any real change is. Setting a switch to
// what the file holds writes nothing.
TEST(SmallStores, ASwitchStoreIsReadOnceWhileItsFileStaysAsItWas) {
  const fixture::TempDir dir;
  const fs::path path = fs::path(dir.path()) / "ProgressBarSettings.plist";
  Dictionary dict;
  dict.Set("ShowProgressBar", Value("YES"));
  platform::plist::WriteFile(path, Value(dict));
  EXPECT_TRUE(platform::ReadSwitchFile(path, "ShowProgressBar", false));

  // The same bytes but for the switch, written in place with the time of change put back.
  struct stat before {};
  // Taken before the edit, as these are the times put back afterwards.
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  std::string text = platform::ReadWholeFile(path).value();
  // The trailing space keeps the length at three characters, so the file size stays the same; the
  // text rule ignores it, so "NO " still reads as false.
  text.replace(text.find("YES"), 3, "NO ");
  {
    // Opening for both reading and writing neither truncates nor replaces the file, so it keeps
    // its inode.
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  // The file now says "NO " and the default is false, so true can only be the value remembered
  // from the first read.
  for (int read = 0; read < 3; ++read) EXPECT_TRUE(platform::ReadSwitchFile(path, "ShowProgressBar", false));
  EXPECT_TRUE(platform::WriteSwitchFile(path, "ShowProgressBar", true));  // nothing to write
  // The "NO " text is still there, which shows that the write above was skipped.
  EXPECT_EQ(platform::ReadWholeFile(path), text);

  // Changed as a write changes it: read again.
  platform::WriteFileAtomically(path, text);
  // The bytes are the same as before this rewrite, so the new answer comes from noticing that the
  // file changed, not from different contents.
  EXPECT_FALSE(platform::ReadSwitchFile(path, "ShowProgressBar", true));
  EXPECT_TRUE(platform::WriteSwitchFile(path, "ShowProgressBar", true));
  EXPECT_TRUE(platform::ReadSwitchFile(path, "ShowProgressBar", false));
  EXPECT_EQ(platform::plist::ReadDictionaryFile(path), dict);
}

}  // namespace
