// SIGTERM, SIGINT and SIGHUP (the terminal closed) as requests to end the application in order, instead of
// killing it on the spot.
//
// While a TerminationSignals object lives, the three signals only set a flag (async-signal-safe: an atomic
// store) and, when a wake descriptor is set, write to it (write(2), async-signal-safe too): the main loop,
// blocked on that descriptor while idle, wakes, sees the flag between passes, saves the application's state
// and ends the loop itself. Their former handlers come back when the object goes. Objects nest: a program
// makes one first thing in main, so that a signal during its start-up is held too; the back-end's own (for
// the length of its run) then sees the signal that came before it. Only the outermost installs the
// handlers, clears the flag and restores the former handlers. A SIGHUP ignored when the first object is
// made (a program started with nohup) stays ignored. Made and destroyed on the main thread, innermost
// first.
#pragma once

namespace platform::backends {

class TerminationSignals {
 public:
  TerminationSignals();
  ~TerminationSignals();
  TerminationSignals(TerminationSignals const&) = delete;
  TerminationSignals& operator=(TerminationSignals const&) = delete;

  // The signal that arrived since the object was made (SIGTERM, SIGINT or SIGHUP), or 0. Any thread.
  static int received();

  // For the life of the object, a signal also writes an eventfd increment (8 bytes holding 1) to
  // `descriptor` (a run loop's wake descriptor; -1: none), then the former descriptor is set again. Main
  // thread only.
  class Wake {
   public:
    explicit Wake(int descriptor);
    ~Wake();
    Wake(Wake const&) = delete;
    Wake& operator=(Wake const&) = delete;

   private:
    int former_;
  };
};

}  // namespace platform::backends
