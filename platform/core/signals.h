// Signals the starting process left ignored. A program started with a termination signal ignored was
// asked to outlive it: nohup ignores SIGHUP so that a closed terminal does not end the program, and a shell
// ignores SIGINT (and SIGQUIT) in the background jobs of a script so that Ctrl-C reaches the script alone.
// A program that takes such a signal keeps that choice by leaving it ignored.
#pragma once

#include <signal.h>

namespace platform {

// Sets `action` for `signal_number` unless the signal is ignored now, which then stays ignored. Answers
// whether `action` was set; `former` (when not null) receives the action found either way.
bool SetSignalActionUnlessIgnored(int signal_number, const struct sigaction& action, struct sigaction* former = nullptr);

}  // namespace platform
