// Diagnostics: single lines on standard error.
//
// Every line goes out whole ("lumavista: <text>\n"), so lines from several threads never interleave.
// Tests install a sink to see the lines instead.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Writes one diagnostic line. A trailing line break in `text` is dropped; the line gets exactly one.
// Any other control character in it (a line break or carriage return in a server's text, a terminal
// escape) is written escaped, as \n, \r or \xHH, so text from outside never splits or rewrites a line;
// a tab stays as it is.
void LogLine(std::string_view text);

// `text` with its control characters escaped as LogLine writes them.
std::string EscapeLogText(std::string_view text);

// Where lines go: the sink is called with the text (no prefix, no line break) under a lock, so it runs
// for one line at a time. An empty sink restores standard error. Returns the sink it replaces.
using LogSink = std::function<void(std::string_view)>;
LogSink SetLogSink(LogSink sink);

}  // namespace platform
