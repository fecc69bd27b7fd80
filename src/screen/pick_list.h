// Pick lists: a window with a title listing entries, from which the user picks one.
//
// The window opens with its top left corner at (col,row), as wide as the longest entry or the
// title needs (moved left when it would pass the right edge) and as tall as the entries, at
// most `maxRows` rows or what fits above the last screen row; longer lists scroll. The entries
// shown are those the filter accepts (all without a filter), in their order; indexes given and
// returned are always indexes into the full `entries`.
//
// Keys: Up, Down, PgUp, PgDn, Home, End move the highlight; a character moves it to the next
// shown entry that begins with that character, in either case (leading spaces skipped); Enter
// picks the highlighted entry; Esc leaves without a pick. The key hook, when set, sees each key
// first and may replace it, consume it, or end the list with a code (an Ins key that adds an
// entry, for instance). While the list is open, the help line, when given, is written at its
// position; the window and the help line's cells are restored when the list closes.
//
// Not an error: no entry shown (the window shows an empty row; Enter does nothing), an
// `initial` index that is filtered out or out of range (the highlight starts on the first shown
// entry).
// REQUIRES: a console is installed or started.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "screen/form_field.h"
#include "screen/window.h"

namespace talvex::screen {

struct PickListOptions {
  int col = 1, row = 1;
  std::string title;
  int maxRows = 16;
  int initial = 0;  // the entry highlighted first
  std::function<bool(const std::string& entry)> filter;
  std::string helpLine;
  int helpCol = 0, helpRow = 0;  // 0: no help line
  // The hook gets the highlighted entry's index (-1 when none is shown).
  std::function<KeyAnswer(Key& key, int highlighted)> keyHook;
  WindowStyle style;
  Attr highlight = makeAttr(kBlack, kCyan);
};

struct PickResult {
  enum Outcome { kPicked, kLeft, kEnded };
  Outcome outcome = kLeft;
  // The entry highlighted when the list closed: the pick for kPicked; for Esc and a hook's end,
  // the entry the user was on (-1 when no entry was shown).
  int index = -1;
  int code = 0;  // kEnded: the hook's code
  bool picked() const { return outcome == kPicked; }
};

PickResult runPickList(const std::vector<std::string>& entries, const PickListOptions& options);

}  // namespace talvex::screen
