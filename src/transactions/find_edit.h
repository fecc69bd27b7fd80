// Find & Edit (102), Find & Delete (103), Run S/Os (108) and the edit started from View & scan:
// finding transactions by record identifier or reference, editing them with an audit copy of
// the old version, and deleting them (a transfer leg only together with its partner).
//
// The find handler (`findEditDelete`) does nothing when no record was ever stored (idCounter 1)
// and refuses with a message when the counters were not read. It gathers the records to work
// on, then runs the entry form once for each in turn:
//  - 102 / 103: asks for a search reference (`askReference`). An empty answer ends the command
//    silently. A record whose recordId is exactly the key, and that may be picked, is the only
//    find; otherwise the prompt " Tab to select " asks " - search references? " and Proceed
//    scans the file in key order for records with that reference (never edited or invoiced
//    ones; transfer legs only for Delete).
//  - 108: the standing-order masters *S/001 .. *S/(standingOrderCounter - 1) still on file.
//  - View & scan: the shown record.
// No find: the beep and " Not found or prohibited ". Two or more: "   CAUTION, N located " first.
// Cancel in a form leaves that record and goes on with the next.
//
// Edit: the record is rewritten under its identifier. When it changed in a way that matters to
// the books (an account, customer/supplier, type or group picked in the form, even the same one
// again, or any of these codes changed or taken away; the amount, the date or the direction) and it is not a standing order and noEditCopies is off, the version as
// found is stored again as an extra record marked edited under the next free identifier. A
// failed rewrite leaves the record as it was and keeps no copy; when the copy cannot be stored
// the rewrite is undone. An entry whose whole value is VAT gets the VAT receipt or payment type
// of its direction after the edit (the direction changes first), except a standing transfer,
// whose typeCode is its destination account.
// Delete: the record is removed; a transfer leg (not a standing transfer) asks for its partner's
// identifier and both go only when they form a valid pair (same amount and date, another
// account, neither edited nor invoiced), else " No deletions - not valid pair ". The partner
// must itself be a transfer leg and not a standing order: a plain entry or a master that
// happens to match is never deleted as someone's partner.
//
// REQUIRES (all but askReference): DREC.FIL open (the main loop's bracket, or View & scan's).
// REQUIRES (all): a console is installed or started.
#pragma once

#include <string>

#include "transactions/record/transaction_record.h"

namespace talvex::transactions {

enum class ReferencePurpose { kSearch, kPartner, kDirectory };

// The "Ref/ID/File input" window (column 20, row 14 to column 55, row 20) with the two lines
// of `purpose`, read as one line of up to 11 characters after the colon at column 13 of line 4
// (20 for kDirectory, whose spaces the caller removes before keeping 11 characters); Enter ends
// it, Esc abandons (an empty answer). For kSearch and kPartner the answer is cut to 6
// characters. Spaces typed are kept.
std::string askReference(ReferencePurpose purpose);

// True when `record` may be worked on by Edit (`forDelete` false) or Delete: not edited, not
// invoiced, and a transfer leg only for Delete or when it is a standing transfer.
bool mayBePicked(const TransactionRecord& record, bool forDelete);

// The find handler of commands 102, 103 and 108 (as shell::currentCommand says).
void findEditDelete();

// View & scan's F2: runs the edit form on shell::currentTransaction, which must be the current
// record of DREC.FIL (the record just shown), when it may be picked for Edit; returns false,
// doing nothing, when it may not. Sets the entry mode to Edit. After it returns the record on
// file holds the edited values under the same recordId (or is unchanged after Cancel).
bool editShownRecord();

// Texts of the find handler.
inline constexpr char kNotFoundMessage[] = " Not found or prohibited ";
inline constexpr char kNotValidPairMessage[] = " No deletions - not valid pair ";

}  // namespace talvex::transactions
