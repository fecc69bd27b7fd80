/*
 * Holds the program's one selection and its selected-record list, and decides whether a
 * transaction passes. The full `passesSelection` works only on its arguments; the two short forms
 * feed it the shared state. The request functions keep the collect flag and the list in step, so a
 * changed selection does not go on using an old list.
 */
#include "selection/selection_criteria.h"

#include "shell/transaction_access.h"

namespace talvex::selection {

SelectionCriteria selectionCriteria;
SelectedRecordList selectedRecordList;

void discardSelectedRecordList() {
  selectedRecordList.recordIds.clear();
  // `clear` keeps the capacity, so this asks for the memory of a long list to be given back.
  selectedRecordList.recordIds.shrink_to_fit();
  selectedRecordList.inUse = false;
}

void requestCollection() {
  discardSelectedRecordList();
  selectionCriteria.collectRequested = true;
}

void clearCollectRequest() {
  selectionCriteria.collectRequested = false;
  discardSelectedRecordList();
}

void resetSelection() {
  // Assigning a fresh object restores the member defaults, including the marker " "; a new
  // criterion is reset here through its default.
  selectionCriteria = SelectionCriteria{};
  discardSelectedRecordList();
}

namespace {

// The mark of entry `code` of `table`; false for a code that names no entry.
bool entryMarked(const tables::DescriptionTable& table, int code) {
  // The range tests come first so that `marked` is not called with a code outside the table.
  return code >= 1 && code <= table.count() && table.marked(code);
}

// The 15-character customer/supplier text the kind and mark tests read.
std::string custSuppText(const tables::DescriptionTable& table, int code) {
  // Index 13 is the kind and index 14 the mark. Code 0 or 1 yields 'n' and '0', so it passes kind
  // letter "n" but fails when customers are marked.
  if (code < 2) return std::string(13, ' ') + "n0";
  if (code > table.count()) return std::string(14, ' ') + "0";
  // The caller reads indexes 13 and 14 unchecked, so an entry must have at least 15 characters.
  return table.entry(code);
}

}  // namespace

bool passesSelection(const transactions::TransactionRecord& record, bool blockDelete,
                     const SelectionCriteria& criteria, const shell::ControlSettings& settings,
                     const tables::DescriptionTables& tables) {
  if (!criteria.selectionActive) return true;

  if (!settings.ignoreSelectionDates && criteria.firstDate != 0 && criteria.secondDate != 0) {
    // Both bounds are inclusive. For days 100 to 110, day 99 fails and day 110 passes; day 115
    // passes only for block delete.
    if (record.date < criteria.firstDate) return false;
    if (record.date > criteria.secondDate && !blockDelete) return false;
  }
  if (blockDelete) return true;

  if (criteria.accountsMarked && !entryMarked(tables.accounts, record.accountCode)) return false;

  if (!criteria.auditLetter.empty()) {
    const bool blank = record.auditMark.empty() || record.auditMark == " ";
    // Works on a copy, so the record keeps its blank mark.
    const std::string mark = blank ? std::string("n") : record.auditMark;
    if (mark != criteria.auditLetter) return false;
  }

  if (criteria.typesMarked && !entryMarked(tables.types, record.typeCode)) return false;
  if (criteria.typeGroupsMarked && !entryMarked(tables.typeGroups, record.typeGroupCode)) {
    return false;
  }

  const std::string text = custSuppText(tables.custSupp, record.custSuppCode);
  if (criteria.custSuppMarked && !settings.noCustomers && text[14] != '1') return false;
  if (!criteria.kindLetter.empty() && text[13] != criteria.kindLetter[0]) return false;

  // Only 0 fails; a negative quantity passes.
  if (criteria.quantityOnly == "q" && record.quantity == 0) return false;
  return true;
}

bool passesSelection() {
  return passesSelection(shell::currentTransaction, shell::currentCommand == shell::CommandId::kBlockDelete,
                         selectionCriteria, shell::controlSettings, tables::descriptionTables);
}

bool passesBlockDeleteSelection() {
  // Passes true instead of looking at `currentCommand`, so the caller gets block delete's rules
  // under any command.
  return passesSelection(shell::currentTransaction, true, selectionCriteria,
                         shell::controlSettings, tables::descriptionTables);
}

}  // namespace talvex::selection
