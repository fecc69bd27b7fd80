/*
 * Drives the program as a repeated cycle: check the transaction file, let the user choose from the
 * menu, then run the handler of the chosen command. The choice travels through
 * shell::currentCommand into a table of command ranges, whose rows say what must happen before
 * their handler. Handlers and surrounding services are reached through two replaceable sets of
 * functions, so the loop does not call them directly. firstPass and defaultTypeCount link the
 * passes: the first pass after start-up or a switch of books sets the count that the tables check
 * compares against.
 */
#include "app/main_loop.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <vector>

#include "app/main_menu.h"
#include "platform/sound.h"
#include "screen/screen.h"
#include "selection/selection_criteria.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "shell/report_flags.h"
#include "shell/transaction_access.h"
#include "tables/description_tables.h"
#include "transactions/data_entry.h"

namespace talvex::app {

bool firstPass = true;
// Stays 0 until the first pass of runMainLoop, so a tablesSetUp call before that compares against
// 0, not against the entries a new type table holds.
std::uint8_t defaultTypeCount = 0;

// Resets only these two variables; replaced handlers and services stay replaced.
void resetLoopState() {
  firstPass = true;
  defaultTypeCount = 0;
}

namespace {

// Opens DREC.FIL, sets the entry mode for the command, runs `handler`, closes DREC.FIL.
void withTransactionsOpen(CommandId command, const std::function<void()>& handler) {
  LoopServices& services = loopServices();
  services.openTransactions();
  // Set before the handler runs, because the handlers used in this bracket take no command and
  // depend on this mode.
  transactions::entryMode = transactions::entryModeFor(command);
  handler();
  services.closeTransactions();
}

}  // namespace

CommandHandlers& commandHandlers() {
  // Built on the first call and shared by reference afterwards, so an entry changed through the
  // result stays changed for later dispatches.
  static CommandHandlers handlers = defaultCommandHandlers();
  return handlers;
}

LoopServices defaultLoopServices() {
  LoopServices s;
  s.countRecords = shell::countAllTransactions;
  s.desktop = drawDesktop;
  s.openTransactions = shell::openTransactions;
  s.closeTransactions = shell::closeTransactions;
  s.showHelpPage = shell::showHelpPage;
  // The count is read at each call, so entries added while the program runs are seen by the next
  // check.
  s.typeTableSize = [] { return tables::descriptionTables.types.count(); };
  s.accountTableSize = [] { return tables::descriptionTables.accounts.count(); };
  s.vatNotUsed = [] { return shell::controlSettings.noVat; };
  s.transactionFileDamaged = shell::transactionFileDamaged;
  s.showDamagedFile = shell::showDamagedTransactionFile;
  return s;
}

LoopServices& loopServices() {
  static LoopServices services = defaultLoopServices();
  return services;
}

// Both tables must differ from their starting size. With VAT, defaultTypeCount is 3: 4 types and 1
// account give false, as do 3 types and 2 accounts, while 4 types and 2 accounts give true.
bool tablesSetUp() {
  LoopServices& services = loopServices();
  return services.typeTableSize() != defaultTypeCount && services.accountTableSize() != 1;
}

const std::vector<DispatchRow>& dispatchTable() {
  using C = CommandId;
  using B = BeforeHandler;
  // Handlers are looked up in commandHandlers() at each call, so tests may replace them.
  // clang-format off
  static const std::vector<DispatchRow> table = {
      {C::kAbout,             C::kAbout,              B::kNothing,                        [](C) { commandHandlers().aboutBox(); }},
      {C::kFirstHelpTopic,    C::kLastHelpTopic,      B::kNothing,                        [](C c) { commandHandlers().helpPage(c); }},
      {C::kAddData,           C::kAddData,            B::kOnlyIfTablesSetUpInDrecBracket, [](C) { commandHandlers().dataEntry(); }},
      {C::kFindEdit,          C::kFindDelete,         B::kClearCarryForwardInDrecBracket, [](C) { commandHandlers().findEditDelete(); }},
      {C::kBlockDelete,       C::kBlockDelete,        B::kClearCarryForward,              [](C) { commandHandlers().blockDelete(); }},
      {C::kBackup,            C::kBackup,             B::kClearCarryForward,              [](C) { commandHandlers().backup(); }},
      {C::kPutBack,           C::kPutBack,            B::kClearCarryForward,              [](C) { commandHandlers().restore(); }},
      {C::kExit,              C::kExit,               B::kNothing,                        [](C) {}},  // the loop ends
      {C::kRunStandingOrders, C::kRunStandingOrders,  B::kClearCarryForwardInDrecBracket, [](C) { commandHandlers().findEditDelete(); }},
      {C::kTransfer,          C::kNewTransferOrder,   B::kClearCarryForwardInDrecBracket, [](C) { commandHandlers().dataEntry(); }},
      {C::kReport,            C::kReport,             B::kClearCarryForward,              [](C c) { commandHandlers().reportInstructions(c); }},
      {C::kViewAndScan,       C::kViewAndScan,        B::kClearCarryForward,              [](C) { commandHandlers().viewAndScan(); }},
      {C::kSetSelection,      C::kRemoveSelection,    B::kClearCarryForward,              [](C c) { commandHandlers().selection(c); }},
      {C::kTypeTable,         C::kAccountTable,       B::kClearCarryForward,              [](C c) { commandHandlers().tableMaintenance(c); }},
      {C::kTypeSubstitutes,   C::kAccountSubstitutes, B::kClearCarryForward,              [](C c) { commandHandlers().substituteLists(c); }},
      {C::kPrintTables,       C::kPrintTables,        B::kClearCarryForward,              [](C) { commandHandlers().printTables(); }},
      {C::kBrowseTables,      C::kBrowseTables,       B::kClearCarryForward,              [](C c) { commandHandlers().tableBrowsing(c); }},
      {C::kQuickType,         C::kQuickCustomer,      B::kClearCarryForward,              [](C c) { commandHandlers().quickSums(c); }},
      {C::kMemory,            C::kMemory,             B::kClearCarryForward,              [](C) { commandHandlers().memory(); }},
      {C::kReferenceSearch,   C::kReferenceSearch,    B::kClearCarryForward,              [](C c) { commandHandlers().tableBrowsing(c); }},
      {C::kScriptForReport,   C::kScriptForReport,    B::kClearCarryForward,              [](C c) { commandHandlers().reportInstructions(c); }},
      {C::kSwitchFile,        C::kSwitchFile,         B::kClearCarryForward,              [](C) { if (commandHandlers().switchDataBase()) firstPass = true; }},
      {C::kDisplay,           C::kDisplay,            B::kNothing,                        [](C) { commandHandlers().display(); }},
  };
  // clang-format on
  return table;
}

void dispatchCommand(CommandId c) {
  // The first row whose range holds the command wins, so ranges must not overlap: a later row
  // would never be reached for a shared number.
  for (const DispatchRow& row : dispatchTable()) {
    if (!shell::inCommandRange(c, row.first, row.last)) continue;
    // The row is captured by reference, which holds because the table is static and run is called
    // before this iteration ends.
    const std::function<void()> run = [&row, c] { row.handler(c); };
    switch (row.before) {
      case BeforeHandler::kNothing:
        run();
        break;
      case BeforeHandler::kClearCarryForward:
        // Cleared before the handler starts, so the handler already sees false.
        transactions::carryForward = false;
        run();
        break;
      case BeforeHandler::kClearCarryForwardInDrecBracket:
        transactions::carryForward = false;
        withTransactionsOpen(c, run);
        break;
      case BeforeHandler::kOnlyIfTablesSetUpInDrecBracket:
        // When the check fails, DREC.FIL is not opened, the entry mode keeps its old value and the
        // command ends without a message from here.
        if (tablesSetUp()) withTransactionsOpen(c, run);
        break;
    }
    return;
  }
  // A number outside the table (nothing chosen among them) runs nothing.
}

bool usesTransactionFile(CommandId c) {
  using C = CommandId;
  // The range stops at Backup, so Put Back still runs while the file is damaged.
  return shell::inCommandRange(c, C::kAddData, C::kBackup) ||
         shell::inCommandRange(c, C::kRunStandingOrders, C::kNewTransferOrder) ||
         c == C::kReport || c == C::kViewAndScan ||
         shell::inCommandRange(c, C::kQuickType, C::kQuickCustomer) ||
         c == C::kReferenceSearch || c == C::kScriptForReport;
}

void runMainLoop() {
  LoopServices& services = loopServices();
  bool damagedBefore = false;
  do {
    // The terminal window's title names the books open now (Switch File changes them).
    if (screen::consoleStarted()) screen::console().setTitle("TALVEX - " + shell::openBooksText());
    shell::currentTransaction.isTransferPart = false;
    // Counting comes before the damage query, which reports on what was found since the last
    // count.
    const std::int32_t count = services.countRecords();
    const bool damaged = services.transactionFileDamaged();
    // If the file stays damaged, pass 1 shows the message and pass 2 does not, since damagedBefore
    // is then true. A successful Switch File sets firstPass, so the message appears again for
    // newly opened books that are damaged.
    if (damaged && (firstPass || !damagedBefore)) services.showDamagedFile();
    shell::currentCommand = services.desktop(selection::selectionCriteria.selectionActive,
                                             damaged ? kDamagedFileCount : count);
    if (firstPass) {
      // Cleared before dispatch, because Switch File may set it again in this same pass; clearing
      // it afterwards would lose that request.
      firstPass = false;
      // Must precede the tablesSetUp call below, which compares the type table against this value.
      defaultTypeCount = services.vatNotUsed() ? 1 : 3;
      if (!tablesSetUp()) services.showHelpPage(shell::commandNumber(CommandId::kFirstStepsPage));
    }
    // Uses the state found before the menu was shown; the refused command's handler is not called,
    // and the loop goes on to the next pass.
    if (damaged && usesTransactionFile(shell::currentCommand)) {
      services.showDamagedFile();
    } else {
      dispatchCommand(shell::currentCommand);
      // Reports damage that first came to light during the command; if the file was already known
      // to be damaged, the message is not repeated here.
      if (!damaged && services.transactionFileDamaged()) services.showDamagedFile();
    }
    // Damage met during the command is remembered too, so the next pass does not repeat the
    // message just shown unless firstPass has been set again.
    damagedBefore = damaged || services.transactionFileDamaged();
  } while (shell::currentCommand != shell::CommandId::kExit);
}

std::string freeMemoryMessage(std::uint64_t bytes) {
  return " Free Memory is " + std::to_string(bytes) + " Bytes ";
}

std::uint64_t freeHeapBytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // sysinfo counts memory in units of mem_unit bytes, with 0 treated as 1. The values are widened
  // to 64 bits before the arithmetic so that large sizes do not overflow: 1000 free and 200 buffer
  // units of 4096 bytes give 4915200.
  std::uint64_t bytes = (static_cast<std::uint64_t>(info.freeram) +
                         static_cast<std::uint64_t>(info.bufferram)) *
                        static_cast<std::uint64_t>(info.mem_unit ? info.mem_unit : 1);
  struct rlimit limit {};
  // The limit only ever lowers the result: 8 GiB free under a 2 GiB limit gives 2 GiB. If
  // getrlimit fails or no limit is set, the sysinfo figure stands.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<std::uint64_t>(limit.rlim_cur) < bytes) {
    bytes = static_cast<std::uint64_t>(limit.rlim_cur);
  }
  return bytes;
}

// When sysinfo fails, the user sees a figure of 0, not an error.
void showFreeMemory() { shell::showMessage(freeMemoryMessage(freeHeapBytes())); }

// Nothing is redrawn here; code that reads the flag gets the new value from its next read on.
void toggleTallDisplay() {
  shell::tallReportDisplay = !shell::tallReportDisplay;
  platform::errorBeep();
}

}  // namespace talvex::app
