/*
 * Holds a screen form's fields and runs them until a key or hook ends it with a code. Fields are
 * known by their index in fields_, and current_ is the one with the cursor, or -1 when none can
 * take it. The add methods and setters prepare the form; run then loops over placing the cursor,
 * reading a key, offering it to the key hook, acting on it and redrawing. Moves with Tab, Enter or
 * label hot keys pass through leaveCurrent, which keeps the cursor in a field whose value fails
 * validation and leaves the reason in refusal_ for drawHelp.
 */
#include "screen/form.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "screen/window.h"

namespace talvex::screen {

namespace {

// A local static is built on first use, so the hook can be set during the start-up of other static
// objects. All forms without a hook of their own share it.
FieldHelpHook& defaultHelpHook() {
  static FieldHelpHook hook;
  return hook;
}

bool isTextKind(FieldKind kind) {
  return kind == FieldKind::kText || kind == FieldKind::kInteger || kind == FieldKind::kReal;
}

// CP437 bullet, the mark of the selected radio item.
constexpr char kRadioMark = 7;

}  // namespace

void setDefaultFieldHelp(FieldHelpHook hook) { defaultHelpHook() = std::move(hook); }

FormStyle formStyleOn(const WindowStyle& window) {
  FormStyle style;
  // An attribute holds the background in its high four bits: 0x1F gives background 1. The label
  // colours are then picked so that they stand out on it; light gray on light gray, for instance,
  // would be invisible.
  Colour background = static_cast<Colour>(window.text >> 4);
  style.label = window.text;
  style.labelHot = makeAttr(background == kBrown ? kWhite : kYellow, background);
  style.disabled = makeAttr(background == kLightGray ? kDarkGray : kLightGray, background);
  style.radio = window.text;
  style.help = window.text;
  return style;
}

// ---- Building ----

int Form::add(Field field, const std::string& label) {
  // The origin is added once, here, so a later setOrigin moves only fields added after it.
  field.col += originCol_;
  field.row += originRow_;
  // A button's text was already set by makeButtonField, and addButton passes an empty label that
  // must not replace it.
  field.label = field.kind == FieldKind::kButton ? field.label : label;
  if (field.kind != FieldKind::kButton && !label.empty()) {
    if (field.kind == FieldKind::kRadio) {
      field.labelCol = field.col;
      field.labelRow = field.row - 1;
    } else {
      // Leaves one blank between label and field: a 4-character label for a field at column 20
      // starts at 20 - 4 - 1 = 15 and ends at 18.
      field.labelCol = field.col - static_cast<int>(hotLabelText(label).size()) - 1;
      field.labelRow = field.row;
    }
  }
  fields_.push_back(std::move(field));
  return fieldCount() - 1;
}

int Form::addText(int col, int row, int width, int maxLength, const std::string& label) {
  return add(makeTextField(col, row, width, maxLength), label);
}

int Form::addChar(int col, int row, const std::string& allowed, const std::string& label) {
  return add(makeCharField(col, row, allowed), label);
}

int Form::addInteger(int col, int row, int digits, const std::string& label) {
  return add(makeIntegerField(col, row, digits), label);
}

int Form::addReal(int col, int row, int digits, int decimals, const std::string& label) {
  return add(makeRealField(col, row, digits, decimals), label);
}

int Form::addDate(int col, int row, const std::string& label) {
  return add(makeDateField(col, row), label);
}

int Form::addButton(int col, int row, const std::string& text, int code) {
  return add(makeButtonField(col, row, text, code), "");
}

int Form::addRadio(int col, int row, std::vector<std::string> items, const std::string& label) {
  return add(makeRadioField(col, row, std::move(items)), label);
}

// Besides adding the buttons, this ties F10 to the OK code and Esc to the cancel code, so keys and
// buttons give the same results. Marking Cancel lets its hot key leave a field that holds an
// invalid value.
Form::OkCancel Form::addOkCancel(int okCol, int cancelCol, int row, int okCode, int cancelCode) {
  OkCancel buttons;
  buttons.ok = addButton(okCol, row, "   ~O~K   ", okCode);
  buttons.cancel = addButton(cancelCol, row, " ~C~ancel ", cancelCode);
  setCancels(buttons.cancel, true);
  setFinishCode(okCode);
  setLeaveCode(cancelCode);
  return buttons;
}

// ---- Settings ----

void Form::setOrigin(int col, int row) {
  originCol_ = col;
  originRow_ = row;
}

void Form::setHelpPosition(int col, int row, int width) {
  // Uses the origin in force at this call. A resulting row of 0 or less turns the help line off,
  // and a width of 0 lets drawHelp fit it to the text.
  helpCol_ = col + originCol_;
  helpRow_ = row + originRow_;
  helpWidth_ = std::max(0, width);
}

void Form::setHelp(int n, const std::string& line, int helpNumber) {
  if (!valid(n)) return;
  fields_[n].helpLine = line;
  fields_[n].helpNumber = helpNumber;
}

void Form::setLabelAt(int n, int col, int row) {
  if (!valid(n)) return;
  fields_[n].labelCol = col + originCol_;
  fields_[n].labelRow = row + originRow_;
}

void Form::setEnabled(int n, bool enabled) {
  if (!valid(n)) return;
  fields_[n].enabled = enabled;
  // The field is disabled first, so the search cannot return it; current_ becomes -1 if no other
  // field is enabled.
  if (!enabled && current_ == n) current_ = nextFocusable(n, +1);
}

void Form::setAllowed(int n, const std::string& chars) {
  if (valid(n)) fields_[n].allowed = chars;
}

void Form::setRange(int n, long min, long max) {
  if (!valid(n)) return;
  fields_[n].hasRange = true;
  fields_[n].minValue = min;
  fields_[n].maxValue = max;
  fields_[n].allowNegative = min < 0;
  if (fields_[n].kind == FieldKind::kInteger) {
    // A minimum below 0 needs a column for the sign: 3 digits with min -50 give width 4, with min
    // 0 width 3.
    fields_[n].width = fields_[n].digits + (min < 0 ? 1 : 0);
  }
}

void Form::setAllowNegative(int n, bool allow) {
  if (!valid(n)) return;
  Field& f = fields_[n];
  // The width changes by one relative to its present value, so a repeated call with the same
  // setting must do nothing or the field would keep growing or shrinking.
  if (f.allowNegative == allow) return;
  f.allowNegative = allow;
  if (f.kind == FieldKind::kReal || f.kind == FieldKind::kInteger) {
    f.width += allow ? 1 : -1;
    f.maxLength = f.width;
  }
}

void Form::setCancels(int n, bool cancels) {
  if (valid(n)) fields_[n].cancels = cancels;
}

// ---- Values ----

std::string Form::text(int n) const { return valid(n) ? fieldText(fields_[n]) : std::string(); }

void Form::setText(int n, const std::string& text) {
  if (!valid(n)) return;
  setFieldText(fields_[n], text);
}

long Form::intValue(int n) const {
  if (!valid(n)) return 0;
  // Empty text gives 0, so a caller who must tell it from a typed 0 has to look at text().
  return std::strtol(fields_[n].value.c_str(), nullptr, 10);
}

void Form::setInt(int n, long value) { setText(n, std::to_string(value)); }

double Form::realValue(int n) const {
  if (!valid(n)) return 0;
  return std::strtod(fields_[n].value.c_str(), nullptr);
}

void Form::setReal(int n, double value) {
  if (!valid(n)) return;
  setText(n, formatReal(value, fields_[n].decimals));
}

bool Form::dateValue(int n, DateValue& date) const {
  return valid(n) && fields_[n].kind == FieldKind::kDate && parseFieldDate(text(n), date);
}

void Form::setDate(int n, const DateValue& date) {
  // The century is dropped: 5 March 1998 becomes "05/03/98". The remainders hold each part to two
  // digits, so the text fits the buffer.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", date.day % 100, date.month % 100,
                date.year % 100);
  setText(n, buf);
}

