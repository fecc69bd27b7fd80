// The main loop and the dispatch of menu commands.
//
// One pass of `runMainLoop`:
//  1. `isTransferPart` of currentTransaction is cleared;
//  2. the records of DREC.FIL are counted (live and deleted alike);
//  3. the desktop is drawn and the menu run; the chosen number becomes `currentCommand`;
//  4. on the first pass (and the first after a switch of data base): `firstPass` is cleared,
//     `defaultTypeCount` set (1 without VAT, 3 with VAT), and the first-steps help page 68 shown
//     when the tables are not set up;
//  5. `dispatchCommand(currentCommand)`;
// until `currentCommand` is 107 (eXit) after the handler.
//
// `dispatchCommand` does what the loop does around each handler:
//  - every command clears `carryForward` first, except Add Data (101), About (50), the help
//    topics (51-70), Display (512), eXit (107) and numbers outside the table;
//  - Add Data runs only when the tables are set up; otherwise nothing happens;
//  - 101, 102, 103, 108, 109, 110 and 111 run inside the DREC bracket: DREC.FIL is opened, the
//    entry mode set from the command, the handler run and DREC.FIL closed again;
//  - a number outside the table (including MenuBar::kNoChoice, 0) runs nothing.
// Handlers are called through `commandHandlers()`; the defaults are in command_handlers.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
};
LoopServices& loopServices();
LoopServices defaultLoopServices();

inline constexpr CommandId kExitCommand = 107;
inline constexpr int kFirstStepsPage = 68;

// True when the type table does not hold exactly `defaultTypeCount` entries and the account
// table does not hold exactly one.
bool tablesSetUp();

void dispatchCommand(CommandId command);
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
