/*
 * Puts the program's shared state into its starting condition before the main loop, and releases
 * the screen and menu after it. Both ends rely on the control settings, so these are loaded before
 * anything else.
 */
#include "shell/app/startup.h"

#include "reports/report_state.h"
#include "screen/screen.h"
#include "selection/selection_state.h"
#include "shell/app/linked_services.h"
#include "shell/app/loop_state.h"
#include "shell/app/main_menu.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "shell/transaction_access.h"
#include "transactions/entry_state.h"

namespace talvex::shell {

void startUp() {
  linked::loadControlSettings();

  selection::resetSelection();
  transactions::carryForward = false;
  reports::resetReportState();
  backupDrive = 'A';
  tallReportDisplay = false;
  // Must follow the load above, which fills `dataDirectory`.
  controlSettings.helpDirectory = controlSettings.dataDirectory;
  installFieldHelp();  // F1 in every form shows the field's help

  linked::loadTables();
  firstPass = true;
  buildMainMenu();
}

int finishProgram() {
  // 0 means no data directory is known; the current directory is then left alone.
  if (controlSettings.dataDrive != 0) linked::changeToDriveRoot(controlSettings.dataDrive);
  screen::console().shutdown();
  disposeMainMenu();
  return 0;
}

}  // namespace talvex::shell
