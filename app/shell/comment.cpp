/*
 * Rewrites a comment's raw time string in place as the text to show, choosing minutes, hours or a
 * date by its age.
 */
#include "app/shell/comment.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/core/clock.h"

namespace lumavista {

namespace {

constexpr double kHour = 3600.0;
constexpr double kDisplayHoursBelow = 16 * kHour;

std::string FormatDateMMddyyyy(double unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
  char text[16];
  if (localtime_r(&t, &local) == nullptr || std::strftime(text, sizeof text, "%m/%d/%Y", &local) == 0) return {};
  return text;
}

// Whole units of `value`, cut toward zero, within the range of int.
int WholeUnits(double value) {
  // Clamped first because casting a double outside the range of int is undefined behaviour.
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(value);
}

}  // namespace

std::string commentTimeDisplayText(double time, double now) {
  const double age = now - time;
  char text[48];
  // With `now` at 100000, a time of 94600 is 5400 seconds old and reads "1 hours ago".
  if (age < kHour) {
    std::snprintf(text, sizeof text, "%i minutes ago", WholeUnits(age / 60.0));
  } else if (age < kDisplayHoursBelow) {
    std::snprintf(text, sizeof text, "%i hours ago", WholeUnits(age / kHour));
  } else {
    return FormatDateMMddyyyy(time);
  }
  return text;
}

void Comment::updateOnCommentTimeChange(double now) {
  if (!commentTime) return;
  // Call this once per raw time: the result replaces its own input, so a second pass would parse
  // "5 minutes ago" as 5 seconds after 1970.
  commentTime = commentTimeDisplayText(std::strtod(commentTime->c_str(), nullptr), now);
}

void Comment::updateOnCommentTimeChange() {
  updateOnCommentTimeChange(platform::AbsoluteTimeNow() + platform::kAbsoluteTimeIntervalSince1970);
}

}  // namespace lumavista
