// Forms run over scripted keys: what they draw, where the cursor goes, what ends them and what
// the caller reads back.
#include "screen/form.h"

#include <gtest/gtest.h>

#include "screen/pick_list.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "widget_harness.h"

namespace talvex::screen {
namespace {

using testing::BeepCounter;
using testing::rows;
using testing::screenRows;
using testing::snapshots;

constexpr int kOk = 3;
constexpr int kCancel = 4;

// A small entry form: date, description, direction, quantity, value, a radio group, OK, Cancel.
struct SampleForm {
  Form form;
  int date, desc, inOut, qty, value, dest, ok, cancel;

  SampleForm() {
    date = form.addDate(15, 2, "Date(ddmmyy)");
    desc = form.addText(15, 3, 10, 20, "Desc");
    inOut = form.addChar(15, 4, "io", "In/Out");
    qty = form.addInteger(15, 5, 3, "Qty");
    value = form.addReal(15, 6, 5, 2, "Value");
    dest = form.addRadio(30, 3, {"Screen", "Printer"}, "Dest");
    ok = form.addButton(4, 8, "   ~O~K   ", kOk);
    cancel = form.addButton(16, 8, " ~C~ancel ", kCancel);
    form.setCancels(cancel, true);
    form.setHelpPosition(2, 10);
    form.setHelp(date, "Enter or leave date. PF1 for help.", 1);
    form.setHelp(desc, "Description up to 20 characters", 2);
    form.setHelp(inOut, "Incoming(i) or Outgoing(o) ?", 12);
    form.setHelp(qty, "Enter Quantity", 8);
    form.setHelp(value, "Enter 2 decimal value", 9);
    form.setHelp(ok, "Data will be added", 0);
    form.setHelp(cancel, "Abandon", 0);
  }
};

TEST(Form, DrawsFieldsAndTheHelpLineAndReturnsTheTypedValues) {
  auto& backend = installScriptedConsole("050495<Tab>Rent paid<Tab>o<Tab>3<Tab>12.5<Snap><F10>");
  SampleForm s;
  s.form.setFinishCode(kOk);
  EXPECT_EQ(s.form.run(), kOk);

  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(rows(snaps[0], 1, 10),
            "\n"
            " Date(ddmmyy) 05/04/95       Dest\n"
            "         Desc Rent paid      (•) Screen\n"
            "       In/Out o              ( ) Printer\n"
            "          Qty 3\n"
            "        Value 12.5\n"
            "\n"
            "      OK        Cancel\n"
            "\n"
            " Enter 2 decimal value");
  EXPECT_EQ(backend.snapshotText().substr(0, 39), "=== snapshot 1 rows=25 cursor=19,6 ===\n");

  EXPECT_EQ(s.form.text(s.date), "05/04/95");
  DateValue d;
  ASSERT_TRUE(s.form.dateValue(s.date, d));
  EXPECT_EQ(d.day, 5);
  EXPECT_EQ(d.month, 4);
  EXPECT_EQ(d.year, 1995);
  EXPECT_EQ(s.form.text(s.desc), "Rent paid");
  EXPECT_EQ(s.form.text(s.inOut), "o");
  EXPECT_EQ(s.form.intValue(s.qty), 3);
  EXPECT_EQ(s.form.text(s.value), "12.50");  // written with its decimals once left
  EXPECT_DOUBLE_EQ(s.form.realValue(s.value), 12.5);
  EXPECT_EQ(s.form.selected(s.dest), 0);
  // The form leaves its drawing: the value now shows its decimals.
  EXPECT_EQ(screenRows(6, 6), "        Value 12.50");
}

TEST(Form, AButtonEndsTheFormForThePickListAndTheFormRunsOnFromIt) {
  // The shape of a data-entry loop: a code button (with letters on it opening a filtered list
  // through the key hook), the list, the name written beside the button, the form again.
  auto& backend = installScriptedConsole("<Tab>c<Down><Enter><Snap><Tab>5<F10>");
  const std::vector<std::string> accounts = {"            ", "Bank        ", "Cash        ",
                                             "Card        "};
  Form form;
  int date = form.addDate(21, 5, "Date(ddmmyy)");
  int account = form.addButton(13, 8, "Account", 40);
  int qty = form.addInteger(21, 9, 7, "Quantity");
  form.setFinishCode(kOk);
  char pendingKey = 0;
  form.setKeyHook([&](Form& f, Key& key) {
    if (f.current() == account && key >= 'a' && key <= 'z') {
      pendingKey = static_cast<char>(key - 'a' + 'A');
      key = kEnter;  // acts as Enter: presses the button
    }
    return KeyAnswer::notHandled();
  });
  int code;
  int accountCode = 0;
  while ((code = form.run()) == 40) {
    PickListOptions o;
    o.col = 51;
    o.row = 3;
    o.title = "---Account----";
    o.filter = [&](const std::string& e) { return pendingKey == 0 || e[0] == pendingKey; };
    PickResult r = runPickList(accounts, o);
    pendingKey = 0;
    accountCode = r.picked() ? r.index + 1 : 1;
    console().screen().write(21, 8, accounts[accountCode - 1], form.style().label);
  }
  EXPECT_EQ(code, kOk);
  EXPECT_EQ(accountCode, 4);  // "c" offered Cash and Card; Down, Enter took Card
  EXPECT_EQ(form.intValue(qty), 5);
  EXPECT_EQ(form.text(date), "");
  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 1u);
  // Back in the form, on the button, the list closed and the name beside the button.
  EXPECT_EQ(rows(snaps[0], 3, 9),
            "\n"
            "\n"
            "       Date(ddmmyy)   /  /\n"
            "\n"
            "\n"
            "            Account Card\n"
            "           Quantity");
}

TEST(Form, TabOrderSkipsDisabledFieldsAndWraps) {
  installScriptedConsole("<Tab><Tab>7<S-Tab><S-Tab><S-Tab><Enter>");
  SampleForm s;
  s.form.setText(s.inOut, "i");
  s.form.setEnabled(s.inOut, false);
  // Date -> Desc -> Qty (In/Out skipped), "7"; back to Desc, Date, then round to Cancel.
  EXPECT_EQ(s.form.run(), kCancel);
  EXPECT_EQ(s.form.intValue(s.qty), 7);
  EXPECT_EQ(s.form.text(s.inOut), "i");
  // Disabled: shown with its value, in the disabled colour.
  EXPECT_EQ(screenRows(4, 4), "       In/Out i              ( ) Printer");
  EXPECT_EQ(console().screen().at(15, 4).attr, s.form.style().disabled);
  EXPECT_EQ(console().screen().at(8, 4).attr, s.form.style().disabled);
}

TEST(Form, RadioGroupTakesUpAndDownAndOthersMoveOn) {
  installScriptedConsole("<Down>1<Down><Down><Down><Up><Tab><Down><F10>");
  SampleForm s;
  // Down from Date goes to Desc ("1"), then Inout, Qty, Value; Up back to Qty; Tab to Value;
  // Down to the radio group, F10.
  s.form.run();
  EXPECT_EQ(s.form.text(s.desc), "1");
  EXPECT_EQ(s.form.current(), s.dest);

  installScriptedConsole("<Down><F10>");
  s.form.run();  // continues on the radio group
  EXPECT_EQ(s.form.selected(s.dest), 1);
  EXPECT_EQ(screenRows(4, 4), "       In/Out                (•) Printer");
}

TEST(Form, AnInvalidFieldKeepsTheCursorUntilItIsRightOrTheFormIsLeft) {
  struct {
    const char* keys;
    int code;
    int beeps;
    const char* date;
    const char* desc;
  } cases[] = {
      {"3102<Tab>x<Esc>", kFormEsc, 2, "31/02/  ", ""},       // Tab and "x" refused
      {"310295<F10><Esc>", kFormEsc, 1, "31/02/95", ""},      // F10 refused
      {"310295<A-o><A-c>", kCancel, 1, "31/02/95", ""},       // OK refused, Cancel leaves
      {"290295<Tab><BS><BS>96<Tab>x<F10>", kFormF10, 1, "29/02/96", "x"},
      {"290296<Tab>x<F10>", kFormF10, 0, "29/02/96", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    installScriptedConsole(c.keys);
    BeepCounter beeps;
    SampleForm s;
    EXPECT_EQ(s.form.run(), c.code);
    EXPECT_EQ(beeps.count(), c.beeps);
    EXPECT_EQ(s.form.text(s.date), c.date);
    EXPECT_EQ(s.form.text(s.desc), c.desc);
  }
}

TEST(Form, RefusedInputSoundsTheErrorBeepOfTheSoundService) {
  std::filesystem::path log = std::filesystem::temp_directory_path() /
                              ("talvex-form-beep-" + std::to_string(::getpid()) + ".log");
  std::filesystem::remove(log);
  ::setenv("TALVEX_SOUND_LOG", log.c_str(), 1);
  installScriptedConsole("x<Esc>");
  SampleForm s;
  s.form.run();
  ::unsetenv("TALVEX_SOUND_LOG");
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "tone 800 150\ntone 600 100\n");
  std::filesystem::remove(log);
}

TEST(Form, EnterMovesOnAndPressesButtonsHotKeysPressFromAnywhere) {
  struct {
    const char* keys;
    int code;
  } cases[] = {
      {"<Enter><Enter><Enter><Enter><Enter><Enter><Enter>", kOk},  // Enter on OK presses it
      {"<A-O>", kOk},
      {"abc<A-c>", kCancel},
      {"<S-Tab><S-Tab> ", kOk},  // Space on a button presses it too
      {"<Esc>", kFormEsc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    installScriptedConsole(c.keys);
    SampleForm s;
    EXPECT_EQ(s.form.run(), c.code);
  }
}

TEST(Form, OkCancelPairEndsWithItsCodesOnButtonsF10AndEsc) {
  struct {
    const char* keys;
    int code;
    int beeps;
  } cases[] = {
      {"010195<F10>", kOk, 0},
      {"010195<A-o>", kOk, 0},
      {"3102<F10><Esc>", kCancel, 1},  // F10 checks the date, Esc does not
      {"3102<A-c>", kCancel, 0},       // Cancel skips the check too
      {"<Tab><Tab><Enter>", kCancel, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    installScriptedConsole(c.keys);
    BeepCounter beeps;
    Form form;
    form.addDate(10, 1, "Date");
    const Form::OkCancel buttons = form.addOkCancel(4, 16, 3, kOk, kCancel);
    EXPECT_EQ(buttons.cancel, buttons.ok + 1);
    EXPECT_EQ(form.run(), c.code);
    EXPECT_EQ(beeps.count(), c.beeps);
    EXPECT_EQ(screenRows(3, 3), "      OK        Cancel");
  }
}

TEST(Form, AltWithALabelsHotLetterMovesToItsField) {
  installScriptedConsole("<A-q>7<A-x><A-d>1<F10>");
  Form form;
  int desc = form.addText(10, 1, 10, 10, "~D~esc");
  int qty = form.addInteger(10, 2, 3, "~Q~ty");
  EXPECT_EQ(form.run(), kFormF10);
  EXPECT_EQ(form.intValue(qty), 7);
  EXPECT_EQ(form.text(desc), "1");
  EXPECT_EQ(screenRows(1, 2), "    Desc 1\n     Qty 7");
}

TEST(Form, AFormWithoutButtonsEndsOnEnter) {
  auto& backend = installScriptedConsole("<Snap>New name<Enter>");
  Form form;
  int title = form.addText(39, 21, 17, 50, "Replace script title?");
  form.setText(title, "Monthly summary of all the accounts");
  EXPECT_EQ(form.run(), kFormEnter);
  EXPECT_EQ(form.text(title), "New name");
  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 1u);
  // The preset shows its first 17 characters, selected (typing replaces it).
  EXPECT_EQ(rows(snaps[0], 21, 21),
            "                Replace script title? Monthly summary o");
  EXPECT_EQ(console().screen().at(39, 21).attr, form.style().field);
}

TEST(Form, LongTextScrollsSideways) {
  auto& backend = installScriptedConsole("<Tab>abcdefghijklmno<Snap><Home><Snap><F10>");
  SampleForm s;
  s.form.run();
  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 2u);
  // Fifteen characters in ten cells: the last nine and the cursor's cell.
  EXPECT_EQ(rows(snaps[0], 3, 3), "         Desc ghijklmno      (•) Screen");
  EXPECT_EQ(rows(snaps[1], 3, 3), "         Desc abcdefghij     (•) Screen");
  EXPECT_EQ(s.form.text(s.desc), "abcdefghijklmno");
}

TEST(Form, KeyHookSeesKeysFirst) {
  // On the description, lower-case letters become capitals (the key is replaced); "+" ends the
  // form with code 77; F3 sets the value to value x quantity and moves on (handled).
  installScriptedConsole("<Tab>ab+");
  SampleForm s;
  s.form.setKeyHook([&](Form& form, Key& key) {
    if (form.current() == s.desc && key >= 'a' && key <= 'z') key = key - 'a' + 'A';
    if (key == '+') return KeyAnswer::end(77);
    return KeyAnswer::notHandled();
  });
  EXPECT_EQ(s.form.run(), 77);
  EXPECT_EQ(s.form.text(s.desc), "AB");

  installScriptedConsole("<Tab><Tab><Tab>4<Tab>2.5<F3>x<Esc>");
  SampleForm t;
  std::vector<int> hookedOn;
  t.form.setKeyHook([&](Form& form, Key& key) {
    if (key == kF3 && form.current() == t.value && form.intValue(t.qty) != 0) {
      form.setReal(t.value, form.realValue(t.value) * form.intValue(t.qty));
      form.moveCurrent(+1);
      return KeyAnswer::handled();
    }
    return KeyAnswer::notHandled();
  });
  EXPECT_EQ(t.form.run(), kFormEsc);
  EXPECT_EQ(t.form.text(t.value), "10.00");
  // "x" went to the radio group (no item begins with x), not to the value.
  EXPECT_EQ(t.form.current(), t.dest);
}

TEST(Form, ChangeHookRunsAfterEachUserChangeOnly) {
  installScriptedConsole("i<Left>o<Tab>5<BS><BS><Tab><Tab><Down><Down><F10>");
  SampleForm s;
  s.form.setCurrent(s.inOut);
  s.form.setText(s.desc, "preset");  // a caller's preset: no call
  std::vector<std::string> calls;
  s.form.setChangeHook([&](Form& form, int field) {
    calls.push_back(std::to_string(field) + "=" + form.text(field));
  });
  s.form.run();
  // Left is no change, the second BS on an empty field neither, nor Down at the last item.
  EXPECT_EQ(calls, (std::vector<std::string>{"2=i", "2=o", "3=5", "3=", "5=1"}));
}

TEST(Form, F1CallsTheHelpHookWithTheFieldsHelpNumber) {
  std::vector<int> asked;
  setDefaultFieldHelp([&](int n) { asked.push_back(n); });
  installScriptedConsole("<F1><Tab><Tab><F1><A-o>");
  {
    SampleForm s;
    s.form.run();
  }
  EXPECT_EQ(asked, (std::vector<int>{1, 12}));

  std::vector<int> own;
  installScriptedConsole("<F1><Esc>");
  SampleForm s;
  s.form.setHelpHook([&](int n) { own.push_back(n); });
  s.form.run();
  EXPECT_EQ(own, (std::vector<int>{1}));
  EXPECT_EQ(asked.size(), 2u);
  setDefaultFieldHelp(nullptr);
}

TEST(Form, HelpLinesReplaceEachOtherCompletely) {
  auto& backend = installScriptedConsole("<Tab><Snap><Tab><Tab><Tab><Tab><Snap><Esc>");
  SampleForm s;
  s.form.setHelp(s.dest, "", 0);
  s.form.run();
  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(rows(snaps[0], 10, 10), " Description up to 20 characters");
  EXPECT_EQ(rows(snaps[1], 10, 10), "");  // the radio group has no help line
}

TEST(Form, FocusAndSelectionColours) {
  installScriptedConsole("x<F10>");
  SampleForm s;
  s.form.setText(s.date, "01/01/95");
  std::vector<Attr> seen;
  s.form.setKeyHook([&](Form&, Key&) {
    Screen& screen = console().screen();
    seen = {screen.at(15, 2).attr, screen.at(15, 3).attr, screen.at(4, 8).attr};
    return KeyAnswer::notHandled();
  });
  s.form.run();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], s.form.style().fieldSelected);  // the whole preset is selected
  EXPECT_EQ(seen[1], s.form.style().field);
  EXPECT_EQ(seen[2], s.form.style().button);
  // After "x" (refused by the date) the form was redrawn; F10 ended it with nothing focused.
  EXPECT_EQ(console().screen().at(15, 2).attr, s.form.style().field);
}

