// The installation's settings: one private file beside Documents, environment overrides, secrets never
// logged.
#include "platform/services/configuration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/core/files.h"
#include "platform/services/tests/service_fixtures.h"
#include "platform/tests/scoped_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixture::ScopedEnv;

// Every test reads the environment it sets itself, whatever the caller's holds.
class Configuration : public ::testing::Test {
 private:
  // GoogleTest builds a new fixture object for each test, so the clearing is done anew each time.
  // A ScopedEnv inside a test body is a local and ends before this member does.
  const fixture::ClearedSettingsEnvironment environment_;
};

TEST_F(Configuration, EverySettingHasOneKeyAndOneVariable) {
  std::set<std::string_view> keys;
  std::set<std::string_view> variables;
  int secrets = 0;
  for (const platform::SettingInfo& info : platform::ConfigurationSettings()) {
    // insert reports false in second for an entry already there, so a key or a variable used by
    // two settings fails here and is named.
    EXPECT_TRUE(keys.insert(info.key).second) << info.key;
    EXPECT_TRUE(variables.insert(info.environment).second) << info.environment;
    secrets += info.secret ? 1 : 0;
  }
  EXPECT_TRUE(variables.contains("LUMAVISTA_FACEBOOK_API_URL"));
  EXPECT_TRUE(variables.contains("LUMAVISTA_NETWORK_PROBE_URL"));
  EXPECT_EQ(secrets, 2);  // the Facebook key and secret
}

