// The main loop and the dispatch of menu commands.
//
// One pass of `runMainLoop`:
//  1. `isTransferPart` of currentTransaction is cleared;
//  2. the records of DREC.FIL are counted (live and deleted alike); when the record store
//     reports the file damaged, the damaged-file message is shown on the first pass (start-up,
//     and the first after a switch of data base) and on the pass that first finds it so;
//  3. the desktop is drawn (on a damaged file with kDamagedFileCount, no number) and the menu
//     run; the chosen number becomes `currentCommand`;
//  4. on the first pass (and the first after a switch of data base): `firstPass` is cleared,
//     `defaultTypeCount` set (1 without VAT, 3 with VAT), and the first-steps help page 68 shown
//     when the tables are not set up;
//  5. `dispatchCommand(currentCommand)`; but on a damaged file a command that reads or stores
//     transactions (usesTransactionFile) is refused with the damaged-file message instead, and
//     a command that itself met a damaged file (an index the count does not walk) is followed
//     by that message;
// until `currentCommand` is 107 (eXit) after the handler.
//
// `dispatchCommand` runs the row of `dispatchTable()` whose range holds the command, with what
// the loop does before its handler (`BeforeHandler`): Add Data runs only when the tables are set
// up and leaves carryForward as it is; About, the help topics, eXit and Display leave it too;
// every other command clears it; the entry commands (101-103, 108-111) run inside the DREC
// bracket (DREC.FIL opened, the entry mode set from the command, the handler run, DREC.FIL
// closed). A number in no row (MenuBar::kNoChoice, 0, among them) runs nothing. A Switch File
// that switched sets firstPass. Handlers are called through `commandHandlers()`; the defaults
// are in command_handlers.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/command_id.h"

namespace talvex::app {

using shell::CommandId;

// ---- The loop's working state (all in memory, none stored) ----

// The next pass runs the tables-set-up check (and shows the first-steps page when it fails).
// Start-up and a successful Switch File set it. Start value true.
extern bool firstPass;
// Entries the type table holds before the user adds any: 1 (the blank entry) without VAT,
// 3 with VAT (plus "VAT Payment" and "VAT Receipt"). Set on the first pass.
extern std::uint8_t defaultTypeCount;

// The loop's working state as at start-up: firstPass true, defaultTypeCount 0.
void resetLoopState();

// The handler of each group of commands. A handler given `CommandId` receives currentCommand.
struct CommandHandlers {
  std::function<void()> aboutBox;                 // 50
  std::function<void(CommandId)> helpPage;        // 51-70
  std::function<void()> dataEntry;                // 101, 109, 110, 111 (mode from the command)
  std::function<void()> findEditDelete;           // 102, 103, 108
  std::function<void()> blockDelete;              // 104
  std::function<void()> backup;                   // 105
  std::function<void()> restore;                  // 106
  std::function<void(CommandId)> reportInstructions;  // 201, 510
  std::function<void()> viewAndScan;              // 207
  std::function<void(CommandId)> selection;       // 301, 302
  std::function<void(CommandId)> tableMaintenance;  // 401-405
  std::function<void(CommandId)> substituteLists;   // 406, 407
  std::function<void()> printTables;              // 502
  std::function<void(CommandId)> tableBrowsing;   // 503, 509
  std::function<void(CommandId)> quickSums;       // 504-507
  std::function<void()> memory;                   // 508
  std::function<bool()> switchDataBase;           // 511; true when it switched
  std::function<void()> display;                  // 512
};

// The handlers the program dispatches to (tests may replace entries).
CommandHandlers& commandHandlers();
// The program's own handlers.
CommandHandlers defaultCommandHandlers();

// What the loop calls around the handlers (tests may replace entries).
struct LoopServices {
  std::function<std::int32_t()> countRecords;
  std::function<CommandId(bool selectionActive, std::int32_t recordCount)> desktop;
  std::function<bool()> openTransactions;
  std::function<void()> closeTransactions;
  std::function<void(int topic)> showHelpPage;
  std::function<int()> typeTableSize;
  std::function<int()> accountTableSize;
  std::function<bool()> vatNotUsed;
  std::function<bool()> transactionFileDamaged;  // since the last count
  std::function<void()> showDamagedFile;
};
LoopServices& loopServices();
LoopServices defaultLoopServices();


// True when the type table does not hold exactly `defaultTypeCount` entries and the account
// table does not hold exactly one.
bool tablesSetUp();

// What the loop does before a row's handler.
enum class BeforeHandler {
  kNothing,                          // carryForward left as it is
  kClearCarryForward,
  kClearCarryForwardInDrecBracket,
  kOnlyIfTablesSetUpInDrecBracket,   // Add Data: carryForward left as it is
};

// One row of the dispatch table: the commands first..last, the rule before the handler, and the
// handler, given the command.
struct DispatchRow {
  CommandId first;
  CommandId last;
  BeforeHandler before;
  std::function<void(CommandId)> handler;
};

// The rows in the order of the menu numbers.
const std::vector<DispatchRow>& dispatchTable();

void dispatchCommand(CommandId command);
// True for the commands that read or store transactions of DREC.FIL: 101-105, 108-111, 201,
// 207, 504-507, 509 and 510. Put back, Switch File, the tables, help and eXit are not among them.
bool usesTransactionFile(CommandId command);
// Runs passes until eXit.
void runMainLoop();

// ---- The commands of the main program itself ----

// Memory (508): " Free Memory is " + freeHeapBytes() + " Bytes " in the message window.
void showFreeMemory();
std::string freeMemoryMessage(std::uint64_t bytes);
// The free heap: on Linux, the memory the kernel reports free for new allocations (free RAM
// plus buffers, from sysinfo(2)), and no more than the address-space limit (RLIMIT_AS) when one
// is set. 0 when the kernel cannot tell.
std::uint64_t freeHeapBytes();

// Display (512): flips shell::tallReportDisplay, then sounds the beep.
void toggleTallDisplay();

}  // namespace talvex::app
