// Data-entry forms: fields on the screen, run in tab order until a button or key ends them.
//
// A `Form` holds fields of the kinds of screen/form_field.h at screen positions (plus an
// optional origin added to every position, for forms laid out inside a window). Fields are
// numbered from 0 in the order they are added, which is also the tab order. The caller draws
// the frames and static texts around the form; the form draws its labels, values and buttons,
// and the help line of the field that has the cursor at the help position, when one is set.
//
// `run` draws the form and reads keys until something ends it, then returns a code:
// - a button pressed (Enter or Space on it, or Alt with its hot letter): the button's code;
// - F10: finishCode (default kFormF10); Esc: leaveCode (default kFormEsc);
// - Enter in a form that has no button: kFormEnter (a one-field form ends on Enter);
// - the key hook answering KeyAnswer::end(code): that code.
// Before the form is left by F10, Enter, or a button that does not cancel, the field that has
// the cursor must be valid (see validateField): an invalid one beeps and keeps the cursor, and
// its reason (refusalReason, when it has one) takes the help line's place until the next key. Esc,
// cancelling buttons and the key hook's end leave without that check. Moving to another field
// checks the same way. Values stay in the form after run returns; running it again continues
// on the field that had the cursor, so a caller can act on a button and run the form again.
//
// Keys, in this order: the key hook sees every key first and may replace it (it gets the key by
// reference) before answering; then Tab and Down (and Enter outside buttons) go to the next
// enabled field, Shift+Tab and Up to the previous one, both wrapping round (radio groups keep
// Up and Down for their items); F1 calls the help hook with the field's help number; Alt+letter
// presses the enabled button with that hot letter, or else moves to the enabled field whose
// label has it; everything else edits the field. Disabled fields are drawn, dimmed, with their
// values, but never get the cursor and ignore hot keys. After every change the user makes to a
// value, the change hook runs with the field's number (presets by the caller do not call it).
//
// What is not an error: a form without enabled fields (only F10, Esc and the hook work), values
// preset longer than a field shows (they are shown cut), field numbers out of range given to
// the setters (ignored) and getters (empty or 0).
// REQUIRES (run): a console is installed or started.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "screen/form_field.h"
#include "screen/screen.h"
#include "screen/window.h"

namespace talvex::screen {

inline constexpr int kFormF10 = -10;
inline constexpr int kFormEsc = -27;
inline constexpr int kFormEnter = -13;

class Form;
using FormKeyHook = std::function<KeyAnswer(Form& form, Key& key)>;
using FormChangeHook = std::function<void(Form& form, int field)>;
using FieldHelpHook = std::function<void(int helpNumber)>;

// The help hook of every form that has none of its own (the shell installs the field-help
// window here). Without one, F1 does nothing.
void setDefaultFieldHelp(FieldHelpHook hook);

struct FormStyle {
  Attr label = makeAttr(kWhite, kBlue);
  Attr labelHot = makeAttr(kYellow, kBlue);
  Attr field = makeAttr(kBlack, kCyan);
  Attr fieldFocused = makeAttr(kWhite, kBlack);
  Attr fieldSelected = makeAttr(kBlack, kLightGray);  // the whole value, about to be replaced
  Attr disabled = makeAttr(kLightGray, kBlue);
  Attr button = makeAttr(kBlack, kGreen);
  Attr buttonHot = makeAttr(kYellow, kGreen);
  Attr buttonFocused = makeAttr(kWhite, kCyan);
  Attr buttonFocusedHot = makeAttr(kYellow, kCyan);
  Attr radio = makeAttr(kWhite, kBlue);
  Attr radioFocused = makeAttr(kYellow, kBlack);
  Attr help = makeAttr(kWhite, kBlue);
};

// A style for a form drawn inside a window of `window` style: labels, radio items, the help
// line and disabled fields take the window's text background; fields and buttons keep theirs.
FormStyle formStyleOn(const WindowStyle& window);

class Form {
 public:
  Form() = default;

