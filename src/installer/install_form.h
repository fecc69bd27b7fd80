// The installation form: two boxes in white, yellow and light red on red ("TAB or TAB+Shift
// field to field" from column 5, row 3 to column 40, row 20; "Prompt" from column 5, row 22 to
// column 75, row 24), the five fields and the two buttons, the prompt of the current field at
// column 6 of row 23.
//
// Tab and Shift+Tab move between fields, F10 or OK (Alt+O) accepts, Esc or Cancel (Alt+C)
// abandons. In new-data-base mode the Directory and Drive fields show the parameter's directory
// and drive and cannot be entered.
// REQUIRES: a console is started.
#pragma once

#include "installer/install_files.h"

namespace talvex::installer {

// Clears the screen, shows the form with `form` as its values and runs it. True when it was
// accepted, with `form` holding what was typed; false when it was abandoned.
bool runInstallForm(InstallForm& form, bool newDataBaseMode);

}  // namespace talvex::installer
