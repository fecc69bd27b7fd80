// Report (201) and Script for report (510): the dialogs that collect a report's instructions.
//
// Report: a first dialog asks for the kind (Summary, Listing, Balance), the destination
// (Screen, Printer, Export) and optionally a print script title. A title runs that script (one
// beep and nothing else when TITLE.RPT does not exist); without one, the instructions form
// collects the columns, layouts, page length, report name, script title and print control
// name, shows the line width and the heading as they change, saves the script when a title is
// given, and runs the report. Script for report picks a ".RPT" file in the file-selection
// dialog and runs it. After a script is loaded, "Replace script title?" offers its report name
// for change.
//
// Decisions: a script that is run decides the report kind itself, so a Balance choice in the
// first dialog is dropped when a script runs. The instructions form refuses to be left by OK
// (a message, the form goes on) while the script title or the print control name is not a
// plain DOS name. Lines per page too few for a printed page are refused when the report runs
// (see "reports/report_output.h"), so a script keeps what was typed and refuses it alike. The
// width preview works on a copy, so cancelling the form leaves printLines as it was; for a
// Balance it shows the width of the fixed Balance layout.
//
// Both commands refuse (refuseWithoutCounters) when no counters were read.
#pragma once

#include <string>

#include "reports/report_output.h"
#include "shell/command_id.h"

namespace talvex::reports {

// The handler of 201 and 510.
void reportCommand(shell::CommandId command);

// Runs the print script `fileName` (a DOS name such as "MONTHLY.RPT") as Script for report does
// but without its dialogs (the report name stays as the script has it), on the Printer
// destination whatever the script names, its bytes going to `sink` (see setPrinterSink). False
// when no counters were read, the script does not load or the report did not run to its end;
// each says why through showMessage.
bool printScriptTo(const std::string& fileName, const PrinterSink& sink);

// The instructions form as a form that the caller runs; exposed for tests of its TAB order.
inline constexpr char kReplaceTitleLabel[] = "Replace script title?";

}  // namespace talvex::reports
