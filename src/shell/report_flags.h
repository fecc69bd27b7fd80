// Report switches that are set outside the reports subsystem.
//
// Display (512, in the main program) flips `tallReportDisplay`; creating a substitute list (table
// maintenance) switches grouping off. Both writers sit in other subsystems than the reader, so the
// flags live here in the services layer, below all of them, and no subsystem writes a flag of a
// layer above its own.
#pragma once

namespace talvex::shell {

// Screen reports switch to 50 rows while this is true. Start value false.
extern bool tallReportDisplay;

// Report totals grouped through the type / account substitute lists; switched off when the
// substitute file is first created. Start value false.
extern bool groupTypes;
extern bool groupAccounts;

// Start-up state: all three false.
void resetReportFlags();

}  // namespace talvex::shell
