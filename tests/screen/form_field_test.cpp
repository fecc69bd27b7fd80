// Key-by-key editing of each field kind, as tables of cases: preset, keys typed after the
// cursor enters the field, the value then, whether it may be left, and its value after leaving.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "screen/form_field.h"
#include "screen/scripted_backend.h"

namespace talvex::screen {
namespace {

// One row of a table for runCases. The texts typed and left differ only where leaving the field
// tidies it, as when 5. becomes 5.00.
struct Case {
  const char* preset;    // nullptr: empty
  const char* keys;      // key script
  const char* typed;     // fieldText after the keys
  bool valid;
  const char* left;      // fieldText after leaveField (nullptr: same as typed)
  int refused;           // keys refused
};

// Takes a function that makes the field, not a field, so that no case inherits text, cursor or
// selection from the one before. The ASSERT on the key script ends the whole table, since a script
// that does not parse is a mistake in the test itself.
void runCases(const std::function<Field()>& make, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("preset '") + (c.preset ? c.preset : "") + "' keys '" + c.keys + "'");
    Field field = make();
    // The preset goes in before enterField, because entering selects the text already there and
    // the first typed character then replaces it.
    if (c.preset) setFieldText(field, c.preset);
    enterField(field);
    std::vector<ScriptStep> steps;
    std::string error;
    ASSERT_TRUE(parseKeyScript(c.keys, steps, error)) << error;
    int refused = 0;
    for (const ScriptStep& step : steps) {
      if (applyFieldKey(field, step.key) == EditResult::kRefused) ++refused;
    }
    EXPECT_EQ(fieldText(field), c.typed);
    // Validity is checked before leaveField, which may rewrite the text.
    EXPECT_EQ(validateField(field), c.valid);
    EXPECT_EQ(refused, c.refused);
    leaveField(field);
    EXPECT_EQ(fieldText(field), c.left ? c.left : c.typed);
  }
}

TEST(FormField, TextInsertsReplacesAndKeepsItsLimits) {
  // Five columns are shown and eight characters held, so the ninth digit is refused. The preset is
  // selected on entry: a typed a replaces XYZ and Backspace clears it. A cursor key drops the
  // selection first, so Right then a gives XaYZ, and Home then Del removes only the X.
  runCases([] { return makeTextField(1, 1, 5, 8); },
           {
               {nullptr, "abc", "abc", true, nullptr, 0},
               {"XYZ", "a", "a", true, nullptr, 0},              // first key replaces
               {"XYZ", "<End>a", "XYZa", true, nullptr, 0},
               {"XYZ", "<Right>a", "XaYZ", true, nullptr, 0},
               {"XYZ", "<Home><Del>", "YZ", true, nullptr, 0},
               {"XYZ", "<BS>", "", true, nullptr, 0},            // clears the selection
               {"XYZ", "<End><BS><BS>", "X", true, nullptr, 0},
               {nullptr, "123456789", "12345678", true, nullptr, 1},
               {nullptr, "a<lt>b", "a<b", true, nullptr, 0},
               {nullptr, "<Left><BS><Del>", "", true, nullptr, 0},
           });
}

TEST(FormField, TextWithAllowedCharacters) {
  runCases(
      [] {
        Field f = makeTextField(1, 1, 8, 8);
        // The set is matched exactly, so lower-case letters are refused, one count for each.
        f.allowed = "ABC";
        return f;
      },
      {
          {nullptr, "AxB", "AB", true, nullptr, 1},
          {nullptr, "abc", "", true, nullptr, 3},
      });
}

