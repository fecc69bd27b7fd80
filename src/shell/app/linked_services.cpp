/*
 * Forwards the calls of the start-up, main loop and desktop to the subsystems that do the work, so
 * that those callers need only one header. Apart from splitting the date and building a root path,
 * the functions pass their arguments and results straight through.
 */
#include "shell/app/linked_services.h"

#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/runtime_error.h"
#include "platform/sound.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "shell/transaction_access.h"
#include "tables/description_tables.h"

namespace talvex::shell::linked {

void today(int& day, int& month, int& year) {
  const platform::DosDate date = platform::today();
  day = date.day;
  month = date.month;
  year = date.year;
}

void beep() { platform::errorBeep(); }

// The `shell::` prefix is needed here and in the forwards below: without it the name would mean
// this same function, which would call itself without end.
void loadControlSettings() { shell::loadControlSettings(); }

void loadTables() { tables::loadDescriptionTables(); }
int typeTableSize() { return tables::descriptionTables.types.count(); }
int accountTableSize() { return tables::descriptionTables.accounts.count(); }

bool vatNotUsed() { return controlSettings.noVat; }

std::int32_t countAllTransactions() { return shell::countAllTransactions(); }
bool openTransactions() { return shell::openTransactions(); }
void closeTransactions() { shell::closeTransactions(); }

void showHelpPage(int topic) { shell::showHelpPage(topic); }
void showAboutBox() { shell::showAboutBox(); }
void showMessage(const std::string& text) { shell::showMessage(text); }

void changeToDriveRoot(char drive) {
  // Drive 'C' gives "C:\".
  const std::string root = std::string(1, drive) + ":\\";
  platform::endOnIoError(platform::changeDirectory(root), "changing directory to", root);
}

}  // namespace talvex::shell::linked
