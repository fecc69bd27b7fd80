/*
 * Deletes a dated block of transactions and replaces what it removed with one summary record for
 * each pair of account code and type code. blockDelete walks the transactions by key, deletes the
 * records that qualify and adds them to signed totals held in memory; after a second confirmation
 * summaryRecord turns each total into a record that is stored under a new id. Deleting and storing
 * are two separate passes, each with its own open and close of the transaction file. Both work
 * through shell::currentTransaction, so its contents change with each step.
 */
#include "maintenance/block_delete.h"

#include <cmath>
#include <limits>
#include <string>

#include "maintenance/confirm_proceed.h"
#include "selection/selection_criteria.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "shell/transaction_access.h"
#include "tables/description_tables.h"
#include "tables/table_maintenance.h"

namespace talvex::maintenance {
namespace {

constexpr int kNoVatEntry = 2;

// The last type group entry whose first 9 characters are "B-forward"; 0 when there is none.
std::uint8_t bforwardEntryNumber() {
  const tables::DescriptionTable& groups = tables::descriptionTables.typeGroups;
  const std::string prefix = kBforwardEntry;
  int found = 0;
  for (int n = 1; n <= groups.count() && n <= tables::kMaxTableEntries; ++n) {
    if (groups.entry(n).compare(0, prefix.size(), prefix) == 0) found = n;
  }
  return static_cast<std::uint8_t>(found);
}

// Gives the size of the total without its sign, capped at 2147483647 because the running total has
// 64 bits and the record field 32.
std::int32_t storedQuantity(std::int64_t total) {
  std::int64_t magnitude = total < 0 ? -total : total;
  if (magnitude > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(magnitude);
}

}  // namespace

// Joins both codes into one number, the type padded to typeWidth digits: account 12 and type 3
// with width 3 give 12003. A type code longer than typeWidth is not cut.
std::int64_t pairCode(int accountCode, int typeCode, int accountWidth, int typeWidth) {
  std::string typeDigits = std::to_string(typeCode);
  if (static_cast<int>(typeDigits.size()) < typeWidth) {
    typeDigits.insert(0, static_cast<std::size_t>(typeWidth) - typeDigits.size(), '0');
  }
  (void)accountWidth;  // leading zeros of the account change nothing in the number
  return std::stoll(std::to_string(accountCode) + typeDigits);
}

double roundToCents(double value) {
  // The decimal value: scaled by 100, a hair beyond the binary value's rounding error, so that
  // 1.005 (stored as 1.00499999...) rounds to 1.01 as its decimal form does.
  double scaled = value * 100.0;
  // The relative part grows with the value, while the fixed 1e-9 keeps the nudge above zero for
  // values near 0. Negative values mirror positive ones, so -1.005 becomes -1.01.
  double nudge = std::fabs(scaled) * 1e-12 + 1e-9;
  double rounded = scaled >= 0 ? std::floor(scaled + 0.5 + nudge) : std::ceil(scaled - 0.5 - nudge);
  return rounded / 100.0;
}

// Incoming records add and the others subtract: 100.00 in and 30.25 out leave 69.75. Rounding
// after each step keeps binary errors from piling up over a long run.
void addToPairTotals(const transactions::TransactionRecord& record, PairTotals& totals) {
  const double sign = record.isIncoming ? 1.0 : -1.0;
  PairTotal& total = totals[{record.accountCode, record.typeCode}];
  total.amount = roundToCents(total.amount + sign * record.amount);
  total.vat = roundToCents(total.vat + sign * record.vat);
  // Widened to 64 bits before the negation, so the smallest 32-bit quantity does not overflow.
  total.quantity += record.isIncoming ? record.quantity : -static_cast<std::int64_t>(record.quantity);
}

transactions::TransactionRecord summaryRecord(std::int16_t accountCode, std::uint8_t typeCode,
                                              const PairTotal& total, std::int32_t firstDate,
                                              std::uint8_t bforwardGroup) {
  transactions::TransactionRecord r;
  r.description = "Summary record";
  r.reference = "*Sum* ";
  r.custSuppCode = 0;
  r.auditMark = " ";
  // The day before firstDate, which puts the summary ahead of the period it replaces.
  r.date = firstDate - 1;
  r.accountCode = accountCode;
  r.typeCode = typeCode;
  r.typeGroupCode = typeCode == 0 ? 0 : bforwardGroup;
  r.amount = std::fabs(total.amount);
  r.quantity = storedQuantity(total.quantity);
  // Totals are rounded to cents, so "zero" here is the total as shown.
  r.vat = total.vat == 0 ? transactions::vatCodeValue(kNoVatEntry) : std::fabs(total.vat);
  r.flags = transactions::kFlagSummary;
  // Amount is stored without a sign, so this flag carries the direction; a total of exactly zero
  // counts as incoming.
  if (total.amount >= 0) r.flags |= transactions::kFlagIncoming;
  if (typeCode == 0) r.flags |= transactions::kFlagTransferPart;
  // Must follow the last change to r.flags, as it works from the finished flags.
  transactions::unpackFlags(r);
  return r;
}

void blockDelete() {
  if (shell::refuseWithoutCounters()) return;
  const selection::SelectionCriteria& criteria = selection::selectionCriteria;
  if (!criteria.selectionActive || (criteria.firstDate == 0 && criteria.secondDate == 0)) {
    shell::showMessage(kNeedsDateSelectionMessage);
    return;
  }
  shell::showFieldHelp(kBlockDeleteHelp);
  if (!confirmProceed()) return;

  const std::int32_t firstDate = criteria.firstDate;
  PairTotals totals;
  std::uint8_t bforwardGroup = 0;
  if (!shell::openTransactions()) return;
  for (int length = shell::firstTransactionByKey(); length != 0;
       length = shell::nextTransactionByKey()) {
    transactions::TransactionRecord& t = shell::currentTransaction;
    if (selection::passesBlockDeleteSelection()) continue;
    if (t.isStandingOrder) continue;
    // Existing summaries stay, and the last one met passes its type group on to the new ones.
    if (t.isSummary) {
      bforwardGroup = t.typeGroupCode;
      continue;
    }
    // A record that cannot be deleted is not brought forward either, so it is counted once.
    if (!shell::deleteCurrentTransaction()) continue;
    // Reads t after the delete, so deleteCurrentTransaction has to leave the fields of
    // currentTransaction intact. Edited records are deleted without entering the totals.
    if (!t.isEdited) addToPairTotals(t, totals);
  }
  shell::closeTransactions();

  shell::showMessage(kDeletionCompletedMessage);
  // Refusing here leaves the deletions done and drops the totals, so no summaries are written.
  if (!confirmProceed()) return;

  if (bforwardGroup == 0) {
    tables::addTypeGroupEntry(kBforwardEntry);
    bforwardGroup = bforwardEntryNumber();
  }

  if (!shell::openTransactions()) return;
  // The summaries are one run of stores: the counters are saved and DREC.FIL flushed once.
  bool storedAny = false;
  for (const auto& [pair, total] : totals) {
    shell::currentTransaction = summaryRecord(pair.first, pair.second, total, firstDate,
                                              bforwardGroup);
    shell::currentTransaction.recordId = shell::recordIdFor(shell::idCounter);
    // The first failed store ends the run; summaries stored before it are still completed below.
    if (!shell::storeNewTransactionInRun()) break;
    storedAny = true;
  }
  if (storedAny) shell::finishRunOfTransactions();
  shell::closeTransactions();
}

}  // namespace talvex::maintenance
