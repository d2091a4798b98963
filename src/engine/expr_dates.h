// Dates of the expression language: 32-bit numbers whose decimal digits read YYYYMMDD, 0 being
// the blank date. Calendar arithmetic counts real days; a date whose month or day is out of range
// (as CTOD can make one) is first carried into the following months and years.
#pragma once

#include <cstdint>

namespace kly::engine {

inline constexpr int32_t kBlankDate = 0;

// Days since 1 January 1970 of a nonblank date.
int64_t date_to_days(int32_t date);
// The date of a day count; false when its year is outside 1 to 9999.
bool days_to_date(int64_t days, int32_t* date);

// Day of the week of a nonblank date, 0 for Sunday to 6 for Saturday.
int date_weekday(int32_t date);

// "Sunday".."Saturday" for 0..6 and "January".."December" for 1..12; "Unknown" otherwise.
const char* day_name(int weekday);
const char* month_name(int month);

// Parts of the YYYYMMDD number, with the integer arithmetic of the number itself.
inline int32_t date_year(int32_t d) { return d / 10000; }
inline int32_t date_month(int32_t d) { return (d % 10000) / 100; }
inline int32_t date_day(int32_t d) { return d % 100; }

}  // namespace kly::engine
