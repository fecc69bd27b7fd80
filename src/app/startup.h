// The start-up and the end of the main program.
//
// `startUp` (the console is already started): loads the control settings and counters (waiting
// with " Change disc to continue " until CONFILE.TXT is present), resets the working state of
// the other subsystems (no selection, carryForward off, printLines 66, backup drive A, the
// report display at 25 rows, helpDirectory a copy of dataDirectory), loads the description
// tables and substitute lists, sets firstPass and builds the menu.
//
// `finishProgram`: changes to the root of the data drive (when the counters named one; a failure
// ends the program with the run-time I/O error report), restores the terminal, disposes of the
// menu and returns the exit status 0.
#pragma once

namespace talvex::app {

void startUp();
// Every subsystem's reset above the services, in layer order: tables, selection, data entry,
// reporting, the main loop. Start-up calls it after reading the control settings.
void resetSubsystemState();
int finishProgram();

}  // namespace talvex::app
