/*
 * Turns moments into fixed-width local date and hour texts. The formatters get their calendar
 * fields from LocalTime and return an empty text when it yields none. The two clock-based
 * functions first shift the clock's reading from the 2001 epoch to the 1970 one.
 */
#include "platform/services/dates.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

namespace platform {
namespace {

// The broken-down local time of the moment; empty outside the years 0 to 9999.
std::optional<std::tm> LocalTime(double unix_seconds) {
  // Years 0 to 9999 lie well inside these bounds; checking first keeps the conversion defined.
  if (!(unix_seconds > -62198755200.0 && unix_seconds < 253402387200.0)) return std::nullopt;
  // Floor rounds down before 1970 too: -0.5 becomes -1, where a bare cast would give 0. NaN has
  // already failed the range check.
  const std::time_t t = static_cast<std::time_t>(std::floor(unix_seconds));
  ::tzset();  // follow a TZ changed since the last call
  std::tm parts{};
  if (::localtime_r(&t, &parts) == nullptr) return std::nullopt;
  const int year = parts.tm_year + 1900;
  // The range check reaches a day past 9999 in UTC, so the local year decides here.
  if (year < 0 || year > 9999) return std::nullopt;
  return parts;
}

}  // namespace

double UnixTimeFromAbsolute(double absolute_time) { return absolute_time + kAbsoluteTimeIntervalSince1970; }

std::string FormatDateMMddyyyy(double unix_seconds) {
  const std::optional<std::tm> parts = LocalTime(unix_seconds);
  if (!parts) return {};
  char text[48];
  // tm_mon counts from 0 and tm_year from 1900: 2 and 124 print as 03 and 2024.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", parts->tm_mon + 1, parts->tm_mday, parts->tm_year + 1900);
  return text;
}

std::string FormatHourHH(double unix_seconds) {
  const std::optional<std::tm> parts = LocalTime(unix_seconds);
  if (!parts) return {};
  char text[16];
  std::snprintf(text, sizeof text, "%02d", parts->tm_hour);
  return text;
}

std::string FormatFileNameDateTime(double unix_seconds) {
  const std::optional<std::tm> parts = LocalTime(unix_seconds);
  if (!parts) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d.%02d", parts->tm_year + 1900, parts->tm_mon + 1,
                parts->tm_mday, parts->tm_hour, parts->tm_min, parts->tm_sec);
  return text;
}

std::string TodayMMddyyyy(const Clock& clock) {
  return FormatDateMMddyyyy(UnixTimeFromAbsolute(clock.absoluteTime()));
}

std::string HourNowHH(const Clock& clock) { return FormatHourHH(UnixTimeFromAbsolute(clock.absoluteTime())); }

}  // namespace platform
