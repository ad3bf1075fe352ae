// Dates as the application's stores and screens write them, in the local time zone (TZ, else the
// system's zone).
#pragma once

#include <string>

#include "platform/core/clock.h"

namespace platform {

// Seconds since 1 January 1970 UTC of an absolute time (seconds since 1 January 2001 UTC).
double UnixTimeFromAbsolute(double absolute_time);

// "MM/dd/yyyy" of the moment `unix_seconds` (seconds since 1970, fractions rounded down): "03/07/2024".
// Years before 1000 get leading zeros; a moment outside the years 0 to 9999 gives an empty text.
std::string FormatDateMMddyyyy(double unix_seconds);

// "HH", the hour of the day 00 to 23 of the moment `unix_seconds`; empty outside the years 0 to 9999.
std::string FormatHourHH(double unix_seconds);

// "yyyy-MM-dd HH.mm.ss" of the moment `unix_seconds` (fractions rounded down), a form file names may
// hold: "2024-03-07 14.05.09". Empty outside the years 0 to 9999.
std::string FormatFileNameDateTime(double unix_seconds);

// Today's date and the hour now, by `clock`'s absolute time (a virtual clock in tests).
std::string TodayMMddyyyy(const Clock& clock);
std::string HourNowHH(const Clock& clock);

}  // namespace platform