int Form::selected(int n) const { return valid(n) ? fields_[n].selected : 0; }

void Form::setSelected(int n, int item) {
  if (valid(n)) setFieldText(fields_[n], std::to_string(item));
}

void Form::clear() {
  for (Field& f : fields_) {
    setFieldText(f, "");
    f.selected = 0;
  }
}

// ---- The cursor ----

bool Form::focusable(int n) const {
  // The range check comes first, so callers may pass -1 for "no field".
  return valid(n) && fields_[n].enabled;
}

int Form::nextFocusable(int from, int step) const {
  int count = fieldCount();
  if (count == 0) return -1;
  int n = from;
  for (int i = 0; i < count; ++i) {
    // Wraps at both ends, as the added count keeps the index from going negative: of 4 fields, 3
    // steps forward to 0 and 0 steps back to 3. Starting at -1 with step +1 tries field 0 first.
    // The starting field is tried last, so a lone enabled field finds itself.
    n = ((n + step) % count + count) % count;
    if (focusable(n)) return n;
  }
  return -1;
}

// Unlike moveCurrent this does not validate the field being left, so a program can move the cursor
// away from an invalid value. An index that cannot take the cursor changes nothing.
void Form::setCurrent(int n) {
  if (!focusable(n)) return;
  if (valid(current_)) leaveField(fields_[current_]);
  current_ = n;
  enterField(fields_[n]);
}

