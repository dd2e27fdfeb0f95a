// Local time: time stamps converted to local time and written as text, in the date form of the
// model report and in the asctime form.
// Two rules are kept apart: a model header's time stamp takes the local-time offset in force
// when the run takes place, whatever the stamp's own date (formatTimestamp); a certification
// stamp's times are ordinary local times of their own dates (asctimeText).
#pragma once

#include <cstdint>
#include <string>

// "%s, %02d-%s-%04d, %02d:%02d:%02d:%02d": weekday name, day, month abbreviation, year, hour,
// minute, second, millisecond, of the time stamp in milliseconds since 1970-01-01 UTC shifted by
// the offset in force now. Valid until the next call.
const char* formatTimestamp(double milliseconds);

// The 25-character asctime form ("Thu Jan 01 00:00:00 1970\n") of seconds since 1970 UTC in the
// local time of that date.
std::string asctimeText(int64_t seconds);

// Seconds since 1970-01-01 00:00 UTC now.
int64_t currentTime();
