// Handlers of commands whose subsystems are still to be built. Each is empty and returns at
// once, so the menu comes back; the issue that builds a subsystem replaces its function's body
// with a call into that subsystem (and may then drop it from this file).
#pragma once

#include "shell/command_id.h"

namespace talvex::shell::pending {

void dataEntry();                          // 101, 109, 110, 111: data entry, transfers, S/Os
void findEditDelete();                     // 102, 103, 108: find, edit, delete, run S/Os
void blockDelete();                        // 104
void backup();                             // 105
void restore();                            // 106
void reportInstructions(CommandId command);  // 201, 510
void viewAndScan();                        // 207
void selection(CommandId command);         // 301, 302
void printTables();                        // 502
void tableBrowsing(CommandId command);     // 503, 509
void quickSums(CommandId command);         // 504-507
void switchDataBase();                     // 511

}  // namespace talvex::shell::pending
