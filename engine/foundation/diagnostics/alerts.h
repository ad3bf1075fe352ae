// Numbered alerts, free-text errors and debug trace lines of the engine: its one way of reporting.
//
// An alert is a list and an index; its text is the indexed string ("Str#", "<list>_<index>"). The engine
// has no user interface of its own: every alert returns to its caller at once, which abandons its
// operation. Alerts and errors are written as one line each to the diagnostic sink (standard error unless
// replaced); nothing else in the engine writes to a stream. An alert's line names the subsystem that
// raised it, the engine folder of the calling file: "stop alert 1_606 (autopaint): <text>". A stop alert
// also calls the stop-alert hook, which the engine sets while a painting runs so that the painting as a
// whole stops at its next stop check.
#pragma once

#include <string>

#include "engine/foundation/types.h"

// Fatal numbered alert (list, index, optional Pascal-string parameter). Reports, calls the stop-alert hook
// and returns 0 to its caller, which abandons its operation.
SInt16 stop_alert(SInt16 list, SInt16 index, UInt8* parameter,
                  const char* raised_in = __builtin_FILE());
// The same for list 1, the engine's general message list.
SInt16 stop_alert(SInt16 index, const char* raised_in = __builtin_FILE());
// Short stop alert (list 1): reports and returns 0. It does not ask the painting to stop.
SInt16 stop_alrt(SInt16 index, const char* raised_in = __builtin_FILE());
// Warning with buttons (list 1): the button chosen, 0 here.
SInt16 caution_alert(SInt16 index, const char* raised_in = __builtin_FILE());
// Question to the user (list 1): the button chosen, 0 here; callers go on only on 1.
SInt16 caution_alrt(SInt16 index, const char* raised_in = __builtin_FILE());
// Informational alert (list 1): returns 0.
SInt16 note_alert(SInt16 index, const char* raised_in = __builtin_FILE());

// The subsystem tag of a source file: the folder after the last "engine/" of its path ("autopaint" for
// ".../engine/autopaint/smart/smart_strokes.cpp"); empty for a file outside engine/.
std::string alert_subsystem(char const* file);

// Reports a free-text error.
void error(char const* message);
// Writes one diagnostic line as it is (no line feed): the engine's only way to standard error.
void diagnostic_line(char const* line);

// Debug trace line: produces no output and does not look at its arguments.
void dbg_printf(char const* format, ...) __attribute__((format(printf, 1, 2)));

// Called by stop_alert with the alert's list and index. Null (the default): nothing more happens.
using StopAlertHook = void (*)(SInt16 list, SInt16 index);
void set_stop_alert_hook(StopAlertHook hook);
StopAlertHook get_stop_alert_hook();

// Receives each alert and error line (no line feed). Null restores the default, standard error.
using DiagnosticSink = void (*)(char const* line);
void set_diagnostic_sink(DiagnosticSink sink);
