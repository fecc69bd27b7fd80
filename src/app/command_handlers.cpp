// The dispatch targets of the program: which function runs each group of commands.
#include "app/main_loop.h"

#include "maintenance/backup.h"
#include "maintenance/block_delete.h"
#include "maintenance/switch_data_base.h"
#include "reports/report_dialogs.h"
#include "reports/report_output.h"
#include "selection/selection.h"
#include "shell/messages.h"
#include "tables/substitute_lists.h"
#include "tables/table_maintenance.h"
#include "transactions/data_entry.h"
#include "transactions/find_edit.h"
#include "transactions/quick_sums.h"
#include "transactions/view_scan.h"

namespace talvex::app {

// Each field starts as an empty std::function, and calling an empty one throws
// std::bad_function_call, so a field added to CommandHandlers also needs an assignment here.
CommandHandlers defaultCommandHandlers() {
  CommandHandlers h;
  h.aboutBox = shell::showAboutBox;
  // The topic is turned into its number because showHelpPage takes an int, not a CommandId.
  h.helpPage = [](CommandId topic) { shell::showHelpPage(shell::commandNumber(topic)); };
  // This target gets no command argument; the bracket in main_loop.cpp sets
  // transactions::entryMode before calling it.
  h.dataEntry = transactions::dataEntryCommand;
  h.findEditDelete = transactions::findEditDelete;
  h.blockDelete = maintenance::blockDelete;
  h.backup = maintenance::backup;
  h.restore = maintenance::putBack;
  h.reportInstructions = reports::reportCommand;
  h.viewAndScan = transactions::viewAndScan;
  h.selection = selection::selectionCommand;
  h.tableMaintenance = tables::maintainTable;
  h.substituteLists = tables::editSubstitutes;
  h.printTables = reports::printTables;
  h.tableBrowsing = transactions::tableBrowsing;
  h.quickSums = transactions::quickSums;
  h.memory = showFreeMemory;
  // The bool it returns matters: the dispatch row sets firstPass again only on true.
  h.switchDataBase = maintenance::switchDataBase;
  h.display = toggleTallDisplay;
  return h;
}

}  // namespace talvex::app
