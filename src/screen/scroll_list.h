// Scrolling lists: the moving view shared by every list widget, and the read-only list window.
//
// `ListViewport` is the state of a list shown `height` rows at a time: the first row shown
// (`top`) and the highlighted entry (`cursor`). Movement keys move the cursor (Up, Down, PgUp,
// PgDn by a page, Home, End) and scroll the view so the cursor stays visible. An empty list has
// cursor 0 and nothing to move.
//
// `showScrollList` shows lines read-only in a window with a frame and title (help pages, quick
// sums, table browsing): Up and Down scroll one line, PgUp and PgDn one page, Home and End to
// the ends, Left and Right sideways by 8 columns when lines are wider than the window. Esc or
// Enter closes the window (which restores the screen) and is returned. Lines are CP437 text,
// cut at the window's edge. Not an error: an empty list (an empty window that closes on Esc or
// Enter), a rectangle larger than the screen (clipped).
// REQUIRES (showScrollList): a console is installed or started; the rectangle holds at least
// one row and one column inside its frame.
#pragma once

#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/window.h"

namespace talvex::screen {

struct ListViewport {
  int count = 0;   // entries in the list
  int height = 1;  // rows shown
  int top = 0;     // first entry shown
  int cursor = 0;  // highlighted entry

  // Applies a movement key; returns false for any other key (nothing changes).
  bool move(Key key);
  // Moves the cursor to entry n (clamped) and scrolls it into view.
  void setCursor(int n);
  // Keeps top and cursor inside the list after count or height changed.
  void clamp();
};

// Where a list window goes: its outer rectangle (frame included) and title.
struct ListWindow {
  int col1 = 1, row1 = 1, col2 = 80, row2 = 25;
  std::string title;
  WindowStyle style;
};

// Shows `lines` read-only until Esc or Enter; returns that key.
Key showScrollList(const std::vector<std::string>& lines, const ListWindow& where);

}  // namespace talvex::screen
