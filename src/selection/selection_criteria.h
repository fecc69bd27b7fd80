// The active selection and the test of one transaction against it.
//
// A selection narrows what reports, View & scan, the quick sums, the reference search and block
// delete see: a date range, marked accounts, types, type groups and customers/suppliers, a
// customer/supplier kind, an audit mark, and whether a quantity must be present. It is set with
// Selection, Set (301) and removed with Selection, Remove (302) (see "selection/selection.h").
//
// The marks themselves live in the loaded description tables: character 15 of each entry of the
// account, type, type group and customer/supplier tables ('1' marked, '0' not). Loading a table
// resets its marks, so a table reloaded while a selection uses it passes nothing for that
// criterion until the selection is set again. That is not an error.
//
// `passesSelection` is true when no selection is active. Otherwise the checks run in this order
// and the first that fails gives false:
//   1. dates (unless ignoreSelectionDates, and only when both dates are set): before firstDate
//      fails; after secondDate fails, except while block delete runs (currentCommand 104);
//   2. while block delete runs, stop here with true: only the dates apply;
//   3. accounts marked: the account entry of accountCode must be marked (0, 1, or a code that
//      names no entry fail);
//   4. audit letter set: the record's auditMark, a blank one read as "n", must equal it;
//   5. types marked / type groups marked: the entry of typeCode / typeGroupCode must be marked;
//   6. customer/supplier: the entry of custSuppCode when it is 2 or more, otherwise 13 spaces
//      and "n0" (a code beyond the table reads as a blank entry, kind ' ', unmarked); with
//      customers marked and noCustomers off, its character 15 must be '1'; with a kind letter,
//      its character 14 must equal it exactly ("C" and "c" differ);
//   7. quantityOnly "q": a quantity of 0 fails.
// The test never changes the record: a blank audit mark is compared as "n" without being
// written into it, so a record shown or edited afterwards keeps its real mark.
//
// The selected-record list belongs to report extraction, which fills it while collecting and
// then reads the listed identifiers instead of the whole file. It is kept here, beside the
// criteria that govern it, so that setting and removing a selection can discard it without
// depending on the reports library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/command_id.h"
#include "shell/control_settings.h"
#include "tables/description_tables.h"
#include "transactions/record/transaction_record.h"

namespace talvex::selection {

struct SelectionCriteria {
  bool selectionActive = false;  // a selection is in force
  // The date range as Julian day numbers; 0 = no range. Both or neither are set.
  std::int32_t firstDate = 0;
  std::int32_t secondDate = 0;
  // The marking list of that table was used and at least one entry was marked.
  bool accountsMarked = false;
  bool typesMarked = false;
  bool typeGroupsMarked = false;
  bool custSuppMarked = false;
  // "C", "c", "S", "s", "O", "o", "E", "e", "n" (no customer/supplier) or empty.
  std::string kindLetter;
  // "c", "p", "n" (no mark) or empty.
  std::string auditLetter;
  // The Quantity field as the selection form was left: "q" = only records with a quantity.
  std::string quantityOnly;
  // Printed under report headings; empty = none. At most 79 characters.
  std::string reportDescription;
  // "(S)" while a selection without a description is active, empty with one, " " without a
  // selection.
  std::string selectionMarker = " ";
  // Report extraction should collect a fresh selected-record list.
  bool collectRequested = false;
};

// The program's selection, from start-up (no selection) to the end of the run.
extern SelectionCriteria selectionCriteria;

// Record identifiers that passed the selection during the last collecting extraction.
struct SelectedRecordList {
  std::vector<std::string> recordIds;
  bool inUse = false;  // later extractions read these identifiers instead of the whole file
};

extern SelectedRecordList selectedRecordList;

// Empties the selected-record list and stops using it.
void discardSelectedRecordList();
// Establishing a selection: request a fresh collection and stop using any earlier list.
void requestCollection();
// Removing a selection or switching data base: clear the request and discard the list.
void clearCollectRequest();

// Start-up and Switch File state: no selection, every criterion cleared, no collect request,
// no selected-record list. The table marks are left alone (loading the tables clears them).
void resetSelection();


// The test of `record` against `criteria`, as described above. `blockDelete` is true while
// block delete runs: only the dates apply and the upper bound is dropped.
bool passesSelection(const transactions::TransactionRecord& record, bool blockDelete,
                     const SelectionCriteria& criteria, const shell::ControlSettings& settings,
                     const tables::DescriptionTables& tables);

// The test of `currentTransaction` against the active selection, with block delete's rules
// while `currentCommand` is 104, `controlSettings` and the loaded description tables.
bool passesSelection();

// Block delete's variant whatever `currentCommand` holds: only the dates apply and the upper
// bound is dropped, so with a date range this is false exactly for the transactions dated
// before firstDate (and never false when ignoreSelectionDates is set or no selection is active).
bool passesBlockDeleteSelection();

}  // namespace talvex::selection
