// Editing the substitute (group) names of types (TPGROUP.TXT, command 406) and of accounts
// (AGROUP.TXT, command 407), and keeping those files one line per entry as entries are added.
//
// editSubstitutes needs at least two entries in its table (else it does nothing). It shows the
// prompt "Type substitute, PF10 to action, Esc. to leave" (or "Account substitute, ..."),
// creates the substitute file when it does not exist ("Others      " for every entry, entry 1
// included; creating it switches off the report's grouping of that table), and shows one edit
// line per entry from 2 on: the substitute name (12), "=", the entry's text (12). The user types
// over the names in an editable list titled "Substitute   Type list     " or
// "Substitute   A/C list      " (column 27, row 4, 27 wide, as many rows as lines plus one, at
// most 16, scrolling beyond that; a frame in attribute 15 around it). Esc leaves the file as it
// is. F10 takes the first 12 characters of each line as the new name of its entry, rewrites the
// whole file from the list (one line per entry; lines beyond the table are kept) and rebuilds
// the group map. A file shorter than its table holds one line per entry once rewritten: the
// missing names are taken as the edit lines showed them (blank), a missing line 1 as
// "Others      ".
//
// A substitute file that cannot be written ends the program with the run-time I/O error report.
// The substitute files are ordinary files: the hidden attribute of the table files is not
// touched.
#pragma once

#include <string>
#include <vector>

#include "screen/scroll_list.h"
#include "shell/command_id.h"
#include "tables/description_tables.h"

namespace talvex::tables {

inline constexpr char kTypeSubstituteFile[] = "TPGROUP.TXT";
inline constexpr char kAccountSubstituteFile[] = "AGROUP.TXT";

// REQUIRES: a console is installed or started.
void editSubstitutes(shell::CommandId command);

// The edit lines of a table and its substitute list (entries 2 to the end).
std::vector<std::string> substituteEditLines(const SubstituteList& list,
                                             const DescriptionTable& table);
// The list window for `lineCount` edit lines.
screen::ListWindow substituteListWindow(int lineCount, bool types);

// After a type (types true) or account was added: when the substitute file exists, appends
// "Others      " to it and to the list and rebuilds the map.
void appendDefaultSubstitute(bool types);

}  // namespace talvex::tables
