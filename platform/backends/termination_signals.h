// SIGTERM and SIGINT as requests to end the application in order, instead of killing it on the spot.
//
// While a TerminationSignals object lives, both signals only set a flag (async-signal-safe: an atomic
// store) that the main loop polls between passes, at most kIdleWaitBound apart, so the application
// saves its state and ends the loop itself. Their former handlers come back when the object goes.
// Objects nest: a program makes one first thing in main, so that a signal during its start-up is held
// too; the back-end's own (for the length of its run) then sees the signal that came before it. Only the
// outermost installs the handlers, clears the flag and restores the former handlers. Made and destroyed
// on the main thread, innermost first.
#pragma once

namespace platform::backends {

class TerminationSignals {
 public:
  TerminationSignals();
  ~TerminationSignals();
  TerminationSignals(TerminationSignals const&) = delete;
  TerminationSignals& operator=(TerminationSignals const&) = delete;

  // The signal that arrived since the object was made (SIGTERM or SIGINT), or 0. Any thread.
  static int received();
};

}  // namespace platform::backends
