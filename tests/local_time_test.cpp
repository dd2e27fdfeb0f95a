// The model-header time stamp text under fixed time zones, and the asctime form.
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <string>

#include "tests/support/model_fixture.h"

namespace {

struct StampCase {
    const char* tz;
    double ms;
    const char* text;
};

}  // namespace

TEST(LocalTime, FormatsTimestampsWithTheOffsetInForceNow) {
    const double inf = std::numeric_limits<double>::infinity();
    const StampCase cases[] = {
        {"UTC0", 1234567890123.0, "Friday, 13-Feb-2009, 23:31:30:123"},
        {"UTC0", 1234567890005.0, "Friday, 13-Feb-2009, 23:31:30:05"},
        {"UTC0", 0.9, "Thursday, 01-Jan-1970, 00:00:00:00"},
        {"UTC0", -0.9, "Thursday, 01-Jan-1970, 00:00:00:00"},
        {"UTC0", -1.0, "Wednesday, 31-Dec-1969, 23:59:59:999"},
        {"UTC0", 951782400000.0, "Tuesday, 29-Feb-2000, 00:00:00:00"},
        {"UTC0", -11644473600000.0, "Monday, 01-Jan-1601, 00:00:00:00"},
        {"UTC0", -11644473600001.0, "invalid time stamp"},
        {"UTC0", 910692730085477.0, "Thursday, 14-Sep-30828, 02:48:05:477"},
        {"UTC0", 910692730085478.0, "invalid time stamp"},
        {"UTC0", std::nan(""), "invalid time stamp"},
        {"UTC0", inf, "invalid time stamp"},
        {"UTC0", -inf, "invalid time stamp"},
        {"UTC0", 1e300, "invalid time stamp"},
        // A half-hour zone east of UTC, without daylight saving.
        {"IST-5:30", 1234567890123.0, "Saturday, 14-Feb-2009, 05:01:30:123"},
        {"IST-5:30", 0.0, "Thursday, 01-Jan-1970, 05:30:00:00"},
        {"IST-5:30", -19800000.0, "Thursday, 01-Jan-1970, 00:00:00:00"},
        {"IST-5:30", -11644473600000.0, "Monday, 01-Jan-1601, 05:30:00:00"},
        // West of UTC the earliest instant moves out of range.
        {"EST5", -11644473600000.0, "invalid time stamp"},
        {"EST5", 0.0, "Wednesday, 31-Dec-1969, 19:00:00:00"},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " " + std::to_string(c.ms));
        fx::ScopedTimeZone zone(c.tz);
        EXPECT_STREQ(formatTimestamp(c.ms), c.text);
    }
}

TEST(LocalTime, OffsetOfTheRunAppliesWhateverTheStampsDate) {
    // A zone with summer time: the offset in force now applies to a winter and a summer date
    // alike, so the two texts differ from UTC by the same amount.
    fx::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    std::time_t now = std::time(nullptr);
    std::tm local;
    ASSERT_TRUE(localtime_r(&now, &local));
    const bool summerNow = local.tm_isdst > 0;
    EXPECT_STREQ(formatTimestamp(1230768000000.0),  // 2009-01-01 00:00 UTC
                 summerNow ? "Thursday, 01-Jan-2009, 02:00:00:00" : "Thursday, 01-Jan-2009, 01:00:00:00");
    EXPECT_STREQ(formatTimestamp(1246406400000.0),  // 2009-07-01 00:00 UTC
                 summerNow ? "Wednesday, 01-Jul-2009, 02:00:00:00" : "Wednesday, 01-Jul-2009, 01:00:00:00");
}

TEST(LocalTime, AsctimeTextHasATwoDigitDayInTheLocalTimeOfItsDate) {
    {
        fx::ScopedTimeZone zone("UTC0");
        EXPECT_EQ(asctimeText(0), "Thu Jan 01 00:00:00 1970\n");
        EXPECT_EQ(asctimeText(1234567890), "Fri Feb 13 23:31:30 2009\n");
        EXPECT_EQ(asctimeText(-1), "Wed Dec 31 23:59:59 1969\n");
        EXPECT_EQ(asctimeText(253402300800), "??? ??? ?? ??:??:?? ????\n");  // year 10000
        EXPECT_EQ(asctimeText(INT64_MAX), "??? ??? ?? ??:??:?? ????\n");
    }
    {
        fx::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
        EXPECT_EQ(asctimeText(1230768000), "Thu Jan 01 01:00:00 2009\n");
        EXPECT_EQ(asctimeText(1246406400), "Wed Jul 01 02:00:00 2009\n");
    }
    EXPECT_EQ(asctimeText(0).size(), 25u);
}
