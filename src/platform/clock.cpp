/*
 * Supplies the current date and time, each taken from an environment variable when that parses,
 * otherwise from the system's real-time clock converted to local time. The strict parsers share
 * one digit reader and fill their result only after every check has passed. The weekday of a
 * parsed date is computed, while the local clock brings its own.
 */
#include "platform/clock.h"

#include <time.h>

#include <cstdlib>

namespace talvex::platform {
namespace {

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

// Sakamoto's rule for the Gregorian calendar: 0 = Sunday.
int weekday(int year, int month, int day) {
  // One offset per month; January and February count with the previous year, so a leap day takes
  // effect from March. For 2024-02-29: 2023 + 505 - 20 + 5 + 3 + 29 = 2545, and 2545 % 7 = 4,
  // Thursday.
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

// Reads exactly `count` digits.
bool digits(const char*& p, int count, int& value) {
  value = 0;
  for (int i = 0; i < count; ++i) {
    // The terminating NUL is not a digit, so a text that is too short stops here and is never read
    // past its end.
    if (p[i] < '0' || p[i] > '9') return false;
    value = value * 10 + (p[i] - '0');
  }
  p += count;
  return true;
}

struct tm localNow(long& hundredths) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm local;
  localtime_r(&ts.tv_sec, &local);
  // Whole hundredths of 10,000,000 ns each, cut off rather than rounded, so 999,999,999 ns gives
  // 99 and never 100.
  hundredths = ts.tv_nsec / 10000000;
  return local;
}

}  // namespace

bool parseIsoDate(const char* text, DosDate& out) {
  if (text == nullptr) return false;
  const char* p = text;
  int year, month, day;
  if (!digits(p, 4, year) || *p++ != '-' || !digits(p, 2, month) || *p++ != '-' ||
      !digits(p, 2, day) || *p != '\0') {
    return false;
  }
  // The month range must be tested before daysInMonth, which uses the month as an array index.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
    return false;
  }
  out.year = year;
  out.month = month;
  out.day = day;
  out.dayOfWeek = weekday(year, month, day);
  return true;
}

bool parseClockTime(const char* text, DosTime& out) {
  if (text == nullptr) return false;
  const char* p = text;
  int hour, minute, second;
  if (!digits(p, 2, hour) || *p++ != ':' || !digits(p, 2, minute) || *p++ != ':' ||
      !digits(p, 2, second) || *p != '\0') {
    return false;
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  out.hour = hour;
  out.minute = minute;
  out.second = second;
  out.hundredths = 0;
  return true;
}

DosDate today() {
  DosDate date;
  if (parseIsoDate(std::getenv("TALVEX_TODAY"), date)) return date;
  long hundredths = 0;
  struct tm local = localNow(hundredths);
  date.year = local.tm_year + 1900;
  date.month = local.tm_mon + 1;
  date.day = local.tm_mday;
  date.dayOfWeek = local.tm_wday;
  return date;
}

DosTime timeOfDay() {
  DosTime time;
  if (parseClockTime(std::getenv("TALVEX_CLOCK"), time)) return time;
  long hundredths = 0;
  struct tm local = localNow(hundredths);
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  time.hundredths = static_cast<int>(hundredths);
  return time;
}

}  // namespace talvex::platform