TEST(FormField, TextScrollsSidewaysToKeepTheCursorVisible) {
  // Four columns shown, ten characters held.
  Field field = makeTextField(10, 3, 4, 10);
  enterField(field);
  for (char c : std::string("abcdefg")) applyFieldKey(field, c);
  EXPECT_EQ(field.cursor, 7);
  // The cursor at 7 needs a cell of its own in a window of four, so the first column shown is 7 -
  // 3 = 4.
  EXPECT_EQ(field.scroll, 4);  // "efg" and the cursor cell shown
  applyFieldKey(field, kHome);
  EXPECT_EQ(field.scroll, 0);
  // Inserted at the front, these make hijabcdefg, ten characters, which fills the field.
  for (char c : std::string("hij")) applyFieldKey(field, c);
  applyFieldKey(field, kEnd);
  // With the cursor at 10 the same sum would give 7, but a full field has no cell after its last
  // character, so the scroll stops at 10 - 4 = 6.
  EXPECT_EQ(field.scroll, 6);  // full: the last four characters shown, never past the end
}

TEST(FormField, OneCharacterFromItsSet) {
  // A second allowed character replaces the first, so io ends as o; one outside the set is refused
  // and leaves the field as it was.
  runCases([] { return makeCharField(1, 1, "io"); },
           {
               {nullptr, "i", "i", true, nullptr, 0},
               {nullptr, "x", "", true, nullptr, 1},
               {nullptr, "I", "", true, nullptr, 1},  // the set is exact
               {nullptr, "io", "o", true, nullptr, 0},
               {"i", "<BS>", "", true, nullptr, 0},
               {"o", "<Del>x", "", true, nullptr, 1},
           });
  // A space that belongs to the set is a real value, distinct from an empty field.
  runCases([] { return makeCharField(1, 1, "Pp "); },
           {{nullptr, " ", " ", true, nullptr, 0}});
}

TEST(FormField, WholeNumberWithDigitCount) {
  // A minus sign is refused unless the field allows negative numbers, and an empty field is valid
  // when there is no range.
  runCases([] { return makeIntegerField(1, 1, 3); },
           {
               {nullptr, "123", "123", true, nullptr, 0},
               {nullptr, "1234", "123", true, nullptr, 1},
               {nullptr, "-5", "5", true, nullptr, 1},
               {nullptr, "1a2", "12", true, nullptr, 1},
               {"66", "<End><BS>7", "67", true, nullptr, 0},
               {nullptr, "", "", true, nullptr, 0},
           });
}

TEST(FormField, WholeNumberWithRange) {
  runCases(
      [] {
        // The minus sign does not count towards the two digits, so -51 can be typed. The range is
        // applied by validateField and not key by key: 51 is accepted as typed but may not be
        // left. A minus is taken only in front, and alone it is not a number.
        Field f = makeIntegerField(1, 1, 2);
        f.hasRange = true;
        f.minValue = -50;
        f.maxValue = 50;
        f.allowNegative = true;
        return f;
      },
      {
          {nullptr, "-5", "-5", true, nullptr, 0},
          {nullptr, "50", "50", true, nullptr, 0},
          {nullptr, "51", "51", false, nullptr, 0},
          {nullptr, "-51", "-51", false, nullptr, 0},
          {nullptr, "-", "-", false, nullptr, 0},
          {nullptr, "5-", "5", true, nullptr, 1},
      });
  runCases(
      [] {
        Field f = makeIntegerField(1, 1, 2);
        f.hasRange = true;
        f.minValue = 10;
        f.maxValue = 99;
        return f;
      },
      {{nullptr, "", "", false, nullptr, 0}});  // empty reads 0, outside the range
}

