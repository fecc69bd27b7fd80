/*
 * Checks the conversions between calendar dates, Julian day numbers and typed or printed text.
 * Fixed day numbers anchor julianDay, and a walk over two centuries then shows that calendarDate
 * undoes it. The formatting and parsing tests use julianDay for their expected values, so a fault
 * there shows up in them as well. Two-digit years follow one rule throughout: below 80 is 20yy,
 * otherwise 19yy.
 */
#include "transactions/record/dates.h"

#include <gtest/gtest.h>

namespace talvex::transactions {
namespace {

TEST(Dates, JulianDayOfKnownDates) {
  EXPECT_EQ(julianDay(1, 1, 1980), 2444240);
  EXPECT_EQ(julianDay(1, 1, 2000), 2451545);
  // 29 February and 1 March 2000 must be consecutive numbers, as must 31 December 1999 and 1
  // January 2000.
  EXPECT_EQ(julianDay(29, 2, 2000), 2451604);
  EXPECT_EQ(julianDay(1, 3, 2000), 2451605);
  EXPECT_EQ(julianDay(31, 12, 1999), 2451544);
  EXPECT_EQ(julianDay(15, 10, 1582), 2299161);  // first day of the Gregorian calendar
}

TEST(Dates, CalendarDateInvertsJulianDayEveryDayFrom1900To2100) {
  int checked = 0;
  for (int jdn = julianDay(1, 1, 1900); jdn <= julianDay(31, 12, 2100); ++jdn) {
    const CalendarDate d = calendarDate(jdn);
    ASSERT_TRUE(isValidDate(d.day, d.month, d.year)) << jdn;
    ASSERT_EQ(julianDay(d), jdn);
    ++checked;
  }
  // 201 * 365 + 49 = 73414. The count shows that the loop really covered the whole range.
  EXPECT_EQ(checked, 73414);  // 201 years, 49 of them leap years
}

TEST(Dates, LeapYears) {
  EXPECT_TRUE(isLeapYear(2000));
  EXPECT_TRUE(isLeapYear(2024));
  EXPECT_FALSE(isLeapYear(1900));
  EXPECT_FALSE(isLeapYear(2100));
  EXPECT_FALSE(isLeapYear(2023));
}

TEST(Dates, FormatsTwoAndFourDigitYears) {
  EXPECT_EQ(formatDate(2444240), "01/01/80");
  EXPECT_EQ(formatDate(julianDay(31, 12, 2019)), "31/12/19");
  EXPECT_EQ(formatDate(julianDay(5, 7, 2000)), "05/07/00");
  EXPECT_EQ(formatDateLong(julianDay(5, 7, 2000)), "05/07/2000");
  EXPECT_EQ(formatDateLong(julianDay(1, 1, 1920)), "01/01/1920");
}

TEST(Dates, FormattingAnyStoredValueIsSafe) {
  // Damaged records can hold any 32-bit value; formatting must not crash or misbehave.
  for (std::int32_t jdn : {INT32_MIN, -1, 0, 1, INT32_MAX}) {
    // The short form stays eight characters wide whatever the number, so columns built on it keep
    // their width.
    EXPECT_EQ(formatDate(jdn).size(), 8u) << jdn;
    EXPECT_FALSE(formatDateLong(jdn).empty());
  }
}

TEST(Dates, ParsesTypedDates) {
  struct Case {
    const char* text;
    bool valid;
    int day, month, year;
  };
  // Day and month may have one or two digits and may be padded with spaces; the year needs exactly
  // two or four, so "021" is refused.
  const Case cases[] = {
      {"31/12/19", true, 31, 12, 2019},  // below 80: this century
      {"01/01/20", true, 1, 1, 2020},
      {"16/01/26", true, 16, 1, 2026},
      {"31/12/79", true, 31, 12, 2079},
      {"01/01/80", true, 1, 1, 1980},    // 80 and above: the last
      {"29/02/00", true, 29, 2, 2000},   // 2000 is a leap year
      {"29/02/96", true, 29, 2, 1996},
      {"1/2/03", true, 1, 2, 2003},
      {" 7/ 8/99", true, 7, 8, 1999},
      {"15/06/2021", true, 15, 6, 2021},
      {"", true, 1, 1, 1980},  // an empty field stands for 01/01/1980
      {"  /  /  ", true, 1, 1, 1980},
      {"29/02/21", false, 0, 0, 0},
      {"29/02/1900", false, 0, 0, 0},
      {"31/04/21", false, 0, 0, 0},
      {"00/01/21", false, 0, 0, 0},
      {"01/00/21", false, 0, 0, 0},
      {"32/01/21", false, 0, 0, 0},
      {"01/13/21", false, 0, 0, 0},
      {"01/01", false, 0, 0, 0},
      {"01/01/21/1", false, 0, 0, 0},
      {"01/01/021", false, 0, 0, 0},
      {"0a/01/21", false, 0, 0, 0},
      {"-1/01/21", false, 0, 0, 0},
      {"01/01/ ", false, 0, 0, 0},
      {"011/01/21", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // No valid row gives -7, so it shows both that a good date is written and that a refused one
    // leaves the caller's value alone.
    std::int32_t jdn = -7;
    EXPECT_EQ(parseDate(c.text, jdn), c.valid) << '"' << c.text << '"';
    if (c.valid) {
      EXPECT_EQ(jdn, julianDay(c.day, c.month, c.year)) << c.text;
    } else {
      EXPECT_EQ(jdn, -7) << "left unchanged: " << c.text;
    }
  }
}

TEST(Dates, TwoDigitYearRule) {
  EXPECT_EQ(expandTwoDigitYear(0), 2000);
  EXPECT_EQ(expandTwoDigitYear(19), 2019);
  EXPECT_EQ(expandTwoDigitYear(20), 2020);
  EXPECT_EQ(expandTwoDigitYear(79), 2079);
  EXPECT_EQ(expandTwoDigitYear(80), 1980);
  EXPECT_EQ(expandTwoDigitYear(99), 1999);
}

}  // namespace
}  // namespace talvex::transactions
