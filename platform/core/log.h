// Diagnostics: single lines on standard error.
//
// Every line goes out whole ("lumavista: <text>\n"), so lines from several threads never interleave.
// Tests install a sink to see the lines instead.
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// Writes one diagnostic line. A trailing line break in `text` is dropped; the line gets exactly one.
void LogLine(std::string_view text);

// Where lines go: the sink is called with the text (no prefix, no line break) under a lock, so it runs
// for one line at a time. An empty sink restores standard error. Returns the sink it replaces.
using LogSink = std::function<void(std::string_view)>;
LogSink SetLogSink(LogSink sink);

}  // namespace platform
