// The process launcher: programs get their arguments as an array, their exit status comes back on the main
// loop, and a program that cannot start is a failure, not a crash.
#include "platform/services/process_launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/runloop/run_loop.h"
#include "platform/services/tests/argument_recorder.h"
#include "platform/services/tests/service_fixtures.h"
#include "platform/tests/scoped_fixtures.h"

namespace {

namespace fs = std::filesystem;

using Script = fixture::ArgumentRecorder;

// Runs the main loop until `status` is set, at most 20 seconds.
bool WaitFor(platform::MainThreadScope& main, const std::optional<int>& status) {
  // The status is delivered by the main loop, so the loop has to be run while waiting; just
  // sleeping on this thread would never let the callback in. A false result means the time ran
  // out, and `status` must then not be dereferenced.
  return main.loop().runWhile([&] { return !status.has_value(); }, std::chrono::seconds(20));
}

TEST(ProcessLauncher, TheArgumentsArriveWholeAndTheStatusComesBackOnTheMainLoop) {
  platform::MainThreadScope main;
  const Script script("exit 3");
  const fs::path pwned = fs::path(script.dir.path()) / "pwned";
  // A shell would run the touch command and create `pwned`. The empty string in the middle must
  // survive as an argument of its own, or those after it would move up one place.
  const std::vector<std::string> arguments = {"--subject", "Look $(touch " + pwned.string() + ") `id` ;|&", "",
                                              "two words", "--attach"};
  platform::SpawnProcessLauncher launcher;
  std::optional<int> status;
  bool on_main = false;
  // The callback runs later, from the loop, and writes to these locals by reference, so they have
  // to live until the wait is over.
  ASSERT_TRUE(launcher.Launch(script.program.string(), arguments, [&](int s) {
    on_main = platform::onMainThread();
    status = s;
  }));
  ASSERT_TRUE(WaitFor(main, status));
  EXPECT_EQ(*status, 3);
  EXPECT_TRUE(on_main);
  // The arguments are read only after the status has arrived, when the script has finished writing
  // them.
  EXPECT_EQ(script.Arguments(), arguments);
  EXPECT_FALSE(fs::exists(pwned));
}

TEST(ProcessLauncher, AProgramEndedByASignalReportsMinusOne) {
  platform::MainThreadScope main;
  // $$ is the shell's own process id: the script kills itself and so leaves no exit code.
  const Script script("kill -9 $$");
  platform::SpawnProcessLauncher launcher;
  std::optional<int> status;
  ASSERT_TRUE(launcher.Launch(script.program.string(), {}, [&](int s) { status = s; }));
  ASSERT_TRUE(WaitFor(main, status));
  // Exit codes run from 0 to 255, so -1 cannot be mistaken for one.
  EXPECT_EQ(*status, -1);
}

TEST(ProcessLauncher, AProgramThatCannotStartIsRefusedAndNeverFinishes) {
  platform::MainThreadScope main;
  const fixture::TempDir dir;
  // The content is a valid script, so what stops it is the missing execute permission.
  const std::string not_executable = dir.Write("plain-file", "#!/bin/sh\nexit 0\n");
  platform::SpawnProcessLauncher launcher;
  const fixture::LogCapture log;
  bool finished = false;
  EXPECT_FALSE(launcher.Launch(dir.path() + "/no-such-program", {}, [&](int) { finished = true; }));
  EXPECT_FALSE(launcher.Launch(not_executable, {}, [&](int) { finished = true; }));
  // One turn of the loop gives a callback queued by mistake its chance to run; without it the next
  // check would prove little.
  main.loop().runOnce();
  EXPECT_FALSE(finished);
  EXPECT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(log.Contains("cannot start"));
}

TEST(ProcessLauncher, AvailabilityLooksAtThePathAndAtExecutableFilesOnly) {
  const Script script("exit 0", "mail-helper");
  const fixture::TempDir other;
  other.Write("mail-helper-text", "not a program");
  // The folder without the helper comes first, so the search has to go on to the second entry.
  const std::string path = other.path() + ":" + script.dir.path();
  const fixture::ScopedEnv env("PATH", path.c_str());
  platform::SpawnProcessLauncher launcher;
  EXPECT_TRUE(launcher.IsAvailable("mail-helper"));
  // A full path is checked directly, without searching PATH.
  EXPECT_TRUE(launcher.IsAvailable(script.program.string()));
  EXPECT_FALSE(launcher.IsAvailable("mail-helper-text"));
  EXPECT_FALSE(launcher.IsAvailable(other.path() + "/mail-helper-text"));
  EXPECT_FALSE(launcher.IsAvailable("no-such-helper"));
  EXPECT_FALSE(launcher.IsAvailable(""));
  // Folders usually carry execute permission too, so that bit alone does not make a program.
  EXPECT_FALSE(launcher.IsAvailable(script.dir.path()));  // a folder
}

}  // namespace
