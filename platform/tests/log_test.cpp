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
