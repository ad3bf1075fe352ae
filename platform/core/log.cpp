/*
 * Escapes each diagnostic text, then hands it under one mutex to the installed sink or, when there
 * is none, to standard error.
 */
#include "platform/core/log.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace platform {
namespace {

std::mutex g_log_mutex;
LogSink g_sink;  // guarded by g_log_mutex

}  // namespace

std::string EscapeLogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
    if (c == '\t' || (byte >= 0x20 && byte != 0x7f)) {
      out.push_back(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xf]);
    }
  }
  return out;
}

void LogLine(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  const std::string escaped = EscapeLogText(text);
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_sink) {
    // The sink runs with the lock held, so it must not call LogLine or SetLogSink: the mutex is
    // not recursive.
    g_sink(escaped);
    return;
  }
  std::string line = "lumavista: ";
  line.append(escaped);
  line.push_back('\n');
  // A single fwrite of the finished line keeps it whole.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

LogSink SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return std::exchange(g_sink, std::move(sink));
}

}  // namespace platform
