// Editable lists: lines shown in a window and edited in place.
//
// The cursor sits on one line and one column. Up, Down, PgUp and PgDn move between lines
// (keeping the column); Left, Right, Home and End move within
// the editable part of the line, which is its first `editWidth` characters (the whole line, up
// to `maxLength`, when editWidth is 0). Characters type over the character under the cursor and
// move right (the line is padded with spaces when it is shorter); at the last editable column
// the cursor stays. Backspace moves left and blanks that character; Delete removes the
// character under the cursor, pulling the rest of the editable part left and filling its end
// with a space. Characters after the editable part never change, so a line "name=fixed text"
// with editWidth 12 keeps its fixed part. With `insertDelete`, Ins inserts an empty line above
// the cursor's line and Ctrl+Y deletes the cursor's line.
//
// F10 ends the list and returns the edited lines; Esc ends it and returns the lines as they
// were given. The window is restored either way. Lines wider than the window scroll sideways to
// keep the cursor visible.
//
// Not an error: an empty list (only Esc, F10 and, with insertDelete, Ins do anything).
// REQUIRES: a console is installed or started; the rectangle holds at least one inside row and
// column.
#pragma once

#include <string>
#include <vector>

#include "screen/scroll_list.h"

namespace talvex::screen {

struct EditableListOptions {
  int editWidth = 0;
  int maxLength = 0;  // longest line when editWidth is 0 (0: the window's width)
  bool insertDelete = false;
  Attr current = makeAttr(kBlack, kCyan);  // the line with the cursor
};

struct EditableResult {
  Key endKey = kEsc;  // kF10 or kEsc
  std::vector<std::string> lines;
  bool filed() const { return endKey == kF10; }
};

EditableResult runEditableList(const std::vector<std::string>& lines, const ListWindow& where,
                               const EditableListOptions& options = {});

}  // namespace talvex::screen
