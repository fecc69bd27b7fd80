// Quick answers without a report: the quick sums (504-507), Browse tables (503) and the
// reference search (509). None of them changes anything.
//
// Quick sums total the money in and out per entry of one table over the transactions that pass
// the selection, read from DREC.FIL in key order:
//   504 types (typeCode), 505 type groups (typeGroupCode, below 2 on the no-entry line),
//   506 accounts (accountCode), 507 customers/suppliers (custSuppCode, below 2 on the no-entry
//   line).
// A transaction is counted when it passes the selection, is not a standing-order master, not an
// edited copy, and not a transfer leg (506 counts transfer legs too). A code that names no line
// (0 in 504 and 506, or beyond the table) is not counted; code 1, the blank entry, lands on the
// line the heading replaces, so it shows nowhere. Incoming transactions add their amount and VAT,
// outgoing ones subtract them; a VAT code and a negative vat
// count as 0; a positive vat that is no code counts as money, however small (0.0074 is 0.0074).
// Each running sum is held to the cent, rounded half away from zero after every addition, as
// the figures of 10 characters it is shown in (from -999999.99 to 9999999.99). A sum that leaves
// that range shows "*OVERFLOW*" instead of a wrong number, from then on, and so does the total
// it goes into.
// Lines (33 characters): the heading (17 spaces, "Amount", 7 spaces, "Vat"); for entries 2 on,
// the first 12 characters of the entry, a space, the net value and net VAT each with 2 decimals
// right-justified in 10; for 505 and 507 the no-entry line ("* No entry   " and its figures);
// the total line (13 spaces and the totals of the lines from 2 on). No transaction counted:
// every line shows 0.00 and 0.00. The list window runs from column 20, row 4 to column 55,
// row 22.
//
// Browse tables: five blocks, accounts, types, type groups, customers/suppliers, VAT; each a
// line of one space, 14 dashes, the title centred in 14 ("Accounts", "Types", "Typegroup",
// "Cust/Supp.", "VAT"), 14 dashes, then, when the table has more than one entry, the first 14
// characters of its entries from entry 2 on (VAT from entry 1, the base rate). Window from
// column 32, row 4 to column 47, row 22.
//
// Reference search: askReference(search); nothing typed shows an empty list. A transaction
// matches when it passes the selection and either it is not an edited copy and its reference
// begins with the typed text or with it in capitals, or the typed text with its spaces removed
// is a number other than 0 equal to the absolute amount (compared to the cent, as shown). Lines:
// the header " Ref:    Rec.ID   Amount", then " " + reference + two spaces + recordId + the
// amount with 2 decimals right-justified in 10 (negative for outgoing), sorted by their text
// (byte order) below the header. At most 500 are listed, the first 500 in key order; when more
// matched, "stopped at 500 items" is shown first. Window from column 26, row 4 to column 53,
// row 22.
//
// DREC.FIL that cannot be opened: the commands that read it show kNoTransactionFileMessage
// instead of a list of zeros.
// REQUIRES (the builders): the description tables loaded, DREC.FIL closed (each opens and closes
// it itself). REQUIRES (the handlers): a console is installed or started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/command_id.h"
#include "tables/description_tables.h"

namespace talvex::transactions {


inline constexpr int kReferenceSearchLimit = 500;
inline constexpr char kStoppedAt500Message[] = "stopped at 500 items";
inline constexpr char kNoTransactionFileMessage[] = " DREC.FIL cannot be opened ";
inline constexpr char kOverflowFigure[] = "*OVERFLOW*";

// A running sum of money held to the cent (see above).
class MoneySum {
 public:
  // Adds `amount`, rounding the new sum half away from zero to the cent.
  void add(double amount);
  void add(const MoneySum& other);
  bool overflowed() const { return overflowed_; }
  std::int64_t cents() const { return cents_; }
  // The sum with 2 decimals right-justified in 10, or "*OVERFLOW*".
  std::string figure() const;

 private:
  std::int64_t cents_ = 0;
  bool overflowed_ = false;
};

// The lines of quick sum `command` (504-507). Returns false, with `lines` empty, when DREC.FIL
// cannot be opened.
bool quickSumLines(shell::CommandId command, std::vector<std::string>& lines);

// The lines of Browse tables for `tables`.
std::vector<std::string> browseTableLines(const tables::DescriptionTables& tables);

struct ReferenceSearchResult {
  std::vector<std::string> lines;  // the header first, then the sorted matches
  bool stopped = false;            // more than 500 matched
  bool opened = true;              // DREC.FIL could be opened
};

// The search for `typed` (up to 6 characters, leading spaces kept). Empty `typed`: no lines.
ReferenceSearchResult referenceSearchLines(const std::string& typed);

// The handlers: 504-507; 503 and 509 (other numbers do nothing).
void quickSums(shell::CommandId command);
void tableBrowsing(shell::CommandId command);

}  // namespace talvex::transactions
