// The services of other subsystems that the start-up, the main loop and the desktop call, in one
// place: the system date, the beep, the control settings and tables, the record count, DREC.FIL
// opening, help pages, messages and the About box, and the change of directory at exit.
#pragma once

#include <cstdint>
#include <string>

namespace talvex::shell::linked {

// The system date (TALVEX_TODAY when set).
void today(int& day, int& month, int& year);
// The error beep: 800 Hz for 150 ms, then 600 Hz for 100 ms.
void beep();

// Start-up: the control settings and counters, then every description table and substitute
// list.
void loadControlSettings();
void loadTables();
// Entries held by the type table and by the account table.
int typeTableSize();
int accountTableSize();
// True when the control settings say VAT is not used.
bool vatNotUsed();

std::int32_t countAllTransactions();
bool openTransactions();
void closeTransactions();

void showHelpPage(int topic);
void showAboutBox();
void showMessage(const std::string& text);

// Changes the current directory to the root of drive `drive` ("X:\"). A failure ends the
// program with the run-time I/O error report.
void changeToDriveRoot(char drive);

}  // namespace talvex::shell::linked
