/*
 * Holds the value of one form field as plain text and changes it key by key, without drawing
 * anything. A field is entered with enterField, gets its keys through applyFieldKey, is checked by
 * validateField and is tidied by leaveField. applyFieldKey hands each key to the editor for the
 * field's kind; the text and number kinds build a candidate value first and keep it if
 * acceptableText takes it. That shape test is looser than validateField, because half-typed
 * numbers must pass while the user is typing. All editing state lies in the Field itself; the beep
 * hook is the one thing shared between fields.
 */
#include "screen/form_field.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/clock.h"

#include "platform/sound.h"
#include "screen/window.h"

namespace talvex::screen {

namespace {

// The hook is a local static, built on first use, so it can be installed even from another file's
// start-up code.
std::function<void()>& beepHook() {
  static std::function<void()> hook;
  return hook;
}

// Characters a user can type into a field: printable CP437.
bool isTypable(Key key) { return isCharKey(key) && key >= 32 && key != 127; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isTextKind(FieldKind kind) {
  return kind == FieldKind::kText || kind == FieldKind::kInteger || kind == FieldKind::kReal;
}

// The shape a text kind's value may have while it is being typed.
bool acceptableText(const Field& field, const std::string& value) {
  // Unfinished numbers pass on purpose: an empty value, a lone "-" or a lone "." must be accepted,
  // or "-5" and ".5" could not be typed. validateField rejects the ones without a digit.
  switch (field.kind) {
    case FieldKind::kText: {
      if (static_cast<int>(value.size()) > field.maxLength) return false;
      if (field.allowed.empty()) return true;
      return std::all_of(value.begin(), value.end(), [&](char c) {
        return field.allowed.find(c) != std::string::npos;
      });
    }
    case FieldKind::kInteger: {
      std::size_t i = 0;
      if (!value.empty() && value[0] == '-') {
        if (!field.allowNegative) return false;
        i = 1;
      }
      // The sign is not counted as a digit: with 3 digits "-123" has the right shape and "1234"
      // does not.
      int count = 0;
      for (; i < value.size(); ++i) {
        if (!isDigit(value[i])) return false;
        ++count;
      }
      return count <= field.digits;
    }
    case FieldKind::kReal: {
      std::size_t i = 0;
      if (!value.empty() && value[0] == '-') {
        if (!field.allowNegative) return false;
        i = 1;
      }
      // Digits are counted separately on each side of the point. With 3 digits and 2 decimals
      // "123.45" passes, while "1234" and "12.345" fail.
      int before = 0, after = 0;
      bool point = false;
      for (; i < value.size(); ++i) {
        char c = value[i];
        if (c == '.') {
          if (point || field.decimals == 0) return false;
          point = true;
        } else if (isDigit(c)) {
          ++(point ? after : before);
        } else {
          return false;
        }
      }
      return before <= field.digits && after <= field.decimals;
    }
    default:
      return false;
  }
}

bool hasDigit(const std::string& value) {
  return std::any_of(value.begin(), value.end(), isDigit);
}

// kDate: the index in "dd/mm/yy" of digit place n (0-5).
int datePlace(int n) { return n + n / 2; }

// The slashes stand at indexes 2 and 5 and each undigited place is a space. A date counts as empty
// when it equals this text exactly, so one typed digit makes it non-empty.
const std::string kBlankDate = "  /  /  ";

bool dateIsBlank(const std::string& value) { return value == kBlankDate; }

void scrollToCursor(Field& field) {
  if (field.kind != FieldKind::kText) {
    field.scroll = 0;
    return;
  }
  // Moves the view just far enough to show the cursor: with width 10 and scroll 0, a cursor at 10
  // gives scroll 1.
  if (field.cursor < field.scroll) field.scroll = field.cursor;
  if (field.cursor - field.scroll >= field.width) field.scroll = field.cursor - field.width + 1;
  // The view stops at the last full window of maxLength. For width 10 and maxLength 30 that is
  // scroll 20, so a cursor at 30, behind a full value, stands one cell past the shown text.
  field.scroll = std::clamp(field.scroll, 0, std::max(0, field.maxLength - field.width));
}

EditResult editText(Field& field, Key key) {
  std::string& value = field.value;
  int size = static_cast<int>(value.size());
  if (isTypable(key)) {
    // The edit is tried on a copy, so a refused key leaves value, cursor and selection as they
    // were. A selected value counts as empty here, which makes the first character replace it.
    std::string candidate = field.selectAll ? std::string() : value;
    int at = field.selectAll ? 0 : field.cursor;
    // Needs the cursor to lie within 0 to the value's size; code that shortens the value must also
    // move the cursor back.
    candidate.insert(candidate.begin() + at, static_cast<char>(key));
    if (!acceptableText(field, candidate)) return EditResult::kRefused;
    value = std::move(candidate);
    field.cursor = at + 1;
    field.selectAll = false;
    scrollToCursor(field);
    return EditResult::kChanged;
  }
  if (key == kBackspace || key == kDelete) {
    if (field.selectAll) {
      field.selectAll = false;
      field.cursor = 0;
      scrollToCursor(field);
      // Clearing a value that is already empty is reported as a move, so the caller does not see a
      // change.
      if (value.empty()) return EditResult::kMoved;
      value.clear();
      return EditResult::kChanged;
    }
    // Backspace takes the character before the cursor and Delete the one under it. At either end
    // `at` falls outside the value and nothing is removed.
    int at = key == kBackspace ? field.cursor - 1 : field.cursor;
    if (at < 0 || at >= size) return EditResult::kMoved;
    std::string candidate = value;
    // Removal from a kText value is not checked against `allowed`, so a preset holding other
    // characters can still be shortened.
    candidate.erase(candidate.begin() + at);
    // Removing a point may join digits into more than the number may hold.
    if (field.kind != FieldKind::kText && !acceptableText(field, candidate)) {
      // With 3 digits and 2 decimals, removing the point from "12.34" would leave "1234", one
      // digit too many.
      return EditResult::kRefused;
    }
    value = std::move(candidate);
    field.cursor = at;
    scrollToCursor(field);
    return EditResult::kChanged;
  }
  int cursor = field.cursor;
  switch (key) {
    case kLeft: cursor = std::max(0, cursor - 1); break;
    // The cursor may equal the size, the place behind the last character where typing appends.
    case kRight: cursor = std::min(size, cursor + 1); break;
    case kHome: cursor = 0; break;
    case kEnd: cursor = size; break;
    default: return EditResult::kIgnored;
  }
  field.selectAll = false;
  field.cursor = cursor;
  scrollToCursor(field);
  return EditResult::kMoved;
}

// For a date the cursor counts digit places, 0 to 5, with 6 meaning behind the last one; it is not
// an index into value. datePlace converts it, stepping over the slashes: place 2 is index 3 and
// place 4 is index 6.
EditResult editDate(Field& field, Key key) {
  std::string& value = field.value;
  if (isTypable(key)) {
    if (!isDigit(static_cast<char>(key))) return EditResult::kRefused;
    // This comes after the digit test, so a refused letter does not wipe the selected date.
    if (field.selectAll) {
      value = kBlankDate;
      field.cursor = 0;
      field.selectAll = false;
    }
    if (field.cursor >= 6) return EditResult::kRefused;
    // Overwrites in place, so the value keeps its 8 characters. Typing 311295 gives "31/12/95" and
    // leaves the cursor at 6, where a further digit is refused.
    value[datePlace(field.cursor)] = static_cast<char>(key);
    ++field.cursor;
    return EditResult::kChanged;
  }
  if (key == kBackspace || key == kDelete) {
    if (field.selectAll) {
      field.selectAll = false;
      field.cursor = 0;
      if (dateIsBlank(value)) return EditResult::kMoved;
      value = kBlankDate;
      return EditResult::kChanged;
    }
    int at = key == kBackspace ? field.cursor - 1 : field.cursor;
    if (at < 0 || at >= 6) return EditResult::kMoved;
    // Removing a digit blanks its place and shifts nothing. The cursor moves even when the place
    // was blank already, so repeated Backspace walks back over gaps.
    field.cursor = at;
    if (value[datePlace(at)] == ' ') return EditResult::kMoved;
    value[datePlace(at)] = ' ';
    return EditResult::kChanged;
  }
  switch (key) {
    case kLeft: field.cursor = std::max(0, field.cursor - 1); break;
    case kRight: field.cursor = std::min(6, field.cursor + 1); break;
    case kHome: field.cursor = 0; break;
    case kEnd: field.cursor = 6; break;
    default: return EditResult::kIgnored;
  }
  field.selectAll = false;
  return EditResult::kMoved;
}

EditResult editChar(Field& field, Key key) {
  if (isTypable(key)) {
    char c = static_cast<char>(key);
    if (!field.allowed.empty() && field.allowed.find(c) == std::string::npos) {
      return EditResult::kRefused;
    }
    // Typing the character already held is a move, not a change.
    if (field.value == std::string(1, c)) return EditResult::kMoved;
    field.value.assign(1, c);
    return EditResult::kChanged;
  }
  if (key == kBackspace || key == kDelete) {
    if (field.value.empty()) return EditResult::kMoved;
    field.value.clear();
    return EditResult::kChanged;
  }
  return EditResult::kIgnored;
}

EditResult editRadio(Field& field, Key key) {
  int count = static_cast<int>(field.items.size());
  // Without items, count - 1 below would select item -1.
  if (count == 0) return EditResult::kIgnored;
  int selected = field.selected;
  // The ends do not wrap. Up on the first item yields kMoved rather than kIgnored, so the key
  // still belongs to the group.
  if (key == kUp || key == kLeft) {
    selected = std::max(0, selected - 1);
  } else if (key == kDown || key == kRight) {
    selected = std::min(count - 1, selected + 1);
  } else if (key == kHome) {
    selected = 0;
  } else if (key == kEnd) {
    selected = count - 1;
  } else if (isTypable(key) && key != ' ') {
    // A letter chooses the first item whose text begins with it, in either case.
    int lower = std::tolower(static_cast<unsigned char>(key));
    int found = -1;
    // The search starts at the top each time and stops at the first match: with "Cash" and
    // "Cheque", C selects "Cash" however often it is pressed.
    for (int i = 0; i < count && found < 0; ++i) {
      std::string text = hotLabelText(field.items[i]);
      std::size_t first = text.find_first_not_of(' ');
      if (first != std::string::npos &&
          std::tolower(static_cast<unsigned char>(text[first])) == lower) {
        found = i;
      }
    }
    if (found < 0) return EditResult::kRefused;
    selected = found;
  } else {
    return EditResult::kIgnored;
  }
  if (selected == field.selected) return EditResult::kMoved;
  field.selected = selected;
  return EditResult::kChanged;
}

}  // namespace

void setWidgetBeep(std::function<void()> beep) { beepHook() = std::move(beep); }

void widgetBeep() {
  if (beepHook()) {
    beepHook()();
  } else {
    platform::errorBeep();
  }
}

Field makeTextField(int col, int row, int width, int maxLength) {
  Field f;
  f.kind = FieldKind::kText;
  f.col = col;
  f.row = row;
  f.maxLength = std::max(1, maxLength);
  // maxLength must be set first: std::clamp needs its upper bound to be no less than 1. A width of
  // 40 for 30 characters becomes 30.
  f.width = std::clamp(width, 1, f.maxLength);
  return f;
}

Field makeCharField(int col, int row, const std::string& allowed) {
  Field f;
  f.kind = FieldKind::kChar;
  f.col = col;
  f.row = row;
  f.width = 1;
  f.maxLength = 1;
  f.allowed = allowed;
  return f;
}

Field makeIntegerField(int col, int row, int digits) {
  Field f;
  f.kind = FieldKind::kInteger;
  f.col = col;
  f.row = row;
  f.digits = std::max(1, digits);
  f.width = f.digits;
  f.maxLength = f.digits;
  return f;
}

Field makeRealField(int col, int row, int digits, int decimals) {
  Field f;
  f.kind = FieldKind::kReal;
  f.col = col;
  f.row = row;
  f.digits = std::max(1, digits);
  f.decimals = std::max(0, decimals);
  // One cell is added for the point when there are decimals: 5 digits and 2 decimals take 8 cells,
  // as in "12345.67".
  f.width = f.digits + (f.decimals > 0 ? f.decimals + 1 : 0);
  f.maxLength = f.width;
  return f;
}

Field makeDateField(int col, int row) {
  Field f;
  f.kind = FieldKind::kDate;
  f.col = col;
  f.row = row;
  f.width = 8;
  f.maxLength = 8;
  // editDate writes into fixed indexes, so the value has to be 8 characters long from the start.
  f.value = kBlankDate;
  return f;
}

Field makeButtonField(int col, int row, const std::string& text, int code) {
  Field f;
  f.kind = FieldKind::kButton;
  f.col = col;
  f.row = row;
  f.label = text;
  f.code = code;
  // The marking tildes take no cells: " ~O~K " is 4 wide.
  f.width = static_cast<int>(hotLabelText(text).size());
  return f;
}

Field makeRadioField(int col, int row, std::vector<std::string> items) {
  Field f;
  f.kind = FieldKind::kRadio;
  f.col = col;
  f.row = row;
  f.items = std::move(items);
  int widest = 0;
  for (const auto& item : f.items) {
    widest = std::max(widest, static_cast<int>(hotLabelText(item).size()));
  }
  // Three cells for "( )", then a space and the widest text: a widest item of 5 gives 9.
  f.width = 3 + (widest > 0 ? widest + 1 : 0);
  return f;
}

EditResult applyFieldKey(Field& field, Key key) {
  switch (field.kind) {
    case FieldKind::kText:
    case FieldKind::kInteger:
    case FieldKind::kReal: return editText(field, key);
    case FieldKind::kDate: return editDate(field, key);
    case FieldKind::kChar: return editChar(field, key);
    case FieldKind::kRadio: return editRadio(field, key);
    case FieldKind::kButton: return EditResult::kIgnored;
  }
  return EditResult::kIgnored;
}

void enterField(Field& field) {
  // Position 0 suits each kind, being the first character or the first digit place of a date.
  field.cursor = 0;
  field.scroll = 0;
  field.selectAll = isTextKind(field.kind) || field.kind == FieldKind::kDate;
}

bool validateField(const Field& field) {
  switch (field.kind) {
    case FieldKind::kInteger: {
      if (!field.value.empty() && !hasDigit(field.value)) return false;
      // The shape is checked again here because setFieldText accepts presets that typing would
      // have refused.
      if (!acceptableText(field, field.value)) return false;
      if (!field.hasRange) return true;
      // An empty value reads as 0, so a range of 1 to 10 refuses an empty field. strtol limits
      // numbers too large for a long to the largest long, which keeps them above any smaller
      // maximum.
      long v = std::strtol(field.value.c_str(), nullptr, 10);
      return v >= field.minValue && v <= field.maxValue;
    }
    case FieldKind::kReal:
      // Empty has to pass before the digit test, which would reject it.
      if (field.value.empty()) return true;
      return hasDigit(field.value) && acceptableText(field, field.value);
    case FieldKind::kDate: {
      if (dateIsBlank(field.value)) return true;
      DateValue date;
      return parseFieldDate(field.value, date);
    }
    default:
      return true;
  }
}

std::string refusalReason(const Field& field) {
  if (field.kind != FieldKind::kDate || validateField(field)) return std::string();
  const std::string& text = field.value;
  bool complete = text.size() == 8;
  // The size is tested first so that no place is read beyond a short value. The later sums rely on
  // all six places being digits.
  for (int n = 0; complete && n < 6; ++n) complete = isDigit(text[datePlace(n)]);
  if (!complete) return "Invalid date: type all six digits ddmmyy, or leave it empty";
  const int day = (text[0] - '0') * 10 + (text[1] - '0');
  const int month = (text[3] - '0') * 10 + (text[4] - '0');
  const int year = platform::expandTwoDigitYear((text[6] - '0') * 10 + (text[7] - '0'));
  // The month is settled before the day, since daysInMonth gives 0 for a month that does not
  // exist.
  if (month < 1 || month > 12) return "Invalid date: the month must be 01 to 12";
  char buffer[96];
  // "30/02/95" gives "Invalid date: 02/1995 has 28 days, not 30".
  std::snprintf(buffer, sizeof buffer, "Invalid date: %02d/%d has %d days, not %02d", month, year,
                daysInMonth(month, year), day);
  // Day 00 is not too large but too small, so the text is replaced by one that names the range,
  // such as "02/1995 has days 01 to 28".
  if (day == 0) {
    std::snprintf(buffer, sizeof buffer, "Invalid date: %02d/%d has days 01 to %d", month, year,
                  daysInMonth(month, year));
  }
  return buffer;
}

void leaveField(Field& field) {
  field.selectAll = false;
  // An empty real stays empty instead of turning into "0.00", and an invalid one is kept as typed.
  // With 2 decimals ".5" becomes "0.50".
  if (field.kind == FieldKind::kReal && hasDigit(field.value) && validateField(field)) {
    field.value = formatReal(std::strtod(field.value.c_str(), nullptr), field.decimals);
  }
}

std::string fieldText(const Field& field) {
  switch (field.kind) {
    // A partly typed date is returned with its spaces, as in "12/  /  "; a wholly blank one reads
    // as empty.
    case FieldKind::kDate: return dateIsBlank(field.value) ? std::string() : field.value;
    case FieldKind::kRadio: return std::to_string(field.selected);
    case FieldKind::kButton: return std::string();
    default: return field.value;
  }
}

void setFieldText(Field& field, const std::string& text) {
  // The old cursor could lie behind the end of a shorter new value, and editText inserts at the
  // cursor.
  field.cursor = 0;
  field.scroll = 0;
  field.selectAll = false;
  switch (field.kind) {
    case FieldKind::kDate: {
      // Blanking first means that text of any other form leaves the date empty.
      field.value = kBlankDate;
      std::string digits;
      if (text.size() == 8 && text[2] == '/' && text[5] == '/') {
        digits = text.substr(0, 2) + text.substr(3, 2) + text.substr(6, 2);
      } else if (text.size() == 6) {
        digits = text;
      }
      // Spaces are let through, so a partly typed date read with fieldText can be put back
      // unchanged.
      if (digits.size() == 6 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return isDigit(c) || c == ' '; })) {
        for (int n = 0; n < 6; ++n) field.value[datePlace(n)] = digits[n];
      }
      return;
    }
    case FieldKind::kRadio: {
      int n = std::atoi(text.c_str());
      // atoi gives 0 for text that is no number, which selects the first item. The inner max keeps
      // the upper bound at 0 for a group without items.
      field.selected = std::clamp(n, 0, std::max(0, static_cast<int>(field.items.size()) - 1));
      return;
    }
    case FieldKind::kButton: return;
    default:
      field.value = text.substr(0, static_cast<std::size_t>(field.maxLength));
      return;
  }
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int month, int year) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  // Century years are leap years only when divisible by 400: February has 29 days in 2000 and 28
  // in 1900.
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool parseFieldDate(const std::string& text, DateValue& date) {
  if (text.size() != 8 || text[2] != '/' || text[5] != '/') return false;
  for (int n = 0; n < 6; ++n) {
    if (!isDigit(text[datePlace(n)])) return false;
  }
  int day = (text[0] - '0') * 10 + (text[1] - '0');
  int month = (text[3] - '0') * 10 + (text[4] - '0');
  int yy = (text[6] - '0') * 10 + (text[7] - '0');
  int year = platform::expandTwoDigitYear(yy);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(month, year)) return false;
  // `date` is written only on success; on failure the caller's value is untouched.
  date = {day, month, year};
  return true;
}

