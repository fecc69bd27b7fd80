// View & scan (207): the transactions one at a time, newest first, in a window of four rows,
// only those that pass the active selection.
//
// The window runs from column 2, row 10 to column 79, row 15, titled " " + the arrows (CP437 24
// and 25) + " to move, Enter=finish, F2=Edit, F3='c', F4='p', F5=Address ". It opens on the
// newest live record that passes the selection (walking back over those that do not), or on the
// record just edited from it. No passing record: the window stays empty and only Enter and Esc
// do anything.
//
// Keys while a record is shown:
//   Up / Down   step back / forward in storage order to the next live record that passes; at
//               either end of the file the beep sounds (the access layer's), and when nothing
//               further passes in that direction the window keeps the record it showed.
//   F3 / F4     (not on an edited copy) a blank audit mark becomes "c" / "p", a "c" or "p"
//               becomes blank; the record is rewritten at once, the beep sounds and the record
//               is shown with its new mark. A rewrite that fails leaves the mark as on file and
//               says so (kMarkNotSavedMessage).
//   F5          (not on an edited copy, with a customer/supplier) the address form of that
//               customer/supplier.
//   F2          when the record may be picked for an edit (not edited, not invoiced, not a
//               transfer leg unless a standing transfer): the window closes, the record is
//               edited through the find handler and the window reopens on it. Otherwise ignored.
//   Enter, Esc  end the command. Any other key shows the record again.
// DREC.FIL is open while the window is, closed around each edit and at the end.
//
// No counters read: refuseWithoutCounters and nothing more. DREC.FIL that cannot be opened:
// kNoTransactionFileMessage (quick_sums.h).
// REQUIRES (viewAndScan): a console is installed or started; DREC.FIL closed; the description
// tables loaded.
#pragma once

#include <array>
#include <string>

#include "tables/description_tables.h"
#include "transactions/record/transaction_record.h"

namespace talvex::transactions {

inline constexpr int kViewRowWidth = 75;
inline constexpr char kMarkNotSavedMessage[] = " Check mark not saved: DREC.FIL cannot be written ";

// The recordId of the record just edited from the window (it reopens on it); empty otherwise.
extern std::string backFromEdit;

// The four rows of `record` as the window shows them, each 75 characters:
//   row 1: date (col 1), description (11), "Check(" mark ")" (43), "[ID " recordId "]" (52,
//          only when recordId differs from reference), "Ref: " reference (64);
//   row 2: "Value " amount (1), "Vat " and the VAT code's text (first 12 characters of its VAT
//          entry) or the vat with 2 decimals (20, only when `vatInUse`), "Qty. " quantity (47),
//          "IN(DR)" or "OUT(CR)" (65);
//   row 3: the account's first 12 characters (1, account above 1), the customer/supplier's 14
//          (25, code above 1), the type's name and " / " group name, or three spaces without a
//          group (47, type above 1; a standing transfer shows the account numbered typeCode);
//   row 4: the kind label padded to 18 (30).
std::array<std::string, 4> viewRows(const TransactionRecord& record,
                                    const tables::DescriptionTables& tables, bool vatInUse);

// The handler of command 207.
void viewAndScan();

}  // namespace talvex::transactions