TEST(Form, StyleForADialogWindowTakesItsBackground) {
  FormStyle style = formStyleOn(dialogStyle());
  EXPECT_EQ(style.label, dialogStyle().text);
  EXPECT_EQ(style.disabled >> 4, dialogStyle().text >> 4);
  EXPECT_NE(style.disabled, style.label);
  EXPECT_EQ(style.field, FormStyle().field);
}

TEST(Form, OriginShiftsEveryPositionAndLabelsCanBePlaced) {
  installScriptedConsole("Smith<Esc>");
  Form form;
  form.setOrigin(20, 10);
  int name = form.addText(11, 2, 10, 35, "Name");
  int phone = form.addText(32, 6, 15, 15, "telephone");
  form.setLabelAt(phone, 1, 8);
  form.run();
  EXPECT_EQ(form.field(name).col, 31);
  EXPECT_EQ(form.field(name).row, 12);
  EXPECT_EQ(screenRows(12, 12), "                         Name Smith");
  EXPECT_EQ(screenRows(18, 18), "                    telephone");
}

TEST(Form, PresetsAndClear) {
  Form form;
  int n = form.addInteger(1, 1, 2, "Lines ");
  int r = form.addReal(1, 2, 7, 1);
  int d = form.addDate(1, 3);
  int g = form.addRadio(1, 5, {"a", "b", "c"});
  form.setInt(n, 66);
  form.setReal(r, 17.5);
  form.setDate(d, {5, 4, 1995});
  form.setSelected(g, 2);
  EXPECT_EQ(form.text(n), "66");
  EXPECT_EQ(form.text(r), "17.5");
  EXPECT_EQ(form.text(d), "05/04/95");
  EXPECT_EQ(form.selected(g), 2);
  EXPECT_EQ(form.findByHelpNumber(0), n);
  form.clear();
  EXPECT_EQ(form.text(n), "");
  EXPECT_EQ(form.text(d), "");
  EXPECT_EQ(form.selected(g), 0);
  // Out-of-range numbers are ignored, not faults.
  form.setText(99, "x");
  EXPECT_EQ(form.text(99), "");
  EXPECT_EQ(form.intValue(-1), 0);
}

TEST(Form, AFormWithoutEnabledFieldsStillEndsOnF10AndEsc) {
  installScriptedConsole("abc<F10>");
  Form form;
  int only = form.addText(1, 1, 5, 5, "x");
  form.setEnabled(only, false);
  EXPECT_EQ(form.run(), kFormF10);
  EXPECT_EQ(form.current(), -1);
}

}  // namespace
}  // namespace talvex::screen