std::string formatReal(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 9);
  // Write four digits more than wanted, then round that decimal text half away from zero, so
  // 2.675 (stored as 2.67499999...) becomes 2.68 as its decimal value says.
  // A value that is not a number is written as 0 (nothing else could be shown in a field).
  if (!std::isfinite(value)) value = 0;
  // The first call only measures the length; the buffer then needs one more byte for the
  // terminator, which the resize drops again. Working on the absolute value makes negative numbers
  // round away from zero too.
  int length = std::snprintf(nullptr, 0, "%.*f", decimals + 4, std::fabs(value));
  if (length <= 0) return "0";
  std::string digits(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(digits.data(), digits.size(), "%.*f", decimals + 4, std::fabs(value));
  digits.resize(static_cast<std::size_t>(length));
  std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string frac = digits.substr(point + 1);
  // Looks at the first dropped digit. For 2.675 with 2 decimals the text is "2.675000", frac[2] is
  // '5', and the kept digits "267" become "268".
  bool roundUp = frac[decimals] >= '5';
  // The digits are joined without the point so that a carry can run from the decimals into the
  // whole part.
  std::string kept = whole + frac.substr(0, decimals);
  if (roundUp) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i >= 0) {
      ++kept[i];
    } else {
      // Every digit was 9: 9.999 with 2 decimals keeps "999", which turns into "000" and then
      // "1000", written as "10.00".
      kept.insert(kept.begin(), '1');
    }
  }
  // The point is placed by counting from the right, because a carry may have made the whole part
  // one digit longer.
  std::string out = kept.substr(0, kept.size() - decimals);
  if (decimals > 0) out += "." + kept.substr(kept.size() - decimals);
  // Tested after rounding, so that -0.001 with 2 decimals gives "0.00" and not "-0.00".
  bool zero = std::all_of(kept.begin(), kept.end(), [](char c) { return c == '0'; });
  if (value < 0 && !zero) out.insert(out.begin(), '-');
  return out;
}

}  // namespace talvex::screen
