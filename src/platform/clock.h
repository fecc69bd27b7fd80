// Date and time of day.
//
// The local clock, unless TALVEX_TODAY=YYYY-MM-DD fixes the date and/or TALVEX_CLOCK=HH:MM:SS
// fixes the time (tests and demos use these). A fixed time does not advance. A value that is
// not a valid date or time of that form is ignored and the local clock is used.
#pragma once

namespace talvex::platform {

struct DosDate {
  int year = 1980;   // four digits
  int month = 1;     // 1-12
  int day = 1;       // 1-31
  int dayOfWeek = 2; // 0 = Sunday ... 6 = Saturday
};

struct DosTime {
  int hour = 0;       // 0-23
  int minute = 0;     // 0-59
  int second = 0;     // 0-59
  int hundredths = 0; // 0-99; 0 when TALVEX_CLOCK is set
};

DosDate today();

// The year a two-digit year typed or shown as dd/mm/yy stands for: 20yy below 80, 19yy from 80.
// Dates of the books start in 1980 (an empty date field stands for 01/01/1980), so no year
// before it is meant; every date field and every parse of dd/mm/yy uses this one rule.
// REQUIRES: 0 <= yy <= 99.
constexpr int expandTwoDigitYear(int yy) { return yy < 80 ? 2000 + yy : 1900 + yy; }
DosTime timeOfDay();

// Parsers of the two override forms, exposed for tests: false (out unchanged) when `text` is not
// a valid date (real calendar day, year 1-9999) or time.
bool parseIsoDate(const char* text, DosDate& out);
bool parseClockTime(const char* text, DosTime& out);

}  // namespace talvex::platform