// Validation comes before leaveField, so a refused field stays entered and current. Callers must
// not move or finish when this returns false. With no current field there is nothing to check and
// the answer is true.
bool Form::leaveCurrent() {
  if (!valid(current_)) return true;
  if (!validateField(fields_[current_])) {
    widgetBeep();
    refusal_ = refusalReason(fields_[current_]);
    return false;
  }
  leaveField(fields_[current_]);
  return true;
}

bool Form::moveCurrent(int step) {
  if (!leaveCurrent()) return false;
  int next = nextFocusable(current_ < 0 ? -1 : current_, step < 0 ? -1 : 1);
  current_ = next;
  if (valid(current_)) enterField(fields_[current_]);
  return true;
}

int Form::findByHelpNumber(int helpNumber) const {
  // If several fields share a number, the first one added is found.
  for (int n = 0; n < fieldCount(); ++n) {
    if (fields_[n].helpNumber == helpNumber) return n;
  }
  return -1;
}

bool Form::hasButton() const {
  // Disabled buttons count too. The answer decides whether Enter in a field ends the form or moves
  // to the next field.
  return std::any_of(fields_.begin(), fields_.end(),
                     [](const Field& f) { return f.kind == FieldKind::kButton; });
}

void Form::changed(int n) {
  if (changeHook_) changeHook_(*this, n);
}

// ---- Drawing ----

