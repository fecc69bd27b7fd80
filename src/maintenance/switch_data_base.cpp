#include "maintenance/switch_data_base.h"

#include <cctype>

#include "platform/data_base_lock.h"
#include "platform/dos_file.h"
#include "platform/runtime_error.h"
#include "platform/sound.h"
#include "selection/selection_criteria.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "tables/description_tables.h"
#include "transactions/find_edit.h"

namespace talvex::maintenance {

std::string normaliseDirectory(const std::string& typed) {
  std::string directory;
  for (char c : typed) {
    if (c == ' ') continue;
    directory += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (static_cast<int>(directory.size()) == kDirectoryInputLength) break;
  }
  return directory;
}

std::string inUseMessage(const std::string& holder) {
  return " That data base is in use by " + holder + " ";
}

bool switchToDirectory(const std::string& directory) {
  // An empty answer abandons; it must not reach the change of directory below.
  if (directory.empty() || !platform::fileExists(directory + "\\DREC.FIL")) {
    platform::errorBeep();
    return false;
  }
  // One program per data base: the new one is locked before anything of it is read.
  const platform::LockResult lock = platform::lockDataDirectory(directory);
  if (lock.outcome == platform::LockOutcome::kInUse) {
    shell::showMessage(inUseMessage(platform::lockHolderText(lock)));
    return false;
  }
  platform::IoStatus changed = platform::changeDirectory(directory);
  if (!changed.ok()) platform::endWithRuntimeError(changed, "changing to", directory);
  // As at start-up: temporaries a killed program left in the data base just taken go.
  platform::removeStaleTemporaries(".", platform::holdingDataDirectory("."));

  shell::loadControlSettings();
  tables::loadDescriptionTables();

  const bool hasDrive = directory.size() >= 2 && directory[1] == ':';
  shell::controlSettings.dataDirectory = hasDrive ? directory : platform::currentDirectory();
  shell::controlSettings.dataDrive =
      shell::controlSettings.dataDirectory.empty() ? 0 : shell::controlSettings.dataDirectory[0];

  selection::selectionCriteria.selectionActive = false;
  selection::clearCollectRequest();
  selection::selectionCriteria.selectionMarker.assign(1, ' ');

  shell::showMessage(kSwitchedMessage);
  return true;
}

bool switchDataBase() {
  std::string typed = transactions::askReference(transactions::ReferencePurpose::kDirectory);
  return switchToDirectory(normaliseDirectory(typed));
}

}  // namespace talvex::maintenance
