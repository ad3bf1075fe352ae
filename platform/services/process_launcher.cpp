/*
 * Starts programs with posix_spawnp and reports how they end. SpawnWithoutShell does the starting,
 * both for Launch and for callers that reap the process themselves. Launch gives each started
 * program a detached thread that blocks in waitpid, turns the result into a status with ExitStatus
 * and posts it to the main run loop. IsAvailable only looks at the file system and starts nothing.
 */
#include "platform/services/process_launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/core/log.h"
#include "platform/runloop/run_loop.h"
#include "platform/runloop/worker_thread.h"

extern char** environ;

namespace platform {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  // Folders usually carry execute permission too, so the regular-file test is what rules them out.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

pid_t SpawnWithoutShell(const std::string& program, const std::vector<std::string>& arguments, std::string& error) {
  error.clear();
  std::vector<char*> argv;
  // The two extra places are for the program's name in front and the null pointer that ends the
  // array. The pointers borrow from program and arguments, which outlive the spawn call.
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The program reads nothing of ours: its standard input is /dev/null.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int failure = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    // posix_spawnp returns the error number itself, so errno is not consulted.
    error = std::system_category().message(failure);
    return -1;
  }
  return pid;
}

int ExitStatus(int wait_status) { return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1; }

bool SpawnProcessLauncher::IsAvailable(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return IsExecutableFile(program);
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const size_t colon = folders.find(':');
    // An empty entry of the PATH is the current folder.
    const std::string_view folder = folders.substr(0, colon);
    const std::filesystem::path candidate =
        (folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder)) / program;
    if (IsExecutableFile(candidate.string())) return true;
    if (colon == std::string_view::npos) return false;
    // For "/usr/bin::/bin" the turns try /usr/bin, the current folder and /bin; the last finds no
    // colon and ends the search above.
    folders.remove_prefix(colon + 1);
  }
}

bool SpawnProcessLauncher::Launch(const std::string& program, const std::vector<std::string>& arguments,
                                  Finished finished) {
  std::string error;
  const pid_t pid = SpawnWithoutShell(program, arguments, error);
  if (pid < 0) {
    LogLine("cannot start " + program + ": " + error);
    return false;
  }
  // The waiting thread owns the completion until it hands it to the main loop.
  startDetachedThread([pid, finished = std::move(finished)]() mutable {
    int wait_status = 0;
    pid_t done;
    do done = ::waitpid(pid, &wait_status, 0);
    while (done < 0 && errno == EINTR);
    const int status = done == pid ? ExitStatus(wait_status) : -1;
    // The wait comes first even without a callback, since the ended program would otherwise stay a
    // zombie.
    if (!finished) return;
    if (const std::shared_ptr<RunLoop> main = RunLoop::main()) {
      main->post([finished = std::move(finished), status] { finished(status); });
    }
  });
  return true;
}

}  // namespace platform
