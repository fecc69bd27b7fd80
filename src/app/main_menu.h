// The program's menu bar and the desktop drawn around it on every pass of the main loop.
//
// `mainMenuDefinitions` is the fixed list of 61 definition strings (format in
// "screen/menu_bar.h"): seven titles with their items, help lines, command numbers and the two
// bar keys (97 Add Data, 114 Report). `buildMainMenu` parses it once into `MainMenu`, which lives
// until the program ends and keeps its current title between passes.
//
// `drawDesktop` redraws the whole 80x25 desktop (switching the screen back to 25 rows if a
// command left it at 50) and runs the menu:
//  - rows 2-24: the light shade (176) in attribute 0x0F;
//  - row 1: spaces in 0x1F, the bar over them, the date as d:m:yyyy (no leading zeros) at
//    column 70;
//  - row 25: spaces in 0x1F, a vertical bar (179) at column 9, "*SEL*" at column 2 while a
//    selection is active (columns 2-6 stay blank otherwise), "Records=" and the count as a
//    plain decimal at column 65, or "DREC.FIL damaged" there for kDamagedFileCount;
// then activates the menu with the current title's pull-down open (its help lines end at column
// 63, so they never cover "Records=") and returns the chosen
// command, or screen::MenuBar::kNoChoice (0, which the dispatch ignores) when the menu is left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/menu_bar.h"
#include "screen/screen.h"
#include "shell/command_id.h"

namespace talvex::app {

inline constexpr int kMenuDefinitionCount = 61;
inline constexpr screen::Attr kDesktopShade = 0x0F;
inline constexpr screen::Attr kDesktopLine = 0x1F;
inline constexpr int kRecordsColumn = 65;

// The record count given for a DREC.FIL the record store reports damaged: what could be counted
// is not the size of the book, so no number is shown.
inline constexpr std::int32_t kDamagedFileCount = -1;

const std::vector<std::string>& mainMenuDefinitions();

// Builds MainMenu from the definitions. Calling it again rebuilds it (current title back to 1).
// When memory runs out the terminal is restored, "Not enough memory to create menu" is written
// to standard error and the program ends with status 1.
void buildMainMenu();
// The menu built by buildMainMenu. REQUIRES: buildMainMenu was called.
screen::MenuBar& mainMenu();
// Disposes of the menu (at exit).
void disposeMainMenu();

// Draws the desktop for `day`.`month`.`year` into `screen` (no menu).
void paintDesktop(screen::Screen& screen, int day, int month, int year, bool selectionActive,
                  std::int32_t recordCount);

// Reads the system date, paints the desktop on the console's screen and runs MainMenu.
// REQUIRES: a console is installed or started, buildMainMenu was called.
shell::CommandId drawDesktop(bool selectionActive, std::int32_t recordCount);

}  // namespace talvex::app
