// The file-selection dialog: choose a file of a directory from those matching a mask, or type
// a name.
//
// A window (centred unless placed) holds a "Name" line, which starts as the mask, and below it
// the names of the directory's files that match the mask, sorted without regard to case
// (directories are not listed).
// The cursor starts in the list when it has names, else on the name line; Tab and Shift+Tab
// move between the two. In the list, the movement keys move the highlight and the name line
// follows it; Enter chooses the highlighted name. On the name line, the editing keys of a text
// field work; Enter with a name holding "*" or "?" lists the files matching that new mask, and
// Enter with any other non-empty name chooses it as typed. Esc cancels.
//
// The chosen name is returned as a DOS name: a name typed with a drive or a directory (":",
// "\" or "/" in it) as typed, any other name prefixed by the dialog's directory and "\" (by
// nothing when the directory is empty, the current directory). Whether the file exists and
// what its extension is are the caller's to check.
//
// The listing comes from platform::listDirectory unless a lister is given (tests give one).
// Not an error: a directory that does not exist or holds no matching file (an empty list).
// REQUIRES: a console is installed or started.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "screen/window.h"

namespace talvex::screen {

struct FileDialogOptions {
  std::string title = " Select a file ";
  std::string mask = "*.*";
  std::string directory;  // DOS directory, empty for the current one
  int col = 0, row = 0;   // top left corner; 0: centred
  int listRows = 10;
  // Names of the files matching a DOS mask such as "C:\TVX\*.RPT" or "*.RPT".
  std::function<std::vector<std::string>(const std::string& dosMask)> lister;
  WindowStyle style;
  Attr field = makeAttr(kBlack, kCyan);
  Attr highlight = makeAttr(kBlack, kCyan);
};

// Returns true and sets `chosen` when a name was chosen; false (chosen unchanged) on Esc.
bool runFileDialog(const FileDialogOptions& options, std::string& chosen);

}  // namespace talvex::screen
