// Selection, Set (301) and Selection, Remove (302).
//
// Set shows the selection form (a frame from column 5, row 3 to column 76, row 20 and the prompt
// frame from column 5, row 22 to column 76, row 24, help lines at column 7, row 23) with, in tab
// order: the two dates, the Account and Cust/Supp. list buttons, the kind, the Type and Type
// Group list buttons, the quantity, audit and describe fields, OK and Cancel. The Cust/Supp.
// button and the kind field are left out when noCustomers is set. The fields start empty each
// time (Describe at "n"); the four "marked" flags start false.
//
// A list button opens that table's marking list (a window from column 43, row 3 to column 76,
// row 20). When it closes, by F10 or Esc, every entry from 2 on takes the mark it has in the
// list (entry 1 cannot be marked); the list opens with the table's current marks. The table's
// "marked" flag becomes true when at least one entry is marked, and "SET" is written at column
// 24 of the button's row; when the list is closed with nothing marked the flag becomes false
// again and "SET" is wiped, so a table left with no marks never restricts the selection.
//
// OK (or F10) and Cancel (or Esc) read the fields: an empty date is 01/01/1980 and two of them
// mean no date range. When the second date is before the first, the error beep sounds and the
// form runs again, whichever was pressed (so a first date without a second is refused, a second
// without a first starts the range on 01/01/1980).
//   Cancel: the selection is switched off (marker " ") and the collect request cleared.
//   OK: the report description is built (see buildReportDescription) when Describe is "y", the
//   marker is "(S)" without a description and empty with one, a fresh collection of the
//   selected-record list is requested, the selection becomes active and " Selection criteria
//   established " is shown.
//
// Remove with an active selection: the selection is switched off, " Selection setting removed "
// is shown, the description, audit and kind letters and dates are cleared, the marker is " ",
// the collect request is cleared and the selected-record list discarded. The table marks and
// the four "marked" flags stay but have no effect. Remove without a selection does nothing.
//
// Both commands refuse (refuseWithoutCounters) when no counters were read.
// REQUIRES (the commands): a console is installed or started; the description tables loaded.
#pragma once

#include <string>
#include <vector>

#include "selection/selection_criteria.h"
#include "shell/command_id.h"
#include "tables/description_tables.h"

namespace talvex::selection {


inline constexpr char kEstablishedMessage[] = " Selection criteria established ";
inline constexpr char kRemovedMessage[] = " Selection setting removed ";

inline constexpr int kDescriptionMax = 79;
inline constexpr int kDescriptionWidth = 73;

// The handler of 301 (Set) and 302 (Remove); other numbers do nothing.
void selectionCommand(shell::CommandId command);
void setSelection();
void removeSelection();

// The report description of `criteria` (dates, marked flags, kind and audit letters and the
// quantity field): "dd/mm/yy to dd/mm/yy" when both dates are set, then ",A/C", ",Cust/Supp"
// (customers marked or a kind letter), ",Type", ",GroupType", ",Qty" (quantity "q") and ",Check"
// (an audit letter) as they apply, each step kept to 79 characters; a leading "," is dropped;
// the text is enclosed as "(Selection:=" + text + ")" and right-justified with leading spaces
// to 73 characters (cut to 79).
std::string buildReportDescription(const SelectionCriteria& criteria);

// Gives entries 2 to count() of `table` the marks of `marks` (index 0 is entry 1; missing marks
// are "0"); entry 1 is left unmarked. Returns true when at least one entry is now marked.
bool applyMarks(tables::DescriptionTable& table, const std::vector<bool>& marks);

}  // namespace talvex::selection
