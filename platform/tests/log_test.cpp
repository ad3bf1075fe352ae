#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Log, LinesGoToTheInstalledSinkWithoutTheirLineBreak) {
  std::vector<std::string> lines;
  platform::LogSink previous = platform::SetLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
  platform::LogLine("User action in progress!\n");
  platform::LogLine("plain");
  platform::SetLogSink(std::move(previous));
  EXPECT_EQ(lines, (std::vector<std::string>{"User action in progress!", "plain"}));
}

TEST(Log, ControlCharactersFromOutsideTextAreEscapedSoALineNeverSplits) {
  std::vector<std::string> lines;
  platform::LogSink previous = platform::SetLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
  // A server's error text with a line break, a carriage return that would overwrite the line on a terminal,
  // a terminal escape and a NUL; a tab and non-ASCII text stay as they are.
  platform::LogLine(std::string("error (1) Bad\nlumavista: forged line\r\x1b[2K\tcaf\xc3\xa9") + std::string(1, '\0') +
                    "end\n");
  platform::SetLogSink(std::move(previous));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "error (1) Bad\\nlumavista: forged line\\r\\x1b[2K\tcaf\xc3\xa9\\x00end");
  EXPECT_EQ(platform::EscapeLogText("a\x7f"), "a\\x7f");
}

TEST(Log, StandardErrorGetsTheLineEscapedWholeAndPrefixed) {
  // With no sink the line goes to standard error as "lumavista: " + the text the sink would see + one line
  // break: a forged line or a terminal escape in the text stays inside the one line.
  platform::LogSink previous = platform::SetLogSink({});
  testing::internal::CaptureStderr();
  platform::LogLine("error (1) Bad\nlumavista: forged line\r\x1b[2K\tend\n");
  const std::string written = testing::internal::GetCapturedStderr();
  platform::SetLogSink(std::move(previous));
  EXPECT_EQ(written, "lumavista: error (1) Bad\\nlumavista: forged line\\r\\x1b[2K\tend\n");
}
