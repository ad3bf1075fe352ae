// Dates as the stores write them, in the local time zone.
#include "platform/services/dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "platform/tests/scoped_fixtures.h"

namespace {

// Formats fixed Unix times with TZ set in each scope, so the expected strings do not depend on the
// machine's own zone. The cases cover zone shifts, rounding and values no calendar can hold; the
// last test reads "now" from a manual clock, so time moves only when the test advances it.
TEST(Dates, MonthDayYearAndHourInTheLocalZone) {
  {
    const fixture::ScopedEnv tz("TZ", "UTC0");
    EXPECT_EQ(platform::FormatDateMMddyyyy(0.0), "01/01/1970");
    EXPECT_EQ(platform::FormatHourHH(0.0), "00");
    // 2024-03-07 21:30:00 UTC.
    EXPECT_EQ(platform::FormatDateMMddyyyy(1709847000.0), "03/07/2024");
    EXPECT_EQ(platform::FormatHourHH(1709847000.0), "21");
    EXPECT_EQ(platform::FormatHourHH(1709847000.9), "21");
    EXPECT_EQ(platform::FormatDateMMddyyyy(-0.5), "12/31/1969");  // fractions round down
  }
  {
    // POSIX offsets count westward, so minus three means east: 21:30 UTC becomes 00:30 on 8 March,
    // changing both date and hour.
    const fixture::ScopedEnv tz("TZ", "ZZZ-3");  // three hours east of UTC: the next day there
    EXPECT_EQ(platform::FormatDateMMddyyyy(1709847000.0), "03/08/2024");
    EXPECT_EQ(platform::FormatHourHH(1709847000.0), "00");
  }
}

TEST(Dates, EarlyYearsArePaddedAndImpossibleMomentsGiveNothing) {
  const fixture::ScopedEnv tz("TZ", "UTC0");
  EXPECT_EQ(platform::FormatDateMMddyyyy(-61599139200.0), "01/01/0018");
  EXPECT_EQ(platform::FormatDateMMddyyyy(1e300), "");
  EXPECT_EQ(platform::FormatHourHH(-1e300), "");
  // NaN compares false with every bound, so a range check must reject it explicitly.
  EXPECT_EQ(platform::FormatDateMMddyyyy(std::numeric_limits<double>::quiet_NaN()), "");
}

TEST(Dates, TodayAndTheHourComeFromTheClock) {
  const fixture::ScopedEnv tz("TZ", "UTC0");
  EXPECT_EQ(platform::FormatDateMMddyyyy(platform::UnixTimeFromAbsolute(0.0)), "01/01/2001");
  // 2024-03-07 21:30:00 UTC as absolute time, then half an hour on.
  platform::VirtualClock clock(platform::VirtualClock::Mode::kManual, 1709847000.0 - platform::kAbsoluteTimeIntervalSince1970);
  EXPECT_EQ(platform::TodayMMddyyyy(clock), "03/07/2024");
  EXPECT_EQ(platform::HourNowHH(clock), "21");
  // 21:30 plus 30 minutes lands exactly on 22:00, so the hour changes while the date stays.
  clock.advance(std::chrono::minutes(30));
  EXPECT_EQ(platform::TodayMMddyyyy(clock), "03/07/2024");
  EXPECT_EQ(platform::HourNowHH(clock), "22");
}

}  // namespace
