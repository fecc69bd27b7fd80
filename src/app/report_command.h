// `talvex --report TITLE [-o FILE]`: the saved print script TITLE.RPT of the current directory
// run without the screen, for cron and shell pipes.
//
// The data base of the current directory is loaded as the program's start-up loads it (but
// CONFILE.TXT must be there: there is no " Change disc to continue " to wait on), then the script
// runs as Script for report runs it, on the Printer destination whatever the script names: its
// pages, as the printer would get them (CR LF line ends, pages filled to the script's lines per
// page), go to standard output or FILE, without the codes of the print control file. No screen or
// terminal is used; a message the report would show is written to standard error as
// "talvex: TEXT" instead. TITLE may be given with or without ".RPT".
//
// The data base is locked for the run as the program locks it, so a report never runs beside a
// talvex working in the same directory (their work files would clash).
//
// Exit status: 0 the report ran to its end; 1 it did not (no data base here, the data base in
// use by another process, no such script, a script that does not load, no data, the output could
// not be written); 2 wrong arguments; N after a run-time error report "Runtime error N: ...".
#pragma once

#include <string>
#include <vector>

namespace talvex::app {

// True when the command line asks for a report run (its first argument is --report).
bool isReportRun(int argc, char** argv);
// `args` are the arguments after the program name. Returns the exit status.
int runReportFromCommandLine(const std::vector<std::string>& args);

}  // namespace talvex::app
