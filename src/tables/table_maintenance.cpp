/*
 * Takes one text at a time from the Tables form or the Ins pop-up and uses it to add an entry,
 * rename one or set the VAT rate. Both routes meet in addEntry: takeSubmission fetches the text,
 * normaliseEntryText brings it into its stored form, and the rename stage in maintenanceState
 * decides what it is used for. A rename spans several submissions, so maintainTable loops until
 * addEntry leaves entryDone set or the user leaves the form. The add routines reach that form
 * through activeForm, which is set only around the loop.
 */
#include "tables/table_maintenance.h"

#include <array>
#include <cstdint>
#include <cstdlib>

#include "platform/runtime_error.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "screen/form.h"
#include "screen/window.h"
#include "shell/address_book.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "tables/substitute_lists.h"

namespace talvex::tables {

using platform::fitted;
using platform::lowerAscii;
using platform::upperAscii;
using platform::withoutSpaces;

MaintenanceState maintenanceState;

// activeForm is left alone, as it belongs to a running maintainTable.
void resetTablesState() {
  descriptionTables = DescriptionTables{};
  maintenanceState = MaintenanceState{};
}

namespace {

constexpr char kReplaceIt[] = "Replace It";
constexpr char kEnterOldName[] = " Enter the name to be changed ";
constexpr char kNowReplacement[] = " Now replacement text ";
constexpr char kDuplicate[] = "Duplicate entry, not inserted";
constexpr char kFormTitle[] = "TAB or TAB+Shift field to field";
constexpr char kKinds[] = "csoeCSO";
constexpr int kRenameToneHz = 400;
constexpr int kRenameToneMs = 250;
constexpr int kTablesHelpPage = 52;
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kSubmittedLength = 14;  // the add routines take the first 14 characters
// The entry fields show 12 characters and keep more, scrolling, so that a longer text is cut by
// the add routine without a word rather than refused with a beep at the 15th character.
constexpr int kFieldLength = 40;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// The text as a number with one decimal, padded to 12; empty when it is not a number.
std::string numberEntry(const std::string& text) {
  if (!isTableNumber(text)) return std::string();
  return fitted(oneDecimal(text), kNormalisedLength);
}

// ---- The form of commands 401-405 ----

struct TablesForm {
  screen::Form form;
  // -1 marks a field the form does not have, such as VAT when noVat is set. takeSubmission and
  // moveCursorBack test for it before they use the number.
  std::array<int, 5> field{-1, -1, -1, -1, -1};  // by TableKind
  int kind = -1;
};

// The form that add routines called with an empty argument read, while maintainTable runs.
TablesForm* activeForm = nullptr;

int kindIndex(TableKind kind) { return static_cast<int>(kind); }

// What one submission is: the table, its text (cut to 14) and for customers the kind.
struct Submission {
  TableKind table;
  std::string text;
  char kind = '-';
};

// Reads the form's field of `table`, or takes the argument (rename stage forced to 0).
bool takeSubmission(TableKind table, const std::string& argument, Submission& out) {
  out.table = table;
  // An argument comes from outside the form, so a rename that was left half-way, for instance by
  // Cancel, must not apply to it.
  if (!argument.empty()) {
    maintenanceState.renameStage = 0;
    if (table == TableKind::kCustSupp) {
      out.text = argument.substr(0, kNormalisedLength);
      // The kind follows the padded name at index 12. A shorter argument has no kind and gets '-'.
      out.kind = argument.size() > kNormalisedLength ? argument[kNormalisedLength] : '-';
    } else {
      out.text = argument;
    }
  } else {
    if (activeForm == nullptr || activeForm->field[kindIndex(table)] < 0) return false;
    out.text = activeForm->form.text(activeForm->field[kindIndex(table)]);
    if (table == TableKind::kCustSupp && activeForm->kind >= 0) {
      const std::string k = activeForm->form.text(activeForm->kind);
      out.kind = k.empty() ? '-' : k[0];
    }
  }
  out.text = out.text.substr(0, kSubmittedLength);
  // A blank kind and a missing one both become '-', and the case is folded below, so that "C" and
  // "c" cannot give two different entries for one name.
  if (out.kind == ' ' || out.kind == 0) out.kind = '-';
  out.kind = lowerAscii(out.kind);
  return true;
}

// The entry text compared and stored: 12 characters, or name, space and kind for customers.
std::string storedText(const Submission& s, const std::string& normalised) {
  // "Smith J" with kind c becomes the name padded to 12, a space and c: 14 characters, matching
  // the width findEntry compares for this table.
  if (s.table == TableKind::kCustSupp) return normalised + ' ' + s.kind;
  return normalised;
}

int compareWidth(TableKind table) {
  return table == TableKind::kCustSupp ? kTextLength : kNormalisedLength;
}
// VAT entries 1 to 3 take no part in the search, so they are neither found as duplicates nor as
// the old name of a rename. Entry 1 holds the standard rate.
int firstCompared(TableKind table) { return table == TableKind::kVat ? 4 : 1; }

int findEntry(const DescriptionTable& table, TableKind kind, const std::string& text) {
  const std::size_t width = static_cast<std::size_t>(compareWidth(kind));
  for (int n = firstCompared(kind); n <= table.count(); ++n) {
    if (table.entry(n).compare(0, width, text, 0, width) == 0) return n;
  }
  return 0;
}

// The customer/supplier entry other than `except` whose address-book key is that of `text`
// (names that differ only in their spaces share a key, so they would share one address
// record); 0 when there is none.
int findAddressKey(const DescriptionTable& table, const std::string& text, int except) {
  const std::string key = shell::addressKeyOf(text);
  for (int n = 2; n <= table.count(); ++n) {
    if (n != except && shell::addressKeyOf(entryText(table, n)) == key) return n;
  }
  return 0;
}

// Does nothing when no Tables form is active, so addEntry can call it for a text from the pop-up
// too.
void moveCursorBack(TableKind table) {
  if (activeForm != nullptr && activeForm->field[kindIndex(table)] >= 0) {
    activeForm->form.setCurrent(activeForm->field[kindIndex(table)]);
  }
}

void renameTone() { platform::tone(kRenameToneHz, kRenameToneMs); }

// Replaces entry n in the file first, then in memory.
void replaceEntry(TableKind kind, int n, const std::string& text) {
  // The change is made on a copy. A failed save ends the program, so the shared table is updated
  // only once the file has been written.
  DescriptionTable changed = descriptionTables.table(kind);
  changed.replace(n, fitted(text, kTextLength) + '0');
  platform::endOnIoError(
      saveDescriptionTableStatus(changed, kind, shell::controlSettings.dataDirectory), "writing",
      tableFileName(kind));
  descriptionTables.table(kind) = changed;
}

// The new number is found in two ways. For a customer it is the count before the append plus one,
// and the address form runs before the table is reloaded. For the other tables it is the count
// after the reload. That reload must also come before appendDefaultSubstitute, which sizes the
// group map from the count.
NewEntry appendEntry(TableKind kind, const std::string& stored) {
  DescriptionTable& table = descriptionTables.table(kind);
  const int before = table.count();
  appendTableLine(tableFileName(kind), stored);
  NewEntry added;
  added.text = fitted(stored, kTextLength);
  if (kind == TableKind::kCustSupp) {
    added.number = before + 1;
    shell::showAddressForm(added.text);
    reloadTable(kind);
    return added;
  }
  reloadTable(kind);
  added.number = table.count();
  if (kind == TableKind::kTypes) appendDefaultSubstitute(true);
  if (kind == TableKind::kAccounts) appendDefaultSubstitute(false);
  return added;
}

// "Repv RATE": the standard rate in VAT entry 1.
void setVatRate(const std::string& normalised) {
  // "Repv 17.5" leaves "17.5" once the first four characters and the spaces are gone. Normalised
  // text is 12 characters long, so substr(4) is within range.
  const std::string rate = numberEntry(withoutSpaces(normalised.substr(4)));
  if (rate.empty()) return;
  replaceEntry(TableKind::kVat, 1, rate);
  reloadTable(TableKind::kVat);
}

// One submitted text for `table`: the add routine of every table. Returns the entry added, if
// any.
NewEntry addEntry(TableKind table, const std::string& argument) {
  MaintenanceState& st = maintenanceState;
  NewEntry added;
  Submission s;
  // The command counts as finished unless a path below needs another text and clears the flag.
  st.entryDone = true;
  if (!takeSubmission(table, argument, s) || blank(s.text)) {
    st.entryDone = false;
    return added;
  }
  const std::string normalised = normaliseEntryText(s.text);
  // The text is already in title case, so "REPLACE it" arrives as "Replace It" plus padding, and
  // only its first 10 characters are compared. The test comes before the capacity check so that a
  // rename can start in a full table.
  if (normalised.compare(0, 10, kReplaceIt) == 0) {
    st.renameStage = 1;
    st.entryDone = false;
    renameTone();
    shell::showMessage(kEnterOldName);
    moveCursorBack(table);
    return added;
  }
  if (table == TableKind::kVat && normalised.compare(0, 4, "Repv") == 0) {
    setVatRate(normalised);
    return added;
  }
  DescriptionTable& entries = descriptionTables.table(table);
  const int capacity = tableCapacity(table);
  // Only an add needs room: a rename replaces an entry in place.
  if (st.renameStage == 0 && capacity > 0 && entries.count() >= capacity) {
    // entryDone is still true here, so the loop in maintainTable ends after the beep.
    platform::errorBeep();
    return added;
  }
  st.entryDone = true;
  if (st.renameStage != 0) {
    // The stage moves on with each text of a rename: the old name takes it from 1 to 2, the
    // replacement from 2 to 3.
    ++st.renameStage;
    if (st.renameStage == 2) renameTone();
  }
  const std::string stored = storedText(s, normalised);
  // The old key has to be kept now, because at stage 3 stored holds the new name and moveAddress
  // needs both keys.
  if (table == TableKind::kCustSupp && st.renameStage == 2) {
    st.oldAddressKey = shell::addressKeyOf(stored);
    reloadTable(table);
  }
  // The result is read differently by stage: at stage 2 a match is wanted, as it is the entry to
  // rename, while at stages 0 and 3 a match is a duplicate.
  int found = findEntry(entries, table, stored);
  if (st.renameStage == 2 && found != 0) st.renameTarget = found;
  // An old name must match an entry exactly, so stage 2 skips the search by address key. At stage
  // 3 the renamed entry is left out of that search, which lets "Abc 1" become "Abc1" although both
  // have the same key.
  if (found == 0 && table == TableKind::kCustSupp &&
      (st.renameStage == 0 || st.renameStage == 3)) {
    found = findAddressKey(entries, stored, st.renameStage == 3 ? st.renameTarget : 0);
  }

  if (found == 0 && st.renameStage == 0) {
    added = appendEntry(table, stored);
  } else if (found == 0 && st.renameStage == 3) {
    replaceEntry(table, st.renameTarget, stored);
    // replaceEntry ends the program when the save fails, so the address is moved only after the
    // new name is in the table file.
    if (table == TableKind::kCustSupp) {
      reloadTable(table);
      shell::moveAddress(st.oldAddressKey, shell::addressKeyOf(stored));
    }
    st.renameStage = 0;
  } else if (found != 0 && (st.renameStage == 0 || st.renameStage == 3)) {
    shell::showMessage(kDuplicate);
    st.entryDone = false;
    // This also drops a rename in progress: the next text is handled as an add.
    st.renameStage = 0;
    moveCursorBack(table);
  } else if (found != 0 && st.renameStage == 2) {
    st.entryDone = false;  // the replacement text comes next
    moveCursorBack(table);
  } else {
    st.renameStage = 0;  // stage 2, old name not found: the command ends unchanged
  }
  return added;
}

std::string fieldHelp(const char* word) {
  return std::string(" Enter new ") + word + ", check carefully before 'OK'";
}

}  // namespace

// ---- Normalising ----

bool isTableNumber(const std::string& text) {
  // At least one digit is required, so "-", "." and an empty text are not numbers. A space fails
  // the test as well, which is why callers strip spaces first.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  int digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (isDigit(text[i])) {
      ++digits;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits > 0;
}

// Works in whole tenths to avoid binary fractions. Only the first two decimals count: 17.55 gives
// 170 + 5 + 1 = 176, written "17.6", while in 12.345 the second decimal is 4 and the result is
// "12.3".
std::string oneDecimal(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // numberEntry passes at most 12 characters, so whole stays far inside the 64-bit range.
  std::int64_t whole = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) whole = whole * 10 + (text[i] - '0');
  int first = 0, second = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (i < text.size()) first = text[i++] - '0';
    if (i < text.size()) second = text[i++] - '0';
  }
  // Rounding carries into the whole part by itself: 9.96 gives 90 + 9 + 1 = 100 tenths, written
  // "10.0".
  std::int64_t tenths = whole * 10 + first + (second >= 5 ? 1 : 0);
  std::string out = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  // The sign is dropped when the result rounds to zero, so -0.04 gives "0.0" and not "-0.0".
  if (negative && tenths != 0) out = "-" + out;
  return out;
}

