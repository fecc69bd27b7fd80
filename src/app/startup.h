// The start-up and the end of the main program.
//
// `startUp` (the console is already started): `loadDataBase`, then builds the menu.
// `loadDataBase` removes stale temporary files of ours from the data directory
// (platform::removeStaleTemporaries), loads the control settings and counters (waiting with
// " Change disc to continue " until CONFILE.TXT is present; Esc there ends the program with a
// line on standard error), resets the working state of the
// other subsystems (no selection, carryForward off, printLines 66, backup drive A, the report
// display at 25 rows, helpDirectory a copy of dataDirectory, firstPass set) and loads the
// description tables and substitute lists; talvex --report starts with it alone.
//
// `finishProgram`: lets go of the data base lock, changes to the root of the data drive (when
// the counters named one; a failure ends the program with the run-time I/O error report),
// restores the terminal, disposes of the menu and returns the exit status 0.
//
// `lockDataBaseOrEnd` (before the console starts): takes the lock of the current directory, the
// data base, for the whole run. When another process holds it, writes which one to standard
// error and ends the program with status 1. A directory that takes no lock is used unlocked.
#pragma once

namespace talvex::app {

void lockDataBaseOrEnd();
void startUp();
void loadDataBase();
// Every subsystem's reset above the services, in layer order: tables, selection, data entry,
// reporting, the main loop. Start-up calls it after reading the control settings.
void resetSubsystemState();
int finishProgram();

}  // namespace talvex::app
