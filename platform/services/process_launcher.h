// Starting the desktop's helper programs (the mail program's xdg-email, say) and hearing how they ended.
//
// A program is started with posix_spawn and an argument array: no shell ever sees an argument, so none
// of its characters can change what runs. Its standard input is /dev/null; its output goes where the
// application's goes. The launcher never waits on the calling thread: a small detached thread per program
// waits for it and posts its exit status to the main loop.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

class ProcessLauncher {
 public:
  // The program's exit status (0-255), or -1 when it did not exit by itself (a signal ended it).
  using Finished = std::function<void(int status)>;

  virtual ~ProcessLauncher() = default;
  // Whether `program` can be started: a name holding "/" that is an executable regular file, or a name
  // found as one in a folder of PATH.
  virtual bool IsAvailable(const std::string& program) = 0;
  // Starts `program` (found on the PATH unless it holds a "/") with `arguments`. False, with a log line,
  // when it could not be started; then `finished` is never called. Otherwise `finished` (when not empty)
  // runs on the main loop once the program has ended, unless the main loop is gone by then.
  virtual bool Launch(const std::string& program, const std::vector<std::string>& arguments, Finished finished) = 0;
};

class SpawnProcessLauncher : public ProcessLauncher {
 public:
  bool IsAvailable(const std::string& program) override;
  bool Launch(const std::string& program, const std::vector<std::string>& arguments, Finished finished) override;
};

// Starts `program` with `arguments` as above and answers its process id, or -1 with `error` set (the
// system's reason) when it could not be started. The caller reaps the process.
pid_t SpawnWithoutShell(const std::string& program, const std::vector<std::string>& arguments, std::string& error);

// The exit status of a process that ended with `wait_status` (as waitpid gives it): 0-255, or -1 when
// a signal ended it.
int ExitStatus(int wait_status);

}  // namespace platform