void Form::drawField(int n) {
  Screen& screen = console().screen();
  const Field& f = fields_[n];
  // Outside run no field is drawn as focused, even though current_ keeps its value.
  bool focused = entered_ && n == current_;
  if (!f.label.empty() && f.kind != FieldKind::kButton) {
    Attr attr = f.enabled ? style_.label : style_.disabled;
    Attr hot = f.enabled ? style_.labelHot : style_.disabled;
    writeHotLabel(screen, f.labelCol, f.labelRow, f.label, attr, hot);
  }
  switch (f.kind) {
    case FieldKind::kButton: {
      Attr attr = !f.enabled ? style_.disabled : focused ? style_.buttonFocused : style_.button;
      Attr hot = !f.enabled ? style_.disabled
                            : focused ? style_.buttonFocusedHot : style_.buttonHot;
      writeHotLabel(screen, f.col, f.row, f.label, attr, hot);
      return;
    }
    case FieldKind::kRadio: {
      for (int i = 0; i < static_cast<int>(f.items.size()); ++i) {
        std::string line = "( ) ";
        if (i == f.selected) line[1] = kRadioMark;
        std::string itemText = hotLabelText(f.items[i]);
        // An item without text shows just the three characters of its mark. The resize below pads
        // or cuts it to the field's width, so that the focus colour covers an even block.
        line = itemText.empty() ? line.substr(0, 3) : line + itemText;
        line.resize(static_cast<std::size_t>(f.width), ' ');
        Attr attr = !f.enabled ? style_.disabled
                               : (focused && i == f.selected) ? style_.radioFocused : style_.radio;
        screen.write(f.col, f.row + i, line, attr);
      }
      return;
    }
    default: break;
  }
  std::string shown;
  if (isTextKind(f.kind)) {
    // A scroll at or past the end of the value leaves the text empty, where substr could throw.
    if (f.scroll < static_cast<int>(f.value.size())) shown = f.value.substr(f.scroll);
  } else {
    shown = f.value;
  }
  shown.resize(static_cast<std::size_t>(f.width), ' ');
  Attr attr = !f.enabled ? style_.disabled
              : !focused ? style_.field
              : f.selectAll ? style_.fieldSelected : style_.fieldFocused;
  screen.write(f.col, f.row, shown, attr);
}

void Form::drawHelp() {
  if (helpRow_ <= 0) return;
  std::string line = !refusal_.empty() ? refusal_
                     : valid(current_)  ? fields_[current_].helpLine
                                        : std::string();
  // Without a fixed width the line must cover what it replaces: after 30 characters, a
  // 12-character text is padded to 30 and helpShown_ then becomes 12.
  int width = helpWidth_ > 0 ? helpWidth_ : std::max(helpShown_, static_cast<int>(line.size()));
  std::string shown = line;
  shown.resize(static_cast<std::size_t>(width), ' ');
  console().screen().write(helpCol_, helpRow_, shown, style_.help);
  helpShown_ = static_cast<int>(std::min(line.size(), shown.size()));
}

void Form::draw() {
  for (int n = 0; n < fieldCount(); ++n) drawField(n);
  drawHelp();
}

void Form::placeCursor() {
  Console& con = console();
  if (!entered_ || !valid(current_)) {
    con.showCursor(false);
    return;
  }
  const Field& f = fields_[current_];
  switch (f.kind) {
    case FieldKind::kButton:
      con.showCursor(false);
      return;
    case FieldKind::kRadio:
      // One column in, on the mark between the parentheses of the selected item.
      con.setCursor(f.col + 1, f.row + f.selected);
      break;
    case FieldKind::kDate: {
      // Cursor positions count digits only, so the slashes of dd/mm/yy are skipped: 1 stays at 1,
      // 2 goes to 3, 4 to 6 and 5 to 7. Past the last digit it stays on 7.
      int place = f.cursor < 6 ? f.cursor + f.cursor / 2 : 7;
      con.setCursor(f.col + place, f.row);
      break;
    }
    case FieldKind::kChar:
      con.setCursor(f.col, f.row);
      break;
    default:
      con.setCursor(f.col + std::min(f.cursor - f.scroll, f.width - 1), f.row);
      break;
  }
  con.showCursor(true);
}

// ---- Running ----

int Form::pressHotKey(Key key, bool& pressed) {
  // The flag is needed because 0 can be a button's own code. Buttons are searched before labels,
  // so a button wins a letter that both use.
  pressed = false;
  if (!isAltKey(key)) return 0;
  for (int n = 0; n < fieldCount(); ++n) {
    const Field& f = fields_[n];
    if (f.kind != FieldKind::kButton || !f.enabled) continue;
    if (!matchesHotKey(key, hotLabelKey(f.label))) continue;
    pressed = true;
    // A button that does not cancel needs a valid current field. On refusal the key is used up and
    // the form goes on, with the reason shown.
    if (!f.cancels && !leaveCurrent()) {
      pressed = false;
      return 0;
    }
    if (f.cancels && valid(current_)) leaveField(fields_[current_]);
    return f.code;
  }
  for (int n = 0; n < fieldCount(); ++n) {
    const Field& f = fields_[n];
    if (f.kind == FieldKind::kButton || !f.enabled || f.label.empty()) continue;
    if (!matchesHotKey(key, hotLabelKey(f.label))) continue;
    // The current field's own hot key does nothing, which spares it being checked and entered
    // again.
    if (n != current_ && leaveCurrent()) {
      current_ = n;
      enterField(fields_[n]);
    }
    return 0;
  }
  return 0;
}