std::string normaliseEntryText(const std::string& text) {
  // Spaces are removed for the number test alone: "1 000" is read as 1000 and gives "1000.0",
  // while any other text keeps its spaces.
  const std::string packed = withoutSpaces(text).substr(0, kNormalisedLength);
  if (isTableNumber(packed)) return numberEntry(packed);
  std::string out;
  bool wordStart = true;
  for (char c : text) {
    out += wordStart ? upperAscii(c) : lowerAscii(c);
    wordStart = c == ' ';
  }
  out = fitted(out, kNormalisedLength);
  // "vat exempt" has become "Vat Exempt" by this point, so testing this one spelling covers every
  // case the user may type.
  if (out.compare(0, 3, "Vat") == 0) out.replace(0, 3, "VAT");
  return out;
}

int tableCapacity(TableKind kind) {
  switch (kind) {
    case TableKind::kTypes: return kTypeTableMaxLines;
    case TableKind::kCustSupp: return 0;
    default: return kMaxTableEntries;
  }
}

// ---- The add routines ----

NewEntry addTypeEntry(const std::string& text) { return addEntry(TableKind::kTypes, text); }
NewEntry addTypeGroupEntry(const std::string& text) {
  return addEntry(TableKind::kTypeGroups, text);
}
NewEntry addCustSuppEntry(const std::string& text) { return addEntry(TableKind::kCustSupp, text); }
NewEntry addVatEntry() { return addEntry(TableKind::kVat, ""); }
NewEntry addAccountEntry(const std::string& text) { return addEntry(TableKind::kAccounts, text); }