TEST_F(Configuration, ANewFileIsPrivateListsEveryKeyAndLeavesEverythingEmpty) {
  const fixture::TempDir dir;
  // The "data" folder does not exist yet: loading has to make it as well as the file.
  const platform::AppFolders folders{fs::path(dir.path()) / "data"};
  const platform::Configuration configuration = platform::LoadConfiguration(folders);
  // Exactly 0600 once the set-id and sticky bits are masked off: the file is meant to hold
  // secrets.
  EXPECT_EQ(fs::status(folders.ConfigurationFile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const std::string text = *platform::ReadWholeFile(folders.ConfigurationFile());
  for (const platform::SettingInfo& info : platform::ConfigurationSettings()) {
    // The line break is part of the search, so a key followed by any value, even a blank, would
    // not match.
    EXPECT_NE(text.find(std::string(info.key) + " =\n"), std::string::npos) << info.key;
    // info.member is a pointer to a member, which ties the table's entry to its field: a setting
    // added to the table is checked here without a new line.
    EXPECT_EQ(configuration.*(info.member), "") << info.key;
  }
  EXPECT_FALSE(configuration.AllowsPlainHttp());
  // The template reads back as the empty configuration, without complaint.
  const fixture::LogCapture log;
  // Only the log matters here, so the result is dropped. The capture starts after
  // LoadConfiguration, so only this call's lines are counted.
  platform::ParseConfiguration(text, "template");
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Configuration, TheFileIsReadAndTheEnvironmentWins) {
  const fixture::TempDir dir;
  const platform::AppFolders folders{fs::path(dir.path())};
  // The lines vary in form on purpose: a comment, an empty line, blanks before a key and after a
  // value, and an equals sign with no blanks around it.
  platform::WriteFileAtomically(folders.ConfigurationFile(),
                                std::string_view("# a comment\n"
                                                 "facebook.api_url = https://fb.example.org/rest  \n"
                                                 "  network.probe_url=https://probe.example.org/ping?a=b#frag\n"
                                                 "\n"
                                                 "report.host = https://report.example.org\n"
                                                 "network.allow_plain_http = YES\n"),
                                0600);
  const ScopedEnv probe("LUMAVISTA_NETWORK_PROBE_URL", "http://127.0.0.1:9/ping");
  const ScopedEnv report("LUMAVISTA_REPORT_HOST", "");  // set and empty: the report is off
  const platform::Configuration configuration = platform::LoadConfiguration(folders);
  // No variable is set for this key, so the value is the file's, without the two blanks that end
  // its line.
  EXPECT_EQ(configuration.facebook_api_url, "https://fb.example.org/rest");
  // The variable replaces the file's address whole; the two are not merged.
  EXPECT_EQ(configuration.probe_url, "http://127.0.0.1:9/ping");
  EXPECT_EQ(configuration.report_host, "");
  EXPECT_TRUE(configuration.AllowsPlainHttp());
}

TEST_F(Configuration, BadLinesAreSkippedAndTheSecretIsNeverLogged) {
  const std::string secret = "0123456789abcdef0123456789abcdef";
  const std::string text = "facebook.api_secret = " + secret + "\n" +  // line 1: fine
                           secret + "\n" +                             // line 2: a pasted secret alone
                           "facebook.api_sekret = " + secret + "\n" +  // line 3: misspelt key
                           secret + " = x\n";                          // line 4: the secret as a key
  const fixture::LogCapture log;
  const platform::Configuration configuration = platform::ParseConfiguration(text, "lumavista-show.conf");
  EXPECT_EQ(configuration.facebook_api_secret, secret);
  // Three lines for three bad ones; the good first line says nothing. ASSERT ends the test here on
  // another count, before the indexing below could run past the end.
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_NE(log.lines()[0].find("line 2"), std::string::npos);
  EXPECT_NE(log.lines()[1].find("line 3"), std::string::npos);
  // A misspelt key may be shown, as it helps to find the mistake, but the value after it may not.
  EXPECT_NE(log.lines()[1].find("facebook.api_sekret"), std::string::npos);
  EXPECT_NE(log.lines()[2].find("line 4"), std::string::npos);
  EXPECT_FALSE(log.Contains(secret));
  // Ten characters from the start of the secret: a shortened form in the log would fail as well.
  EXPECT_FALSE(log.Contains("0123456789"));
}

// A file of many bad lines names the first five, then says in one line how many more were skipped; the
// good lines among them are read all the same.
TEST_F(Configuration, ManyBadLinesAreNamedAFewAndCountedInOneLine) {
  // Around the limit of five: 5 bad lines are all named and no summary follows, 6 give five names
  // and a summary in the singular, and 90000 give five names and 90000 - 5 = 89995 in the summary.
  // Hence at most six lines are logged.
  const struct {
    int bad_lines;
    size_t lines_said;
    const char* last_line;
  } cases[] = {
      {5, 5, "lumavista-show.conf line 5: unknown setting \"unknown.key\"; skipped"},
      {6, 6, "lumavista-show.conf: 1 more line skipped (not \"key = value\", or an unknown setting)"},
      {90000, 6, "lumavista-show.conf: 89995 more lines skipped (not \"key = value\", or an unknown setting)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bad_lines);
    std::string text;
    for (int i = 0; i < c.bad_lines; ++i) text += i % 2 == 0 ? "unknown.key = x\n" : "no equals sign\n";
    // The good line comes after all the bad ones, so it is read only if parsing goes on beyond the
    // limit of the messages.
    text += "report.host = https://report.example.org\n";
    const fixture::LogCapture log;
    const platform::Configuration configuration = platform::ParseConfiguration(text, "lumavista-show.conf");
    EXPECT_EQ(configuration.report_host, "https://report.example.org");
    ASSERT_EQ(log.lines().size(), c.lines_said);
    EXPECT_EQ(log.lines()[0], "lumavista-show.conf line 1: unknown setting \"unknown.key\"; skipped");
    EXPECT_EQ(log.lines()[1], "lumavista-show.conf line 2: not \"key = value\"; skipped");
    EXPECT_EQ(log.lines().back(), c.last_line);
  }
}

TEST_F(Configuration, AFileOthersCanReadIsUsedWithOneWarningNamingTheModeItShouldHave) {
  const fixture::TempDir dir;
  const platform::AppFolders folders{fs::path(dir.path())};
  const std::string secret = "0123456789abcdef0123456789abcdef";
  const std::string text = "facebook.api_secret = " + secret + "\n";
  // 0602 lets others write but not read and still counts as open; 0400 is stricter than 0600 and
  // is accepted in silence.
  for (const fs::perms mode : {fs::perms(0644), fs::perms(0640), fs::perms(0602), fs::perms(0600), fs::perms(0400)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    platform::WriteFileAtomically(folders.ConfigurationFile(), text, 0600);
    // Set by a separate call, since a mode given when a file is created can be narrowed by the
    // umask.
    fs::permissions(folders.ConfigurationFile(), mode);
    const fixture::LogCapture log;
    EXPECT_EQ(platform::LoadConfiguration(folders).facebook_api_secret, secret);
    // 077 covers the group's and others' bits: 0640 & 077 = 040 calls for the warning, 0400 & 077
    // = 0 does not.
    if ((mode & fs::perms(077)) == fs::perms::none) {
      EXPECT_TRUE(log.lines().empty());
      continue;
    }
    ASSERT_EQ(log.lines().size(), 1u);
    char shown[16];
    // Four octal digits with a leading zero, as the message writes them: 0644 gives "0644".
    std::snprintf(shown, sizeof shown, "%04o", static_cast<unsigned>(mode));
    EXPECT_NE(log.lines()[0].find(folders.ConfigurationFile().string()), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(std::string("has mode ") + shown), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("should have mode 0600"), std::string::npos) << log.lines()[0];
    EXPECT_FALSE(log.Contains(secret));
  }
}

}  // namespace
