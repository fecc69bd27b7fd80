// Marking lists: a window listing entries in which the user marks any number of them.
//
// Each entry shows as a mark column (a check mark, CP437 251, when marked) and its text. Keys:
// Up, Down, PgUp, PgDn, Home, End move the highlight; Enter or Space toggles the mark of the
// highlighted entry; F10 finishes; Esc leaves. Both return the marks as they are then (the
// caller decides whether Esc keeps them); the window is restored either way. Entries before
// `firstMarkable` (a blank "none" entry, say) are shown but cannot be marked: toggling them
// beeps.
//
// Not an error: `initial` shorter or longer than the entries (missing marks are false, extra
// ones ignored), an empty list.
// REQUIRES: a console is installed or started; the rectangle holds at least one inside row and
// three inside columns.
#pragma once

#include <string>
#include <vector>

#include "screen/scroll_list.h"

namespace talvex::screen {

inline constexpr std::uint8_t kMarkChar = 251;

struct MarkingResult {
  Key endKey = kEsc;        // kF10 or kEsc
  std::vector<bool> marks;  // one per entry
  bool finished() const { return endKey == kF10; }
};

MarkingResult runMarkingList(const std::vector<std::string>& entries, const ListWindow& where,
                             const std::vector<bool>& initial = {}, int firstMarkable = 0,
                             Attr highlight = makeAttr(kBlack, kCyan));

}  // namespace talvex::screen