TEST(FormField, RealWithDigitsBeforeAndAfterThePoint) {
  // Seven digits before the point and two after. Leaving a valid number writes it out in full, so
  // .5 becomes 0.50, while a lone point has no digits, is invalid and stays as typed. Deleting the
  // point of 2.50 is allowed because 250 still fits in seven digits.
  runCases([] { return makeRealField(1, 1, 7, 2); },
           {
               {nullptr, "117.5", "117.5", true, "117.50", 0},
               {nullptr, ".5", ".5", true, "0.50", 0},
               {nullptr, "5.", "5.", true, "5.00", 0},
               {nullptr, "1.234", "1.23", true, nullptr, 1},
               {nullptr, "12345678", "1234567", true, "1234567.00", 1},
               {nullptr, "1..2", "1.2", true, "1.20", 1},
               {nullptr, "-1", "1", true, "1.00", 1},
               {nullptr, ".", ".", false, nullptr, 0},
               {nullptr, "", "", true, nullptr, 0},
               {"2.50", "<Home><Right><Del>", "250", true, "250.00", 0},
           });
  // Here only three digits may stand before the point, so the same deletion is refused and the
  // text is unchanged.
  runCases([] { return makeRealField(1, 1, 3, 2); },
           {{"12.34", "<Home><Right><Right><Del>", "12.34", true, nullptr, 1}});  // 1234 is too long
  runCases(
      [] {
        // One decimal place: the second 5 of -17.55 is refused, and leaving does not change -17.5.
        Field f = makeRealField(1, 1, 7, 1);
        f.allowNegative = true;
        return f;
      },
      {
          {nullptr, "-17.55", "-17.5", true, nullptr, 1},
          {nullptr, "-", "-", false, nullptr, 0},
      });
}

TEST(FormField, DateTypedIntoFixedPlaces) {
  // Digits fill six places and the slashes stand still, so a typed slash is refused just like a
  // letter. Two Rights from the start pass the day and reach the month, where 06 turns 04 into 06.
  // An impossible or incomplete date is kept as typed after leaving and only reported as invalid;
  // an empty one is valid.
  runCases([] { return makeDateField(1, 1); },
           {
               {nullptr, "050495", "05/04/95", true, nullptr, 0},
               {nullptr, "290200", "29/02/00", true, nullptr, 0},   // 2000 is a leap year
               {nullptr, "290201", "29/02/01", false, nullptr, 0},
               {nullptr, "290296", "29/02/96", true, nullptr, 0},
               {nullptr, "290295", "29/02/95", false, nullptr, 0},
               {nullptr, "310495", "31/04/95", false, nullptr, 0},
               {nullptr, "311295", "31/12/95", true, nullptr, 0},
               {nullptr, "011395", "01/13/95", false, nullptr, 0},
               {nullptr, "000195", "00/01/95", false, nullptr, 0},
               {nullptr, "0504", "05/04/  ", false, nullptr, 0},   // incomplete
               {nullptr, "0504959", "05/04/95", true, nullptr, 1},
               {nullptr, "05a/", "05/  /  ", false, nullptr, 2},
               {nullptr, "", "", true, nullptr, 0},
               {"05/04/95", "1", "1 /  /  ", false, nullptr, 0},   // first digit starts anew
               {"05/04/95", "<Right><Right>06", "05/06/95", true, nullptr, 0},
               {"05/04/95", "<End><BS>6", "05/04/96", true, nullptr, 0},
               {"05/04/95", "<Del>", "", true, nullptr, 0},
               {"050495", "", "05/04/95", true, nullptr, 0},
           });
}

TEST(FormField, TwoDigitYearsAndLeapYears) {
  // Years 80 to 99 are read as 1980 to 1999 and 00 to 79 as 2000 to 2079. Each part needs two
  // digits, so 1/1/95 fails. Empty text fails here as well, although an empty date field is valid.
  struct {
    const char* text;
    bool ok;
    int year;
  } cases[] = {
      {"01/01/80", true, 1980}, {"31/12/99", true, 1999}, {"01/01/00", true, 2000},
      {"01/01/19", true, 2019}, {"01/01/20", true, 2020}, {"16/01/26", true, 2026}, {"01/01/79", true, 2079}, {"29/02/80", true, 1980}, {"29/02/84", true, 1984},
      {"29/02/81", false, 0},   {"1/1/95", false, 0},     {"", false, 0},
  };
  for (const auto& c : cases) {
    DateValue date;
    EXPECT_EQ(parseFieldDate(c.text, date), c.ok) << c.text;
    // The year in a failing row is a filler and is not compared.
    if (c.ok) {
      EXPECT_EQ(date.year, c.year) << c.text;
    }
  }
  EXPECT_TRUE(isLeapYear(2000));
  // 2100 divides by 100 but not by 400, which is why it differs from 2000.
  EXPECT_FALSE(isLeapYear(2100));
  EXPECT_EQ(daysInMonth(2, 1996), 29);
  EXPECT_EQ(daysInMonth(2, 1995), 28);
}

