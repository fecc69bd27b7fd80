/*
 * Brings the program's shared state up and takes it down again. The lock comes first, then the
 * load with its subsystem resets, then the menu; a report run uses the lock and the load but not
 * the menu. finishProgram undoes this at the end.
 */
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>

#include "app/main_loop.h"
#include "app/main_menu.h"
#include "platform/data_base_lock.h"
#include "platform/dos_file.h"
#include "platform/runtime_error.h"
#include "reports/report_instructions.h"
#include "screen/screen.h"
#include "selection/selection_criteria.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "shell/report_flags.h"
#include "shell/transaction_access.h"
#include "tables/description_tables.h"
#include "tables/table_maintenance.h"
#include "transactions/data_entry.h"

namespace talvex::app {

void lockDataBaseOrEnd() {
  const platform::LockResult lock = platform::lockDataDirectory(".");
  // Only a lock held by someone else stops the program; other outcomes let it go on.
  if (lock.outcome != platform::LockOutcome::kInUse) return;
  std::string where = platform::currentDirectory();
  if (where.empty()) where = "this directory";
  std::fprintf(stderr, "talvex: the data base in %s is in use by %s; end that program first\n",
               where.c_str(), platform::lockHolderText(lock).c_str());
  std::exit(1);
}

void loadDataBase() {
  // The clean-up is told whether this process holds the directory, so lockDataBaseOrEnd belongs
  // before this call.
  platform::removeStaleTemporaries(".", platform::holdingDataDirectory("."));
  shell::resetServicesState();
  shell::loadControlSettings();

  resetSubsystemState();
  // Must follow loadControlSettings, since it copies the directory found there.
  shell::controlSettings.helpDirectory = shell::controlSettings.dataDirectory;
  shell::installFieldHelp();  // F1 in every form shows the field's help

  tables::loadDescriptionTables();
}

void startUp() {
  loadDataBase();
  buildMainMenu();
}

void resetSubsystemState() {
  tables::resetTablesState();
  selection::resetSelection();
  transactions::resetEntryState();
  reports::resetReportState();
  resetLoopState();
}

int finishProgram() {
  platform::releaseDataDirectory();
  // Zero means no drive was named, and the directory is left alone; 'C' gives "C:\".
  if (shell::controlSettings.dataDrive != 0) {
    const std::string root = std::string(1, shell::controlSettings.dataDrive) + ":\\";
    platform::endOnIoError(platform::changeDirectory(root), "changing directory to", root);
  }
  screen::console().shutdown();
  disposeMainMenu();
  return 0;
}

}  // namespace talvex::app
