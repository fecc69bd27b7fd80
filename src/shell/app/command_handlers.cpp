// The dispatch targets of the program: which function runs each group of commands.
#include "shell/app/linked_services.h"
#include "shell/app/main_loop.h"
#include "shell/app/pending_handlers.h"
#include "selection/selection.h"

namespace talvex::shell {

// Fills one slot for each group of commands. The `pending` functions do nothing, so a command sent
// to one simply returns. Where a slot serves several commands, as `reportInstructions` does for
// 201 and 510, the function receives the CommandId to tell them apart.
CommandHandlers defaultCommandHandlers() {
  CommandHandlers h;
  h.aboutBox = linked::showAboutBox;
  h.helpPage = [](CommandId topic) { linked::showHelpPage(topic); };
  h.dataEntry = pending::dataEntry;
  h.findEditDelete = pending::findEditDelete;
  h.blockDelete = pending::blockDelete;
  h.backup = pending::backup;
  h.restore = pending::restore;
  h.reportInstructions = pending::reportInstructions;
  h.viewAndScan = pending::viewAndScan;
  // This goes to the selection subsystem; the empty `pending::selection` is not used here.
  h.selection = selection::selectionCommand;
  h.tableMaintenance = pending::tableMaintenance;
  h.substituteLists = pending::substituteLists;
  h.printTables = pending::printTables;
  h.tableBrowsing = pending::tableBrowsing;
  h.quickSums = pending::quickSums;
  h.memory = showFreeMemory;
  h.switchDataBase = pending::switchDataBase;
  h.display = toggleTallDisplay;
  return h;
}

}  // namespace talvex::shell
