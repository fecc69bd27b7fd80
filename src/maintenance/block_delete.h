// Block delete (command 104): closes off a period. Every ordinary transaction dated before
// firstDate of the active selection is deleted and, when the user agrees, brought forward by one
// summary record per account and type.
//
// The command refuses (refuseWithoutCounters) when TRACK.FIL gave no counters. Without an active selection, or with neither date set, it
// shows " Block delete only when date selection opperative " and changes nothing. Otherwise it
// shows field help 28 and the " WARNING " prompt; Abort or Esc changes nothing.
//
// The deletion pass walks DREC.FIL in key order. A transaction is a candidate when block
// delete's selection test fails for it (dated before firstDate; never when ignoreSelectionDates
// is set; secondDate plays no part; a selection with one date only deletes nothing). Standing
// orders ("*S/" identifiers) are kept; summary records are kept, and the type group of the last
// one met becomes the group of the new summaries. Every other candidate is deleted; those not
// marked edited are added to the pair totals (superseded edit copies go uncounted).
//
// Then " Deletion completed, you can now create summary records " and the prompt again: Abort
// keeps the deletions without summaries. Proceed stores one summary record per pair, in
// ascending pairCode (by account, then type), each under the next free identifier from
// idCounter: description "Summary record", reference "*Sum* ", customer 0, audit mark " ", the
// day before firstDate, the pair's account and type, type group bforwardGroup (0 for type 0),
// the absolute amount, quantity and VAT totals (a VAT total of 0 stores the "No Vat" code of VAT
// entry 2), flags summary, plus incoming when the amount total is 0 or more, plus transfer part
// for type 0. When no kept summary gave a group, "B-forward" is added to the type group table
// (a duplicate is reported and not added) and the last entry starting "B-forward" is the group.
//
// Decided here: a transaction whose account or type code lies beyond its table is counted under
// its own pair all the same (its pairCode lies past the prepared range), so no amount is lost
// from the summaries; pairs are ordered by (account, type), which for codes within the tables
// is ascending pairCode. The quantity total is kept in 64 bits and stored in the 32-bit field,
// held at its limits, instead of reading back as 0 beyond 16 bits.
//
// Entered with no record file open; leaves none open.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "transactions/record/transaction_record.h"

namespace talvex::maintenance {

inline constexpr char kNeedsDateSelectionMessage[] =
    " Block delete only when date selection opperative ";
inline constexpr char kDeletionCompletedMessage[] =
    " Deletion completed, you can now create summary records ";
inline constexpr int kBlockDeleteHelp = 28;
inline constexpr char kBforwardEntry[] = "B-forward";

// The running totals of one (account, type) pair, signed: + incoming, - outgoing. Amount and
// VAT are rounded to two decimals (half away from zero) after every addition.
struct PairTotal {
  double amount = 0;
  double vat = 0;
  std::int64_t quantity = 0;
};

// Pairs in ascending (accountCode, typeCode) order.
using PairTotals = std::map<std::pair<std::int16_t, std::uint8_t>, PairTotal>;

// The number formed by accountCode written with accountWidth digits and typeCode with typeWidth
// digits, both zero-padded. A code wider than its width keeps all its digits.
std::int64_t pairCode(int accountCode, int typeCode, int accountWidth, int typeWidth);

// `value` rounded to two decimals, half away from zero on its decimal value.
double roundToCents(double value);

// Adds `record` to its pair (sign from its isIncoming indicator).
void addToPairTotals(const transactions::TransactionRecord& record, PairTotals& totals);

// The summary record of one pair (recordId left empty).
transactions::TransactionRecord summaryRecord(std::int16_t accountCode, std::uint8_t typeCode,
                                              const PairTotal& total, std::int32_t firstDate,
                                              std::uint8_t bforwardGroup);

// The handler of command 104.
void blockDelete();

}  // namespace talvex::maintenance
