#include "app/main_loop.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include "app/main_menu.h"
#include "platform/sound.h"
#include "selection/selection_criteria.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "shell/report_flags.h"
#include "shell/transaction_access.h"
#include "tables/description_tables.h"
#include "transactions/data_entry.h"

namespace talvex::app {

bool firstPass = true;
std::uint8_t defaultTypeCount = 0;

namespace {

bool inRange(CommandId c, CommandId low, CommandId high) { return c >= low && c <= high; }

// Opens DREC.FIL, sets the entry mode for the command, runs `handler`, closes DREC.FIL.
void withTransactionsOpen(CommandId command, const std::function<void()>& handler) {
  LoopServices& services = loopServices();
  services.openTransactions();
  transactions::entryMode = transactions::entryModeFor(command);
  handler();
  services.closeTransactions();
}

}  // namespace

CommandHandlers& commandHandlers() {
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
  s.typeTableSize = [] { return tables::descriptionTables.types.count(); };
  s.accountTableSize = [] { return tables::descriptionTables.accounts.count(); };
  s.vatNotUsed = [] { return shell::controlSettings.noVat; };
  return s;
}

LoopServices& loopServices() {
  static LoopServices services = defaultLoopServices();
  return services;
}

bool tablesSetUp() {
  LoopServices& services = loopServices();
  return services.typeTableSize() != defaultTypeCount && services.accountTableSize() != 1;
}

void dispatchCommand(CommandId c) {
  CommandHandlers& h = commandHandlers();

  // Commands that leave carryForward as it is.
  if (c == 50) {
    h.aboutBox();
    return;
  }
  if (inRange(c, 51, 70)) {
    h.helpPage(c);
    return;
  }
  if (c == 101) {
    if (tablesSetUp()) withTransactionsOpen(c, h.dataEntry);
    return;
  }
  if (c == 512) {
    h.display();
    return;
  }

  // Every other command of the table clears carryForward first.
  const bool known = inRange(c, 102, 106) || inRange(c, 108, 111) || c == 201 || c == 207 ||
                     c == 301 || c == 302 || inRange(c, 401, 407) || inRange(c, 502, 511);
  if (!known) return;  // eXit, nothing chosen, or a number outside the table
  transactions::carryForward = false;

  if (c == 102 || c == 103 || c == 108) {
    withTransactionsOpen(c, h.findEditDelete);
  } else if (inRange(c, 109, 111)) {
    withTransactionsOpen(c, h.dataEntry);
  } else if (c == 104) {
    h.blockDelete();
  } else if (c == 105) {
    h.backup();
  } else if (c == 106) {
    h.restore();
  } else if (c == 201 || c == 510) {
    h.reportInstructions(c);
  } else if (c == 207) {
    h.viewAndScan();
  } else if (c == 301 || c == 302) {
    h.selection(c);
  } else if (inRange(c, 401, 405)) {
    h.tableMaintenance(c);
  } else if (c == 406 || c == 407) {
    h.substituteLists(c);
  } else if (c == 502) {
    h.printTables();
  } else if (c == 503 || c == 509) {
    h.tableBrowsing(c);
  } else if (inRange(c, 504, 507)) {
    h.quickSums(c);
  } else if (c == 508) {
    h.memory();
  } else if (c == 511) {
    if (h.switchDataBase()) firstPass = true;
  }
}

void runMainLoop() {
  LoopServices& services = loopServices();
  do {
    shell::currentTransaction.isTransferPart = false;
    const std::int32_t count = services.countRecords();
    shell::currentCommand = services.desktop(selection::selectionCriteria.selectionActive, count);
    if (firstPass) {
      firstPass = false;
      defaultTypeCount = services.vatNotUsed() ? 1 : 3;
      if (!tablesSetUp()) services.showHelpPage(kFirstStepsPage);
    }
    dispatchCommand(shell::currentCommand);
  } while (shell::currentCommand != kExitCommand);
}

std::string freeMemoryMessage(std::uint64_t bytes) {
  return " Free Memory is " + std::to_string(bytes) + " Bytes ";
}

std::uint64_t freeHeapBytes() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  std::uint64_t bytes = (static_cast<std::uint64_t>(info.freeram) +
                         static_cast<std::uint64_t>(info.bufferram)) *
                        static_cast<std::uint64_t>(info.mem_unit ? info.mem_unit : 1);
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<std::uint64_t>(limit.rlim_cur) < bytes) {
    bytes = static_cast<std::uint64_t>(limit.rlim_cur);
  }
  return bytes;
}

void showFreeMemory() { shell::showMessage(freeMemoryMessage(freeHeapBytes())); }

void toggleTallDisplay() {
  shell::tallReportDisplay = !shell::tallReportDisplay;
  platform::errorBeep();
}

}  // namespace talvex::app
