// A moment as the framework's calendar fields, and its conversions. Any thread.
#pragma once

#include <cstdint>

// A moment in UTC as calendar fields; all 0 when unspecified.
struct cef_time_t {
  int year = 0;          // four digits
  int month = 0;         // 1 to 12
  int day_of_week = 0;   // 0 Sunday to 6 Saturday
  int day_of_month = 0;  // 1 to 31
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};
typedef cef_time_t CefTime;
// The moments these conversions know: years 1 to 9999, as seconds since 1970.
constexpr int kCefTimeMinYear = 1;
constexpr int kCefTimeMaxYear = 9999;
constexpr int64_t kCefTimeMinSeconds = -62135596800;  // 1 January 1, 00:00:00
constexpr int64_t kCefTimeMaxSeconds = 253402300799;  // 31 December 9999, 23:59:59
// Seconds since 1970 of a UTC time; 0 for an unspecified one and for fields outside
// the calendar or the years above.
int64_t cef_time_to_timet(const cef_time_t& time);
// The calendar fields of seconds since 1970; unspecified (all 0) outside the range above.
cef_time_t cef_time_from_timet(int64_t seconds);
