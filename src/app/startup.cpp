#include "app/startup.h"

#include "app/main_loop.h"
#include "app/main_menu.h"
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
#include "transactions/data_entry.h"

namespace talvex::app {

void startUp() {
  shell::loadControlSettings();

  selection::resetSelection();
  transactions::carryForward = false;
  reports::resetReportState();
  shell::backupDrive = 'A';
  shell::resetReportFlags();
  shell::controlSettings.helpDirectory = shell::controlSettings.dataDirectory;
  shell::installFieldHelp();  // F1 in every form shows the field's help

  tables::loadDescriptionTables();
  firstPass = true;
  buildMainMenu();
}

int finishProgram() {
  if (shell::controlSettings.dataDrive != 0) {
    const std::string root = std::string(1, shell::controlSettings.dataDrive) + ":\\";
    platform::endOnIoError(platform::changeDirectory(root), "changing directory to", root);
  }
  screen::console().shutdown();
  disposeMainMenu();
  return 0;
}

}  // namespace talvex::app