  // Adds a field; returns its number. `label`, when given, is written one column left of the
  // value with one space between (radio groups: on the row above the first item, at the
  // group's column) unless setLabelAt places it.
  int addText(int col, int row, int width, int maxLength, const std::string& label = "");
  int addChar(int col, int row, const std::string& allowed, const std::string& label = "");
  int addInteger(int col, int row, int digits, const std::string& label = "");
  int addReal(int col, int row, int digits, int decimals, const std::string& label = "");
  int addDate(int col, int row, const std::string& label = "");
  // A button " ~O~K " shows its text without the tildes; its hot letter is the marked one.
  int addButton(int col, int row, const std::string& text, int code);
  // Items one a row from (col,row), each shown as "( ) text"; item 0 is selected.
  int addRadio(int col, int row, std::vector<std::string> items, const std::string& label = "");
  // The closing pair of a dialog: "   ~O~K   " at (okCol,row) ending the form with `okCode`,
  // then " ~C~ancel " at (cancelCol,row) ending it with `cancelCode` without checking the
  // current field; F10 then ends the form with okCode and Esc with cancelCode.
  struct OkCancel {
    int ok;
    int cancel;
  };
  OkCancel addOkCancel(int okCol, int cancelCol, int row, int okCode, int cancelCode);

  // ---- Settings ----
  void setOrigin(int col, int row);  // added to every position given afterwards
  void setStyle(const FormStyle& style) { style_ = style; }
  const FormStyle& style() const { return style_; }
  // The help line of the current field goes to (col,row); each line is padded to `width`
  // (0: to the length of the line it replaces) so no earlier text stays beside it.
  void setHelpPosition(int col, int row, int width = 0);
  void setHelp(int field, const std::string& line, int helpNumber = 0);
  void setLabelAt(int field, int col, int row);
  void setEnabled(int field, bool enabled);
  // Text fields: only these characters may be typed (empty: any printable character).
  void setAllowed(int field, const std::string& chars);
  // Whole numbers: the value read must lie in [min,max]; a negative min admits "-".
  void setRange(int field, long min, long max);
  // Reals: admit a leading "-".
  void setAllowNegative(int field, bool allow);
  // Buttons: pressing this one (Cancel) skips the check of the current field.
  void setCancels(int field, bool cancels);
  void setFinishCode(int code) { finishCode_ = code; }
  void setLeaveCode(int code) { leaveCode_ = code; }
  void setKeyHook(FormKeyHook hook) { keyHook_ = std::move(hook); }
  void setChangeHook(FormChangeHook hook) { changeHook_ = std::move(hook); }
  void setHelpHook(FieldHelpHook hook) { helpHook_ = std::move(hook); }

  // ---- Values ----
  std::string text(int field) const;           // see fieldText
  void setText(int field, const std::string& text);
  long intValue(int field) const;              // whole numbers, reals (cut), 0 when empty
  void setInt(int field, long value);
  double realValue(int field) const;           // 0 when empty
  void setReal(int field, double value);       // written with the field's decimals
  bool dateValue(int field, DateValue& date) const;  // false when empty or not a date
  void setDate(int field, const DateValue& date);
  int selected(int field) const;               // radio groups
  void setSelected(int field, int item);
  // Empties every value (radio groups back to item 0).
  void clear();

  // ---- Fields and the cursor ----
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  const Field& field(int n) const { return fields_.at(static_cast<std::size_t>(n)); }
  // The field that has (or will get) the cursor, -1 when none can.
  int current() const { return current_; }
  // Puts the cursor on an enabled field, without checking the field it leaves.
  void setCurrent(int field);
  // Moves the cursor as Tab (+1) or Shift+Tab (-1) would, checking the field it leaves.
  // Returns false (and beeps) when the current field is not valid.
  bool moveCurrent(int step);
  // The field with this help number, -1 when none.
  int findByHelpNumber(int helpNumber) const;

  // Draws every field and the current help line.
  void draw();
  int run();

 private:
  int add(Field field, const std::string& label);
  bool valid(int n) const { return n >= 0 && n < fieldCount(); }
  bool focusable(int n) const;
  int nextFocusable(int from, int step) const;
  bool leaveCurrent();
  void enterCurrent();
  void drawField(int n);
  void drawHelp();
  void placeCursor();
  bool hasButton() const;
  int pressHotKey(Key key, bool& pressed);
  void changed(int n);

  std::vector<Field> fields_;
  FormStyle style_;
  int originCol_ = 0, originRow_ = 0;
  int helpCol_ = 0, helpRow_ = 0, helpWidth_ = 0, helpShown_ = 0;
  std::string refusal_;  // the reason of the last refusal, shown on the help line
  int current_ = -1;
  bool entered_ = false;
  int finishCode_ = kFormF10;
  int leaveCode_ = kFormEsc;
  FormKeyHook keyHook_;
  FormChangeHook changeHook_;
  FieldHelpHook helpHook_;
};

}  // namespace talvex::screen