// Starts at the field set by setCurrent if it is enabled, else at the first enabled one. The order
// of the key tests below matters, because earlier branches take keys that later ones would also
// accept.
int Form::run() {
  if (!focusable(current_)) {
    current_ = nextFocusable(-1, +1);
  }
  if (valid(current_)) enterField(fields_[current_]);
  entered_ = true;
  draw();
  int code = 0;
  for (;;) {
    placeCursor();
    Key key = console().readKey();
    refusal_.clear();  // a refusal's reason stays on the prompt line until the next key
    if (keyHook_) {
      // The hook sees each key first, even Esc and F10, and can end the form without validation or
      // keep the key from the code below.
      KeyAnswer answer = keyHook_(*this, key);
      if (answer.kind == KeyAnswer::kEnd) {
        if (valid(current_)) leaveField(fields_[current_]);
        code = answer.code;
        break;
      }
      if (answer.kind == KeyAnswer::kHandled) {
        draw();
        continue;
      }
    }
    // Taken only after the hook, which gets the form itself: it may move the cursor or add fields,
    // and adding can reallocate fields_ and leave an older pointer dangling.
    Field* f = valid(current_) ? &fields_[current_] : nullptr;
    bool isRadio = f && f->kind == FieldKind::kRadio;
    bool isButton = f && f->kind == FieldKind::kButton;
    bool done = false;
    if (key == kEsc) {
      // Esc skips validation, so a bad value never traps the user.
      if (f) leaveField(*f);
      code = leaveCode_;
      done = true;
    } else if (key == kF10) {
      // Only the current field is checked here; the others were checked if the cursor left them
      // through leaveCurrent.
      if (leaveCurrent()) {
        code = finishCode_;
        done = true;
      }
    } else if (key == kEnter && !isButton && !hasButton()) {
      // Must be tested before the next branch, which would take Enter as a move to the next field.
      if (leaveCurrent()) {
        code = kFormEnter;
        done = true;
      }
    } else if (key == kTab || (key == kEnter && !isButton) || (key == kDown && !isRadio)) {
      moveCurrent(+1);
    } else if (key == kShiftTab || (key == kUp && !isRadio)) {
      moveCurrent(-1);
    } else if (key == kF1) {
      FieldHelpHook& hook = helpHook_ ? helpHook_ : defaultHelpHook();
      if (hook) hook(f ? f->helpNumber : 0);
    } else if (isAltKey(key)) {
      bool pressed = false;
      int pressedCode = pressHotKey(key, pressed);
      if (pressed) {
        code = pressedCode;
        done = true;
      }
    } else if (isButton && (key == kEnter || key == ' ')) {
      // Enter or space needs no check here, since the button is itself the current field.
      code = f->code;
      done = true;
    } else if (f) {
      EditResult result = applyFieldKey(*f, key);
      if (result == EditResult::kRefused) widgetBeep();
      if (result == EditResult::kChanged) {
        // The field is drawn before the change hook runs, and the full draw at the end of the pass
        // shows whatever the hook altered in other fields.
        drawField(current_);
        changed(current_);
      }
    }
    if (done) break;
    draw();
  }
  // Cleared before the last draw, so the form stays on screen with no field highlighted.
  entered_ = false;
  draw();
  console().showCursor(false);
  return code;
}

}  // namespace talvex::screen
