// Dates as Julian day numbers (Gregorian calendar; 1 January 1980 is 2444240), shown and typed
// as dd/mm/yy.
//
// A two-digit year typed in is 20yy when below 80 and 19yy otherwise: the books start in 1980,
// so no earlier year is meant, and a pivot at 20 would read every date typed since 2020 as
// 19yy. Day and month must form a valid date of that year under the Gregorian leap-year rule. An empty date field (nothing
// but spaces and separators) stands for 01/01/1980.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace talvex::transactions {

inline constexpr std::int32_t kJanuaryFirst1980 = 2444240;

struct CalendarDate {
  int day = 1;
  int month = 1;
  int year = 1980;
  bool operator==(const CalendarDate&) const = default;
};

// The Julian day number of a calendar date (Fliegel and Van Flandern's integer formula).
// REQUIRES: isValidDate(day, month, year).
std::int32_t julianDay(int day, int month, int year);
std::int32_t julianDay(const CalendarDate& date);

// The calendar date of a Julian day number (the inverse of julianDay). Any 32-bit value is safe
// (a damaged record may hold one); the result is a real date for the days of years 1 to 9999.
CalendarDate calendarDate(std::int32_t jdn);

bool isLeapYear(int year);
// True when day and month form a date of `year` (year 1 to 9999).
bool isValidDate(int day, int month, int year);

// The year a two-digit year stands for: platform::expandTwoDigitYear (20yy below 80, else 19yy).
using platform::expandTwoDigitYear;

// "dd/mm/yy" (day and month with a leading zero, the last two digits of the year).
std::string formatDate(std::int32_t jdn);
// "dd/mm/yyyy".
std::string formatDateLong(std::int32_t jdn);

// Reads a typed date: day, month and year separated by "/" (spaces around the numbers are
// allowed), day and month of one or two digits, the year of two digits (the two-digit rule) or
// four. Nothing but spaces and "/" gives 01/01/1980. Returns false, `jdn` unchanged, for any
// other text or an invalid date (31/04/21, 29/02/21).
bool parseDate(std::string_view text, std::int32_t& jdn);

}  // namespace talvex::transactions
