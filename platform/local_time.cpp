// Local-time conversions: the model-header time stamp text, shifted by the offset in force at the
// run whatever the stamp's date and broken down by our own calendar arithmetic, and the asctime
// form of a certification stamp's time in the ordinary local time of its own date.
#include "platform/local_time.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

// Text of formatTimestamp for a time stamp that has no local time to show: not a number, an
// infinity, or an instant before 1601-01-01 00:00 or after 30828-09-14 02:48:05.477 local time
// (the span of the 64-bit count of 100-nanosecond units from 1601 that the stamp is shown in).
constexpr const char* INVALID_TIMESTAMP_TEXT = "invalid time stamp";

// Text of asctimeText when the local time of a date cannot be had or its year lies outside
// 0 to 9999; it keeps the 25-character form.
constexpr const char* INVALID_ASCTIME_TEXT = "??? ??? ?? ??:??:?? ????\n";

constexpr int64_t MS_PER_DAY = 86400000;
constexpr int64_t MS_FROM_1601_TO_1970 = 11644473600000;
constexpr int64_t MS_LAST_FROM_1601 = INT64_MAX / 10000;  // the last whole millisecond

const char* const WEEKDAY_NAMES[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
const char* const MONTH_NAMES[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char timestampText[64];

// Seconds east of UTC of the local time in force now, daylight saving included.
int64_t currentUtcOffsetSeconds() {
    std::time_t now = std::time(nullptr);
    std::tm local;
    if (!localtime_r(&now, &local)) return 0;
    return int64_t(local.tm_gmtoff);
}

// Year, month (1-12) and day of the day count from 1970-01-01 (proleptic Gregorian calendar).
void civilFromDays(int64_t days, int64_t& year, int& month, int& day) {
    days += 719468;  // from 0000-03-01
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t mp = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

const char* formatTimestamp(double milliseconds) {
    // The range test comes before the conversion, so that no double outside the 64-bit range is
    // ever converted; 1e17 ms lies far beyond the last showable instant.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 1e17) {
        std::snprintf(timestampText, sizeof timestampText, "%s", INVALID_TIMESTAMP_TEXT);
        return timestampText;
    }
    int64_t t = int64_t(milliseconds);  // toward zero
    int64_t local = t + currentUtcOffsetSeconds() * 1000;
    int64_t from1601 = local + MS_FROM_1601_TO_1970;
    if (from1601 < 0 || from1601 > MS_LAST_FROM_1601) {
        std::snprintf(timestampText, sizeof timestampText, "%s", INVALID_TIMESTAMP_TEXT);
        return timestampText;
    }
    int64_t days = local >= 0 ? local / MS_PER_DAY : -((-local + MS_PER_DAY - 1) / MS_PER_DAY);
    int64_t msOfDay = local - days * MS_PER_DAY;
    int64_t year;
    int month, day;
    civilFromDays(days, year, month, day);
    int weekday = int(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    int hour = int(msOfDay / 3600000);
    int minute = int(msOfDay / 60000 % 60);
    int second = int(msOfDay / 1000 % 60);
    int millisecond = int(msOfDay % 1000);
    std::snprintf(timestampText, sizeof timestampText, "%s, %02d-%s-%04d, %02d:%02d:%02d:%02d",
                  WEEKDAY_NAMES[weekday], day, MONTH_NAMES[month - 1], int(year), hour, minute,
                  second, millisecond);
    return timestampText;
}

std::string asctimeText(int64_t seconds) {
    std::time_t when = std::time_t(seconds);
    std::tm local;
    if (int64_t(when) != seconds || !localtime_r(&when, &local)) return INVALID_ASCTIME_TEXT;
    int64_t year = int64_t(local.tm_year) + 1900;
    if (year < 0 || year > 9999 || local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 ||
        local.tm_mon > 11)
        return INVALID_ASCTIME_TEXT;
    static const char* const days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    char text[32];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d\n", days[local.tm_wday],
                  MONTH_NAMES[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec, int(year));
    return text;
}

int64_t currentTime() { return int64_t(std::time(nullptr)); }