TEST(FormField, RefusedDateSaysWhy) {
  // An empty reason means the date is accepted. A wrong month is reported without mentioning the
  // day. Day 00 gets the range of days, while a day past the end of the month gets that month's
  // length, with the year written in four digits.
  struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"29/02/00", ""},  // 2000 is a leap year
      {"", ""},
      {"29/02/01", "Invalid date: 02/2001 has 28 days, not 29"},
      {"31/04/95", "Invalid date: 04/1995 has 30 days, not 31"},
      {"00/01/95", "Invalid date: 01/1995 has days 01 to 31"},
      {"01/13/95", "Invalid date: the month must be 01 to 12"},
      {"01/00/95", "Invalid date: the month must be 01 to 12"},
      {"05/04/  ", "Invalid date: type all six digits ddmmyy, or leave it empty"},
  };
  for (const auto& c : cases) {
    Field field = makeDateField(1, 1);
    setFieldText(field, c.text);
    EXPECT_EQ(refusalReason(field), c.reason) << c.text;
  }
  Field number = makeIntegerField(1, 1, 3);
  // The x is set directly because the field would refuse it as a key.
  setFieldText(number, "x");
  EXPECT_EQ(refusalReason(number), "");  // other kinds only beep
}

TEST(FormField, RadioGroupMovesItsSelection) {
  // The field's text is the index of the selected choice, counted from 0, so Balance is 2 and a
  // field with no preset reads 0. The arrows stop at both ends without wrapping, and pushing
  // against an end is not counted as refused. A letter jumps to the choice that starts with it, in
  // either case.
  runCases([] { return makeRadioField(1, 1, {"Summary", "Listing", "Balance"}); },
           {
               {nullptr, "<Down>", "1", true, nullptr, 0},
               {nullptr, "<Down><Down><Down>", "2", true, nullptr, 0},
               {nullptr, "<Up>", "0", true, nullptr, 0},
               {nullptr, "b", "2", true, nullptr, 0},
               {nullptr, "L", "1", true, nullptr, 0},
               {nullptr, "x", "0", true, nullptr, 1},
               {"2", "<Home>", "0", true, nullptr, 0},
               {nullptr, "<End>", "2", true, nullptr, 0},
           });
}

TEST(FormField, RealsAreWrittenHalfAwayFromZeroOnTheDecimalValue) {
  // The double nearest to 2.675 lies slightly below it, so rounding the binary value would give
  // 2.67. The expected 2.68 needs rounding on the decimal digits as written.
  EXPECT_EQ(formatReal(2.675, 2), "2.68");
  EXPECT_EQ(formatReal(-2.675, 2), "-2.68");
  EXPECT_EQ(formatReal(17.5, 1), "17.5");
  // The carry runs through both decimals and adds a digit before the point.
  EXPECT_EQ(formatReal(9.995, 2), "10.00");
  // A value that rounds to zero loses its minus sign.
  EXPECT_EQ(formatReal(-0.001, 2), "0.00");
  EXPECT_EQ(formatReal(1234567.0, 2), "1234567.00");
  // A half goes up to 1 here, where rounding to even would give 0. With no decimals the point is
  // left out.
  EXPECT_EQ(formatReal(0.5, 0), "1");
  EXPECT_EQ(formatReal(1e300, 2).size(), 304u);  // 301 digits, the point, 2 decimals
  // Infinity has no digits to write and comes out as zero.
  EXPECT_EQ(formatReal(std::numeric_limits<double>::infinity(), 2), "0.00");
}

}  // namespace
}  // namespace talvex::screen
