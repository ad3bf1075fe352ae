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

void LogLine(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_sink) {
    g_sink(text);
    return;
  }
  std::string line = "lumavista: ";
  line.append(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

LogSink SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return std::exchange(g_sink, std::move(sink));
}

}  // namespace platform
