/*
 * Converts between UTC calendar fields and seconds since 1970. Zero stands for "no time" both
 * ways, and values outside the limits are answered the same way, so a caller cannot tell an error
 * from an unset time.
 */
#include <cef/cef_time.h>

#include <ctime>

namespace {

bool InRange(int value, int low, int high) {
  return value >= low && value <= high;
}

}  // namespace

int64_t cef_time_to_timet(const cef_time_t& time) {
  if (time.year == 0 && time.month == 0 && time.day_of_month == 0 && time.hour == 0 &&
      time.minute == 0 && time.second == 0)
    return 0;
  // Fields outside the calendar would overflow the arithmetic below.
  if (!InRange(time.year, kCefTimeMinYear, kCefTimeMaxYear) || !InRange(time.month, 1, 12) ||
      !InRange(time.day_of_month, 1, 31) || !InRange(time.hour, 0, 23) ||
      !InRange(time.minute, 0, 59) || !InRange(time.second, 0, 60))
    return 0;
  // timegm normalises: 31 February passes the checks above and is carried into March.
  std::tm fields{};
  // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
  fields.tm_year = time.year - 1900;
  fields.tm_mon = time.month - 1;
  fields.tm_mday = time.day_of_month;
  fields.tm_hour = time.hour;
  fields.tm_min = time.minute;
  fields.tm_sec = time.second;
  return static_cast<int64_t>(timegm(&fields));
}

cef_time_t cef_time_from_timet(int64_t seconds) {
  cef_time_t time;
  if (seconds == 0 || seconds < kCefTimeMinSeconds || seconds > kCefTimeMaxSeconds) return time;
  const std::time_t value = static_cast<std::time_t>(seconds);
  std::tm fields{};
  if (!gmtime_r(&value, &fields)) return time;
  time.year = fields.tm_year + 1900;
  time.month = fields.tm_mon + 1;
  time.day_of_week = fields.tm_wday;
  time.day_of_month = fields.tm_mday;
  time.hour = fields.tm_hour;
  time.minute = fields.tm_min;
  time.second = fields.tm_sec;
  return time;
}