// ---- Commands 401-405 ----

void maintainTable(shell::CommandId command) {
  using shell::CommandId;
  if (command == CommandId::kTypeSubstitutes || command == CommandId::kAccountSubstitutes) {
    editSubstitutes(command);
    return;
  }
  if (!shell::inCommandRange(command, CommandId::kTypeTable, CommandId::kAccountTable)) return;
  const bool vatInUse = !shell::controlSettings.noVat;
  if (command == CommandId::kVatTable && !vatInUse) return;
  // The distance from the first command is used directly as the table kind, so the order of
  // TableKind must follow the command numbers: 401 gives 0 and 405 gives 4.
  const TableKind chosen = static_cast<TableKind>(shell::commandNumber(command) -
                                                     shell::commandNumber(CommandId::kTypeTable));

  screen::Window box(5, 3, 40, 20, kFormTitle);
  screen::Window helpBox(5, 22, 75, 24, "Prompt");

  TablesForm tables;
  screen::Form& form = tables.form;
  form.setStyle(screen::formStyleOn(box.style()));
  form.setHelpPosition(6, 23, 69);
  auto addField = [&](TableKind kind, int row, const char* label, const char* word) {
    const int f = form.addText(21, row, kNormalisedLength, kFieldLength, label);
    form.setHelp(f, fieldHelp(word));
    form.setEnabled(f, kind == chosen);
    tables.field[kindIndex(kind)] = f;
  };
  addField(TableKind::kTypes, 5, "Type:", "Type");
  addField(TableKind::kTypeGroups, 7, "Type Group:", "Type Group");
  addField(TableKind::kCustSupp, 9, "Cust/Supp:", "Customer or Supplier");
  tables.kind = form.addChar(21, 10, kKinds, "c,s,o,e");
  form.setHelp(tables.kind, fieldHelp("c,s,o,e"));
  form.setEnabled(tables.kind, chosen == TableKind::kCustSupp);
  // Without VAT its slot in tables.field stays -1. The early return above for the VAT command
  // makes sure that chosen never refers to that slot.
  if (vatInUse) addField(TableKind::kVat, 12, "Vat:", "rate or description");
  addField(TableKind::kAccounts, 14, "Account:", "Account");
  const auto [ok, cancel] = form.addOkCancel(11, 25, 19, kOk, kCancel);
  form.setHelp(ok, " New data inserted - check first to make sure correct");
  form.setHelp(cancel, " Abandon update");
  form.setHelpHook([](int) { shell::showHelpPage(kTablesHelpPage); });

  MaintenanceState& st = maintenanceState;
  // The state is global and may still hold a stage from a form left in the middle of a rename, so
  // it is cleared before the first text is read.
  st.renameStage = 0;
  st.entryDone = false;
  activeForm = &tables;
  form.setCurrent(tables.field[kindIndex(chosen)]);
  do {
    // A full rename takes three rounds: "Replace It", the old name, then the new name. The stage
    // goes from 0 to 1, to 2, to 3 and back to 0, and entryDone ends the loop after the third.
    if (form.run() != kOk) break;
    // At stage 1 the text just entered is the old name. The message comes before addEntry looks it
    // up, so it appears even when no entry matches.
    if (st.renameStage == 1) {
      shell::showMessage(kNowReplacement);
      moveCursorBack(chosen);
    }
    addEntry(chosen, "");
    if (!st.entryDone) moveCursorBack(chosen);
  } while (!st.entryDone);
  // tables is a local variable, so the pointer must be cleared before this function returns or
  // later add calls would read a form that no longer exists.
  activeForm = nullptr;
  form.clear();
  helpBox.close();
  box.close();
}

