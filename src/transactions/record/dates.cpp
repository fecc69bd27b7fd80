/*
 * Converts between calendar dates and day numbers, and between those numbers and text. parseDate
 * splits its text, reads the parts with readNumber, settles the century and lets isValidDate
 * refuse impossible dates before calling julianDay, which checks nothing itself. In the other
 * direction formatDate and formatDateLong pass a day number through calendarDate and lay out the
 * result. No state is kept between calls.
 */
#include "transactions/record/dates.h"

#include <cstdlib>
#include <vector>

namespace talvex::transactions {

// Counts the year from March, so January and February belong to the year before (a = 1) and the
// leap day falls at its end. The result depends on each division truncating where it stands. For 1
// January 1980: 1 + 336 + 2476029 - 51 - 32075 = 2444240.
std::int32_t julianDay(int day, int month, int year) {
  const std::int64_t a = (month <= 2) ? 1 : 0;
  const std::int64_t jdn = day + (month + 12 * a - 2) * 367 / 12 +
                           (year - a + 4800) * 1461 / 4 -
                           ((year - a + 4900) / 100) * 3 / 4 - 32075;
  return static_cast<std::int32_t>(jdn);
}

std::int32_t julianDay(const CalendarDate& date) {
  return julianDay(date.day, date.month, date.year);
}

CalendarDate calendarDate(std::int32_t jdn) {
  // Fliegel and Van Flandern's inverse, in 64 bits so that any stored value is safe.
  std::int64_t l = static_cast<std::int64_t>(jdn) + 68569;
  const std::int64_t n = 4 * l / 146097;
  l = l - (146097 * n + 3) / 4;
  const std::int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  const std::int64_t j = 80 * l / 2447;
  CalendarDate date;
  date.day = static_cast<int>(l - 2447 * j / 80);
  // j counts months from March, so 11 and 12 are January and February of the next year: l becomes
  // 1, which takes 12 off the month and adds 1 to the year. Day 2444240 gives j = 11, hence month
  // 1 of 1980.
  l = j / 11;
  date.month = static_cast<int>(j + 2 - 12 * l);
  date.year = static_cast<int>(100 * (n - 49) + i + l);
  return date;
}

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool isValidDate(int day, int month, int year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month range must be tested before the month indexes kDays below.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const int last = (month == 2 && isLeapYear(year)) ? 29 : kDays[month - 1];
  return day <= last;
}


namespace {

std::string twoDigits(int value) {
  value = std::abs(value) % 100;
  return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

std::string_view trimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Digits only, 1 to `maxDigits` of them; false otherwise.
bool readNumber(std::string_view text, std::size_t maxDigits, int& value, std::size_t& digits) {
  text = trimSpaces(text);
  if (text.empty() || text.size() > maxDigits) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  digits = text.size();
  return true;
}

}  // namespace

std::string formatDate(std::int32_t jdn) {
  const CalendarDate d = calendarDate(jdn);
  return twoDigits(d.day) + "/" + twoDigits(d.month) + "/" + twoDigits(d.year);
}

std::string formatDateLong(std::int32_t jdn) {
  const CalendarDate d = calendarDate(jdn);
  std::string year = std::to_string(d.year);
  // Year 45 becomes 0045; a negative year keeps its sign and is not padded.
  if (d.year >= 0 && year.size() < 4) year.insert(0, 4 - year.size(), '0');
  return twoDigits(d.day) + "/" + twoDigits(d.month) + "/" + year;
}

bool parseDate(std::string_view text, std::int32_t& jdn) {
  if (text.find_first_not_of(" /") == std::string_view::npos) {
    jdn = kJanuaryFirst1980;
    return true;
  }
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    parts.push_back(text.substr(start, slash == std::string_view::npos ? text.npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  if (parts.size() != 3) return false;
  int day = 0, month = 0, year = 0;
  std::size_t digits = 0;
  if (!readNumber(parts[0], 2, day, digits) || !readNumber(parts[1], 2, month, digits) ||
      !readNumber(parts[2], 4, year, digits)) {
    return false;
  }
  // digits now holds the length of the year, the last part read, so 21 means 2021 while 0021 stays
  // the year 21; one or three digits are refused.
  if (digits == 2) {
    year = expandTwoDigitYear(year);
  } else if (digits != 4) {
    return false;
  }
  if (!isValidDate(day, month, year)) return false;
  jdn = julianDay(day, month, year);
  return true;
}

}  // namespace talvex::transactions
