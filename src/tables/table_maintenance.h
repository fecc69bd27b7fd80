// Table maintenance: adding an entry to a description table, renaming one, and setting the
// standard VAT rate. Entries are only ever appended or renamed in place, never removed or
// reordered, so the codes stored in transactions keep naming the same entries.
//
// Every text submitted for a table is first normalised to 12 characters (normaliseEntryText):
// with its spaces removed and cut to 12, a number (digits with at most one point, an optional
// sign; ".5" reads as 0.5, "-.5" as -0.5, "5." as 5) is written with one decimal (half away from
// zero on the decimal digits: 12.345 gives "12.3", 17.50 gives "17.5") and padded to 12; any
// other text is taken as typed, lower-cased, the first letter of every word (the first character
// and every one after a space) upper-cased, cut or padded to 12, and a leading "Vat" becomes
// "VAT". Only ASCII letters change case; bytes above 127 are kept as they are. A text that is
// empty or all spaces is not handled at all: the form stays open. A submitted text is first cut
// to 14 characters without a word; the fields take longer texts, scrolling, for that reason.
//
// The add routines (addTypeEntry, addTypeGroupEntry, addCustSuppEntry, addVatEntry,
// addAccountEntry) take one submitted text each. An empty argument means "the text in the
// Tables form" (maintainTable); a non-empty one comes from the Ins pop-up of a pick list or from
// block delete and always adds (the rename stage is forced to 0). For addCustSuppEntry the
// argument is the name padded to 12 followed by the kind character. Per submission:
// - "Replace It" (any case) starts a rename: the 400 Hz tone, " Enter the name to be changed ",
//   and the form waits for the old name; the next submission (the old name, announced by
//   maintainTable with " Now replacement text " and the tone) is looked up, and when it exists
//   the one after that replaces its text, keeping its entry number. An old name that does not
//   exist ends the command without a change.
// - A text equal to an entry (first 12 characters; customers/suppliers: name and kind, 14
//   characters; VAT: entries 4 and up only) gives "Duplicate entry, not inserted" and keeps the
//   form open for another text.
// - An add to a table that is full gets the error beep and the command ends (a rename adds
//   nothing and goes ahead in a full table). Full is 255 entries for type
//   groups, VAT and accounts; for types it is 254, the number of lines a load takes from
//   TTYPE.TXT, so that an added type is always one that the next load still sees. The
//   customer/supplier table has no limit.
// - Otherwise the entry is appended to the table file and the table reloaded; the routine returns
//   the NewEntry that was added. An added type or account appends
//   "Others      " to its substitute file and list when that file exists, and rebuilds the group
//   map. An added customer/supplier opens the address form for it.
// - The Vat text "Repv" followed by a number sets the standard rate (VAT entry 1) to that number
//   with one decimal; a rate that is not a number changes nothing. Either way the command ends.
// A customer/supplier whose address-book key (its text without spaces) is that of another
// entry is a duplicate too: "SMITH J" and "SMITHJ" of one kind would share an address record.
// Customer/supplier kinds are stored in lower case (the kind field also takes C, S and O); an
// empty kind is '-'. Renaming a customer/supplier moves its address to the new key (see
// "shell/address_book.h").
//
// Files: every change is written to the table file first and then made in memory (or the table
// is reloaded from the file), so memory and file stay equal. A table file that cannot be written
// or read back ends the program with the run-time I/O error report.
#pragma once

#include <string>

#include "shell/command_id.h"
#include "tables/description_tables.h"

namespace talvex::tables {

// The maintenance working state.
struct MaintenanceState {
  // 0 adding; 1 "Replace It" seen, the old name expected; 2 the old name found, the replacement
  // expected; 3 the replacement being applied.
  int renameStage = 0;
  int renameTarget = 0;  // the entry found at stage 2
  bool entryDone = false;  // the command ends once it is set
  std::string oldAddressKey;  // address-book key of a customer/supplier being renamed
};
extern MaintenanceState maintenanceState;

// What an add routine added: the entry's number (0 when nothing was added) and its 14-character
// text (empty when nothing was added).
struct NewEntry {
  int number = 0;
  std::string text;
  bool added() const { return number != 0; }
};

inline constexpr int kNormalisedLength = 12;

// The tables' working state as at start-up: every description table and substitute list empty,
// no maintenance in progress.
void resetTablesState();

// See above. The result is always 12 characters (12 spaces for an empty text).
std::string normaliseEntryText(const std::string& text);
// True when `text` is a number by the rule above.
bool isTableNumber(const std::string& text);
// A number by that rule written with one decimal, unpadded. REQUIRES: isTableNumber(text).
std::string oneDecimal(const std::string& text);
// The largest number of entries a table may reach through maintenance (0: no limit).
int tableCapacity(TableKind kind);

// Commands 401 (types) to 405 (accounts): the Tables form with the chosen table's field. 404
// does nothing when VAT is not in use; 406 and 407 run editSubstitutes.
// REQUIRES: a console is installed or started.
void maintainTable(shell::CommandId command);

NewEntry addTypeEntry(const std::string& text = "");
NewEntry addTypeGroupEntry(const std::string& text = "");
NewEntry addCustSuppEntry(const std::string& text = "");
NewEntry addVatEntry();
NewEntry addAccountEntry(const std::string& text = "");

// The Ins pop-up of a pick list of `table`: the error beep, then a window titled
// " table update " with the 12-character field "input new entry" (and for customers/suppliers
// the kind field "c,s,o,e"). Enter or F10 submits a non-empty text to the table's add routine;
// Esc or an empty text adds nothing. Returns the entry added (number 0 when none). A text for VAT
// is added as a VAT description.
// REQUIRES: a console is installed or started.
NewEntry askNewEntry(TableKind table);

}  // namespace talvex::tables
