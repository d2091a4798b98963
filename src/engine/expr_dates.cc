// Calendar arithmetic on YYYYMMDD numbers through a day count (proleptic Gregorian calendar).
#include "engine/expr_dates.h"

namespace kly::engine {

namespace {

constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[12] = {"January", "February", "March",     "April",
                                         "May",     "June",     "July",      "August",
                                         "September", "October", "November", "December"};

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of the first day of a month (month 1..12).
int64_t days_before(int64_t y, int64_t m) {
  y -= m <= 2;
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t mp = (m + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

int64_t date_to_days(int32_t date) {
  int64_t y = date_year(date);
  int64_t m = date_month(date);
  const int64_t d = date_day(date);
  // Carry a month outside 1..12 into the year; days beyond the month run on into the next.
  y += floor_div(m - 1, 12);
  m = m - 1 - 12 * floor_div(m - 1, 12) + 1;
  return days_before(y, m) + d - 1;
}

bool days_to_date(int64_t days, int32_t* date) {
  const int64_t z = days + 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2);
  if (y < 1 || y > 9999) return false;
  *date = static_cast<int32_t>(y * 10000 + m * 100 + d);
  return true;
}

int date_weekday(int32_t date) {
  // 1 January 1970 was a Thursday.
  const int64_t t = date_to_days(date) + 4;
  return static_cast<int>(t - 7 * floor_div(t, 7));
}

const char* day_name(int weekday) {
  return weekday >= 0 && weekday < 7 ? kDayNames[weekday] : "Unknown";
}

const char* month_name(int month) {
  return month >= 1 && month <= 12 ? kMonthNames[month - 1] : "Unknown";
}

}  // namespace kly::engine
