// Engine start-up: run at the start of every painting, after the callbacks are stored (several steps
// allocate through the application's allocator), and undone by the clean-up at its end.
//
// autotinvolomain runs a first stage that sets up process-wide tables and then the second stage's steps
// in a fixed order, stopping at the first required one that fails. A failing required subsystem raises
// the fatal alert 9876 with the step's alert index; a few fail without an alert. Steps whose objects
// survive clean-up (singletons) find them again on the next painting.
#pragma once

#include "engine/foundation/types.h"

// Whether the last start-up brought every required subsystem up. Open and paint refuse while it is false;
// the clean-up runs regardless.
extern bool tinvolo_engine_started;

// The alert list of a start-up failure.
inline constexpr SInt16 kStartupAlert = 9876;

// Runs the whole start-up; argc and argv are not read. Always 0; the outcome is tinvolo_engine_started.
int autotinvolomain(int argc, const char** argv);
void main_init1();
// True when every required subsystem started.
bool main_init2();

// One step of the second stage: its operation, and how a failure is reported: with alert 9876 and
// `alert_index` (when nonzero), or silently. Operations that cannot fail answer true.
struct StartupStep {
  const char* name;
  bool (*run)();
  SInt16 alert_index;
};

// The second stage's steps, in order (step k is element k - 1).
const StartupStep* startup_steps(int* count);

// A seam for tests: called before each second-stage step with its number (1-based); answering false makes
// that step fail as if its operation had failed (the operation is not run). Null: every step runs.
using StartupStepHook = bool (*)(int step);
void set_startup_step_hook(StartupStepHook hook);

// The compositing layer's error callback: no effect.
void ReportError(SInt16 error_number);

// Platform stand-ins that start-up calls: they change nothing.
void get_app_directory(SInt16* volume, SInt32* directory, unsigned char* name);
void set_up_window_structure_size();
void openFromAsiShellEvents();
