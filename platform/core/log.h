// Diagnostics: single lines on standard error.
//
// Every line goes out whole ("lumavista: <text>\n"), so lines from several threads never interleave.
// Tests install a sink to see the lines instead.
#pragma once

#include <cstddef>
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

// A cap on the lines of one kind that a large input could repeat without end (one per bad line of a
// file, say): the first `shown` are written, the others only counted, for one closing line that says how
// many more there were.
class LogQuota {
 public:
  explicit LogQuota(size_t shown) : shown_(shown) {}
  // True when the next line of the kind is to be written; false, and counted, once `shown` were.
  bool Take() { return ++taken_ <= shown_; }
  // The lines counted but not written.
  size_t Left() const { return taken_ > shown_ ? taken_ - shown_ : 0; }

 private:
  size_t shown_;
  size_t taken_ = 0;
};

// Where lines go: the sink is called with the text (no prefix, no line break) under a lock, so it runs
// for one line at a time. An empty sink restores standard error. Returns the sink it replaces.
using LogSink = std::function<void(std::string_view)>;
LogSink SetLogSink(LogSink sink);

}  // namespace platform
