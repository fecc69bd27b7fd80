#include "shell/app/linked_services.h"

#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/runtime_error.h"
#include "platform/sound.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "shell/transaction_access.h"

namespace talvex::shell::linked {

void today(int& day, int& month, int& year) {
  const platform::DosDate date = platform::today();
  day = date.day;
  month = date.month;
  year = date.year;
}

void beep() { platform::errorBeep(); }

void loadControlSettings() { shell::loadControlSettings(); }

// The description tables are loaded and counted here once their module is built; until then
// the program runs with the tables of a fresh data base (one blank type, one blank account).
void loadTables() {}
int typeTableSize() { return vatNotUsed() ? 1 : 3; }
int accountTableSize() { return 1; }

bool vatNotUsed() { return controlSettings.noVat; }

std::int32_t countAllTransactions() { return shell::countAllTransactions(); }
bool openTransactions() { return shell::openTransactions(); }
void closeTransactions() { shell::closeTransactions(); }

void showHelpPage(int topic) { shell::showHelpPage(topic); }
void showAboutBox() { shell::showAboutBox(); }
void showMessage(const std::string& text) { shell::showMessage(text); }

void changeToDriveRoot(char drive) {
  const std::string root = std::string(1, drive) + ":\\";
  platform::endOnIoError(platform::changeDirectory(root), "changing directory to", root);
}

}  // namespace talvex::shell::linked
