// Helpers for screen tests: a screen as readable text, to compare whole screens at once.
#pragma once

#include <string>

#include "screen/cp437.h"
#include "screen/screen.h"

namespace talvex::screen::testing {

// Every row of `screen` in UTF-8 with trailing spaces removed, each ended by LF.
inline std::string shownRows(const Screen& screen, int firstRow = 1, int lastRow = 0) {
  if (lastRow == 0) lastRow = screen.rows();
  std::string out;
  for (int r = firstRow; r <= lastRow; ++r) {
    std::string row = screen.rowText(r);
    row.erase(row.find_last_not_of(' ') + 1);
    out += cp437ToUtf8(row) + "\n";
  }
  return out;
}

// CP437 bytes from UTF-8 text (box drawing written readably in tests).
inline std::string cp(const std::string& utf8) { return utf8ToCp437(utf8); }

}  // namespace talvex::screen::testing