// ---- The Ins pop-up ----

NewEntry askNewEntry(TableKind table) {
  platform::errorBeep();
  const bool customer = table == TableKind::kCustSupp;
  screen::Window window(22, 10, 58, customer ? 15 : 14, " table update ");
  screen::Form form;
  form.setStyle(screen::formStyleOn(window.style()));
  const int text = form.addText(41, 12, kNormalisedLength, kFieldLength, "input new entry");
  const int kind = customer ? form.addChar(41, 13, kKinds, "c,s,o,e") : -1;
  form.setCurrent(text);
  const int code = form.run();
  std::string entry = form.text(text);
  std::string kindText = kind >= 0 ? form.text(kind) : std::string();
  // The fields have been read by now, and the pop-up is closed before addEntry, which may open the
  // address form for a new customer.
  window.close();

  // An empty text must stop here, because addEntry takes an empty argument as a request to read
  // the Tables form.
  if (code == screen::kFormEsc || blank(entry)) return NewEntry{};
  if (customer) {
    // This is the layout takeSubmission expects: the name cut or padded to 12, then the kind at
    // index 12.
    entry = fitted(entry, kNormalisedLength) + (kindText.empty() ? '-' : kindText[0]);
  }
  return addEntry(table, entry);
}

}  // namespace talvex::tables
