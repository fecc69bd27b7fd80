// One field of a form: its kind, its value as text and the editing of that value by keys.
//
// This is the part of a form that knows nothing of the screen: `applyFieldKey` changes a field
// as a key press would, `validateField` says whether its value may be left, `leaveField` tidies
// the value when the cursor leaves it. The form (screen/form.h) draws fields and runs the keys.
//
// Values are CP437 text for every kind:
// - kText: up to `maxLength` characters, shown `width` at a time (the view scrolls sideways to
//   keep the cursor visible). `allowed`, when not empty, is the set of characters accepted.
// - kChar: one character of `allowed` (any printable character when empty), or empty.
// - kInteger: up to `digits` decimal digits, a leading "-" only when the range admits negative
//   numbers. Empty reads as 0. With a range set, the value read must lie inside it.
// - kReal: up to `digits` digits before the point and `decimals` after it, a leading "-" only
//   when `allowNegative`. Empty reads as 0. On leaving, a value is written with exactly
//   `decimals` decimals ("117.5" becomes "117.50" for 2 decimals).
// - kDate: the six digits of dd/mm/yy, typed into fixed places around fixed slashes; the text
//   is "dd/mm/yy", or empty when no digit is typed. A date is valid when empty or complete and
//   real: month 1-12, day within the month, 29 February only in leap years. A two-digit year
//   is read by platform::expandTwoDigitYear (20yy below 80, 19yy from 80).
// - kButton: no value; pressing it ends the form with its code.
// - kRadio: the index (from 0) of the selected item.
//
// Editing keys of the text kinds (kText, kInteger, kReal): characters insert at the cursor;
// Left, Right, Home, End move; Backspace and Delete remove. When the cursor enters such a field
// the whole value is selected: a character then replaces it, Backspace or Delete clear it, and
// a movement key ends the selection. kDate types over its digit places, kChar replaces its one
// character. A refused character (not allowed, too long, breaking the number's shape) leaves
// the field unchanged and is reported as refused so the form can beep.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "screen/keys.h"

namespace talvex::screen {

enum class FieldKind { kText, kChar, kInteger, kReal, kDate, kButton, kRadio };

// What a key hook answers for one key (the shape of a panel's event result):
// not handled (the widget goes on with the key, which the hook may have replaced), handled (the
// widget does nothing more with it), or end (the widget ends and returns `code`).
struct KeyAnswer {
  enum Kind { kNotHandled, kHandled, kEnd };
  Kind kind = kNotHandled;
  int code = 0;
  static KeyAnswer notHandled() { return {kNotHandled, 0}; }
  static KeyAnswer handled() { return {kHandled, 0}; }
  static KeyAnswer end(int code) { return {kEnd, code}; }
};

// The beep of refused input in every widget (a character a field does not take, a field that
// may not be left yet): the program's error beep of the sound service unless another is
// installed (tests install a counter); installing an empty function brings the default back.
void setWidgetBeep(std::function<void()> beep);
void widgetBeep();

struct Field {
  FieldKind kind = FieldKind::kText;
  int col = 1, row = 1;   // position of the value on the screen
  int width = 1;          // cells the value takes on the screen
  int maxLength = 1;      // kText: the longest value
  int digits = 0;         // kInteger: digit count; kReal: digits before the point
  int decimals = 0;       // kReal: digits after the point
  bool allowNegative = false;
  bool hasRange = false;  // kInteger
  long minValue = 0, maxValue = 0;
  std::string allowed;    // kText, kChar: accepted characters (empty: any printable)
  std::string label;      // may carry a hot letter between tildes
  int labelCol = 0, labelRow = 0;
  std::string helpLine;
  int helpNumber = 0;
  bool enabled = true;
  bool cancels = false;   // kButton: pressing it skips validation of the current field
  int code = 0;           // kButton
  std::vector<std::string> items;  // kRadio

  // Value and editing state.
  std::string value;      // kDate: always 8 characters "dd/mm/yy" with spaces for blanks
  int selected = 0;       // kRadio
  int cursor = 0;         // index into value
  int scroll = 0;         // kText: first shown character
  bool selectAll = false;
};

// The result of one key applied to a field.
enum class EditResult {
  kIgnored,  // not an editing key of this field: the form may use it
  kMoved,    // the cursor or selection moved, the value is unchanged
  kChanged,  // the value changed
  kRefused,  // an editing key that the field refused (beep)
};

// Builds a field of each kind with its value empty.
Field makeTextField(int col, int row, int width, int maxLength);
Field makeCharField(int col, int row, const std::string& allowed);
Field makeIntegerField(int col, int row, int digits);
Field makeRealField(int col, int row, int digits, int decimals);
Field makeDateField(int col, int row);
Field makeButtonField(int col, int row, const std::string& text, int code);
Field makeRadioField(int col, int row, std::vector<std::string> items);

EditResult applyFieldKey(Field& field, Key key);

// Puts the cursor at the start of the field and selects the whole value (text kinds).
void enterField(Field& field);
// True when the value may be left as it is.
bool validateField(const Field& field);
// Why the value may not be left, for the prompt line: for a date field "Invalid date: ..."
// naming what is wrong (an incomplete date, no such month, no such day in that month); empty
// for a valid value and for the other kinds, which only beep.
std::string refusalReason(const Field& field);
// Tidies a valid value when the cursor leaves: reals get their decimals; ends any selection.
void leaveField(Field& field);

// The value as the caller reads it: text as typed, "dd/mm/yy" or empty for dates, the selected
// item's index as decimal text for radio groups.
std::string fieldText(const Field& field);
// Sets the value from text: cut to the field's length; a date from "dd/mm/yy" or "ddmmyy"
// (anything else empties it). The cursor goes to the start. Characters are not checked
// against `allowed`: the caller may preset any value.
void setFieldText(Field& field, const std::string& text);

// The date of a complete valid date field.
struct DateValue {
  int day = 0, month = 0, year = 0;  // year in full, e.g. 1995
};
// Parses "dd/mm/yy"; false when empty, incomplete or not a real date.
bool parseFieldDate(const std::string& text, DateValue& date);
bool isLeapYear(int year);
int daysInMonth(int month, int year);

// A real written with `decimals` decimals, half away from zero.
std::string formatReal(double value, int decimals);

}  // namespace talvex::screen
