/*
 * Builds one line of text for each alert or error and passes it to the installed sink, or to
 * standard error behind a "tinvolo: " prefix when there is none. The alert functions share one
 * formatter and differ in the kind word they give it. Of them, only stop_alert goes on to call the
 * hook. Sink and hook are separate atomic pointers, so either can be replaced while another thread
 * is reporting.
 */
#include "engine/foundation/diagnostics/alerts.h"

#include "engine/foundation/strings/string_table.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace {

std::atomic<StopAlertHook> g_stop_alert_hook{nullptr};
std::atomic<DiagnosticSink> g_diagnostic_sink{nullptr};

// The sink is loaded once, so the pointer tested is the pointer called even if set_diagnostic_sink
// runs in between. The text belongs to line and ends with it, so a sink that keeps it must copy
// it.
void write_line(std::string const& line) {
  if (DiagnosticSink sink = g_diagnostic_sink.load(); sink != nullptr) {
    sink(line.c_str());
    return;
  }
  std::fprintf(stderr, "tinvolo: %s\n", line.c_str());
}

// One line: the kind, the alert's numbers, the raising subsystem and, when the string tables hold it, its
// text.
void report_alert(char const* kind, SInt16 list, SInt16 index, const char* raised_in) {
  std::string line = std::string(kind) + " " + std::to_string(list) + "_" + std::to_string(index);
  if (const std::string tag = alert_subsystem(raised_in); !tag.empty()) line += " (" + tag + ")";
  TKdStringUTF8 text;
  // A failed lookup and an empty string are treated alike: the line then ends after the numbers
  // and tag, with no colon.
  if (GetIndexString(text, list, index) && text.Length() != 0) {
    line += ": ";
    line += text.GetUTF8();
  }
  write_line(line);
}

// Reports an alert of the main list (1); the alerts answer 0.
SInt16 report_main_alert(char const* kind, SInt16 index, const char* raised_in) {
  report_alert(kind, 1, index, raised_in);
  return 0;
}

}  // namespace

std::string alert_subsystem(char const* file) {
  const std::string path = file != nullptr ? file : "";
  size_t at = std::string::npos;
  // Each match moves at past it, so the last one wins; a match inside a longer folder name such as
  // "myengine/" is skipped. For "src/engine/autopaint/smart/a.cpp" the match at 4 gives at = 11,
  // the next slash is at 20, and the 9 characters between are "autopaint". A file directly in
  // engine/ has no further slash and gets an empty tag.
  for (size_t from = 0; (from = path.find("engine/", from)) != std::string::npos; from += 7)
    if (from == 0 || path[from - 1] == '/') at = from + 7;
  if (at == std::string::npos) return {};
  const size_t end = path.find('/', at);
  return end == std::string::npos ? std::string() : path.substr(at, end - at);
}

SInt16 stop_alert(SInt16 list, SInt16 index, UInt8* /*parameter*/, const char* raised_in) {
  report_alert("stop alert", list, index, raised_in);
  // Runs after the line is written, so the report is already out whatever the hook does.
  if (StopAlertHook hook = g_stop_alert_hook.load(); hook != nullptr) hook(list, index);
  return 0;
}

// Passes raised_in on explicitly; left to its default, it would name this file and tag every such
// alert "foundation".
SInt16 stop_alert(SInt16 index, const char* raised_in) { return stop_alert(1, index, nullptr, raised_in); }

SInt16 stop_alrt(SInt16 index, const char* raised_in) { return report_main_alert("stop alert", index, raised_in); }

SInt16 caution_alert(SInt16 index, const char* raised_in) {
  return report_main_alert("caution alert", index, raised_in);
}

SInt16 caution_alrt(SInt16 index, const char* raised_in) {
  return report_main_alert("caution alert", index, raised_in);
}

SInt16 note_alert(SInt16 index, const char* raised_in) { return report_main_alert("note alert", index, raised_in); }

void error(char const* message) { write_line(std::string("error: ") + (message != nullptr ? message : "")); }

void diagnostic_line(char const* line) { write_line(line != nullptr ? line : ""); }

void dbg_printf(char const* /*format*/, ...) {}

void set_stop_alert_hook(StopAlertHook hook) { g_stop_alert_hook.store(hook); }

StopAlertHook get_stop_alert_hook() { return g_stop_alert_hook.load(); }

void set_diagnostic_sink(DiagnosticSink sink) { g_diagnostic_sink.store(sink); }
